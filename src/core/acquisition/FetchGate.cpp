/*
 * Lets fetches into a grab and holds back those that might exceed the image limit. A Pass enters
 * in its constructor and leaves in its destructor, by atomics when there is no limit and under
 * m_mutex otherwise. To end a grab, close() comes first and waitUntilEmpty() after it, since an
 * open gate goes on admitting fetches.
 */
#include "core/acquisition/FetchGate.h"

#include "foundation/utils/WaitWithin.h"

namespace Korva::GenICam {

CFetchGate::Pass::Pass(CFetchGate& gate, uint32_t& timeoutMs) : m_gate(gate)
{
    if (gate.enterUnlimited()) {
        m_counted = m_entered = true;
        m_admission = Admission::Granted;
        return;
    }
    std::unique_lock lock(gate.m_mutex);
    m_entered = gate.m_open;
    if (m_entered) {
        // Counted before admit() may wait, so waitUntilEmpty() also covers a fetch that is still
        // held up there.
        ++gate.m_inside;
        m_admission = gate.admit(lock, timeoutMs);
    }
}

CFetchGate::Pass::~Pass()
{
    if (!m_entered)
        return;
    if (m_counted) {
        m_gate.leaveUnlimited();
        return;
    }
    const std::lock_guard lock(m_gate.m_mutex);
    --m_gate.m_inside;
    if (m_admission == Admission::Granted)
        --m_gate.m_granted;
    if (m_gotFrame)
        --m_gate.m_framesLeft;
    m_gate.m_changed.notify_all();
}

CFetchGate::Admission CFetchGate::admit(std::unique_lock<std::mutex>& lock, uint32_t& timeoutMs)
{
    // With a limit of 3 and three fetches under way, a fourth waits: it gets in if one comes back
    // without a frame, and is told LimitReached once all three have one.
    const auto isDecided = [this] { return !m_open || m_framesLeft == 0 || m_granted < m_framesLeft; };
    if (!waitWithin(timeoutMs, m_changed, lock, isDecided))
        return Admission::TimedOut;
    if (!m_open)
        return Admission::Closed;
    if (m_framesLeft == 0)
        return Admission::LimitReached;
    ++m_granted;
    return Admission::Granted;
}

bool CFetchGate::enterUnlimited()
{
    if (!m_unlimited)
        return false;
    ++m_inside;
    // A grab with a limit may have opened the gate meanwhile: that one counts under the lock.
    if (m_open && m_unlimited)
        return true;
    leaveUnlimited();
    return false;
}

void CFetchGate::leaveUnlimited()
{
    if (--m_inside == 0 && m_emptyWaiters > 0) {
        // Taking the lock keeps the notice from falling between the waiter's check and its sleep.
        const std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }
}

void CFetchGate::open(uint64_t imageLimit)
{
    const std::lock_guard lock(m_mutex);
    m_framesLeft = imageLimit != 0 ? imageLimit : UINT64_MAX;
    m_unlimited = imageLimit == 0;
    m_open = true;
}

void CFetchGate::close()
{
    const std::lock_guard lock(m_mutex);
    m_open = false;
    m_changed.notify_all();
}

void CFetchGate::waitUntilEmpty()
{
    std::unique_lock lock(m_mutex);
    ++m_emptyWaiters;
    m_changed.wait(lock, [this] { return m_inside == 0; });
    --m_emptyWaiters;
}

} // namespace Korva::GenICam
