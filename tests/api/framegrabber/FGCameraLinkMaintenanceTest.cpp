/*
 * Forcing an IP address on Camera Link hardware fails in two distinct ways, depending on which
 * kind of handle is passed.
 */
#include "CameraLinkRig.h"

#include <gtest/gtest.h>

namespace {

TEST(FGCameraLinkMaintenance, OnlyACameraBehindAGigECardTakesAForcedAddress)
{
    CameraLinkRig rig;
    IQX_FG_InterfaceList cards{};
    IQX_FG_DeviceList cameras{};
    ASSERT_EQ(IQX_FG_EnumInterface(IQX_FG_INTERFACE_CL, &cards), IQX_OK);
    ASSERT_EQ(IQX_FG_EnumDevices(IQX_FG_INTERFACE_CL, &cameras), IQX_OK);
    IQX_FG_IF_HANDLE card = nullptr;
    IQX_FG_DEV_HANDLE camera = nullptr;
    const uint32_t index = 0;
    ASSERT_EQ(IQX_FG_OpenInterface(0, &card), IQX_OK);
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_INDEX, &index, &camera), IQX_OK);

    // The camera's handle is accepted as a device, but its card is not a GigE one.
    EXPECT_EQ(IQX_FG_GIGE_ForceIpAddress(camera, "10.0.0.2", nullptr, nullptr), IQX_ERR_NOT_SUPPORTED);
    // A card's handle is no device handle at all, hence the different code.
    EXPECT_EQ(IQX_FG_GIGE_ForceIpAddress(card, "10.0.0.2", nullptr, nullptr), IQX_ERR_HANDLE);

    EXPECT_EQ(IQX_FG_CloseDevice(camera), IQX_OK);
    EXPECT_EQ(IQX_FG_CloseInterface(card), IQX_OK);
}

} // namespace
