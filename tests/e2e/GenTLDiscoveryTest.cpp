#include "GenTLFixture.h"

#include <gmock/gmock.h>

#include <fstream>

using testing::Contains;
using testing::HasSubstr;
using testing::Not;

namespace {

std::vector<std::string> keysOf(const Korva::GenICam::CSystem::CameraList& cameras)
{
    std::vector<std::string> keys;
    for (const auto& camera : cameras)
        keys.emplace_back(camera->getKey());
    return keys;
}

/// Opens and closes balance when each kind has no handle open.
void expectNothingOpen(const SimProducerControls& sim)
{
    for (const char* kind : {"DEV", "DS", "BUFFER", "EVENT"})
        EXPECT_EQ(sim.openCount(kind), 0) << kind;
}

} // namespace

TEST_F(GenTLFixture, ListsTheDevicesOfEveryStandardInterfaceUnderTheirKeys)
{
    const auto keys = keysOf(discover());
    EXPECT_THAT(keys, Contains("SimVendor:SN-GEV-0:SimIF_GEV_SimIF_GEV#dev0"));
    EXPECT_THAT(keys, Contains("SimVendor:SN-GEV-1:SimIF_GEV_SimIF_GEV#dev1"));
    EXPECT_THAT(keys, Contains("SimVendor:SN-U3V-0:SimIF_U3V_SimIF_U3V#dev0"));
    // CameraLink and CoaXPress cameras are named by their own descriptions.
    EXPECT_THAT(keys, Contains("SimVendor:SN-CL-0:SimIF_CL_SimIF_CL#dev0"));
    EXPECT_THAT(keys, Contains("SimVendor:SN-CXP-2:SimIF_CXP_SimIF_CXP#dev0"));
    // An interface of a transport type that is not a standard one is left out.
    EXPECT_THAT(keys, Not(Contains(HasSubstr("SN-X-0"))));
    EXPECT_EQ(keys.size(), 7U);
    EXPECT_EQ(sim.staleHandleCount(), 0);
    expectNothingOpen(sim);
}
