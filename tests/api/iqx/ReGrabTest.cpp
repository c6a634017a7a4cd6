/*
 * Drives the re-grab, the restart of a broken stream, directly on the object behind an API handle.
 * The fixture opens one simulated camera and fetches that object as owner. One test holds the
 * reconnection back by denying control and watches the handle refuse calls until it is let
 * through; the other takes the session's camera away and reads from the log that nothing was
 * restarted.
 */
#include "api/iqx/IQXCommon.h"
#include "sim/Rig.h"
#include "support/Environment.h"
#include "support/LoggedLines.h"

#include <gtest/gtest.h>

#include <future>

using namespace Korva::GenICam;

namespace {

/// An opened handle on one simulated camera.
class ReGrab : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(eventually([&] { return IQX_EnumDevices(&list, IQX_INTERFACE_GIGE) == IQX_OK && list.count > 0; }));
        ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, list.pDevInfo->cameraKey), IQX_OK);
        ASSERT_EQ(IQX_Open(handle), IQX_OK);
        owner = CIQXCCommon::getInstance().getHandle(handle);
    }

    // The order matters: camera refers into rig, and the type of owner is named through handle,
    // which must be declared before it.
    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    IQX_DeviceList list;
    IQX_HANDLE handle = nullptr;
    decltype(CIQXCCommon::getInstance().getHandle(handle)) owner;
};

} // namespace

/// Only USB3 Vision cameras report a broken stream, but the restart is the same for any camera.
TEST_F(ReGrab, RefusesTheHandleUntilItHasReconnectedAndAlwaysStartsGrabbing)
{
    owner->deviceReGrabing();
    EXPECT_FALSE(IQX_IsGrabbing(handle)) << "it is off for a GigE Vision camera";

    owner->enableAutoGrabing();
    // Denies only a write of a non-zero value to the privilege register; the value starts at byte
    // 4 of the payload. The reconnection cannot finish while this is in force.
    camera.setCommandScript([](const Sim::Command& command) {
        const bool takesControl = command.code == Sim::Code::WriteRegister &&
                                  command.address() == Sim::Reg::Privilege && Sim::get32(command.payload, 4) != 0;
        return Sim::Reply{.status = takesControl ? Sim::Status::AccessDenied : Sim::Status::Success};
    });
    auto regrab = std::async(std::launch::async, [&] { owner->deviceReGrabing(); });
    IQX_Frame frame;
    EXPECT_TRUE(eventually([&] { return IQX_GetFrame(handle, &frame, 0) == IQX_ERR_REGRAB_ACTIVE; }));
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_ERR_GENERAL);
    // Called while the first re-grab is still held back, so both calls must return without waiting
    // for control.
    owner->deviceReGrabing();
    owner->deviceOffLine();

    // Lifted before get(), which would otherwise wait for a reconnection that is still denied.
    camera.setCommandScript({});
    regrab.get();
    ASSERT_EQ(IQX_GetFrame(handle, &frame, 20'000), IQX_OK);
    EXPECT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);
}

/// A handle whose session has let its camera go has no grab to take up again: the re-grab says so and neither
/// reconnects nor starts one.
TEST_F(ReGrab, WithoutAStreamSourceOnlySaysSo)
{
    // Switched on so that the missing stream source, not the switch, is what ends the re-grab.
    owner->enableAutoGrabing();
    ASSERT_TRUE(owner->session().disConnect());

    const size_t before = readFile("state/qxsdk/qxsdk.log").size();
    owner->deviceReGrabing();
    std::vector<LoggedLine> lines = loggedLines(readFile("state/qxsdk/qxsdk.log").substr(before), "");
    std::erase_if(lines, [](const LoggedLine& line) { return line.function != "deviceReGrabing"; });
    const std::string serial = std::string("SerialNumber=[") + list.pDevInfo->serialNumber + "]";
    EXPECT_EQ(said(lines), (std::vector<std::string>{"info start. Frequency=[1], " + serial,
                                                     "error m_streamSptr is NULL! " + serial}));
    EXPECT_FALSE(IQX_IsOpen(handle));
    EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);
}
