/*
 * Admits one activity at a time to a handle's connection and remembers between activities whether
 * the camera is being waited for. beginCall() or beginRecovery() claims m_activity and finish()
 * gives it up, so a successful begin must be paired with a finish(). Both sides share one mutex
 * and one condition variable, which also carries the requests to give up.
 */
#include "api/iqx/HandleState.h"

#include "api/common/CallbackSlot.h"

#include <utility>

namespace Korva::GenICam {

CHandleState::Begun CHandleState::beginCall(Activity activity)
{
    std::unique_lock lock(m_mutex);
    // A callback skips the wait, because the running activity may itself be waiting for that
    // callback. A recovery ends the wait as well, and both cases are then refused below; a call
    // during another thread's open waits until that has finished.
    if (!CCallbackScope::isActive())
        m_changed.wait(lock, [this] { return m_activity == Activity::none || isRecovering(); });
    if (m_retired)
        return Begun::gone;
    if (m_activity != Activity::none)
        return Begun::refused;
    m_activity = activity;
    return Begun::yes;
}

bool CHandleState::beginRecovery(Activity activity, bool onlyWhileWaiting)
{
    std::unique_lock lock(m_mutex);
    // A re-grab reconnects by itself, so whatever is reported during one is dropped.
    const auto isDue = [&] {
        // Evaluated again after each wake-up, since the activity waited for may have changed the
        // answer: a reconnection that succeeds clears m_offline, and a release that waited for it
        // is then no longer due.
        return isEnabled(activity) && m_activity != Activity::regrabbing && (m_offline || !onlyWhileWaiting);
    };
    m_changed.wait(lock, [&] { return m_activity == Activity::none || !isDue(); });
    // One that is told of a close while a recovery runs, which may yet leave the handle waiting, is not lost.
    if (onlyWhileWaiting && !isDue() && isRecovering() && isEnabled(activity))
        m_releaseMissed = true;
    // A second loss while the camera is already waited for has nothing left to give up.
    if (!isDue() || (activity == Activity::goingOffline && m_offline))
        return false;
    m_activity = activity;
    return true;
}

bool CHandleState::finish()
{
    const std::lock_guard lock(m_mutex);
    // Only a recovery changes this; an open or close leaves it as it was.
    if (isRecovering())
        m_offline = m_activity == Activity::goingOffline || m_keepsWaiting;
    m_keepsWaiting = false;
    // Example: a close reported during goingOffline is refused, as m_offline is still false, and
    // noted as missed. This call then sets m_offline, and the release becomes owed.
    m_releaseOwed = std::exchange(m_releaseMissed, false) && m_offline;
    const bool closes = std::exchange(m_closeOwed, false);
    // Passes straight to closing without a moment of none, so no waiting thread can slip in before
    // the close.
    m_activity = closes ? Activity::closing : Activity::none;
    m_changed.notify_all();
    return closes;
}

bool CHandleState::retire()
{
    const std::lock_guard lock(m_mutex);
    m_retired = true;
    m_changed.notify_all();
    // Exactly one side closes: the running activity through finish(), or else the caller, who is
    // closing from here on.
    m_closeOwed = m_activity != Activity::none;
    if (!m_closeOwed)
        m_activity = Activity::closing;
    return !m_closeOwed;
}

CHandleState::Activity CHandleState::awaitRest(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, limit, [this] { return m_activity == Activity::none; });
    return m_activity;
}

bool CHandleState::takeMissedRelease()
{
    const std::lock_guard lock(m_mutex);
    // Asked again because another activity may have run since finish(). The debt is cleared even
    // if the answer is false.
    return std::exchange(m_releaseOwed, false) && m_offline && !m_retired;
}

void CHandleState::keepWaiting()
{
    const std::lock_guard lock(m_mutex);
    m_keepsWaiting = isRecovering();
}

// A running activity and the handle's retirement are left untouched.
void CHandleState::reset()
{
    const std::lock_guard lock(m_mutex);
    m_offline = m_autoReConnect = m_autoGrabing = m_exit = m_keepsWaiting = m_releaseMissed = m_releaseOwed = false;
    m_changed.notify_all();
}

void CHandleState::setAutoReConnect(bool on)
{
    const std::lock_guard lock(m_mutex);
    m_autoReConnect = on;
}

void CHandleState::setAutoGrabing(bool on)
{
    const std::lock_guard lock(m_mutex);
    m_autoGrabing = on;
}

bool CHandleState::isAutoReConnect() const
{
    const std::lock_guard lock(m_mutex);
    return m_autoReConnect;
}

bool CHandleState::isAutoGrabing() const
{
    const std::lock_guard lock(m_mutex);
    return m_autoGrabing;
}

void CHandleState::setExitFlag()
{
    const std::lock_guard lock(m_mutex);
    m_exit = true;
    m_changed.notify_all();
}

bool CHandleState::isExitRequested() const
{
    const std::lock_guard lock(m_mutex);
    return m_exit || m_retired;
}

void CHandleState::pauseUnlessExit(std::chrono::milliseconds pause)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, pause, [this] { return m_exit || m_retired; });
}

bool CHandleState::checkAutoReStream() const
{
    const std::lock_guard lock(m_mutex);
    return m_activity == Activity::regrabbing;
}

CHandleState::Busy CHandleState::busy(bool strict) const
{
    const std::lock_guard lock(m_mutex);
    // Between loss and return no activity runs, so only a strict caller is told that the handle is
    // reconnecting.
    if (m_activity == Activity::goingOffline || m_activity == Activity::reconnecting ||
        (strict && m_offline && m_autoReConnect))
        return Busy::reconnecting;
    return m_activity == Activity::regrabbing ? Busy::restreaming : Busy::no;
}

// The caller holds m_mutex, which is not recursive, so neither this nor isEnabled() may lock it.
bool CHandleState::isRecovering() const
{
    return m_activity == Activity::goingOffline || m_activity == Activity::reconnecting ||
           m_activity == Activity::regrabbing;
}

bool CHandleState::isEnabled(Activity recovery) const
{
    return !m_retired && (recovery == Activity::regrabbing ? m_autoGrabing : m_autoReConnect);
}

} // namespace Korva::GenICam
