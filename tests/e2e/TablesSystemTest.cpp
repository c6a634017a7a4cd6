/*
 * Checks the system and camera tables, the GigE and USB views and the factories against simulated
 * cameras on a real network link. Discovery fills a camera table that the library owns; lookups by
 * key, name or address lead into it, and other tables are made from its entries. Much of this
 * concerns lifetime: which table or body survives a new discovery, a release or a created device.
 * The rest covers refusals, where the return value is checked and often the logged message too.
 * The log gathers over a whole test, so a message found late may come from an earlier call.
 */
#include "e2e/TablesFixture.h"
#include "support/Witness.h"

#include <gmock/gmock.h>

#include <cstring>

using testing::HasSubstr;
using testing::Not;

namespace {

// A std::string must not be built from a null pointer; this turns a null answer into a readable
// mismatch.
std::string text(const char* value)
{
    return value ? value : "(null)";
}

} // namespace

TEST_F(TablesTest, TheSystemTableIsOneAndDescribesTheCamerasItFinds)
{
    GENICAM_System* again = nullptr;
    ASSERT_EQ(GENICAM_getSystemInstance(&again), 0);
    EXPECT_EQ(again, system);
    EXPECT_EQ(GENICAM_getSystemInstance(nullptr), -1);
    // The pair leaves the system table usable, as the calls after it show.
    EXPECT_EQ(system->addRef(system), 0);
    EXPECT_EQ(system->release(system), 0);
    EXPECT_THAT(text(system->getVersion(system)), testing::MatchesRegex("[0-9.]+"));
    EXPECT_EQ(system->getVersion(nullptr), nullptr);

    rig.addCamera({.userName = "left"});
    discover();
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(cameras[0].getType(&cameras[0]), GENICAM_CAMERA_GIGE);
    EXPECT_EQ(text(cameras[0].getKey(&cameras[0])), "QXSDK:SIM0001");
    EXPECT_EQ(text(cameras[0].getName(&cameras[0])), "left");
    EXPECT_EQ(text(cameras[0].getModelName(&cameras[0])), "SimCam");
    EXPECT_THAT(text(cameras[0].getInterfaceName(&cameras[0])), HasSubstr("[192.168.10.1]"));
    // The lookups return the address of the entry itself, not a copy of it. A key that no camera
    // has, and a null key, give null.
    EXPECT_EQ(system->getCamera(system, "QXSDK:SIM0001"), &cameras[0]);
    EXPECT_EQ(system->getCameraByDeviceUserID(system, "left"), &cameras[0]);
    EXPECT_EQ(system->getCameraByIP(system, "192.168.10.2"), &cameras[0]);
    EXPECT_EQ(system->getCamera(system, "QXSDK:SIM0009"), nullptr);
    EXPECT_EQ(system->getCamera(system, nullptr), nullptr);

    GENICAM_DeviceInfo* records = nullptr;
    uint32_t described = 0;
    ASSERT_EQ(system->enumDevicesInfo(system, &records, &described, GENICAM_INTERFACE_GIGE), 0);
    ASSERT_EQ(described, 1u);
    EXPECT_EQ(records[0].cameraType, 0u);
    EXPECT_STREQ(records[0].cameraKey, "QXSDK:SIM0001");
    EXPECT_STREQ(records[0].cameraName, "left");
    EXPECT_STREQ(records[0].serialNumber, "SIM0001");
    EXPECT_STREQ(records[0].deviceVersion, "1.0.0");
    EXPECT_STREQ(records[0].deviceSpecificInfo.gigeInfo.ipAddress, "192.168.10.2");
    EXPECT_STREQ(records[0].deviceSpecificInfo.gigeInfo.macAddress, "02:51:58:00:00:01");
    EXPECT_STREQ(records[0].deviceSpecificInfo.gigeInfo.subnetMask, "255.255.255.0");
    EXPECT_EQ(records[0].deviceSpecificInfo.gigeInfo.accessPermission, static_cast<uint32_t>(GENICAM_ACCESS_OPEN));
    // One record is described, yet the row after it can be read too: it has type 255 and an empty
    // key, which no described camera here has.
    EXPECT_EQ(records[1].cameraType, 255u);
    EXPECT_EQ(records[1].deviceSpecificInfo.usbInfo.isDriverInstalled, 0xFFFFFFFFu);
    EXPECT_EQ(records[1].cameraKey[0], '\0');

    GENICAM_DiscoveryModeInfo unicast = {};
    std::strcpy(unicast.modeInfo.unicastIp, "192.168.10.2");
    // Repeated, because a single discovery can miss the camera on a busy machine.
    ASSERT_TRUE(eventually([&] {
        return system->enumDevicesInfoEx(system, &records, &described, GENICAM_DISCOVERY_UNICAST, &unicast) == 0 &&
               described == 1;
    }));
    EXPECT_STREQ(records[0].cameraKey, "QXSDK:SIM0001");

    EXPECT_EQ(system->enumDevicesInfoEx(system, &records, &described, GENICAM_DISCOVERY_UNICAST, nullptr), -1);
    EXPECT_EQ(system->discovery(system, nullptr, &count, 0), -1);
    EXPECT_EQ(system->enumDevicesInfo(system, &records, nullptr, 0), -1);
}

