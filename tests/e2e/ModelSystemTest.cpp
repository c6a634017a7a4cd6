/*
 * Checks how the system object finds cameras, and how camera objects, their GigE views and nodes
 * behave when a later discovery renews them or the camera goes away. Each test puts simulated
 * cameras on the fixture's rig, discovers them and looks them up by key, name or address. The
 * system object is one for the whole process, so cameras that earlier tests found can still be
 * known to it; lookups therefore use names and serial numbers that tell them apart.
 */
#include "e2e/ModelFixture.h"
#include "qxsdk/genicam/GigECamera.h"
#include "qxsdk/genicam/GigEInterface.h"
#include "qxsdk/genicam/UsbCamera.h"

#include <atomic>
#include <cstring>
#include <thread>

using namespace Korva;
using namespace Korva::GenICam;

using ModelSystem = ModelFixture;

// Only the library destroys these, and applications compiled earlier rely on the size of a node.
static_assert(!std::is_destructible_v<ICamera> && !std::is_destructible_v<IStreamSource>);
// That is 16 bytes where a pointer takes 8; a data member added to the node stops the build here.
static_assert(sizeof(CIntNode) == 2 * sizeof(void*));

TEST_F(ModelSystem, DiscoversCamerasAndFindsThemByKeyNameAndAddress)
{
    // A name that no other test gives: the first camera of that name in key order may be an earlier test's.
    rig.addCamera({.version = "3.1", .serialNumber = "B", .userName = "twin"});
    // B is added before A, so the checks can tell key order from the order of adding: the list has
    // to give A and then B, and the shared name has to find A.
    rig.addCamera({.serialNumber = "A", .userName = "twin"});
    ASSERT_EQ(discover(2).size(), 2u);

    const ICameraPtr b = system.getCameraPtr("QXSDK:B");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->getType(), ICamera::typeGige);
    EXPECT_EQ(b->getInterfaceType(), int{CSystem::typeNic});
    EXPECT_STREQ(b->getName(), "twin");
    EXPECT_STREQ(b->getVendorName(), "QXSDK");
    EXPECT_STREQ(b->getModelName(), "SimCam");
    EXPECT_STREQ(b->getSerialNumber(), "B");
    EXPECT_STREQ(b->getDeviceVersion(), "3.1");
    EXPECT_STREQ(b->getManufactureInfo(), "Simulated camera");

    // The list starts with b in it to show that the call replaces the contents: if it appended, b
    // would be there twice and the count below would be 3, not 2.
    CSystem::CameraList listed{b};
    system.getCameraPtrAll(listed);
    // The list holds, besides, what earlier tests' searches found in the process, of other kinds or of other modes; a
    // camera that has gone since has no serial number.
    CSystem::CameraList all;
    for (const ICameraPtr& each : listed) {
        const char* serial = each->getSerialNumber();
        if (serial && (std::strcmp(serial, "A") == 0 || std::strcmp(serial, "B") == 0))
            all.push_back(each);
    }
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1], b);
    EXPECT_EQ(system.getCameraPtrByIP("192.168.10.2"), b);
    const ICameraPtr twin = system.getCameraPtrByDeviceUserID("twin");
    EXPECT_EQ(twin, all[0]) << (twin ? twin->getKey() : "none");

    // Near misses: a key without its serial number, a name in the wrong case, an address with a
    // padded last part, then empty and null. The lookup by user ID skips the empty string, which
    // has its own check below.
    for (const char* miss : {"QXSDK:", "Twin", "192.168.10.02", "", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(system.getCameraPtr(miss));
        EXPECT_FALSE(system.getCameraPtrByIP(miss));
        if (miss && !*miss)
            continue;
        EXPECT_FALSE(system.getCameraPtrByDeviceUserID(miss)) << miss;
    }
    // An empty user ID is a name like any other: it finds only a camera (of an earlier test) that has no name.
    const ICameraPtr unnamed = system.getCameraPtrByDeviceUserID("");
    if (unnamed) {
        EXPECT_STREQ(unnamed->getName(), "");
        EXPECT_TRUE(unnamed != all[0] && unnamed != b);
    }
    EXPECT_STREQ(system.getVersion(), "2.5.1.33.393171");
}

