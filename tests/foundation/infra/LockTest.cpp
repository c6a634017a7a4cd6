/*
 * Checks the mutex, semaphore and per-thread slot, using second threads where one thread could not
 * show the effect. Results are return values: the semaphore gives 0 for success and -1 for failure
 * or timeout.
 */
#include "qxsdk/infra/Mutex.h"
#include "qxsdk/infra/Semaphore.h"
#include "qxsdk/infra/ThreadSpecific.h"

#include <gtest/gtest.h>

#include <climits>
#include <future>
#include <thread>

using namespace Korva::Infra;
using namespace std::chrono_literals;

namespace {

// Needs another thread, since the owner may enter again. A successful try is undone at once on the
// same thread.
bool isFreeForOthers(CMutex& mutex)
{
    return std::async(std::launch::async, [&] { return mutex.tryEnter() && mutex.leave(); }).get();
}

} // namespace

TEST(Mutex, IsFreeOnlyAfterAsManyLeavesAsEntries)
{
    CMutex mutex;
    {
        const CGuard guard(mutex);
        EXPECT_TRUE(mutex.enter());
        EXPECT_TRUE(mutex.tryEnter());
        EXPECT_TRUE(mutex.leave() && mutex.leave());
        EXPECT_FALSE(isFreeForOthers(mutex));
    }
    EXPECT_TRUE(isFreeForOthers(mutex));
}

TEST(Mutex, PassesOnWhenItsOwnerEnds)
{
    CMutex mutex;
    std::thread([&] { mutex.enter(); }).join();
    // The false reports that the previous owner ended without leaving; the lock is held all the
    // same, so it must be left.
    EXPECT_FALSE(mutex.enter());
    EXPECT_TRUE(mutex.leave());
    EXPECT_TRUE(isFreeForOthers(mutex));
}

TEST(Semaphore, CountsWakesAndTimesOut)
{
    CSemaphore semaphore(1);
    EXPECT_EQ(semaphore.tryPend(), 0);
    EXPECT_EQ(semaphore.tryPend(), -1);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(semaphore.pend(20), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);

    // Declared after the semaphore, so the thread is joined before the semaphore goes.
    const std::jthread poster([&] { semaphore.post(), semaphore.post(); });
    EXPECT_EQ(semaphore.pend(), 0);
    EXPECT_EQ(semaphore.pend(UINT_MAX), 0);
    // The count is already at its maximum, so one more post is refused.
    EXPECT_EQ(CSemaphore(INT_MAX).post(), -1);
}

TEST(ThreadSpecific, EachThreadStartsWithNull)
{
    CThreadSpecific slot;
    ASSERT_TRUE(slot.setValue(&slot));
    void* value = &value;
    std::thread([&] { EXPECT_TRUE(slot.getValue(&value) && slot.setValue(&value)); }).join();
    EXPECT_EQ(value, nullptr);
    EXPECT_TRUE(slot.getValue(&value));
    EXPECT_EQ(value, &slot);
}
