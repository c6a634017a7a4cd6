/*
 * Follows familyDriver() through its sources for a family's driver: an installed driver, a module
 * named in the settings, and the built-in one passed by the caller. The steps share state that
 * lasts as long as the process, so their order matters: each family's first lookup settles what
 * later ones return. Drivers are told apart by comparing pointers.
 */
#include "transport/common/driver/FamilyDriver.h"

#include "core/LoggedLines.h"
#include "sim/pcie/PcieCamera.h"
#include "support/DriverModule.h"
#include "support/Environment.h"
#include "support/LoggedLines.h"
#include "transport/common/StoredSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace Korva::KRGenTL {
namespace {

using Platform::DriverFamily;

// Each family's module is looked up once in a process, so the one test holds both roads.
TEST(FamilyDriver, TakesTheNamedModuleOnceBeforeItsOwnAndLetsAnInstalledDriverStandAboveBoth)
{
    const auto camera = std::make_shared<Sim::PcieCamera>(Sim::PcieCameraConfig{.path = "built-in"});
    const std::shared_ptr<Platform::Driver> builtIn = Sim::makePcieDriver({camera});

    const SimDriverModule module({"CLCard"});
    // CLCard is given the simulated module and PCIe a library that is refused, so one settings
    // text covers both outcomes.
    SimDriverModule::name({"CLCard"}, SimDriverModule::path(),
                          "PCIe = " + buildPath("sim/libQxSimDriversOtherTable.so") + "\n");
    ASSERT_EQ(module.plug("CLCard", "card-a"), 0);

    EXPECT_EQ(familyDriver(DriverFamily::pcie, builtIn), builtIn) << "a refused module leaves the family its own";
    const std::shared_ptr<Platform::Driver> cards = familyDriver(DriverFamily::clCard, builtIn);
    ASSERT_NE(cards, builtIn);
    EXPECT_EQ(cards->list(), (std::vector<std::string>{"card-a", "card-a"}));
    // No built-in driver is passed here, so the answer can only be the module kept from the first
    // lookup.
    EXPECT_EQ(familyDriver(DriverFamily::clCard), cards) << "loaded once";

    // Settings that change later are not read again.
    SimDriverModule::name({"PCIe"});
    EXPECT_EQ(familyDriver(DriverFamily::pcie, builtIn), builtIn);

    Platform::installDriver(DriverFamily::clCard, builtIn);
    EXPECT_EQ(familyDriver(DriverFamily::clCard), builtIn);
    // Installing null takes the installed driver away, and the loaded module shows again.
    Platform::installDriver(DriverFamily::clCard, nullptr);
    EXPECT_EQ(familyDriver(DriverFamily::clCard), cards);

    // Nor does a settings file that cannot be read take a loaded module away, as its warning says.
    const std::string absent = std::filesystem::absolute("family-driver-absent.conf");
    ::setenv("QXSDK_SETTINGS", absent.c_str(), 1);
    // The settings are read again while the variable names a file that does not exist; the lookup
    // inside must still find the loaded module.
    const std::string log = logWhile(DUzEre::priorityWarn, [&] {
        readStoredSettings();
        EXPECT_EQ(familyDriver(DriverFamily::clCard, builtIn), cards);
    });
    SimDriverModule::name({"PCIe"});
    // The whole list is compared, so the warning must come exactly once.
    EXPECT_EQ(said(loggedLines(log, "settings file")),
              std::vector<std::string>{"warning settings file [" + absent +
                                       "] that QXSDK_SETTINGS names cannot be read: No such file or directory; no "
                                       "stored setting holds: CameraLink on serial ports is off, and each driver "
                                       "family keeps the driver it has, the built-in one unless it loaded a module "
                                       "before"});
}

} // namespace
} // namespace Korva::KRGenTL