TEST_F(ModelSystem, ADiscoveryRenewsObjectsAndViewsAndLeavesAnOpenCameraOpen)
{
    const Sim::Camera& simulated = connect({.gateway = "192.168.10.254"});
    const IGigECameraPtr view = IGigECamera::getInstance(camera);
    const IGigEInterfacePtr adapter = IGigEInterface::getInstance(camera);
    ASSERT_TRUE(view && adapter);
    EXPECT_FALSE(IUsbCamera::getInstance(camera));
    EXPECT_FALSE(IGigECamera::getInstance(nullptr));

    // A search for USB3 cameras only must leave the GigE camera's view as it is, the same object
    // as before.
    CSystem::CameraList none;
    system.discovery(none, CSystem::typeUsb3);
    EXPECT_EQ(IGigECamera::getInstance(camera), view);

    // The discovery makes a new object for the open camera, and the key now leads to that one. The
    // old object, still held by the fixture, shares the connection, and both give the same new
    // view.
    const ICameraPtr again = discover()[0];
    EXPECT_NE(again, camera);
    EXPECT_EQ(system.getCameraPtr(camera->getKey()), again);
    EXPECT_TRUE(again->isConnected() && camera->isConnected());
    EXPECT_NE(IGigECamera::getInstance(camera), view);
    EXPECT_NE(IGigEInterface::getInstance(camera), adapter);
    EXPECT_EQ(IGigECamera::getInstance(camera), IGigECamera::getInstance(again));

    // Asked through the view from before the discovery, which still has to answer with the
    // camera's real settings.
    EXPECT_EQ(view->getIpAddress().str(), simulated.address());
    EXPECT_EQ(view->getSubnetMask().str(), "255.255.255.0");
    EXPECT_EQ(view->getGateway().str(), "192.168.10.254");
    EXPECT_EQ(view->getMacAddress().str(), simulated.mac());
    // Only the low three bits of each register are compared.
    EXPECT_EQ(view->getIpConfigOptions(), simulated.peek(Sim::Reg::IpOptions) & 7);
    EXPECT_EQ(view->getIpConfigCurrent(), simulated.peek(Sim::Reg::IpConfiguration) & 7);
    EXPECT_EQ(view->getAccessPermission(), ICamera::accessPermissionControl);
    EXPECT_EQ(adapter->getIpAddress().str(), rig.link().hostAddress());
    EXPECT_EQ(adapter->getSubnetMask().str(), rig.link().mask());
}

TEST_F(ModelSystem, ACameraOnAForeignSubnetOpensAfterItsAddressIsForced)
{
    rig.addCamera({.address = "10.9.8.7"});
    const IGigECameraPtr stray = IGigECamera::getInstance(discover()[0]);
    EXPECT_EQ(stray->getIPConfiguration().str(), "Invalid On This Interface");
    ASSERT_TRUE(stray->forceIpAddress("192.168.10.77", "255.255.255.0", "0.0.0.0"));

    discover();
    const ICameraPtr moved = system.getCameraPtrByIP("192.168.10.77");
    ASSERT_TRUE(moved);
    EXPECT_EQ(IGigECamera::getInstance(moved)->getIPConfiguration().str(), "Valid");
    EXPECT_TRUE(moved->connect());
}

TEST_F(ModelSystem, ACameraFoundByUnicastOutlastsBroadcastsUntilItsAddressIsSilent)
{
    Sim::Camera& simulated = rig.addCamera();
    CSystem::_DiscoveryModeInfo target;
    // Every byte but the address and its terminator is 0xAA, so a search that read past the string
    // would work on rubbish.
    std::memset(&target, 0xAA, sizeof target);
    std::strcpy(target.unicastIp, simulated.address().c_str());

    CSystem::CameraList found;
    ASSERT_TRUE(
        eventually([&] { return system.discoveryEx(found, CSystem::discoveryUnicast, target) && !found.empty(); }));
    ASSERT_EQ(found.size(), 1u);
    const ICameraPtr byUnicast = found[0];

    const ICameraPtr byBroadcast = discover()[0];
    EXPECT_EQ(system.getCameraPtr("QXSDK:SIM0001"), byBroadcast);
    simulated.setSilent(true);
    // With a count of 0, the first discovery that succeeds is enough, even if it finds nothing. It
    // drops the object that the broadcast had found, and the key leads back to the one found by
    // unicast.
    discover(0);
    EXPECT_EQ(system.getCameraPtr("QXSDK:SIM0001"), byUnicast);

    // A unicast search that gets no answer still succeeds, but now the camera at that address is
    // forgotten.
    ASSERT_TRUE(system.discoveryEx(found, CSystem::discoveryUnicast, target));
    EXPECT_FALSE(system.getCameraPtr("QXSDK:SIM0001"));
}

