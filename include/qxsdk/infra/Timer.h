#pragma once

#include "qxsdk/export.h"
#include "qxsdk/infra/Function.h"

#include <cstdint>
#include <memory>

namespace Korva::Infra {

struct TimerRecord;
class TimerManagerInternal;

/// Calls a procedure after a delay, once or periodically, on a thread of a shared pool and without any lock held.
/// Calls of one timer never overlap: a due time that finds the last call still running is skipped. The procedure may
/// start, stop or destroy its own timer. All times are milliseconds.
/// A child forked after the first start has no timers: there, start and stop fail, and nothing waits.
class QX_API CTimer {
public:
    using Proc = TFunction1<void, uint32_t>;

    /// The name, cut to 31 characters, is also that of the thread during a call.
    explicit CTimer(const char* name);
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;
    /// Does stopAndWait; it does not wait once the pool has been shut down at process exit.
    virtual ~CTimer();

    /// Starts or restarts the timer. Period 0 calls once. The time-out (0 for none) is the watchdog deadline of one
    /// call. Delay 0 calls at once, and gives false if that call had to be skipped. Also false for an empty procedure.
    bool start(Proc procedure, unsigned int delay, unsigned int period, uint32_t parameter = 0,
               unsigned int timeout = 60000);
    /// False if the timer was not started. With callNow, a pending one-shot timer is called at once.
    bool stop(bool callNow = false);
    /// Stops the timer and waits for a running call to return, unless that call is the caller. Always true.
    bool stopAndWait();
    /// Changes the period, and moves the next call by the difference.
    void setPeriodTime(unsigned int period);

    bool isStarted() const;
    /// True if a one-shot timer has fired since its start.
    bool isCalled() const;
    /// True while a call is running.
    bool isRunning() const;

    /// Sums the time spent in the procedure for dumpTimers, until the next start.
    void enableStat(bool enable);
    /// Valid until setName.
    const char* getName() const;
    void setName(const char* name);

private:
    const std::shared_ptr<TimerRecord> m_record;
};

/// The scheduler and the thread pool behind all timers.
class QX_API CTimerManager {
public:
    static CTimerManager* instance();

    /// Writes the table of started timers to the print log, at the information level.
    void dumpTimers();
    /// Keeps at most that many idle threads from now on; below 1 there is no limit. Always true.
    bool limitIdlePooled(int limit);

private:
    CTimerManager();

    TimerManagerInternal* const m_internal;
};

} // namespace Korva::Infra
