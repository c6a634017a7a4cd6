#include "platform/Adapters.h"

#include "support/Environment.h"

#include <gtest/gtest.h>

namespace {

using namespace Korva::Platform;

TEST(Adapters, ListsWhatIpConfiguredAndNoLoopback)
{
    EXPECT_TRUE(listAdapters().empty());
    // The label a0:1 names an address, not a device, so both addresses must appear under the one
    // adapter a0.
    ASSERT_EQ(runCommand("ip link add a0 address 02:00:00:00:0a:0b mtu 9000 type veth peer name a1 &&"
                         "ip addr add 192.168.1.10/24 dev a0 && ip addr add 10.0.0.5/8 dev a0 label a0:1 &&"
                         "ip link set a0 up && ip route add default via 10.0.0.1 dev a0 &&"
                         "ip route add 172.16.0.0/16 via 10.0.0.2 dev a0")
                  .status,
              0);

    EXPECT_EQ(listAdapters().size(), 2u);
    EXPECT_FALSE(findAdapter(0x7F000001));
    const std::optional<Adapter> adapter = findAdapter(0x0A000005);
    ASSERT_TRUE(adapter);
    EXPECT_EQ(adapter->name, "a0");
    EXPECT_EQ(adapter->mac, (std::array<uint8_t, 6>{2, 0, 0, 0, 0x0A, 0x0B}));
    EXPECT_EQ(adapter->mtu, 9000u);
    ASSERT_EQ(adapter->addresses.size(), 2u);
    EXPECT_EQ(adapter->addresses[0].address, 0xC0A8010A);
    EXPECT_EQ(adapter->addresses[0].mask, 0xFFFFFF00);
    EXPECT_EQ(adapter->addresses[1].mask, 0xFF000000);
    EXPECT_EQ(adapter->gateways, std::vector<uint32_t>{0x0A000001});
    EXPECT_TRUE(adapter->isUp);
    // A virtual pair has a carrier only when both of its ends are up, and a1 is still down.
    EXPECT_FALSE(adapter->hasCarrier);

    ASSERT_EQ(runCommand("ip link set a1 up").status, 0);
    EXPECT_TRUE(findAdapter(0x0A000005)->hasCarrier);
}

} // namespace
