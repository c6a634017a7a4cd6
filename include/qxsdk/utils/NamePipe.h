#pragma once

#include "qxsdk/export.h"
#include "qxsdk/infra/Function.h"
#include "qxsdk/memory/SharedPtr.h"

#include <cstdint>
#include <memory>

namespace Tool {

/// One end of a pipe for short texts between processes of one user. It is a stream socket in the abstract AF_UNIX
/// namespace, so both ends are in one network namespace, and writes that follow each other closely may arrive as one
/// message. Any thread may call any member.
class QX_API CNamePipe {
public:
    /// Runs on the server's thread with a terminated message, at most 1023 bytes, and its length. It answers by
    /// storing a text and its length. The server sends that again for each later message until another is stored,
    /// so it must stay valid; before the first it sends one space.
    using Callback = Korva::Infra::TFunction4<void, const char*, uint32_t, const char**, uint32_t*>;

    CNamePipe();
    /// The name has 1 to 107 bytes.
    explicit CNamePipe(const char* name);
    /// Closes.
    ~CNamePipe();

    /// Empty for a null name.
    static Korva::Memory::TSharedPtr<CNamePipe> create(const char* name);

    /// False if the callback is empty, or one is attached. Until the first attach, messages are dropped unanswered.
    bool attach(Callback callback);
    /// False if it is not attached. Waits for a running call, unless that is the caller.
    bool detach(Callback callback);

    /// Closes, then serves one client after the other on a thread of its own. False if the name is invalid or taken.
    bool startServer();
    /// True if connected, now or before. Without a server of that name it waits for one to start, until close() is
    /// called on this object: then false. Also false for an invalid name, and for another user's server.
    bool connectServer();
    /// Sends to the server, waiting while that is behind. Replies are discarded.
    bool write(const char* buffer, uint32_t length);
    /// Ends the connection or a connectServer() that waits, or stops the server and waits for a running callback,
    /// unless that is the caller. Always true.
    bool close();

private:
    struct Internal;
    const std::unique_ptr<Internal> m_internal;
};

} // namespace Tool
