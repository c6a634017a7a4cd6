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
    EXPECT_EQ(waitReadable(source.fd(), deadline), WaitResult::ready);

    wake.set();
    EXPECT_EQ(waitReadable(source.fd(), never, &wake), WaitResult::woken);
    wake.clear();
    EXPECT_EQ(waitReadable(source.fd(), never, &wake), WaitResult::ready);
    EXPECT_EQ(waitReadable(-1, never), WaitResult::failed);
}

} // namespace
