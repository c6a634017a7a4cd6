/*
 * Checks the records that describe the host's USB controllers and the fixed PCIe interface. For
 * USB, simulated cameras are plugged into a simulated bus, that bus is installed as the process's
 * USB host, and the controllers are derived from the cameras found on it. Both functions append to
 * the list they are given and return its new size, not the number of records added, which is why
 * each test starts with one entry in the list.
 */
#include "core/registry/BusInterfaces.h"

#include "sim/usb/U3vCamera.h"

#include <gtest/gtest.h>

using namespace Korva::GenICam;
using Korva::Platform::PciNumbers;

TEST(BusInterfaces, EachUsbControllerIsOneRecordInTheOrderOfItsDeviceNumbersText)
{
    const auto bus = std::make_shared<Sim::UsbBus>();
    Korva::Platform::installUsbHost(bus);
    // The camera needs the bus and its place as well as the bus needing the camera, so both are
    // passed in one step.
    const auto plug = [&](const char* place, Sim::U3vCameraConfig config) {
        bus->plug(place, std::make_shared<Sim::U3vCamera>(*bus, place, std::move(config)));
    };
    // As text, 0x1142 comes before 0xA36D; a controller off PCI has no number and comes first.
    plug("2-1", {.controllerPci = PciNumbers{0x8086, 0xA36D, 0x7270, 0x31}});
    // Names no controller, like the camera before it, so both sit on the default one and must
    // yield a single record.
    plug("2-2", {.serialNumber = "U3V00002", .controllerPci = PciNumbers{0x8086, 0xA36D, 0x7270, 0x31}});
    plug("3-1", {.controller = "0000:05:00.0", .controllerPci = PciNumbers{0x1B21, 0x1142, 0x1142, 0}});
    // Empty PCI numbers stand for a controller that is not a PCI device.
    plug("4-1", {.controller = "dummy_hcd.0", .controllerDescription = "Dummy host controller", .controllerPci = {}});
    std::vector<Korva::KRGenTL::CTLInfo> interfaces(1);
    EXPECT_EQ(getUsbInterfaceInfo(interfaces), 4u) << "one each, after what the list held";
    // Taken out before the first assertion, which would otherwise leave the simulated host
    // installed for later tests if it failed.
    Korva::Platform::installUsbHost(nullptr);
    ASSERT_EQ(interfaces.size(), 4u);
    // Without PCI numbers the four ID texts are present but empty, and so is the host controller
    // ID; the name still appears in the description and the driver key.
    EXPECT_TRUE(interfaces[1] == Korva::KRGenTL::CTLInfo({{"Description", "Dummy host controller#dummy_hcd.0"},
                                                          {"Vendor ID", ""},
                                                          {"Device ID", ""},
                                                          {"Subsystem ID", ""},
                                                          {"Revision", ""},
                                                          {"Speed", "Super"},
                                                          {"DriverKey", "usb\\dummy_hcd.0"},
                                                          {"Host Controller ID", ""}}));
    EXPECT_EQ(interfaces[2].value("Device ID"), "0x1142");
    EXPECT_EQ(interfaces[2].value("Revision"), "0");
    // The IDs are written in hexadecimal but the revision in decimal, so 0x31 becomes "49".
    EXPECT_TRUE(interfaces[3] == Korva::KRGenTL::CTLInfo({{"Description", "xHCI Host Controller#0000:00:14.0"},
                                                          {"Vendor ID", "0x8086"},
                                                          {"Device ID", "0xA36D"},
                                                          {"Subsystem ID", "0x7270"},
                                                          {"Revision", "49"},
                                                          {"Speed", "Super"},
                                                          {"DriverKey", "usb\\0000:00:14.0"},
                                                          {"Host Controller ID", "0000:00:14.0"}}));
}

TEST(BusInterfaces, EachCallAppendsTheOneFixedPCIeRecord)
{
    std::vector<Korva::KRGenTL::CTLInfo> interfaces(1);
    EXPECT_EQ(getPCIeInterfaceInfo(interfaces), 2u);
    // A second call adds the same record again: nothing looks for one that is already there.
    EXPECT_EQ(getPCIeInterfaceInfo(interfaces), 3u);
    const Korva::KRGenTL::CTLInfo expected{{"Port ID", "01"}, {"Vendor Name", "BreNix"}, {"Port Name", "PCIe"}};
    EXPECT_TRUE(interfaces[1] == expected);
    EXPECT_TRUE(interfaces[2] == expected);
}
