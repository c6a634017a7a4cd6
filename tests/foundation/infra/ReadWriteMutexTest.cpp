/*
 * Checks in which order waiting readers and writers get a lock under each priority, and what is
 * logged when it is misused. Threads are queued one at a time behind a first holder, and each
 * notes its kind as it enters.
 */
#include "qxsdk/infra/ReadWriteMutex.h"

#include "../PrintCapture.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Korva::Infra;

namespace {

/// Holds the lock as `first` says ('r' or 'w'), lets the others arrive one by one, and tells who got in, in order.
std::string orderOfEntry(CReadWriteMutex::RWPriority priority, char first, const std::string& arrivals)
{
    CReadWriteMutex mutex(priority);
    const auto enter = [&](char kind) { kind == 'r' ? mutex.enterReading() : mutex.enterWriting(); };
    std::string order(arrivals.size(), '?');
    std::atomic<size_t> entered = 0;

    enter(first);
    std::vector<std::jthread> threads;
    for (const char kind : arrivals) {
        // Shared with the thread, because the loop's copy ends with each pass while the thread may
        // still run.
        const auto id = std::make_shared<std::atomic<int>>();
        threads.emplace_back([&, kind, id] {
            *id = gettid();
            enter(kind);
            order[entered++] = kind;
            mutex.leave();
        });
        // Waits until the kernel reports the thread as sleeping, so that it is queued before the
        // next one starts; otherwise the order of arrival would be left to chance.
        EXPECT_TRUE(eventually([&] {
            return readFile("/proc/self/task/" + std::to_string(*id) + "/stat").find(") S") != std::string::npos;
        }));
    }
    EXPECT_EQ(entered, 0);
    mutex.leave();
    threads.clear();
    return order;
}

} // namespace

TEST(ReadWriteMutex, ThePriorityOrdersThoseWhoWait)
{
    // A reader does not overtake a writer that came before it, although another reader holds the
    // lock.
    EXPECT_EQ(orderOfEntry(CReadWriteMutex::priorityDefault, 'r', "wrw"), "wrw");
    EXPECT_EQ(orderOfEntry(CReadWriteMutex::priorityDefault, 'w', "rw"), "rw");
    // Both writers go ahead of the reader that arrived between them.
    EXPECT_EQ(orderOfEntry(CReadWriteMutex::priorityWriter, 'r', "wrw"), "wwr");
    EXPECT_EQ(orderOfEntry(CReadWriteMutex::priorityWriter, 'w', "rw"), "wr");
}

TEST(ReadWriteMutex, ReadersShareItAndMisuseIsLogged)
{
    PrintCapture log;
    {
        CReadWriteMutex mutex(static_cast<CReadWriteMutex::RWPriority>(2));
        EXPECT_NE(log.take().find("priorityDefault used!"), std::string::npos);
        mutex.enterWriting();
        // The writing thread may also read, and then owes two leaves.
        mutex.enterReading();
        EXPECT_TRUE(mutex.leave() && mutex.leave());
        EXPECT_FALSE(mutex.leave());
        EXPECT_NE(log.take().find("No lock, maybe err"), std::string::npos);
        mutex.enterReading();
        // Neither reader leaves, so the destructor at the end of the block finds and logs a count
        // of 2.
        std::thread([&] { mutex.enterReading(); }).join();
    }
    EXPECT_NE(log.take().find("has lock Read count(2)"), std::string::npos);
}
