#include "StreamFixture.h"

#include <atomic>
#include <future>

namespace {

using namespace Korva;
using namespace Korva::GenICam;
using namespace std::chrono_literals;

struct Counter {
    std::atomic<int> calls = 0;

    void count(const CFrame&) { ++calls; }
    CInternalStreamSource::Proc proc() { return {&Counter::count, this}; }
    bool reaches(int wanted)
    {
        return eventually([&] { return calls >= wanted; });
    }
};

void countForUser(const CFrame& frame, const void* counter)
{
    static_cast<Counter*>(const_cast<void*>(counter))->count(frame);
}

class FrameCallbackTest : public StreamFixture {
protected:
    Counter counters[5];
};

TEST_F(FrameCallbackTest, FourCallbacksComeAndGoIndependently)
{
    openSource({.triggered = true});
    ASSERT_TRUE(source->startGrabbing());
    EXPECT_TRUE(isWhole(sendAndFetch())); // nobody else takes frames yet

    for (int index = 0; index < 4; ++index)
        ASSERT_TRUE(source->attachGrabbing(counters[index].proc()));
    EXPECT_TRUE(failsWith(source->attachGrabbing(counters[0].proc()), 0x1000000C));
    EXPECT_TRUE(failsWith(source->attachGrabbing(counters[4].proc()), 0x10000000));
    EXPECT_TRUE(failsWith(source->detachGrabbing(counters[4].proc()), 0x1000000D));
    sim().sendFrames();
    ASSERT_TRUE(counters[3].reaches(1));

    ASSERT_TRUE(source->detachGrabbing(counters[0].proc()));
    for (int frames = 2; frames <= 3; ++frames) {
        sim().sendFrames();
        ASSERT_TRUE(counters[3].reaches(frames));
    }
    EXPECT_EQ(counters[0].calls, 1);
    EXPECT_EQ(counters[1].calls, 3);
}

TEST_F(FrameCallbackTest, FrameAfterTheLastDetachGoesToWhoeverAsksNext)
{
    openSource({.triggered = true});
    Counter& counter = counters[0];
    const auto leaveAFetchWaiting = [&] {
        const int calls = counter.calls;
        ASSERT_TRUE(source->attachGrabbing(counter.proc()));
        sim().sendFrames();
        ASSERT_TRUE(counter.reaches(calls + 1));
        std::this_thread::sleep_for(20ms); // lets the thread begin its next fetch
        ASSERT_TRUE(source->detachGrabbing(counter.proc()));
    };
    const auto sendAndLetArrive = [&](uint32_t frames) {
        ASSERT_TRUE(source->resetStatisticsInfo());
        for (uint32_t sent = 1; sent <= frames; ++sent) {
            sim().sendFrames();
            StreamStatisticsInfo statistics;
            ASSERT_TRUE(eventually(
                [&] { return source->getStatisticsInfo(statistics) && statistics.gige.imageReceived == sent; }));
        }
    };

    ASSERT_TRUE(source->startGrabbing());
    leaveAFetchWaiting();
    EXPECT_EQ(sendAndFetch().getBlockId(), 2u);

    leaveAFetchWaiting();
    sendAndLetArrive(2);
    EXPECT_EQ(fetch().getBlockId(), 4u);
    EXPECT_EQ(fetch().getBlockId(), 5u);

    leaveAFetchWaiting();
    sendAndLetArrive(1);
    ASSERT_TRUE(source->attachGrabbing(counters[1].proc()));
    EXPECT_TRUE(counters[1].reaches(1));
    ASSERT_TRUE(source->detachGrabbing(counters[1].proc()));

    // It goes neither into the next grab, nor before a newer frame when the latest is wanted.
    leaveAFetchWaiting();
    sendAndLetArrive(1);
    ASSERT_TRUE(source->stopGrabbing() && source->startGrabbing(0, grabStrategyLatestImage));
    Frame frame;
    EXPECT_FALSE(source->getFrame(frame, 0));
    leaveAFetchWaiting();
    sendAndLetArrive(2);
    EXPECT_TRUE(isWhole(fetch()));
    EXPECT_FALSE(source->getFrame(frame, 0));
}

TEST_F(FrameCallbackTest, PairOfCallbackAndUserServesOneSourceAtATime)
{
    openSource({.triggered = true});
    auto other = std::make_unique<Source>(camera, 0);
    ASSERT_TRUE(source->attachGrabbingEx(countForUser, &counters[0]));
    ASSERT_TRUE(source->attachGrabbingEx(countForUser, &counters[1]));
    EXPECT_FALSE(other->attachGrabbingEx(countForUser, &counters[0]));
    EXPECT_FALSE(other->detachGrabbingEx(countForUser, &counters[0]));
    EXPECT_FALSE(source->detachGrabbingEx(countForUser, &counters[2]));

    ASSERT_TRUE(source->startGrabbing());
    sim().sendFrames();
    EXPECT_TRUE(counters[0].reaches(1) && counters[1].reaches(1));
    EXPECT_TRUE(source->detachGrabbingEx(countForUser, &counters[0]));

    // Neither a refusal nor a destroyed source keeps a pair listed.
    for (const int index : {0, 2, 3})
        ASSERT_TRUE(source->attachGrabbingEx(countForUser, &counters[index]));
    EXPECT_FALSE(source->attachGrabbingEx(countForUser, &counters[4]));
    EXPECT_TRUE(other->attachGrabbingEx(countForUser, &counters[4]));
    source.reset();
    EXPECT_TRUE(other->attachGrabbingEx(countForUser, &counters[0]));
}

TEST_F(FrameCallbackTest, ImageLimitStopsTheCameraOnce)
{
    openSource({.frameRate = 200});
    ASSERT_TRUE(source->attachGrabbing(counters[0].proc()));
    ASSERT_TRUE(source->startGrabbing(5));
    ASSERT_TRUE(sim().waitUntil([&] { return !sim().isAcquiring(); }));

    const auto stoppedAgain = [&] { return sim().writesTo(Sim::Reg::AcquisitionStop).size() > 1; };
    EXPECT_FALSE(sim().waitUntil(stoppedAgain, 100ms));
    EXPECT_EQ(counters[0].calls, 5);
}

TEST_F(FrameCallbackTest, StopWaitsForACallbackThatCallsTheSource)
{
    openSource({.triggered = true});
    std::promise<void> entered;
    std::atomic<bool> finished = false;
    ASSERT_TRUE(source->attachGrabbing([&](const Frame& frame) {
        entered.set_value();
        EXPECT_TRUE(eventually([&] { return !source->isGrabbing(); }));
        StreamStatisticsInfo statistics;
        EXPECT_TRUE(source->getStatisticsInfo(statistics));
        EXPECT_TRUE(source->attachGrabbing(counters[0].proc()));
        EXPECT_TRUE(source->stopGrabbing());
        EXPECT_TRUE(isWhole(frame));
        finished = true;
    }));
    ASSERT_TRUE(source->startGrabbing());
    sim().sendFrames();
    entered.get_future().wait();

    EXPECT_TRUE(source->stopGrabbing());
    EXPECT_TRUE(finished);
}

TEST_F(FrameCallbackTest, CallbackMayThrowRestartAndDestroyItsSource)
{
    openSource({.frameRate = 200});
    std::promise<void> done;
    std::atomic<int> running = 0;
    int calls = 0;
    ASSERT_TRUE(source->attachGrabbing([&](const Frame& frame) {
        if (++calls == 1)
            throw std::runtime_error("the application's own");
        EXPECT_EQ(++running, 1);
        if (calls < 4) {
            EXPECT_TRUE(source->stopGrabbing() && source->startGrabbing());
            // The new grab has frames ready, which must wait for this call.
            const uint64_t sent = sim().counters().framesSent;
            EXPECT_TRUE(sim().waitUntil([&] { return sim().counters().framesSent > sent + 3; }));
        } else {
            source.reset();
        }
        EXPECT_TRUE(isWhole(frame));
        --running;
        if (!source)
            done.set_value();
    }));
    ASSERT_TRUE(source->startGrabbing());
    done.get_future().wait();
    EXPECT_FALSE(sim().isAcquiring());
}

} // namespace