TEST_F(TablesTest, AnOpenCameraKeepsItsTableAcrossDiscoveriesAndAClosedOneGetsANewBody)
{
    rig.addCamera();
    rig.addCamera();
    discover(2);
    GENICAM_Camera* first = system->getCamera(system, "QXSDK:SIM0001");
    GENICAM_Camera* second = system->getCamera(system, "QXSDK:SIM0002");
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->connect(first, GENICAM_ACCESS_CONTROL), 0);
    ASSERT_EQ(first->addRef(first), 0);
    // The body tells the cases apart: the open camera must keep this pointer through each
    // discovery, while the closed one gets a new body.
    void* const openBody = first->priv;
    // The body of the discovery before, which the next one makes its new bodies beside and then frees: one freed
    // earlier may lend its memory to a new one.
    void* closedBody = second->priv;

    for (int rediscovery = 0; rediscovery < 2; ++rediscovery) {
        discover(2);
        // Looked up again after each discovery rather than kept from before, so the test does not
        // lean on the old table addresses.
        GENICAM_Camera* open = system->getCamera(system, "QXSDK:SIM0001");
        GENICAM_Camera* closed = system->getCamera(system, "QXSDK:SIM0002");
        ASSERT_TRUE(open && closed);
        EXPECT_EQ(open->priv, openBody);
        EXPECT_NE(closed->priv, closedBody);
        EXPECT_EQ(open->isConnected(open), 0);
        EXPECT_EQ(closed->isConnected(closed), -1);
        closedBody = closed->priv;
    }
    // A table of the library's, released once more than it was referenced, goes on working.
    GENICAM_Camera* open = system->getCamera(system, "QXSDK:SIM0001");
    // The first release matches the addRef above; the second is the one too many, after which the
    // key must still be readable.
    EXPECT_EQ(open->release(open), 0);
    EXPECT_EQ(open->release(open), 0);
    EXPECT_EQ(text(open->getKey(open)), "QXSDK:SIM0001");
}

// createDevice copies its table into the camera table. A release through that copy must free the created table by
// its own address, and never the library's entry (the sanitizers see it).
TEST_F(TablesTest, ACreatedTableIsFreedByItsOwnAddressWhicheverCopyIsReleased)
{
    rig.addCamera();
    discover();
    GENICAM_DeviceInfo* records = nullptr;
    uint32_t described = 0;
    ASSERT_EQ(system->enumDevicesInfo(system, &records, &described, GENICAM_INTERFACE_ALL), 0);

    // First the created table is released, then, on a new device, the library's entry. Both must
    // end the same way: the entry loses its body and the key finds nothing.
    for (const bool throughTheEntry : {false, true}) {
        SCOPED_TRACE(throughTheEntry);
        GENICAM_Camera* created = nullptr;
        ASSERT_EQ(system->createDevice(system, &records[0], &created), 0);
        GENICAM_Camera* entry = &cameras[0];
        EXPECT_EQ(entry->priv, created->priv);
        // While the created table lives, lookups lead to it and no longer to the entry that it was
        // copied into.
        EXPECT_EQ(system->getCamera(system, "QXSDK:SIM0001"), created);
        EXPECT_EQ(system->getCameraByIP(system, "192.168.10.2"), created);

        GENICAM_Camera* released = throughTheEntry ? entry : created;
        EXPECT_EQ(released->release(released), 0);
        EXPECT_EQ(entry->priv, nullptr);
        EXPECT_EQ(system->getCamera(system, "QXSDK:SIM0001"), nullptr);
        EXPECT_EQ(entry->getKey(entry), nullptr);
        EXPECT_EQ(entry->getType(entry), -1);
        // Gives the entry a body again: the next pass starts from a camera that can be found.
        discover();
    }
    EXPECT_THAT(libraryLog(), HasSubstr("pCameraBody is null."));

    GENICAM_DeviceInfo moved = records[0];
    std::strcpy(moved.deviceSpecificInfo.gigeInfo.ipAddress, "192.168.10.99");
    GENICAM_Camera* created = nullptr;
    EXPECT_EQ(system->createDevice(system, &moved, &created), -1);
    EXPECT_EQ(created, nullptr);
    EXPECT_THAT(libraryLog(), HasSubstr("can't find camera"));
}

