/*
 * Drives the C function tables for a Camera Link camera against a simulated one on a serial
 * device, which discovery finds through a settings text naming the port. Each test starts from the
 * camera that the fixture discovered, hands it to a factory, calls the resulting table with the
 * table itself as first argument, and releases it. Failures are checked by return code and often
 * by the text in libraryLog() too. The board type belongs to the port rather than to one table, so
 * tests that change it set 50 again before they end.
 */
#include "e2e/TablesFixture.h"
#include "sim/SerialCamera.h"
#include "support/DriverModule.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

using testing::HasSubstr;

namespace {

/// A simulated GenCP camera on a pty, found through the settings file, with a GigE Vision camera beside it.
class TablesCameraLink : public TablesTest {
protected:
    // A fatal assertion inside plugIn only returns from plugIn. The wrapper makes SetUp fail as
    // well, so that no test body runs with a null camera.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(plugIn(serial.devicePath())); }

    /// Points port cam0 at `path`, and discovers the camera there.
    void plugIn(const std::string& path)
    {
        // The settings must be in place before the discovery below, which takes the port's path
        // from them.
        SimDriverModule::name(SimDriverModule::allFamilies, SimDriverModule::path(),
                              "[Software/BQX/CameraLink/clserVsp/Ports]\ncam0 = " + path +
                                  "\n[Software/BQX/CameraLink/CLPortConfig]\nCameraLinkEnable = 1\n");
        // A return of 0 is not enough, as discovery also succeeds with no camera found. It is
        // repeated until exactly one is listed.
        ASSERT_TRUE(eventually(
            [&] { return system->discovery(system, &cameras, &count, GENICAM_INTERFACE_CL) == 0 && count == 1; }));
        // This points into the list of the latest discovery, so it is set again on every call.
        camera = &cameras[0];
    }

    Sim::SerialCamera serial;
};

} // namespace

TEST_F(TablesCameraLink, TheCameraTableAnswersForTheCameraOnTheSerialPort)
{
    EXPECT_EQ(camera->getType(camera), GENICAM_CAMERA_CL);
    EXPECT_STREQ(camera->getKey(camera), "QXSDK:CL0001");

    GENICAM_CLCameraInfo info = {camera};
    GENICAM_CLCamera* view = nullptr;
    ASSERT_EQ(GENICAM_createCLCamera(&info, &view), 0);
    const char* model = view->getModelName(view);
    EXPECT_STREQ(model, "SerialCam");
    // Compares addresses, not texts: a second call has to hand out the same pointer, so the text
    // belongs to the view and the caller doesn't free it.
    EXPECT_EQ(view->getModelName(view), model);
    EXPECT_STREQ(view->getVenderName(view), "QXSDK");
    EXPECT_STREQ(view->getVersion(view), "1.2.3");
    EXPECT_STREQ(view->getSerialNum(view), "CL0001");
    EXPECT_EQ(view->getVenderName(nullptr), nullptr);
    EXPECT_EQ(view->release(view), 0);

    GENICAM_UsbCameraInfo usbInfo = {camera};
    GENICAM_UsbCamera* usb = nullptr;
    // These two factories check the camera's type when the table is made. The Camera Link
    // factories don't: they accept a GigE camera and its table then refuses the calls.
    EXPECT_EQ(GENICAM_createUsbCamera(&usbInfo, &usb), -1);
    GENICAM_GigECameraInfo gigeInfo = {camera};
    GENICAM_GigECamera* gige = nullptr;
    EXPECT_EQ(GENICAM_createGigECamera(&gigeInfo, &gige), -1);
    EXPECT_THAT(libraryLog(), HasSubstr("IGigECamera::getInstance fail!"));
}