TEST_F(ModelSystem, EverythingOutlivesItsCameraAndFailsCleanly)
{
    Sim::Camera& simulated = connect();
    // The bare pointer is kept on purpose: its text is compared again after the camera has gone.
    const char* key = camera->getKey();
    const IGigECameraPtr view = IGigECamera::getInstance(camera);
    const IStreamSourcePtr stream = system.createStreamSource(camera);
    CIntNode width(camera, "Width");
    ASSERT_TRUE(camera->disConnect());
    rig.removeCamera(simulated);
    ASSERT_TRUE(discover(0).empty());

    char byte = 0;
    ICamera::ECameraAccessPermission permission = ICamera::accessPermissionMonitor;
    // Each entry returns true if its call fails in its own way: null, false, 0, -1 or, for
    // saveDeviceCfg, the error code itself.
    const std::function<bool()> failsAsItShould[] = {
        [&] { return camera->getType() == ICamera::typeUndefined; },
        [&] { return camera->getKey() == nullptr; },
        [&] { return !camera->connect(); },
        [&] { return camera->readUARTData(&byte, 1) == 0; },
        [&] { return camera->saveDeviceCfg("camera.xml") == CameraOffline; },
        [&] { return camera->setTransmissionType({}) == -1; },
        [&] { return !camera->getInternalAccessPermission(permission); },
        [&] { return !view->setAnswerTimeout(100); },
        [&] { return !IGigECamera::getInstance(camera); },
        [&] { return !system.createStreamSource(camera) && !system.createEventSubscribe(camera); },
        [&] { return !CIntNode(camera, "Width").isValid(); },
    };
    for (const auto& call : failsAsItShould) {
        // The trace gives the entry's index in the table; 4, for instance, is saveDeviceCfg.
        SCOPED_TRACE(&call - failsAsItShould);
        // errorOf clears the last error before each call, so every entry has to set the offline
        // error itself and cannot pass on that of the entry before.
        EXPECT_EQ(errorOf([&] { EXPECT_TRUE(call()); }), CameraOffline);
    }
    EXPECT_STREQ(Infra::getErrMsg(CameraOffline), "camera offline");
    EXPECT_STREQ(key, "QXSDK:SIM0001");
    // The call that failed has left its output argument untouched.
    EXPECT_EQ(permission, ICamera::accessPermissionMonitor);
    EXPECT_FALSE(width.isValid());
    EXPECT_FALSE(stream->startGrabbing());

    width = CIntNode(nullptr, nullptr); // its features were the last to hold the device
    EXPECT_TRUE(view->getIpAddress().empty());
    EXPECT_EQ(view->getAccessPermission(), ICamera::accessPermissionUnknown);
}

TEST_F(ModelSystem, ThreadsShareACameraObjectWhileDiscoveriesRun)
{
    const Sim::Camera& simulated = connect();
    std::atomic<bool> done = false;
    // The body runs before the flag is tested, so each thread uses the camera at least once; a
    // failure ends the loop, which would otherwise report it over and over.
    const auto use = [&] {
        do {
            int64_t width = 0;
            EXPECT_STREQ(camera->getKey(), "QXSDK:SIM0001");
            EXPECT_TRUE(CIntNode(camera, "Width").getValue(width));
            EXPECT_EQ(IGigECamera::getInstance(camera)->getMacAddress().str(), simulated.mac());
            EXPECT_TRUE(system.getCameraPtrByIP("192.168.10.2"));
        } while (!done && !HasFailure());
    };
    std::jthread first(use), second(use);
    // The open camera has to be found once each time, neither missed nor listed twice.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(discover().size(), 1u);
    // Set before the threads are destroyed, as their destructors join and the loops run until they
    // see it.
    done = true;
}