TEST_F(TablesTest, CameraSlotsRefuseNullsAndPassThroughWhatTheCameraSays)
{
    open();
    EXPECT_EQ(camera->getType(nullptr), -1);
    EXPECT_EQ(camera->getKey(nullptr), nullptr);
    EXPECT_EQ(camera->connect(nullptr, 2), -1);
    EXPECT_EQ(camera->isConnected(nullptr), -1);
    EXPECT_EQ(camera->saveDeviceCfg(nullptr, "x"), -1);
    // This slot returns an unsigned number, so its refusal is 0 and not -1.
    EXPECT_EQ(camera->writeUARTData(nullptr, "x", 1), 0u);
    EXPECT_EQ(camera->downLoadGenICamXML(camera, nullptr), -1);
    EXPECT_EQ(camera->addRef(nullptr), -1);
    EXPECT_EQ(camera->release(nullptr), -1);

    // The slots are called through the copy with the body taken out, so the real camera stays open
    // for the downloads below.
    GENICAM_Camera copy = *camera;
    copy.priv = nullptr;
    EXPECT_EQ(copy.getName(&copy), nullptr);
    EXPECT_EQ(copy.connect(&copy, 2), -1);
    EXPECT_THAT(libraryLog(), HasSubstr("pCameraBody is NULL."));

    ASSERT_EQ(camera->downLoadGenICamXML(camera, "camera.xml"), 0);
    EXPECT_THAT(readFile("camera.xml"), HasSubstr("SimCam"));

    GENICAM_TextRow rows[2];
    // Room for two rows going in, number of rows coming out. Without a file name the call answers
    // with a code other than -1 and sets this to 0; without rows to write to, it is refused with
    // -1.
    uint32_t rowCount = 2;
    EXPECT_EQ(camera->loadDeviceCfg(camera, nullptr, rows, &rowCount), 0x10000007);
    EXPECT_EQ(rowCount, 0u);
    EXPECT_EQ(camera->loadDeviceCfg(camera, "x", nullptr, &rowCount), -1);
}

TEST_F(TablesTest, TheConfigurationIsSavedAndLoadedBack)
{
    Sim::Camera& simulated = open();
    GENICAM_IntNodeInfo info = {camera, "Width"};
    GENICAM_IntNode* width = nullptr;
    ASSERT_EQ(GENICAM_createIntNode(&info, &width), 0);
    ASSERT_EQ(width->setValue(width, 160), 0);
    ASSERT_EQ(camera->saveDeviceCfg(camera, "saved.xml"), 0);
    // Moves the width away from the saved 160. Reading 160 after the load then proves that the
    // file was applied, and not that the value had simply never changed.
    ASSERT_EQ(width->setValue(width, 200), 0);

    GENICAM_TextRow failed[4];
    uint32_t failedCount = 4;
    simulated.clearLog();
    EXPECT_EQ(camera->loadDeviceCfg(camera, "saved.xml", failed, &failedCount), 0);
    int64_t value = 0;
    EXPECT_EQ(width->getValue(width, &value), 0);
    EXPECT_EQ(value, 160);
    EXPECT_EQ(width->release(width), 0);
}

