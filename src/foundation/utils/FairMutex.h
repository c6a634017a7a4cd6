#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Korva {

/// A mutex that lets its waiters in in the order in which they came. A thread that takes a plain mutex back to back,
/// as a discovery loop does, wakes each waiter only to take the mutex again before the waiter runs, for as long as it
/// loops; here a waiter goes in after the holder of the moment, before that holder's next turn.
class FairMutex {
public:
    void lock()
    {
        std::unique_lock lock(m_mutex);
        const uint64_t ticket = m_nextTicket++;
        m_turnChanged.wait(lock, [&] { return ticket == m_served; });
    }

    void unlock()
    {
        {
            const std::lock_guard lock(m_mutex);
            ++m_served;
        }
        m_turnChanged.notify_all();
    }

private:
    std::mutex m_mutex; ///< only for the turns
    std::condition_variable m_turnChanged;
    uint64_t m_nextTicket = 0;
    uint64_t m_served = 0; ///< the ticket whose turn it is
};

} // namespace Korva
