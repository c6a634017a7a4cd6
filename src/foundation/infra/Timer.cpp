/*
 * Lets callers start, stop and inspect timers by changing a shared record under the manager's
 * lock. Starting a timer fills in its record, then either dispatches the first call at once or
 * puts the timer in the schedule, from which the manager's thread hands calls to pooled workers. A
 * running call shares the record, so the record can outlast the CTimer.
 */
#include "qxsdk/infra/Timer.h"

#include "foundation/infra/Print.h"
#include "foundation/infra/TimerManager.h"
#include "foundation/utils/Text.h"
#include "qxsdk/infra/Time.h"

#include <cinttypes>
#include <vector>

namespace Korva::Infra {

namespace {

TimerManagerInternal& manager()
{
    return TimerManagerInternal::instance();
}

} // namespace

CTimer::CTimer(const char* name) : m_record(std::make_shared<TimerRecord>())
{
    copyText(m_record->name, textOf(name));
}

CTimer::~CTimer()
{
    // In a forked child the mutex may have been copied while held by a thread that does not exist
    // there, so locking it could block for good.
    if (manager().isInherited())
        return;
    auto lock = manager().lock();
    // After shutdown a busy procedure may be blocked for good or be what called exit, so it is not
    // waited for.
    if (manager().hasShutDown())
        manager().unschedule(m_record);
    else
        manager().stopAndWait(lock, m_record);
    // What the procedure keeps alive may own timers too, so it is given back without the lock.
    const Proc procedure = std::exchange(m_record->procedure, {});
    lock.unlock();
}

bool CTimer::start(Proc procedure, unsigned int delay, unsigned int period, uint32_t parameter, unsigned int timeout)
{
    if (manager().isInherited())
        return false;
    const auto lock = manager().lock();
    if (!procedure || !manager().ensureRunning())
        return false;

    const uint64_t now = CTime::getCurrentMilliSecond();
    TimerRecord& timer = *m_record;
    // The former procedure leaves in the argument, after the lock.
    std::swap(timer.procedure, procedure);
    timer.nextTime = now + delay;
    timer.period = period;
    timer.timeout = timeout;
    timer.parameter = parameter;
    // Cleared before the dispatch below, which sets it for a timer without a period.
    timer.called = false;
    timer.statistics = false;

    // Gives false if an earlier call is still running or no worker can be had; a periodic timer
    // stays scheduled even then.
    if (delay == 0)
        return manager().dispatch(m_record, now);
    manager().schedule(m_record);
    return true;
}

bool CTimer::stop(bool callNow)
{
    if (manager().isInherited())
        return false;
    const auto lock = manager().lock();
    if (!m_record->started)
        return false;
    // A one-shot timer is called early and dispatch unschedules it. For a periodic timer callNow
    // makes no difference.
    if (callNow && m_record->period == 0)
        return manager().dispatch(m_record, CTime::getCurrentMilliSecond());
    manager().unschedule(m_record);
    return true;
}

bool CTimer::stopAndWait()
{
    if (manager().isInherited())
        return true;
    // The procedure may destroy this object while we wait.
    const std::shared_ptr<TimerRecord> record = m_record;
    auto lock = manager().lock();
    // Within the timer's own procedure this returns without waiting, since the worker would be
    // waiting for itself.
    manager().stopAndWait(lock, record);
    return true;
}

void CTimer::setPeriodTime(unsigned int period)
{
    const auto lock = manager().lock();
    // Counts the new period from one old period before the next call: with that call at 1000,
    // going from 100 to 250 gives 1000 + 250 - 100 = 1150.
    TimerRecord& timer = *m_record;
    // A first delay shorter than the old period can move the time to before the clock began.
    timer.nextTime = std::max<uint64_t>(timer.nextTime + period, timer.period) - timer.period;
    timer.period = period;
    // The schedule is sorted by next time, so a changed time needs a new place.
    if (timer.started)
        manager().schedule(m_record);
}

bool CTimer::isStarted() const
{
    const auto lock = manager().lock();
    return m_record->started;
}

bool CTimer::isCalled() const
{
    const auto lock = manager().lock();
    return m_record->called;
}

bool CTimer::isRunning() const
{
    const auto lock = manager().lock();
    // True from the moment a worker is assigned, which may be shortly before the procedure begins.
    return m_record->worker != nullptr;
}

void CTimer::enableStat(bool enable)
{
    const auto lock = manager().lock();
    // Has to follow start, which switches statistics off.
    m_record->statistics = enable;
}

const char* CTimer::getName() const
{
    return m_record->name;
}

void CTimer::setName(const char* name)
{
    const auto lock = manager().lock();
    copyText(m_record->name, textOf(name));
}

CTimerManager::CTimerManager() : m_internal(&manager())
{
    QX_PRINT(Trace, "CTimerManager::CTimerManager()>>>>>>>>>\n");
}

CTimerManager* CTimerManager::instance()
{
    static CTimerManager facade;
    return &facade;
}

void CTimerManager::dumpTimers()
{
    std::vector<TimerRecord> timers;
    auto lock = m_internal->lock();
    const uint64_t now = CTime::getCurrentMilliSecond();
    // Copied so that logging does not hold up the timers. A one-shot timer leaves the schedule
    // when dispatched, so its running call is not listed unless it was started again.
    for (const auto& timer : m_internal->scheduled())
        timers.push_back(*timer);
    lock.unlock();

    logInfo("Timers: ( %" PRIu64 " Milli-Seconds Elapsed )\n", now);
    logInfo("            Name            NextTime RunningTime Period   Used/Timeout State\n");
    logInfo("____________________________________________________________________________\n");
    for (const TimerRecord& timer : timers) {
        logInfo("%24s %11" PRIu64 " %11" PRIu64 " %6u %6d/%6u %s\n", timer.name, timer.nextTime,
                timer.runningMicroseconds / 1000, timer.period,
                timer.worker ? static_cast<int>(now - timer.callStart) : 0, timer.timeout,
                timer.worker ? "Running" : "Idle");
    }
    logInfo("\n");
}

bool CTimerManager::limitIdlePooled(int limit)
{
    const auto lock = m_internal->lock();
    // A limit below 1 means no limit. Surplus idle workers go when a call next finishes.
    m_internal->setIdleLimit(limit);
    return true;
}

} // namespace Korva::Infra
