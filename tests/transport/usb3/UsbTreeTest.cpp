#include "transport/usb3/UsbTree.h"
#include "sim/usb/U3vCamera.h"

#include <gtest/gtest.h>

using namespace Korva;
using namespace Korva::KRGenTL;

TEST(UsbTree, ListsEachHubsCamerasBySerialNumberWithTheHalvesOfATwoCableCameraMerged)
{
    const auto bus = std::make_shared<Sim::UsbBus>();
    struct Plugged {
        const char* place;
        const char* serial;
        const char* model;
        Platform::UsbSpeed speed = Platform::UsbSpeed::super;
    };
    const Plugged cameras[] = {
        {"2-1", "S3", "Cam"},
        {"2-2", "S1", "Twin"}, // not a "#Master", and still the main half
        {"2-3", "S1", "Twin#Aux", Platform::UsbSpeed::high},
        {"2-4", "S3", "Cam"}, // the same serial number again on the hub: left out
        {"2-5", "S0", "Lone#Aux"},
        {"2-6.1", "S9", "Deep"}, // behind a hub on port 6
    };
    for (const Plugged& camera : cameras)
        bus->plug(camera.place, std::make_shared<Sim::U3vCamera>(*bus, camera.place,
                                                                 Sim::U3vCameraConfig{.model = camera.model,
                                                                                      .serialNumber = camera.serial,
                                                                                      .speed = camera.speed}));

    const std::vector<U3VDeviceInfo> devices = findUsb3VisionDevices(*bus, "0000:00:14.0");
    std::vector<std::string> listed;
    for (const U3VDeviceInfo& device : devices)
        listed.push_back(device.serialNumber + " " + device.modelName + " " + device.usbPortId);
    // The hub below first; then the root hub's cameras by serial number; then the lone "#Aux" half.
    EXPECT_EQ(listed, (std::vector<std::string>{"S9 Deep 6-1", "S1 Twin 2", "S3 Cam 1", "S0 Lone#Aux 5"}));
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[1].twoCable, 1);
    EXPECT_EQ(devices[1].connectionSpeed, 2) << "the auxiliary half's speed, as it runs below SuperSpeed";
    EXPECT_EQ(devices[2].twoCable, 0);
    EXPECT_EQ(devices[3].twoCable, 0);
}
