/*
 * Drives the library's C interface and its C++ Camera Link views against a simulated camera on a
 * serial port. The fixture makes the camera and names its port in a settings file, and a discovery
 * then finds it from there. Handles are created by index, so an enumeration has to come first. The
 * board object behind the views outlives a single test, which is why tests that change its type
 * set it back.
 */
#include "IqxFixture.h"
#include "qxsdk/genicam/CLCamera.h"
#include "qxsdk/genicam/CLInterface.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx.h"
#include "sim/SerialCamera.h"
#include "support/DriverModule.h"
#include "support/Environment.h"
#include "support/LoggedLines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

/// A simulated GenCP camera on a pty, found through the settings file and the library's own serial library.
class IqxCameraLink : public testing::Test {
protected:
    void SetUp() override { start(); }

    void TearDown() override
    {
        // Members are destroyed after this call, so the handle goes while the simulated camera
        // still answers.
        if (handle != nullptr)
            IQX_DestroyHandle(handle);
    }

    // May be called again within a test: the new camera replaces the old one, whose counters and
    // commands go with it. `portSettings` is added at the end as further sections of the file.
    void start(const std::string& portSettings = "", bool cameraLinkEnabled = true)
    {
        camera = std::make_unique<Sim::SerialCamera>();
        // The section gives the serial library and the key gives the port. Together they make the
        // ID `clserVsp#cam0`, which the settings of a single port and `getPortId` use.
        std::string settings = "[Software/BQX/CameraLink/clserVsp/Ports]\ncam0 = " + camera->devicePath() + "\n";
        if (cameraLinkEnabled)
            settings += "[Software/BQX/CameraLink/CLPortConfig]\nCameraLinkEnable = 1\n";
        SimDriverModule::name(SimDriverModule::allFamilies, SimDriverModule::path(), settings + portSettings);
    }

    IQX_DeviceList enumerate()
    {
        // A failure is only recorded here, because the fatal assertions cannot be used in a
        // function that returns a value.
        IQX_DeviceList list{};
        EXPECT_EQ(IQX_EnumDevices(&list, IQX_INTERFACE_CL), IQX_OK);
        return list;
    }

    void openFirst()
    {
        const IQX_DeviceList list = enumerate();
        ASSERT_EQ(list.count, 1u);
        const uint32_t index = 0;
        // The handle is stored in the fixture before the camera is opened, so it is destroyed even
        // when opening fails.
        ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_INDEX, &index), IQX_OK);
        ASSERT_EQ(IQX_Open(handle), IQX_OK);
    }

    std::unique_ptr<Sim::SerialCamera> camera;
    IQX_HANDLE handle = nullptr;
};

TEST_F(IqxCameraLink, ACameraOnASerialPortIsFoundOpenedAndControlled)
{
    const IQX_DeviceList list = enumerate();
    ASSERT_EQ(list.count, 1u);
    const IQX_DeviceInfo& info = list.pDevInfo[0];
    EXPECT_EQ(info.cameraType, IQX_CAMERA_CL);
    // The key joins the vendor name and the serial number with a colon; the test of the views
    // reads the two parts separately.
    EXPECT_STREQ(info.cameraKey, "QXSDK:CL0001");
    EXPECT_STREQ(info.modelName, "SerialCam");
    EXPECT_STREQ(info.cameraName, "left");

    openFirst();
    int64_t width = 0;
    ASSERT_EQ(IQX_GetIntFeatureValue(handle, "Width", &width), IQX_OK);
    EXPECT_EQ(width, 640);
    ASSERT_EQ(IQX_SetIntFeatureValue(handle, "Width", 1024), IQX_OK);
    EXPECT_EQ(camera->u32(Sim::SerialCamera::WidthAddress), 1024u);
    // The two bytes differ, so the register shows their order: 0x0102 must arrive as 1, 2 and not
    // as 2, 1.
    ASSERT_EQ(IQX_SetIntFeatureValue(handle, "Gain", 0x0102), IQX_OK);
    EXPECT_EQ(camera->bytes(0x30008, 2), (std::vector<uint8_t>{1, 2}));
    // Ten characters and the terminating zero make eleven bytes, a length that is no multiple of
    // two or four. The zero must be written too.
    ASSERT_EQ(IQX_SetStringFeatureValue(handle, "DeviceNote", "odd length"), IQX_OK);
    EXPECT_EQ(camera->bytes(Sim::SerialCamera::NoteAddress, 11),
              (std::vector<uint8_t>{'o', 'd', 'd', ' ', 'l', 'e', 'n', 'g', 't', 'h', 0}));
    IQX_Text note{};
    ASSERT_EQ(IQX_GetStringFeatureValue(handle, "DeviceNote", note), IQX_OK);
    EXPECT_STREQ(note, "odd length");

    ASSERT_EQ(IQX_DownLoadGenICamXML(handle, "camera.xml"), IQX_OK);
    const std::string xml = readFile("camera.xml");
    // One byte more than the file is read from the camera. It is left out of the comparison and
    // must be 0, which shows that the download did not stop early.
    const std::vector<uint8_t> stored = camera->bytes(0x100000, xml.size() + 1);
    EXPECT_EQ(xml, std::string(stored.begin(), stored.end() - 1));
    EXPECT_EQ(stored.back(), 0); // the whole file, and nothing beyond it
    EXPECT_GT(xml.size(), 1000u);

    // A camera that is open already must be listed without its port being opened or probed again,
    // so both counters are taken before the second enumeration.
    const size_t probes = camera->probes();
    const size_t opens = camera->opens();
    EXPECT_EQ(enumerate().count, 1u);
    EXPECT_EQ(camera->probes(), probes);
    EXPECT_EQ(camera->opens(), opens);
}

