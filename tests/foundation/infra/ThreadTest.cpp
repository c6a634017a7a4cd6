/*
 * Starts, cancels and destroys CThreadLite objects and checks what the caller, the log, the kernel
 * and CThreadManager see of them. Most bodies run until they are told to stop, and semaphores or
 * short sleeps force the overlap a test is about, such as a destructor that meets a running body.
 * State shared with a body is atomic, or is read only after a join or the destructor has ended the
 * body.
 */
#include "qxsdk/infra/Thread.h"

#include "foundation/PrintCapture.h"
#include "qxsdk/infra/Semaphore.h"
#include "support/Environment.h"

#include <gmock/gmock.h>

#include <sched.h>
#include <sys/resource.h>

#include <atomic>

using namespace Korva::Infra;
using testing::HasSubstr;

namespace {

// Keeps a body alive until sleepWhileLooping returns false. The tests count on a stop request
// cutting the sleep short; otherwise each would last an hour.
void idle(CThreadLite& thread)
{
    while (thread.sleepWhileLooping(3600 * 1000)) {
    }
}

} // namespace

TEST(Thread, MisuseIsRefusedWithAWarningAndLeavesItUsable)
{
    PrintCapture log;
    CThreadLite thread(idle, "worker");
    // Checks both halves of a refusal, the false result and the logged text. Taking the log each
    // time keeps one message from satisfying the next check.
    const auto expectRefusal = [&](bool result, const char* text) {
        EXPECT_FALSE(result) << text;
        EXPECT_THAT(log.take(), HasSubstr(text));
    };

    // Nothing has been started yet, so each of the three ways to end a thread refuses with its own
    // message.
    expectRefusal(thread.destroyThread(), "thread 'worker' has exited!");
    expectRefusal(thread.cancelThread(), "thread 'worker' not exist!");
    expectRefusal(thread.terminateThread(), "handle is null, can't be terminated");
    EXPECT_EQ(thread.getThreadID(), -1);

    ASSERT_TRUE(thread.createThread());
    expectRefusal(thread.createThread(), "thread 'worker' is still running!");
    EXPECT_FALSE(thread.isThreadOver());
    EXPECT_TRUE(thread.destroyThread());
    EXPECT_TRUE(thread.isThreadOver());
    // The wording differs from the first refusal above: a thread that ran and was destroyed is
    // told apart from one that never started.
    expectRefusal(thread.destroyThread(), "thread 'worker' has been destroyed!");

    ASSERT_TRUE(thread.createThread());
    EXPECT_TRUE(thread.terminateThread());
    EXPECT_TRUE(thread.isThreadOver());
    // Nothing was logged since the last refusal, so a successful restart and termination are
    // silent.
    EXPECT_EQ(log.take(), "");
}

TEST(Thread, ARestartWaitsForTheCancelledBody)
{
    int runs = 0;
    // Atomic, so that two bodies running at once would be counted; runs can stay a plain int only
    // because they must not overlap.
    std::atomic<int> inside = 0;
    CThreadLite thread(
        [&](CThreadLite& self) {
            EXPECT_EQ(++inside, 1);
            idle(self);
            // Keeps the cancelled body busy a little longer, so that the next createThread usually
            // finds it still inside.
            CThread::sleep(1);
            ++runs;
            --inside;
        },
        "restarted");
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(thread.createThread());
        ASSERT_TRUE(thread.cancelThread());
    }
    // The join makes reading runs sound. All 50 are expected, so a cancel soon after the start
    // does not keep the body from running.
    thread.stopAndJoin();
    EXPECT_EQ(runs, 50);
}

TEST(Thread, TheDestructorWaitsAlsoForABodyThatStoppedItself)
{
    bool finished = false;
    {
        // Declared before the thread and so destroyed after it, which the body needs as it posts
        // here.
        CSemaphore stopped;
        CThreadLite thread(
            [&](CThreadLite& self) {
                // Called from the body itself, this must return instead of waiting for the body to
                // end, which would never happen.
                EXPECT_TRUE(self.destroyThread());
                EXPECT_FALSE(self.looping());
                stopped.post();
                // Holds the body while the scope outside ends. If the destructor did not wait,
                // finished would still be false at the check.
                CThread::sleep(20);
                finished = true;
            },
            "self-stopping");
        thread.createThread();
        stopped.pend();
    }
    EXPECT_TRUE(finished);
}

