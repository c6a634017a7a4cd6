/*
 * Loads simulated driver modules through loadDriverModule and checks the driver that comes back,
 * or the refusal text when none does. Each case first has SimDriverModule arrange which module is
 * named for which family, then hands freshly read Settings to the loader. In the first two tests
 * the SimDriverModule object also plugs device paths in, and the driver that is already loaded
 * must see them without being loaded again.
 */
#include "platform/DriverModule.h"
#include "support/DriverModule.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

namespace Korva::Platform {
namespace {

using Strings = std::vector<std::string>;

TEST(DriverModule, DrivesTheFamilyItIsNamedForWithTheDevicesThatArePluggedIn)
{
    const SimDriverModule module({"PCIe"});
    const std::shared_ptr<Driver> driver = loadDriverModule(DriverFamily::pcie, Settings::read()).driver;
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->list(), Strings{});
    ASSERT_EQ(module.plug("PCIe", "pcie-a"), 0);
    ASSERT_EQ(module.plug("PCIe", "pcie-b"), 0);
    EXPECT_EQ(module.plug("PCIe", "pcie-a"), -1) << "a path is plugged in once";
    EXPECT_EQ(driver->list(), (Strings{"pcie-a", "pcie-b"}));
    EXPECT_EQ(driver->version(), "1.2.3.4");

    std::unique_ptr<Device> device = driver->open("pcie-b");
    ASSERT_TRUE(device);
    // A path that is not plugged in gives a null device.
    EXPECT_FALSE(driver->open("pcie-c"));
    // A request the device does not know comes back through the table as the device answered it.
    uint8_t out[8] = {};
    EXPECT_EQ(device->request(0xFFFF'FFFF, {}, out, std::chrono::milliseconds(100)), RequestResult::refused);
    // The keeper of the device's lent memory is released through the table after the device is closed.
    std::shared_ptr<const void> lent = device->lentMemory();
    EXPECT_NE(lent, nullptr);
    // The device goes before its keeper, since the other order would not show that the keeper can
    // outlive the device.
    device.reset();
    lent.reset();

    ASSERT_EQ(module.unplug("PCIe", "pcie-a"), 0);
    EXPECT_EQ(driver->list(), Strings{"pcie-b"});
    EXPECT_EQ(loadDriverModule(DriverFamily::clCard, Settings::read()).driver, nullptr) << "not named for the family";
}

TEST(DriverModule, OfTheFirstVersionDrivesTheFamilyAndKeepsNoMemoryPastAClose)
{
    const SimDriverModule module({"PCIe"}, buildPath("sim/libQxSimDriversFirstTable.so"));
    const std::shared_ptr<Driver> driver = loadDriverModule(DriverFamily::pcie, Settings::read()).driver;
    ASSERT_TRUE(driver);
    ASSERT_EQ(module.plug("PCIe", "pcie-a"), 0);
    const std::unique_ptr<Device> device = driver->open("pcie-a");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->lentMemory(), nullptr) << "its table ends before the keeper";
}

TEST(DriverModule, IsRefusedWithItsReasonWhenItCannotStandForTheDriver)
{
    // Each reason is only a part of the refusal, which also holds the path, so the checks below
    // search for it instead of comparing whole texts.
    const struct {
        std::string path;
        DriverFamily family;
        std::string reason;
    } cases[] = {
        {"sim/libQxSimDrivers.so", DriverFamily::pcie, "is not an absolute path"},
        {buildPath("sim/absent.so"), DriverFamily::pcie,
         "cannot be loaded: " + buildPath("sim/absent.so") + ": cannot open shared object file"},
        {buildPath("sim/SimProducer.cti"), DriverFamily::pcie, "has no entry QX_getDriverModule"},
        {buildPath("sim/libQxSimDriversOtherTable.so"), DriverFamily::clCard, "has table version 7, not 1 to 2"},
        {SimDriverModule::path(), DriverFamily::usb3Vision, "does not drive the family"},
    };
    for (const auto& each : cases) {
        // The module must be named before Settings::read() runs, because the loader sees only what
        // was read.
        SimDriverModule::name({std::string(familyName(each.family))}, each.path);
        const DriverModule module = loadDriverModule(each.family, Settings::read());
        EXPECT_EQ(module.driver, nullptr) << each.path;
        EXPECT_NE(module.refusal.find(each.reason), std::string::npos) << module.refusal;
        EXPECT_NE(module.refusal.find(each.path), std::string::npos) << "the line names the module";
    }
    // An entry with an empty value names no module. The driver is null as after a refusal, so the
    // empty refusal text is what tells the two apart.
    SimDriverModule::name({}, "", "[Drivers]\nPCIe =\n");
    const DriverModule none = loadDriverModule(DriverFamily::pcie, Settings::read());
    EXPECT_EQ(none.driver, nullptr);
    EXPECT_EQ(none.refusal, "") << "no module named is no refusal";
}

} // namespace
} // namespace Korva::Platform