TEST_F(IqxCameraLink, APortThatTheSettingsSwitchOffIsNeverOpened)
{
    // Each case uses one switch alone: the first turns off the port while Camera Link is enabled,
    // the second leaves out the general setting.
    const struct {
        const char* settings;
        bool cameraLinkEnabled;
    } cases[] = {
        {"[Software/BQX/CameraLink/CLPortConfig/clserVsp#cam0/]\nPortEnable = 0\n", true},
        {"", false},
    };
    for (const auto& c : cases) {
        start(c.settings, c.cameraLinkEnabled);
        EXPECT_EQ(enumerate().count, 0u);
        // An empty list would not be enough, as a port could be opened and its camera then
        // ignored. No open and no command show that the port was left alone.
        EXPECT_EQ(camera->opens(), 0u);
        EXPECT_TRUE(camera->commands().empty());
    }
    // The same section with a 1 finds the camera, so the empty list above came from the value and
    // not from the section being there.
    start("[Software/BQX/CameraLink/CLPortConfig/clserVsp#cam0/]\nPortEnable = 1\n");
    EXPECT_EQ(enumerate().count, 1u);
    EXPECT_GT(camera->opens(), 0u);
}

TEST_F(IqxCameraLink, TheCameraLinkViewsAnswerThroughTheCamera)
{
    using namespace Korva::GenICam;
    CSystem& system = CSystem::getInstance();
    Korva::Infra::TVector<ICameraPtr> cameras;
    ASSERT_TRUE(system.discovery(cameras, CSystem::typeCL));
    ASSERT_EQ(cameras.size(), 1u);
    // A pointer of its own is kept, because the later discovery fills the vector again.
    const ICameraPtr cameraObject = cameras[0];

    const ICLCameraPtr view = ICLCamera::getInstance(cameraObject);
    ASSERT_TRUE(view);
    EXPECT_STREQ(view->getVenderName(), "QXSDK");
    EXPECT_STREQ(view->getModelName(), "SerialCam");
    EXPECT_STREQ(view->getVersion(), "1.2.3");
    EXPECT_STREQ(view->getSerialNum(), "CL0001");
    // Asking twice for one camera gives the same view object, while the view for card cameras is
    // refused to this one.
    EXPECT_EQ(ICLCamera::getInstance(cameraObject).get(), view.get());
    EXPECT_FALSE(ICLCardCamera::getInstance(cameraObject));

    const ICLInterfacePtr board = ICLInterface::getInstance(cameraObject);
    ASSERT_TRUE(board);
    EXPECT_STREQ(board->getPortId(), "clserVsp#cam0");
    EXPECT_STREQ(board->getVendorName(), "clserVsp");
    EXPECT_EQ(board->getInterfaceType(), ICLInterface::typeNoBoard);
    EXPECT_TRUE(board->setInterfaceType(static_cast<ICLInterface::EInterfaceType>(7)));
    EXPECT_EQ(board->getInterfaceType(), 7);
    EXPECT_TRUE(board->setEuresysTopology(ICLInterface::topologyMonoSlow));
    // An unknown topology and a null file name are refused, unlike the interface type 7 above,
    // which is taken and read back.
    EXPECT_FALSE(board->setEuresysTopology(static_cast<ICLInterface::EEuresysTopology>(5)));
    EXPECT_FALSE(board->setBoardConfig(1, 2, nullptr));

    // The board operations reach the stream of an open camera, which takes the board type when it opens.
    uint32_t value = 0;
    // The same call is made before and after connecting, so the connection alone explains the
    // different result.
    EXPECT_FALSE(board->getParamValue(static_cast<ICLInterface::EParamName>(1), value));
    ASSERT_TRUE(cameraObject->connect());
    EXPECT_TRUE(board->getParamValue(static_cast<ICLInterface::EParamName>(1), value));
    EXPECT_TRUE(board->setBoardConfig(1, 2, "board.cfg"));
    ICLInterface::_InterfaceInfo config{};
    EXPECT_TRUE(board->setBoardConfigEx(config));
    EXPECT_TRUE(cameraObject->disConnect());

    // A discovery makes the views anew. The camera keeps its board, whose record holds the board type and the
    // topology that the application chose, and finds it again.
    ASSERT_TRUE(system.discovery(cameras, CSystem::typeCL));
    ASSERT_EQ(cameras.size(), 1u);
    const ICLInterfacePtr again = ICLInterface::getInstance(cameras[0]);
    ASSERT_TRUE(again);
    // The old view is still held, so its address cannot have been used again and the comparison is
    // reliable.
    EXPECT_NE(again.get(), board.get());
    EXPECT_STREQ(again->getPortId(), "clserVsp#cam0");
    EXPECT_EQ(again->getInterfaceType(), 7);
    // Setting 12 through the new view and reading it through the old one shows that both work on
    // one record.
    EXPECT_TRUE(again->setInterfaceType(static_cast<ICLInterface::EInterfaceType>(12)));
    EXPECT_EQ(board->getInterfaceType(), 12);

    // The board lives as long as the process: later tests find it as this one did.
    EXPECT_TRUE(again->setInterfaceType(ICLInterface::typeNoBoard));
}

