#pragma once

#include "foundation/utils/ByteReader.h"
#include "transport/common/Worker.h"

#include <condition_variable>
#include <deque>

namespace Korva::KRGenTL {

/// Carries a driver's notification records to a thread on which its client runs callbacks, so that no callback holds
/// the driver up. The thread exists while it has users. Any thread may call it, its own too. It outlives its thread,
/// for a last user that leaves from a callback lets the thread go (the clients keep theirs for the whole process).
class CNotificationThread {
public:
    using Dispatch = std::function<void(Bytes record)>;

    /// `name` is a literal.
    CNotificationThread(const char* name, Dispatch dispatch)
        : m_dispatch(std::move(dispatch)), m_worker(name, CWorker::SelfStop::letGo)
    {}

    void addUser();
    /// The last user waits for the thread to end, unless it is that thread, which then ends once the callback returns.
    void removeUser();

    /// Never blocks. The record is dropped while there is no user, and when too many are waiting.
    void post(Bytes record);

private:
    void followUsers();
    bool hasUsers();
    void notifyThreadProc(const std::stop_token& stop);

    const Dispatch m_dispatch;
    std::mutex m_mutex; ///< a leaf
    std::condition_variable_any m_posted;
    std::deque<std::vector<uint8_t>> m_records;
    unsigned m_users = 0;
    CWorker m_worker;
};

} // namespace Korva::KRGenTL
