/*
 * Runs CTimer against the shared CTimerManager and its pooled threads, checking due times,
 * stopping, overlapping calls and the size of the pool. Procedures either count their calls or
 * block on a semaphore, which lets a test hold a call open while it examines the timer from
 * outside. The tests wait for a condition rather than a fixed time, so a slow machine delays them
 * but does not fail them.
 */
#include "qxsdk/infra/Timer.h"

#include "foundation/PrintCapture.h"
#include "qxsdk/infra/Semaphore.h"
#include "qxsdk/infra/Thread.h"
#include "qxsdk/infra/Time.h"
#include "support/Environment.h"

#include <gmock/gmock.h>

#include <atomic>
#include <deque>

using namespace Korva::Infra;
using testing::HasSubstr;

namespace {

constexpr unsigned anHour = 3600 * 1000;

struct Timer : testing::Test {
    /// Counts the call, then holds it until `proceed` is posted.
    void block(uint32_t)
    {
        // Counted before the wait, so that a test can tell that a call is in progress.
        ++calls;
        proceed.pend();
    }

    const CTimer::Proc counting = [this](uint32_t) { ++calls; };
    const CTimer::Proc blocking{&Timer::block, this};
    std::atomic<int> calls = 0;
    CSemaphore proceed;
    // Declared last and so destroyed first, while the counter and the semaphore its procedures use
    // still exist.
    CTimer timer{"test timer"};
};

} // namespace

TEST_F(Timer, AOneShotIsNeverEarlyAndRunsOnAPooledThreadUnderItsName)
{
    // Taken before the start, so the measured time can only exceed the real delay and the lower
    // bound of 30 ms stays valid.
    const uint64_t start = CTime::getCurrentMicroSecond();
    const auto check = [&](uint32_t parameter) {
        EXPECT_GE(CTime::getCurrentMicroSecond() - start, 30000U);
        EXPECT_EQ(parameter, 0xFFFFFFFFU);
        EXPECT_EQ(readFile("/proc/thread-self/comm"), "test timer\n");
        // Counted last, so the test goes on only when the checks above are done.
        ++calls;
    };
    // The scheduler is already waiting for a later time when the earlier one arrives.
    CTimer later("later");
    later.start(counting, anHour, 0);
    ASSERT_TRUE(timer.start(check, 30, 0, 0xFFFFFFFF));

    ASSERT_TRUE(eventually([&] { return calls == 1; }));
    EXPECT_TRUE(timer.isCalled());
    EXPECT_FALSE(timer.isStarted());
    EXPECT_FALSE(timer.stop());
    // An empty procedure is refused.
    EXPECT_FALSE(timer.start({}, 0, 0));
}

TEST_F(Timer, StopDropsAPendingCallOrMakesItAtOnce)
{
    timer.start(counting, anHour, 0);
    EXPECT_TRUE(timer.stop(false));
    EXPECT_FALSE(timer.isCalled());

    timer.start(counting, anHour, 0);
    EXPECT_TRUE(timer.stop(true));
    // The call made by stop(true) may still be running on another thread; the count is final only
    // after this wait. One call in all also shows that the first start was dropped.
    timer.stopAndWait();
    EXPECT_EQ(calls, 1);
}

TEST_F(Timer, ShorteningThePeriodBringsTheNextCallForward)
{
    timer.start(counting, anHour / 2, anHour);
    // The scheduler is already waiting for a time half an hour away and must be made to look
    // again, or the five calls would take hours.
    timer.setPeriodTime(2);
    EXPECT_TRUE(eventually([&] { return calls >= 5; }));
    EXPECT_TRUE(timer.isStarted());
}