TEST_F(TablesTest, TheGigEViewsAnswerFromTheCameraAndItsAdapter)
{
    rig.addCamera();
    // Discovered but not connected, so the view can report the camera as open to access.
    camera = discover();
    GENICAM_GigECameraInfo cameraInfo = {camera};
    GENICAM_GigECamera* gige = nullptr;
    ASSERT_EQ(GENICAM_createGigECamera(&cameraInfo, &gige), 0);
    const char* address = gige->getIpAddress(gige);
    EXPECT_EQ(text(address), "192.168.10.2");
    // Asking again gives the same pointer, so the address read first is still good after a second
    // call.
    EXPECT_EQ(gige->getIpAddress(gige), address);
    EXPECT_EQ(text(gige->getMacAddress(gige)), "02:51:58:00:00:01");
    EXPECT_EQ(text(gige->getSubnetMask(gige)), "255.255.255.0");
    EXPECT_EQ(gige->getAccessPermission(gige), static_cast<uint32_t>(GENICAM_ACCESS_OPEN));
    EXPECT_EQ(gige->getAccessPermission(nullptr), 254u);

    GENICAM_GigEInterfaceInfo adapterInfo = {camera};
    GENICAM_GigEInterface* adapter = nullptr;
    ASSERT_EQ(GENICAM_createGigEInterface(&adapterInfo, &adapter), 0);
    const std::string shown = runCommand("ip -o -4 addr show dev qx0; ip -o link show dev qx0").output;
    EXPECT_THAT(shown, HasSubstr(std::string(" inet ") + adapter->getIpAddress(adapter) + "/24"));
    EXPECT_THAT(shown, HasSubstr(std::string("link/ether ") + adapter->getMacAddress(adapter)));
    EXPECT_EQ(text(adapter->getDescription(adapter)), "qx0");
    EXPECT_EQ(text(adapter->getSubnetMask(adapter)), "255.255.255.0");
    EXPECT_EQ(adapter->release(adapter), 0);

    // A view table lives on its own, and a camera of another kind has no USB view.
    GENICAM_UsbCameraInfo usbInfo = {camera};
    GENICAM_UsbCamera* usb = nullptr;
    EXPECT_EQ(GENICAM_createUsbCamera(&usbInfo, &usb), -1);
    GENICAM_UsbInterfaceInfo hostInfo = {camera};
    GENICAM_UsbInterface* host = nullptr;
    EXPECT_EQ(GENICAM_createUsbInterface(&hostInfo, &host), -1);
    EXPECT_EQ(usb, nullptr);
    EXPECT_THAT(libraryLog(), HasSubstr("IUsbCamera::getInstance fail!"));
    EXPECT_THAT(libraryLog(), HasSubstr("IUsbInterface getInstance return NULL."));

    // Set up before the command is sent. The slot's return value would not show which address went
    // out on the link; the captured packet does.
    Witness witness(rig.link().name());
    EXPECT_EQ(gige->forceIpAddress(gige, "192.168.10.77", "255.255.255.0", "0.0.0.0"), 0);
    EXPECT_EQ(witness.values("gvcp.cmd.command == 0x0004", "gvcp.cmd.forceip.ip"),
              std::vector<std::string>{"192.168.10.77"});
    EXPECT_EQ(gige->forceIpAddress(gige, nullptr, "255.255.255.0", "0.0.0.0"), -1);
    EXPECT_THAT(libraryLog(), HasSubstr("forceIpAddress fail."));
    EXPECT_EQ(gige->release(gige), 0);
}

TEST_F(TablesTest, FactoriesRefuseMissingArgumentsAndUnknownCameras)
{
    // Calls the slot directly, since discover() waits for at least one camera and would throw
    // here. Finding none is a success: the count is 0 and the table pointer is still not null.
    ASSERT_EQ(system->discovery(system, &cameras, &count, GENICAM_INTERFACE_ALL), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_NE(cameras, nullptr);

    // A camera table that the library did not make, with no body, must be refused like a missing
    // one.
    GENICAM_Camera stranger = {};
    GENICAM_GigECameraInfo info = {&stranger};
    // Starts as a non-null value, so that a factory which fails can be seen to leave the output as
    // it was.
    GENICAM_GigECamera* gige = reinterpret_cast<GENICAM_GigECamera*>(&stranger);
    EXPECT_EQ(GENICAM_createGigECamera(&info, &gige), -1);
    EXPECT_EQ(gige, reinterpret_cast<GENICAM_GigECamera*>(&stranger));
    EXPECT_EQ(GENICAM_createGigECamera(nullptr, &gige), -1);
    GENICAM_GigECameraInfo empty = {};
    EXPECT_EQ(GENICAM_createGigECamera(&empty, &gige), -1);
    EXPECT_THAT(libraryLog(), HasSubstr("getCameraPtr fail."));
    EXPECT_THAT(libraryLog(), HasSubstr("input param is invalid."));

    GENICAM_AnalogControl* analog = nullptr;
    // With both arguments null, only the first is reported. The check that the second message is
    // absent has to come before other calls could log it.
    EXPECT_EQ(GENICAM_createAnalogControl(nullptr, nullptr), -1);
    EXPECT_THAT(libraryLog(), HasSubstr("input pAnalogControlInfo is null."));
    EXPECT_THAT(libraryLog(), Not(HasSubstr("input ppAnalogControl is null.")));
    GENICAM_AnalogControlInfo noCamera = {};
    EXPECT_EQ(GENICAM_createAnalogControl(&noCamera, &analog), -1);
    EXPECT_THAT(libraryLog(), HasSubstr("input pAnalogControlInfo pCamera is null."));
    // The info is checked here with a null output as well; the remaining factories get nothing at
    // all, and each must answer -1 rather than read through a null pointer.
    EXPECT_EQ(GENICAM_createDigitalIOControl(&noCamera, nullptr), -1);
    EXPECT_EQ(GENICAM_createStreamSource(nullptr, nullptr), -1);
    EXPECT_EQ(GENICAM_createEventSubscribe(nullptr, nullptr), -1);
    EXPECT_EQ(GENICAM_createBoolNode(nullptr, nullptr), -1);
}
