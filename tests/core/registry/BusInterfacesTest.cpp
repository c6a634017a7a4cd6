#include "core/registry/BusInterfaces.h"

#include <gtest/gtest.h>

using namespace Korva::GenICam;

TEST(BusInterfaces, EachCallAppendsTheOneFixedPCIeRecord)
{
    std::vector<Korva::KRGenTL::CTLInfo> interfaces(1);
    EXPECT_EQ(getPCIeInterfaceInfo(interfaces), 2u);
    EXPECT_EQ(getPCIeInterfaceInfo(interfaces), 3u);
    const Korva::KRGenTL::CTLInfo expected{{"Port ID", "01"}, {"Vendor Name", "BreNix"}, {"Port Name", "PCIe"}};
    EXPECT_TRUE(interfaces[1] == expected);
    EXPECT_TRUE(interfaces[2] == expected);
}
