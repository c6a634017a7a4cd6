#include "transport/common/driver/NotificationThread.h"

#include "foundation/utils/Contain.h"

namespace Korva::KRGenTL {
namespace {

constexpr size_t maxWaiting = 1024;

} // namespace

void CNotificationThread::addUser()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_users;
    }
    followUsers();
}

void CNotificationThread::removeUser()
{
    {
        const std::lock_guard lock(m_mutex);
        if (--m_users == 0)
            m_records.clear();
    }
    followUsers();
}

/// No lock may be held while waiting for the thread, whose callbacks come and go as users themselves. So another caller
/// may have changed the count meanwhile, and the decision is checked afterwards.
void CNotificationThread::followUsers()
{
    bool wanted = false;
    do {
        wanted = hasUsers();
        if (wanted)
            m_worker.start([this](const std::stop_token& stop) { notifyThreadProc(stop); });
        else
            m_worker.stop();
    } while (wanted != hasUsers());
}

bool CNotificationThread::hasUsers()
{
    const std::lock_guard lock(m_mutex);
    return m_users != 0;
}

void CNotificationThread::post(Bytes record)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_users == 0 || m_records.size() == maxWaiting)
            return;
        m_records.emplace_back(record.begin(), record.end());
    }
    m_posted.notify_all();
}

void CNotificationThread::notifyThreadProc(const std::stop_token& stop)
{
    std::unique_lock lock(m_mutex);
    while (m_posted.wait(lock, stop, [&] { return !m_records.empty(); }) && !stop.stop_requested()) {
        const std::vector<uint8_t> record = std::move(m_records.front());
        m_records.pop_front();
        lock.unlock();
        containExceptions("driver callback", [&] { m_dispatch(record); });
        // A callback that stopped the thread may have let it go: then nothing of this object is touched again.
        if (stop.stop_requested())
            return;
        lock.lock();
    }
}

} // namespace Korva::KRGenTL