TEST_F(Timer, DueTimesDuringACallAreSkippedWhileOtherTimersGoOn)
{
    PrintCapture log(logLevelInfo);
    // The last argument is a time limit for the call, which the blocked procedure exceeds; that is
    // what lists its thread as overdue below.
    ASSERT_TRUE(timer.start(blocking, 0, 1, 0, 1));
    std::atomic<int> ticks = 0;
    CTimer other("other");
    other.start([&](uint32_t) { ++ticks; }, 0, 2);

    EXPECT_TRUE(eventually([&] { return ticks >= 10 && calls > 0; }));
    // A timer that is still started refuses a second start.
    EXPECT_FALSE(timer.start(blocking, 0, 1, 0, 1));
    CTimerManager::instance()->dumpTimers();
    EXPECT_THAT(log.take(), testing::ContainsRegex("test timer +[0-9]+ +0 +1 +[0-9]+/ +1 Running\n"));
    CString overdue;
    CThreadManager::instance()->getTimeOutThreads(overdue);
    EXPECT_THAT(overdue.str(), HasSubstr("test timer("));

    // Stopped before the call is released, so no further call can follow. The count of 1 shows
    // that the periods which passed meanwhile were skipped, not saved up.
    timer.stop();
    proceed.post();
    timer.stopAndWait();
    EXPECT_EQ(calls, 1);
}

TEST_F(Timer, StopAndWaitOutlastsACallThatRestartsItsTimer)
{
    PrintCapture log(logLevelInfo);
    const auto restart = [&](uint32_t) {
        // Waits for the message that stopAndWait prints while waiting. A restart before that point
        // would not test whether the wait also ends the new start.
        EXPECT_TRUE(eventually([&] { return log.take().find("'test timer' wait callback exit!") != CString::npos; }));
        timer.start(counting, anHour, 0);
    };
    timer.start(restart, 0, 0);
    timer.stopAndWait();
    EXPECT_FALSE(timer.isRunning());
    EXPECT_FALSE(timer.isStarted());
}

TEST_F(Timer, AProcedureMayDestroyItsTimerOrThrow)
{
    auto doomed = std::make_unique<CTimer>("doomed");
    const auto destroy = [&](uint32_t) {
        // Holds the procedure until enableStat has returned, since the next step destroys the
        // timer the test is still using.
        proceed.pend();
        doomed.reset();
        ++calls;
    };
    doomed->start(destroy, 0, 1);
    doomed->enableStat(true);
    proceed.post();
    ASSERT_TRUE(eventually([&] { return calls == 1; }));

    // Throws an int, so catching only standard exceptions would not do. The count stands at 1, so
    // reaching 4 takes three throwing calls: the timer goes on after each.
    timer.start([&](uint32_t) { throw ++calls; }, 0, 1);
    EXPECT_TRUE(eventually([&] { return calls >= 4; }));
}

TEST_F(Timer, ThePoolGrowsOnDemandAndKeepsOnlyItsLimitIdle)
{
    // Counts the threads marked as pooled in the table the thread manager prints.
    const auto pooledThreads = [] {
        PrintCapture log(logLevelInfo);
        CThreadManager::instance()->dumpThreads();
        const std::string table = log.take();
        int count = 0;
        for (size_t at = 0; (at = table.find("[Pooled]", at + 1)) != std::string::npos;)
            ++count;
        return count;
    };
    CTimerManager::instance()->limitIdlePooled(2);
    // A deque does not move its elements when it grows at the end, so the started timers keep
    // their addresses.
    std::deque<CTimer> timers;
    for (int count = 0; count < 5; ++count)
        timers.emplace_back("parallel").start(blocking, 0, 0);
    // All five calls block at once, which takes five threads, more than the limit of two; the
    // limit concerns idle threads only.
    EXPECT_TRUE(eventually([&] { return calls == 5; }));

    for (int count = 0; count < 5; ++count)
        proceed.post();
    timers.clear();
    EXPECT_TRUE(eventually([&] { return pooledThreads() == 2; }));
    // The manager is shared by the whole process, so the limit would otherwise hold for later
    // tests.
    CTimerManager::instance()->limitIdlePooled(-1);
}
