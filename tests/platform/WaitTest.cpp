/*
 * Checks waitReadable and ReadableWatch with two WakeEvents, one as the source and one as the
 * wake. Each test keeps its events from step to step, so the order of the steps matters.
 */
#include "platform/Wait.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace Korva::Platform;
using namespace std::chrono_literals;

TEST(Wait, TellsReadyTimedOutWokenAndFailedApart)
{
    WakeEvent source, wake;
    const Deadline deadline = deadlineIn(20ms);
    EXPECT_EQ(waitReadable(source.fd(), deadline, &wake), WaitResult::timedOut);
    EXPECT_GE(std::chrono::steady_clock::now(), deadline);

    std::jthread setter([&] { source.set(); });
    EXPECT_EQ(waitReadable(source.fd(), never, &wake), WaitResult::ready);
    // The deadline has already passed, yet a readable source is still reported as ready.
    EXPECT_EQ(waitReadable(source.fd(), deadline), WaitResult::ready);

    wake.set();
    // Both events are set here, and the wake wins.
    EXPECT_EQ(waitReadable(source.fd(), never, &wake), WaitResult::woken);
    wake.clear();
    EXPECT_EQ(waitReadable(source.fd(), never, &wake), WaitResult::ready);
    // poll skips negative descriptors, so without a check this wait would never end.
    EXPECT_EQ(waitReadable(-1, never), WaitResult::failed);
}

TEST(Wait, AMutedWatchHearsNothingUntilItHearsAgain)
{
    WakeEvent source, wake;
    ReadableWatch watch(source.fd(), wake);
    source.set();
    EXPECT_EQ(watch.wait(deadlineIn(1s)), WaitResult::ready);

    watch.mute();
    const Deadline deadline = deadlineIn(20ms);
    // The source is still set, but a muted watch must sleep until the deadline.
    EXPECT_EQ(watch.wait(deadline), WaitResult::timedOut);
    EXPECT_GE(std::chrono::steady_clock::now(), deadline);

    // Hearing again wakes a wait that has begun, because the source is readable.
    std::jthread hearer([&] {
        std::this_thread::sleep_for(20ms);
        watch.hear();
    });
    EXPECT_EQ(watch.wait(never), WaitResult::ready);

    watch.mute();
    wake.set();
    EXPECT_EQ(watch.wait(never), WaitResult::woken);
}

} // namespace
