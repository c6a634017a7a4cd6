#pragma once

#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx_fg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

/// The round trip of a card through the classes, the same for every kind of card: a grab of the classes runs, the card
/// is disconnected and connected again, `cycles` times, while another thread keeps asking after the grab and the
/// statistics of that source and of the frame-grabber handle. After each connect the camera carries no lock of the
/// grab that the disconnect ended, and the handle's own grab starts at once and alone holds the lock.
///
/// `lockHolder` is the handle whose "TLParamsLocked" tells the camera's lock.
inline void reconnectBesidePolls(const Korva::GenICam::ICameraPtr& model, void* handle, void* lockHolder, int cycles)
{
    using namespace Korva::GenICam;
    const auto locked = [&] {
        int64_t value = -1;
        return IQX_FG_GetIntFeatureValue(lockHolder, "TLParamsLocked", &value) == IQX_OK ? value : -1;
    };
    const IStreamSourcePtr source = CSystem::getInstance().createStreamSource(model);
    ASSERT_TRUE(source);

    std::atomic<bool> done = false;
    std::thread poller([&] {
        // Bounded, should the main thread never say that it is done.
        for (int polls = 0; !done && polls < 1'000'000; ++polls) {
            IQX_StreamStatisticsInfo handleStatistics{};
            StreamStatisticsInfo sourceStatistics{};
            IQX_FG_IsGrabbing(handle);
            IQX_FG_GetStatisticsInfo(handle, &handleStatistics);
            source->isGrabbing();
            source->getStatisticsInfo(sourceStatistics);
        }
    });
    for (int cycle = 0; cycle < cycles && !testing::Test::HasFailure(); ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        EXPECT_TRUE(source->startGrabbing());
        EXPECT_TRUE(model->disConnect());
        EXPECT_TRUE(model->connect(ICamera::accessPermissionControl));
        EXPECT_EQ(locked(), 0) << "the grab that the disconnect ended is undone by the connect";
        EXPECT_EQ(IQX_FG_StartGrabbing(handle), IQX_OK);
        EXPECT_EQ(locked(), 1);
        EXPECT_EQ(IQX_FG_StopGrabbing(handle), IQX_OK);
        EXPECT_EQ(locked(), 0);
    }
    done = true;
    poller.join();
    EXPECT_FALSE(source->isGrabbing());
}
