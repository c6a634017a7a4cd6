#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Korva {

/// A mutex that lets its waiters in in the order in which they came. A thread that takes a plain mutex back to back,
/// as a discovery loop does, wakes each waiter only to take the mutex again before the waiter runs, for as long as it
/// loops; here a waiter goes in after the holder of the moment, before that holder's next turn.
///
/// A thread takes its place in the line before it can wait for anything, even for the lock of the turns, so that no
/// loop passes it while the scheduler has yet to run it. The wait itself sleeps, and does not spin.
class FairMutex {
public:
    void lock()
    {
        const uint64_t ticket = m_nextTicket.fetch_add(1, std::memory_order_relaxed);
        if (m_served.load(std::memory_order_acquire) == ticket)
            return;
        std::unique_lock lock(m_mutex);
        m_turnChanged.wait(lock, [&] { return m_served.load(std::memory_order_acquire) == ticket; });
    }

    void unlock()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_served.fetch_add(1, std::memory_order_release);
        }
        m_turnChanged.notify_all();
    }

private:
    std::atomic<uint64_t> m_nextTicket = 0;
    std::mutex m_mutex; ///< only for the waits on the turns
    std::condition_variable m_turnChanged;
    std::atomic<uint64_t> m_served = 0; ///< the ticket whose turn it is; changed under m_mutex
};

} // namespace Korva
