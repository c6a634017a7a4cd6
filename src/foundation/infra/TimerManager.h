#pragma once

#include "platform/Process.h"
#include "qxsdk/infra/Thread.h"
#include "qxsdk/infra/Timer.h"

#include <condition_variable>
#include <list>
#include <mutex>

namespace Korva::Infra {

class CTimerThread;

/// The state of a CTimer, guarded by the manager's mutex. A running call shares it, and so outlives a procedure that
/// destroys its own timer. Times are milliseconds on CTime's clock.
struct TimerRecord {
    char name[32] = {};
    CTimer::Proc procedure;
    uint32_t parameter = 0;
    uint32_t period = 0;
    uint32_t timeout = 0;
    uint64_t nextTime = 0;
    uint64_t callStart = 0;
    uint64_t runningMicroseconds = 0;
    bool started = false; ///< It is in the manager's schedule.
    bool called = false;
    bool statistics = false;
    const CTimerThread* worker = nullptr; ///< Runs the current call.
};

/// The schedule of started timers, the thread that follows it, and the pool that makes the calls. It is never
/// destroyed, so timers stay usable in exit-time destructors; only its threads end at exit.
class TimerManagerInternal {
public:
    using Lock = std::unique_lock<std::mutex>;
    using Timer = std::shared_ptr<TimerRecord>;

    static TimerManagerInternal& instance();
    TimerManagerInternal();

    /// True in a child that was forked after the threads had started. It must not take the lock.
    bool isInherited() const { return m_process.isInherited(); }

    /// Every other public member needs this lock.
    Lock lock() { return Lock(m_mutex); }

    /// Starts the scheduling thread on first use. False if it cannot run, or has ended because the process is exiting.
    bool ensureRunning();
    bool hasShutDown() const { return m_shutDown; }

    /// Puts the timer at its next time, wherever it was.
    void schedule(const Timer& timer);
    void unschedule(const Timer& timer);
    /// Advances the timer past `now` and hands its call to a worker; false if the call is skipped.
    bool dispatch(Timer timer, uint64_t now);
    /// Unschedules the timer and waits until no other thread is in its procedure.
    void stopAndWait(Lock& held, const Timer& timer);

    const std::list<Timer>& scheduled() const { return m_schedule; }
    void setIdleLimit(int limit) { m_idleLimit = limit; }

private:
    friend class CTimerThread;
    using Workers = std::list<std::unique_ptr<CTimerThread>>;

    void followSchedule(CThreadLite& thread);
    CTimerThread* takeWorker();
    Workers finishCall(CTimerThread& worker, TimerRecord& timer);
    void shutDown();

    Platform::ProcessMark m_process;
    std::mutex m_mutex;
    std::condition_variable m_scheduleChanged;
    std::condition_variable m_callEnded;
    std::list<Timer> m_schedule; ///< By next time.
    Workers m_idle;              ///< The last used first.
    Workers m_busy;
    int m_idleLimit = -1;
    bool m_shutDown = false;
    CThreadLite m_scheduler;
};

} // namespace Korva::Infra
