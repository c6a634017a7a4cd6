#include "platform/Driver.h"
#include "qxsdk/iqx_fg.h"
#include "sim/Rig.h"
#include "sim/card/Card.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

/// A GigE capture card with a camera behind it that sends a frame on each soft trigger, both opened as an application
/// opens them: the card, then the camera, which streams itself.
struct GigECard : testing::Test {
    void SetUp() override
    {
        Korva::Platform::installDriver(Korva::Platform::DriverFamily::gigeCard, Sim::makeCardDriver({simCard}));
        // The camera behind the card answers after a discovery or two.
        IQX_FG_InterfaceList cards{};
        IQX_FG_DeviceList cameras{};
        ASSERT_TRUE(eventually([&] {
            return IQX_FG_EnumInterface(IQX_FG_INTERFACE_GIGE, &cards) == IQX_OK && cards.interfaceNum > 0 &&
                   IQX_FG_EnumDevices(IQX_FG_INTERFACE_GIGE, &cameras) == IQX_OK && cameras.deviceNum > 0 &&
                   cameras.deviceInfoList[0].interfaceInfo.interfaceKey[0];
        }));
        uint32_t port = 0;
        while (port < cards.interfaceNum && std::strcmp(cards.interfaceInfoList[port].interfaceKey,
                                                        cameras.deviceInfoList[0].interfaceInfo.interfaceKey))
            ++port;
        ASSERT_EQ(IQX_FG_OpenInterface(port, &card), IQX_OK);
        const uint32_t index = 0;
        ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_INDEX, &index, &camera), IQX_OK);
    }

    void TearDown() override
    {
        if (camera) {
            EXPECT_EQ(IQX_FG_CloseDevice(camera), IQX_OK);
        }
        if (card) {
            EXPECT_EQ(IQX_FG_CloseInterface(card), IQX_OK);
        }
        Korva::Platform::installDriver(Korva::Platform::DriverFamily::gigeCard, nullptr);
    }

    /// How many frames arrive, one soft trigger at a time, while the application keeps every one of them.
    size_t framesWhileHoldingThem(size_t triggers)
    {
        std::vector<IQX_Frame> held(triggers);
        size_t arrived = 0;
        for (IQX_Frame& frame : held) {
            if (IQX_FG_ExecuteCommandFeature(camera, "TriggerSoftware") != IQX_OK)
                break;
            // The card's handle reaches the stream of the camera behind it as well.
            if (IQX_FG_GetFrame(arrived % 2 ? card : camera, &frame, 1000) == IQX_OK)
                ++arrived;
        }
        for (IQX_Frame& frame : held) {
            if (frame.frameHandle) {
                EXPECT_EQ(IQX_FG_ReleaseFrame(camera, &frame), IQX_OK);
            }
        }
        return arrived;
    }

    Sim::Rig rig;
    Sim::Camera& simCamera = rig.addCamera({.width = 64, .height = 8, .triggered = true});
    std::shared_ptr<Sim::Card> simCard =
        std::make_shared<Sim::Card>(Sim::CardConfig{.maxPacketSize = 1500}, std::vector<Sim::Link*>{&rig.link()});
    IQX_FG_IF_HANDLE card = nullptr;
    IQX_FG_DEV_HANDLE camera = nullptr;
};

TEST_F(GigECard, TheCamerasStreamStartsWithFourBuffersUnlessTheApplicationChoseACount)
{
    ASSERT_EQ(IQX_FG_StartGrabbing(card), IQX_OK);
    EXPECT_TRUE(IQX_FG_IsGrabbing(camera));
    EXPECT_EQ(framesWhileHoldingThem(6), 4u) << "the stream's own default is larger";
    ASSERT_EQ(IQX_FG_StopGrabbing(camera), IQX_OK);

    ASSERT_EQ(IQX_FG_SetBufferCount(card, 5), IQX_OK);
    ASSERT_EQ(IQX_FG_StartGrabbing(camera), IQX_OK);
    EXPECT_EQ(framesWhileHoldingThem(7), 5u);
    IQX_StreamStatisticsInfo statistics{};
    ASSERT_EQ(IQX_FG_GetStatisticsInfo(card, &statistics), IQX_OK);
    EXPECT_EQ(statistics.cameraType, 0u) << "a GigE card's stream";
    EXPECT_EQ(IQX_FG_StopGrabbing(card), IQX_OK);
}

} // namespace
