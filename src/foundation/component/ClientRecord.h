#pragma once

#include "foundation/utils/Signal.h"
#include "qxsdk/component/ComPtr.h"

#include <atomic>
#include <mutex>
#include <string>

namespace Korva::Component::Detail {

/// What the library knows of a client.
struct ClientRecord {
    enum class State { New, LoggedIn, LoggedOut };

    static ClientRecord& of(IClient& client) { return *client.m_record; }

    /// Set before the client is listed.
    std::string classId;
    Infra::CString serverUri;

    std::atomic<State> state = State::New;
    std::atomic<uint64_t> lastActionTime = 0; ///< On CTime's millisecond clock.
    /// A client made for a lookup has a reference that keeps it for another attempt, should the login fail. Whoever
    /// clears this owns that reference.
    std::atomic<bool> hasExtraReference = false;
    std::atomic<void*> customData = nullptr;
    Infra::TSignal<void*, ClassID, TComPtr<IClient>, IClient::Status, int> statusProcs{8};

    std::mutex loginTimeMutex;
    Infra::CTime loginTime;
};

} // namespace Korva::Component::Detail
