/*
 * Follows one frame from a simulated four-port card through the main interface: install the
 * driver, enumerate, open the camera on port 0, start, trigger, compare the pixels, close. The
 * card object is kept beside the driver so that the test can ask it afterwards what it saw.
 */
#include "platform/Driver.h"
#include "qxsdk/iqx.h"
#include "sim/clcard/ClCard.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

using namespace Korva::Platform;
using namespace std::chrono_literals;

namespace {

// Bit 6, so 64: the enumeration is asked for this one kind of interface.
constexpr uint32_t CaptureCardMask = 1u << 6;

TEST(ClCardGrab, ASoftTriggerGivesOneWholeFrameThroughTheMainInterface)
{
    const auto card = std::make_shared<Sim::ClCard>(Sim::ClCardConfig{
        .cameras = {{.serialNumber = "CLB0042", .userName = "zero", .width = 96, .height = 10}, {}, {}, {}}});
    installDriver(DriverFamily::clCard, Sim::makeClCardDriver({card}));
    IQX_DeviceList list{};
    ASSERT_EQ(IQX_EnumDevices(&list, CaptureCardMask), IQX_OK);
    ASSERT_EQ(list.count, 4u);
    // Points into the list's entries, so the list must stay as it is until the handle has been
    // created from the key.
    const IQX_DeviceInfo* port0 = nullptr;
    for (uint32_t i = 0; i < list.count; ++i) {
        // All four ports report the same serial number, so the ending of the key has to pick the
        // port.
        EXPECT_EQ(std::string(list.pDevInfo[i].serialNumber), "CLB0042");
        if (std::string(list.pDevInfo[i].cameraKey).ends_with(":Port0"))
            port0 = &list.pDevInfo[i];
    }
    ASSERT_NE(port0, nullptr);
    IQX_HANDLE handle = nullptr;
    ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, port0->cameraKey), IQX_OK);
    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    int64_t width = 0;
    ASSERT_EQ(IQX_GetIntFeatureValue(handle, "Width", &width), IQX_OK);
    EXPECT_EQ(width, 96);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);

    IQX_Frame frame;
    // Starting the grab must not yield a frame by itself; otherwise the next one could not be
    // credited to the trigger.
    EXPECT_NE(IQX_GetFrame(handle, &frame, 200), IQX_OK) << "no frame before the trigger";
    ASSERT_EQ(IQX_ExecuteCommandFeature(handle, "TriggerSoftware"), IQX_OK);
    ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK);
    EXPECT_EQ(frame.frameInfo.imageWidth, 96u);
    EXPECT_EQ(frame.frameInfo.imageHeight, 10u);
    // 96 x 10 pixels at one byte each. The loop below relies on this size.
    ASSERT_EQ(frame.frameInfo.imageSize, 960u);
    for (size_t i = 0; i < frame.frameInfo.imageSize; ++i)
        ASSERT_EQ(frame.pData[i], Sim::ClCard::pixel(i, 0)) << i;
    EXPECT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    EXPECT_NE(IQX_GetFrame(handle, &frame, 200), IQX_OK) << "one trigger, one frame";
    EXPECT_EQ(card->triggers(), std::vector<int32_t>{1});

    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
    EXPECT_EQ(IQX_Close(handle), IQX_OK);
    EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);
    // Closing and destroying the handle must leave nothing open on the card before its driver is
    // removed.
    EXPECT_EQ(card->openNow(), 0u);
    installDriver(DriverFamily::clCard, nullptr);
}

} // namespace