// The board type and the topology end their trace before they are set, whatever the setting gives; the other board
// operations end it after a success only.
TEST_F(IqxCameraLink, TheBoardTypeAndTheTopologyEndTheirTraceWhateverTheyGive)
{
    using namespace Korva::GenICam;
    Korva::Infra::TVector<ICameraPtr> cameras;
    ASSERT_TRUE(CSystem::getInstance().discovery(cameras, CSystem::typeCL));
    ASSERT_EQ(cameras.size(), 1u);
    const ICLInterfacePtr board = ICLInterface::getInstance(cameras[0]);
    ASSERT_TRUE(board);
    uint32_t value = 0;
    // `ends` is the number of closing trace lines that the call must log. The camera is not
    // connected, so `getParamValue` fails and logs none, whereas the refused topology still logs
    // one.
    const struct {
        const char* operation;
        std::function<bool()> call;
        bool result;
        size_t ends;
    } cases[] = {
        {"setEuresysTopology", [&] { return board->setEuresysTopology(ICLInterface::topologyMonoSlow); }, true, 1},
        {"setEuresysTopology", [&] { return board->setEuresysTopology(ICLInterface::EEuresysTopology(5)); }, false, 1},
        {"setInterfaceType", [&] { return board->setInterfaceType(ICLInterface::typeNoBoard); }, true, 1},
        {"getParamValue", [&] { return board->getParamValue(ICLInterface::EParamName(1), value); }, false, 0},
    };
    ASSERT_EQ(IQX_ModifyLogLevel(IQX_LOG_TRACE), IQX_OK);
    for (const auto& row : cases) {
        // Marks the end of the log before the call, so that lines from earlier rows are not
        // counted.
        const size_t before = libraryLog().size();
        EXPECT_EQ(row.call(), row.result) << row.operation;
        const std::vector<LoggedLine> ends = loggedLines(libraryLog().substr(before), "end!");
        // Builds the expected list by repeating one line `ends` times, which gives an empty list
        // for 0.
        EXPECT_EQ(ends, std::vector<LoggedLine>(row.ends, {"trace", row.operation, "end!"}))
            << row.operation << " giving " << row.result;
    }
    // The level is set for the library and not for a handle, so it would stay in force after this
    // test.
    IQX_ModifyLogLevel(IQX_LOG_INFO);
}

} // namespace
