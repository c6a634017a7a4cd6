#include "api/iqx/IQXCommon.h"
#include "sim/Rig.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <future>

using namespace Korva::GenICam;

/// Only USB3 Vision cameras report a broken stream, but the restart is the same for any camera.
TEST(ReGrab, RefusesTheHandleUntilItHasReconnectedAndAlwaysStartsGrabbing)
{
    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    IQX_DeviceList list;
    IQX_HANDLE handle = nullptr;
    ASSERT_TRUE(eventually([&] { return IQX_EnumDevices(&list, IQX_INTERFACE_GIGE) == IQX_OK && list.count > 0; }));
    ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, list.pDevInfo->cameraKey), IQX_OK);
    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    const auto owner = CIQXCCommon::getInstance().getHandle(handle);

    owner->deviceReGrabing();
    EXPECT_FALSE(IQX_IsGrabbing(handle)) << "it is off for a GigE Vision camera";

    owner->enableAutoGrabing();
    camera.setCommandScript([](const Sim::Command& command) {
        const bool takesControl = command.code == Sim::Code::WriteRegister &&
                                  command.address() == Sim::Reg::Privilege && Sim::get32(command.payload, 4) != 0;
        return Sim::Reply{.status = takesControl ? Sim::Status::AccessDenied : Sim::Status::Success};
    });
    auto regrab = std::async(std::launch::async, [&] { owner->deviceReGrabing(); });
    IQX_Frame frame;
    EXPECT_TRUE(eventually([&] { return IQX_GetFrame(handle, &frame, 0) == IQX_ERR_REGRAB_ACTIVE; }));
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_ERR_GENERAL);
    owner->deviceReGrabing();
    owner->deviceOffLine();

    camera.setCommandScript({});
    regrab.get();
    ASSERT_EQ(IQX_GetFrame(handle, &frame, 20'000), IQX_OK);
    EXPECT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);
}