TEST_F(TablesCameraLink, TheInterfaceTableSetsTheBoardAndPassesOnlyTheFieldsItUses)
{
    GENICAM_CLInterfaceInfo info = {camera};
    GENICAM_CLInterface* board = nullptr;
    ASSERT_EQ(GENICAM_createCLInterface(&info, &board), 0);
    EXPECT_STREQ(board->getPortId(board), "clserVsp#cam0");
    EXPECT_STREQ(board->getVendorName(board), "clserVsp");
    EXPECT_EQ(board->getInterfaceType(board), 50);
    // A null table also answers 50, so 50 alone doesn't show that a board was read. The 7 set next
    // does.
    EXPECT_EQ(board->getInterfaceType(nullptr), 50);
    EXPECT_EQ(board->setInterfaceType(board, 7), 0);
    EXPECT_EQ(board->getInterfaceType(board), 7);

    EXPECT_EQ(board->setBoardConfig(board, 1, 2, nullptr), -1);
    EXPECT_THAT(libraryLog(), HasSubstr("pConfigFile is null."));
    uint32_t value = 0;
    EXPECT_EQ(board->getParamValue(board, 1, nullptr), -1);
    // The same call with the same arguments succeeds after connect below, so the closed camera is
    // the sole reason for this -1.
    EXPECT_EQ(board->getParamValue(board, 1, &value), -1) << "the camera is not open";
    EXPECT_THAT(libraryLog(), HasSubstr("getParamValue fail."));
    EXPECT_EQ(board->setBoardConfigEx(board, nullptr), -1);
    EXPECT_THAT(libraryLog(), HasSubstr("interfaceInfo is null."));

    ASSERT_EQ(camera->connect(camera, GENICAM_ACCESS_CONTROL), 0);
    EXPECT_EQ(board->getParamValue(board, 1, &value), 0);
    EXPECT_EQ(board->setBoardConfig(board, 1, 2, "board.cfg"), 0);
    const GENICAM_CLBoardConfig config = {.first = 1, .second = 2, .third = 3};
    EXPECT_EQ(board->setBoardConfigEx(board, &config), 0);
    // The setter accepts 15. The type is refused when a configuration is applied, which the log
    // text shows.
    EXPECT_EQ(board->setInterfaceType(board, 15), 0);
    board->setBoardConfigEx(board, &config);
    EXPECT_THAT(libraryLog(), HasSubstr("Board(15) is not support."));
    EXPECT_EQ(camera->disConnect(camera), 0);
    // The board lives as long as the process: later tests find it as this one did.
    EXPECT_EQ(board->setInterfaceType(board, 50), 0);
    EXPECT_EQ(board->release(board), 0);
}

// The port stays listed while its camera is away, and the camera that comes back is a new object on a new port object.
TEST_F(TablesCameraLink, ACameraThatCameBackToItsPortTakesTheBoardSetThroughItsView)
{
    SimDriverModule::name(SimDriverModule::allFamilies, SimDriverModule::path(),
                          "[Software/BQX/CameraLink/clserVsp/Ports]\ncam0 = " + serial.devicePath() +
                              ".unplugged\n[Software/BQX/CameraLink/CLPortConfig]\nCameraLinkEnable = 1\n");
    // The path ends in ".unplugged", where no camera answers, so discovery succeeds with a count
    // of 0. The port is thus known before its camera appears.
    ASSERT_EQ(system->discovery(system, &cameras, &count, GENICAM_INTERFACE_CL), 0);
    ASSERT_EQ(count, 0u);
    ASSERT_NO_FATAL_FAILURE(plugIn(serial.devicePath()));

    GENICAM_CLInterfaceInfo info = {camera};
    GENICAM_CLInterface* board = nullptr;
    ASSERT_EQ(GENICAM_createCLInterface(&info, &board), 0);
    // The type is set before connect, so the stream opened by connect has to pick up 7 from the
    // port.
    EXPECT_EQ(board->setInterfaceType(board, 7), 0);
    ASSERT_EQ(camera->connect(camera, GENICAM_ACCESS_CONTROL), 0);
    EXPECT_EQ(board->setBoardConfig(board, 1, 2, "board.cfg"), 0) << "the camera's stream took another board type";
    EXPECT_EQ(camera->disConnect(camera), 0);
    EXPECT_EQ(board->setInterfaceType(board, 50), 0);
    EXPECT_EQ(board->release(board), 0);
}

TEST_F(TablesCameraLink, TablesOfAGigECameraAreMadeButRefuseEveryCall)
{
    rig.addCamera();
    GENICAM_Camera* gige = nullptr;
    ASSERT_TRUE(eventually([&] {
        // A failed attempt puts null back, so the pointer is set only by the discovery that found
        // the camera.
        gige =
            system->discovery(system, &cameras, &count, GENICAM_INTERFACE_GIGE) == 0 && count == 1 ? cameras : nullptr;
        return gige != nullptr;
    }));
    GENICAM_CLCameraInfo cameraInfo = {gige};
    GENICAM_CLCamera* view = nullptr;
    ASSERT_EQ(GENICAM_createCLCamera(&cameraInfo, &view), 0);
    EXPECT_EQ(view->getModelName(view), nullptr);
    EXPECT_THAT(libraryLog(), HasSubstr("input param is invalid."));
    GENICAM_CLInterfaceInfo boardInfo = {gige};
    GENICAM_CLInterface* board = nullptr;
    ASSERT_EQ(GENICAM_createCLInterface(&boardInfo, &board), 0);
    EXPECT_EQ(board->getInterfaceType(board), 50);
    // The 50 above equals the answer for a null table. The refused setter shows that there is no
    // board behind this one.
    EXPECT_EQ(board->setInterfaceType(board, 7), -1);
    EXPECT_EQ(view->release(view), 0);
    EXPECT_EQ(board->release(board), 0);
}
