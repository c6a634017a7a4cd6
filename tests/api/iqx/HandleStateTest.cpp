#include "api/iqx/HandleState.h"

#include <gtest/gtest.h>

using namespace Korva::GenICam;
using Activity = CHandleState::Activity;

namespace {

struct MissedCase {
    const char* name;
    bool reconnects;    ///< the handle reconnects by itself
    bool toldDuring;    ///< a close is told while the re-grab runs
    bool endsWaiting;   ///< the re-grab ends finding the camera connected by another
    bool owesReconnect; ///< so its end tries the reconnection
};

class HandleStateMissedRelease : public testing::TestWithParam<MissedCase> {};

} // namespace

// The close of another front end that comes while a re-grab still runs, which then finds the camera connected by that
// one and leaves the handle waiting, may be the last close: the end of the re-grab owes the reconnection, once.
TEST_P(HandleStateMissedRelease, IsOwedOnlyByARecoveryThatEndsWaiting)
{
    const MissedCase& row = GetParam();
    CHandleState state;
    state.setAutoReConnect(row.reconnects);
    state.setAutoGrabing(true);
    ASSERT_TRUE(state.beginRecovery(Activity::regrabbing));
    if (row.toldDuring) {
        EXPECT_FALSE(state.beginRecovery(Activity::reconnecting, true));
    }
    if (row.endsWaiting)
        state.keepWaiting();
    EXPECT_FALSE(state.finish());

    EXPECT_EQ(state.takeMissedRelease(), row.owesReconnect);
    EXPECT_FALSE(state.takeMissedRelease());
    // What is owed can be done: the handle waits for the camera.
    EXPECT_EQ(state.beginRecovery(Activity::reconnecting, true), row.reconnects && row.endsWaiting);
}

INSTANTIATE_TEST_SUITE_P(Cases, HandleStateMissedRelease,
                         testing::Values(MissedCase{"ToldAndLeftWaiting", true, true, true, true},
                                         MissedCase{"ToldButReconnected", true, true, false, false},
                                         MissedCase{"LeftWaitingUntold", true, false, true, false},
                                         MissedCase{"ToldWithoutReconnection", false, true, true, false}),
                         [](const auto& each) { return std::string(each.param.name); });

// A close told while nothing runs and nothing is waited for is the handle's own business, and owes nothing later.
TEST(HandleState, ACloseToldWhileNothingIsWaitedForIsNotOwedLater)
{
    CHandleState state;
    state.setAutoReConnect(true);
    EXPECT_FALSE(state.beginRecovery(Activity::reconnecting, true));
    ASSERT_TRUE(state.beginRecovery(Activity::reconnecting));
    state.keepWaiting();
    EXPECT_FALSE(state.finish());
    EXPECT_FALSE(state.takeMissedRelease());
}