TEST(Thread, ABodyMayDestroyItsObjectOrThrow)
{
    CSemaphore started;
    std::atomic<int> id = 0;
    std::unique_ptr<CThreadLite> doomed;
    doomed = std::make_unique<CThreadLite>(
        [&](CThreadLite&) {
            // Waits until createThread has returned, so that the object is not destroyed in the
            // middle of that call.
            started.pend();
            doomed.reset();
            id = CThread::getCurrentThreadID();
        },
        "doomed");
    doomed->createThread();
    started.post();
    // The id is 0 until the body has outlived its object; only then does it make sense to ask
    // whether the manager forgot the thread.
    EXPECT_TRUE(eventually([&] { return id != 0 && !CThreadManager::instance()->hasThread(id); }));

    // An exception that leaves a thread's function normally ends the process, so it has to be
    // caught around the body and the thread then counts as over.
    CThreadLite throwing([](CThreadLite&) { throw std::runtime_error("failed"); }, "throwing");
    throwing.createThread();
    EXPECT_TRUE(eventually([&] { return throwing.isThreadOver(); }));
}

TEST(Thread, TheKernelAndTheManagerKnowItsNameAndDeadline)
{
    PrintCapture log(logLevelInfo);
    CThreadManager& manager = *CThreadManager::instance();
    CThreadLite thread(
        [](CThreadLite& self) {
            EXPECT_TRUE(CThread::setCurrentTimeout(1));
            idle(self);
        },
        "a name that is longer than thirty-one characters");
    // The calling thread here is the test's own and not a CThreadLite, so it has no deadline to
    // set.
    EXPECT_FALSE(CThread::setCurrentTimeout(1));
    thread.createThread();
    ASSERT_TRUE(eventually([&] { return thread.isTimeout(); }));

    const std::string id = std::to_string(thread.getThreadID());
    // Linux keeps 15 bytes of a thread name, which here end with the space after "is". The manager
    // keeps 31, as the check of names shows.
    EXPECT_EQ(readFile("/proc/self/task/" + id + "/comm"), "a name that is \n");
    CString names;
    EXPECT_TRUE(manager.getTimeOutThreads(names));
    EXPECT_EQ(names.str(), "a name that is longer than thir(" + id + ")");
    manager.dumpThreads();
    EXPECT_THAT(log.take(), HasSubstr(id + "   64  Timeout\n"));

    // A null name is replaced by a default, also in the kernel. The zero timeout on the next line
    // takes the thread off the overdue list.
    thread.setThreadName(nullptr);
    thread.setTimeout(0);
    EXPECT_EQ(readFile("/proc/self/task/" + id + "/comm"), "Nonamed\n");
    EXPECT_FALSE(manager.getTimeOutThreads(names));
    thread.destroyThread();
    EXPECT_FALSE(manager.hasThread(thread.getThreadID()));
}

TEST(Thread, PriorityOnlyChangesTheNiceValueAndNeverFailsAStart)
{
    const auto nicenessAt = [](int priority, int policy) {
        // Outside the nice range of -20 to 19, so a body that never ran cannot pass for a result.
        int niceness = 100;
        CThreadLite thread(
            [&](CThreadLite&) {
                EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
                // On Linux this reads the nice value of the calling thread, not of the whole
                // process.
                niceness = getpriority(PRIO_PROCESS, 0);
            },
            "priority", priority, policy, 1);
        EXPECT_TRUE(thread.createThread());
        thread.stopAndJoin();
        return niceness;
    };
    const int normal = getpriority(PRIO_PROCESS, 0);
    EXPECT_EQ(nicenessAt(64, 0), normal);
    EXPECT_EQ(nicenessAt(68, 0), normal);
    // 19 is the highest nice value, so the sum is capped: a test run at 0 expects 2 and 19, one
    // run at 18 expects 19 twice.
    EXPECT_EQ(nicenessAt(69, 0), std::min(normal + 2, 19));
    EXPECT_EQ(nicenessAt(127, 0), std::min(normal + 19, 19));
    // Raising a priority needs a privilege the test may lack, so an unchanged value passes too, as
    // long as the thread starts.
    EXPECT_LE(nicenessAt(127, CThread::policyRealtime), normal);
}

// A destructor that has to wait for a body that does not stop at once says so, every 100 ms of its wait.
TEST(Thread, ADestructorThatWaitsForItsBodySaysSo)
{
    PrintCapture log(logLevelDebug);
    CSemaphore started;
    {
        CThreadLite thread(
            [&](CThreadLite&) {
                started.post();
                // The body never asks whether it should stop. Its 250 ms span the messages at 100
                // and 200.
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            },
            "stubborn");
        ASSERT_TRUE(thread.createThread());
        // Makes sure the body is running before the scope ends; otherwise the destructor might
        // have less to wait for.
        ASSERT_EQ(started.pend(5000), 0);
    }
    const std::string printed = log.take();
    EXPECT_THAT(printed, HasSubstr("CThread::~CThread stubborn wait for thread over, times : 100\n"));
    EXPECT_THAT(printed, HasSubstr("CThread::~CThread stubborn wait for thread over, times : 200\n"));
}
