#include "qxsdk/driver/pcie.h"
#include "qxsdk/driver/pcie_cl.h"
#include "qxsdk/driver/pcie_gige.h"
#include "support/DriverModule.h"

#include <gtest/gtest.h>

namespace {

/// The library loads a family's driver module once, when it first asks for that family's driver, and keeps it for the
/// life of the process. So the simulated drivers' module is named for each of its families, and each family's driver
/// asked for, before the first test: every test of the program finds the module, whichever runs first.
class DriverModuleEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        SimDriverModule::name({"GigECard", "CLCard", "PCIe"});
        uint32_t count = 0;
        PCIE_GIGE_getNumDevices(&count);
        PCIE_CL_getNumDevices(&count);
        PCIE_getNumDevices(&count);
    }
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new DriverModuleEnvironment);

} // namespace
