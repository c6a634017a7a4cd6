#include "transport/usb3/UsbTree.h"
#include "core/LoggedLines.h"
#include "sim/usb/U3vCamera.h"
#include "support/LoggedLines.h"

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

namespace {

/// A hub of the controller, of USB class 9, whatever hangs on it.
struct Hub final : Sim::UsbFunction {
    Platform::UsbDeviceRecord describe() const override
    {
        Platform::UsbDeviceRecord record;
        record.speed = Platform::UsbSpeed::super;
        record.controllerName = Sim::U3vCameraConfig().controller;
        record.deviceDescriptor = {18,   1,    0x20, 0x03, 0x09, 0x00, 0x03, 9, 0x34,
                                   0x12, 0x00, 0x01, 0x00, 0x01, 0,    0,    0, 1};
        return record;
    }
    void received(uint8_t, Sim::ByteView) override {}
};

} // namespace

// Every hub's walk of its ports ends with the list as it stands, a hub without a camera too; a hub is not taken for a
// device of a foreign class.
TEST(UsbTree, TracesTheListAfterEveryHubsWalk)
{
    const auto bus = std::make_shared<Sim::UsbBus>();
    for (const char* place : {"2-3", "2-4"})
        bus->plug(place, std::make_shared<Hub>());
    for (const auto& [place, serial] : {std::pair{"2-1", "S1"}, {"2-3.2", "S2"}})
        bus->plug(place, std::make_shared<Sim::U3vCamera>(*bus, place, Sim::U3vCameraConfig{.serialNumber = serial}));

    const std::string log = logWhile(800, [&] { findUsb3VisionDevices(*bus, "0000:00:14.0"); });
    std::vector<std::string> walk;
    for (const LoggedLine& line : loggedLines(log, "")) {
        if (line.text == "====== the result of device enumeration on the same hub =====")
            walk.push_back("hub");
        else if (line.text.starts_with("m_U3VDeviceInfolist["))
            walk.push_back(line.text.substr(line.text.find("SerialNumber=[") + 14, 2));
        EXPECT_EQ(line.text.find("Type:[0x9]"), std::string::npos) << line.text;
    }
    // The hub on port 3 with its camera, the empty hub on port 4, then the root hub.
    EXPECT_EQ(walk, (std::vector<std::string>{"hub", "S2", "hub", "S2", "hub", "S2", "S1"}));
}
