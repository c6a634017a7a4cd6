#include "transport/common/driver/FamilyDriver.h"

#include "sim/pcie/PcieCamera.h"
#include "support/DriverModule.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

namespace Korva::KRGenTL {
namespace {

using Platform::DriverFamily;

// Each family's module is looked up once in a process, so the one test holds both roads.
TEST(FamilyDriver, TakesTheNamedModuleOnceBeforeItsOwnAndLetsAnInstalledDriverStandAboveBoth)
{
    const auto camera = std::make_shared<Sim::PcieCamera>(Sim::PcieCameraConfig{.path = "built-in"});
    const std::shared_ptr<Platform::Driver> builtIn = Sim::makePcieDriver({camera});

    const SimDriverModule module({"CLCard"});
    SimDriverModule::name({"CLCard"}, SimDriverModule::path(),
                          "PCIe = " + buildPath("sim/libQxSimDriversOtherTable.so") + "\n");
    ASSERT_EQ(module.plug("CLCard", "card-a"), 0);

    EXPECT_EQ(familyDriver(DriverFamily::pcie, builtIn), builtIn) << "a refused module leaves the family its own";
    const std::shared_ptr<Platform::Driver> cards = familyDriver(DriverFamily::clCard, builtIn);
    ASSERT_NE(cards, builtIn);
    EXPECT_EQ(cards->list(), (std::vector<std::string>{"card-a", "card-a"}));
    EXPECT_EQ(familyDriver(DriverFamily::clCard), cards) << "loaded once";

    // Settings that change later are not read again.
    SimDriverModule::name({"PCIe"});
    EXPECT_EQ(familyDriver(DriverFamily::pcie, builtIn), builtIn);

    Platform::installDriver(DriverFamily::clCard, builtIn);
    EXPECT_EQ(familyDriver(DriverFamily::clCard), builtIn);
    Platform::installDriver(DriverFamily::clCard, nullptr);
    EXPECT_EQ(familyDriver(DriverFamily::clCard), cards);
}

} // namespace
} // namespace Korva::KRGenTL
