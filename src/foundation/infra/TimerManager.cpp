#include "foundation/infra/TimerManager.h"

#include "foundation/infra/Print.h"
#include "foundation/utils/Contain.h"
#include "foundation/utils/NeverDestroyed.h"
#include "qxsdk/infra/Semaphore.h"
#include "qxsdk/infra/Time.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace Korva::Infra {

namespace {

constexpr const char* idleWorkerName = "[Pooled]";
constexpr int schedulerWatchdogMs = 10000;
constexpr std::chrono::seconds waitReportInterval(5);

thread_local const CTimerThread* currentWorker = nullptr;

} // namespace

/// A thread of the pool. It sleeps until it is given a call, and makes one call at a time.
class CTimerThread final : public CThread {
public:
    explicit CTimerThread(TimerManagerInternal& manager) : CThread(idleWorkerName), m_manager(manager) {}

    ~CTimerThread() override
    {
        m_wake.post();
        stopAndJoin();
    }

    /// The caller holds the manager's lock.
    void assign(const TimerManagerInternal::Timer& timer)
    {
        m_call = {timer, timer->procedure, timer->parameter, timer->name};
        setTimeout(static_cast<int>(std::min<uint32_t>(timer->timeout, INT32_MAX)));
        m_wake.post();
    }

    void threadProc() override
    {
        currentWorker = this;
        // A wake-up without a call comes from the destructor.
        while (m_wake.pend() == 0 && m_call.timer) {
            const TimerManagerInternal::Timer timer = m_call.timer;
            const uint64_t microseconds = makeCall();

            auto lock = m_manager.lock();
            if (timer->statistics)
                timer->runningMicroseconds += microseconds;
            const TimerManagerInternal::Workers retired = m_manager.finishCall(*this, *timer);
            lock.unlock();
            if (!retired.empty())
                return;
        }
    }

private:
    struct Call {
        TimerManagerInternal::Timer timer;
        CTimer::Proc procedure;
        uint32_t parameter = 0;
        std::string name;
    };

    /// Returns the microseconds that it took.
    uint64_t makeCall()
    {
        const Call call = std::exchange(m_call, {});
        setThreadName(call.name.c_str());
        const uint64_t start = CTime::getCurrentMicroSecond();
        containExceptions(call.name.c_str(), [&] { call.procedure(call.parameter); });
        const uint64_t elapsed = CTime::getCurrentMicroSecond() - start;
        setTimeout(0);
        setThreadName(idleWorkerName);
        return elapsed;
    }

    TimerManagerInternal& m_manager;
    CSemaphore m_wake;
    Call m_call; ///< Written while the worker is idle, and handed over by the semaphore.
};

TimerManagerInternal& TimerManagerInternal::instance()
{
    static NeverDestroyed<TimerManagerInternal> manager;
    return *manager;
}

TimerManagerInternal::TimerManagerInternal()
    : m_scheduler({&TimerManagerInternal::followSchedule, this}, "TimerManager", CThread::priorTop)
{}

bool TimerManagerInternal::ensureRunning()
{
    if (m_shutDown)
        return false;
    if (m_scheduler.looping())
        return true;
    m_process.set();
    std::atexit([] { instance().shutDown(); });
    return m_scheduler.createThread();
}

void TimerManagerInternal::schedule(const Timer& timer)
{
    unschedule(timer);
    const auto later = std::ranges::lower_bound(m_schedule, timer->nextTime, {}, &TimerRecord::nextTime);
    m_schedule.insert(later, timer);
    timer->started = true;
    m_scheduleChanged.notify_one();
}

void TimerManagerInternal::unschedule(const Timer& timer)
{
    if (std::exchange(timer->started, false))
        m_schedule.remove(timer);
}

bool TimerManagerInternal::dispatch(Timer timer, uint64_t now)
{
    if (timer->period == 0) {
        unschedule(timer);
        timer->called = true;
    } else {
        if (timer->nextTime <= now)
            timer->nextTime += ((now - timer->nextTime) / timer->period + 1) * timer->period;
        schedule(timer);
    }

    CTimerThread* worker = timer->worker || m_shutDown ? nullptr : takeWorker();
    if (!worker)
        return false;
    timer->callStart = now;
    timer->worker = worker;
    worker->assign(timer);
    return true;
}

void TimerManagerInternal::stopAndWait(Lock& held, const Timer& timer)
{
    const auto isOver = [&] {
        // Again at every look, because the procedure may have restarted its timer.
        unschedule(timer);
        return !timer->worker || timer->worker == currentWorker;
    };
    while (!isOver()) {
        const std::string name = timer->name;
        held.unlock();
        QX_PRINT_FOR(timer.get(), Info, "CTimer::Stop '%s' wait callback exit!\n", name.c_str());
        held.lock();
        m_callEnded.wait_for(held, waitReportInterval, isOver);
    }
}

void TimerManagerInternal::followSchedule(CThreadLite& thread)
{
    Lock held = lock();
    while (!m_shutDown) {
        // A timer is due only once the clock has passed its time, so that whole milliseconds never make it early.
        const uint64_t now = CTime::getCurrentMilliSecond();
        thread.setTimeout(schedulerWatchdogMs, now);
        while (!m_schedule.empty() && m_schedule.front()->nextTime < now)
            dispatch(m_schedule.front(), now);
        thread.setTimeout(0);

        if (m_schedule.empty())
            m_scheduleChanged.wait(held);
        else
            m_scheduleChanged.wait_for(held, std::chrono::milliseconds(m_schedule.front()->nextTime + 1 - now));
    }
}

CTimerThread* TimerManagerInternal::takeWorker()
{
    if (m_idle.empty()) {
        auto worker = std::make_unique<CTimerThread>(*this);
        if (!worker->createThread())
            return nullptr;
        m_idle.push_front(std::move(worker));
    }
    m_busy.splice(m_busy.begin(), m_idle, m_idle.begin());
    return m_busy.front().get();
}

/// Makes the worker idle. If the pool does not want it, returns it with any other surplus, for itself to destroy.
TimerManagerInternal::Workers TimerManagerInternal::finishCall(CTimerThread& worker, TimerRecord& timer)
{
    timer.worker = nullptr;
    m_callEnded.notify_all();

    const auto self = std::ranges::find(m_busy, &worker, &std::unique_ptr<CTimerThread>::get);
    const size_t limit = m_shutDown ? 0 : m_idleLimit >= 1 ? static_cast<size_t>(m_idleLimit) : SIZE_MAX;
    Workers retired;
    if (m_idle.size() < limit) {
        m_idle.splice(m_idle.begin(), m_busy, self);
    } else {
        retired.splice(retired.end(), m_idle, std::next(m_idle.begin(), static_cast<ptrdiff_t>(limit)), m_idle.end());
        retired.splice(retired.end(), m_busy, self);
    }
    return retired;
}

/// Busy workers are not waited for: their procedures may be blocked for good, or be what called exit.
void TimerManagerInternal::shutDown()
{
    if (isInherited())
        return;
    Workers idle;
    {
        const Lock held = lock();
        m_shutDown = true;
        idle.swap(m_idle);
        m_scheduleChanged.notify_one();
    }
    m_scheduler.stopAndJoin();
}

} // namespace Korva::Infra
