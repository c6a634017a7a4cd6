/*
 * Runs a TEventPump against subscribers that block, throw, restart it and destroy it. The first
 * test holds the subscriber on event 0, fills the queue behind it and counts what is delivered.
 * The second lets the subscriber stop, restart and destroy the pump from inside its own call.
 * Results come back through atomics that the test polls with eventually().
 */
#include "transport/common/EventPump.h"

#include "support/Environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace Korva::KRGenTL;

TEST(EventPump, ASlowSubscriberCostsTheNewestEventsAndAThrowingOneNone)
{
    std::promise<void> release;
    std::atomic<int> delivered = 0;
    std::atomic<int> last = -1;
    TEventPump<int> pump("Pump", "pump", [&](int event) {
        last = event;
        ++delivered;
        if (event == 0) {
            release.get_future().wait();
            throw std::runtime_error("from a subscriber");
        }
    });
    ASSERT_EQ(pump.start(), CWorker::Start::started);
    EXPECT_EQ(pump.start(), CWorker::Start::alreadyRunning);
    pump.push(0);
    // Event 0 must be out of the queue before it is filled, or it would take one of the 1024
    // places.
    ASSERT_TRUE(eventually([&] { return delivered == 1; }));

    for (int event = 1; event <= 1025; ++event)
        pump.push(event);
    release.set_value();
    ASSERT_TRUE(eventually([&] { return delivered >= 1025; }));
    pump.push(-2);
    ASSERT_TRUE(eventually([&] { return last == -2; }));
    // Event 0, then 1 to 1024, then -2 make 1026: event 1025 met a full queue and was dropped.
    EXPECT_EQ(delivered, 1026);
    EXPECT_TRUE(pump.stop());
    EXPECT_FALSE(pump.stop());
}

TEST(EventPump, ASubscriberMayRestartAndThenDestroyIt)
{
    enum Event { restart, destroy };
    // Captured by value, so that its use count tells how many copies of the subscriber are left; 1
    // is the test's own.
    const auto destroyed = std::make_shared<std::atomic<bool>>(false);
    std::mutex mutex;
    std::unique_ptr<TEventPump<Event>> pump;
    pump = std::make_unique<TEventPump<Event>>("Pump", "pump", [&, destroyed](Event event) {
        std::unique_lock lock(mutex);
        if (event == restart) {
            pump->stop();
            pump->start();
            pump->push(destroy);
        } else {
            lock.unlock();
            pump.reset();
            *destroyed = true;
        }
    });
    {
        // Holds the subscriber back until push() has returned.
        const std::lock_guard lock(mutex);
        pump->start();
        pump->push(restart);
    }
    // Every copy of the subscriber has gone once both threads have ended.
    EXPECT_TRUE(eventually([&] { return *destroyed && destroyed.use_count() == 1; }));
}
