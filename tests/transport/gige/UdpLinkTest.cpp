/*
 * Takes a simulated adapter away from under a bound CUdpLink and brings an equal one back, to show
 * that the same link object then sends and receives without a second setLocalAddr.
 */
#include "transport/gige/UdpLink.h"

#include "sim/Link.h"

#include <gtest/gtest.h>

using namespace Korva::KRGenTL;
using namespace std::chrono_literals;

TEST(UdpLink, WorksOnThroughAnAdapterThatWasPluggedInAnew)
{
    const Sim::LinkConfig config{.name = "usb0", .hostAddress = "192.168.10.1"};
    std::optional<Sim::Link> adapter(config);
    CUdpLink link;
    ASSERT_TRUE(link.setLocalAddr(config.hostAddress));
    link.setRemoteAddr({Sim::ipv4("192.168.10.2"), Gvcp::Port});

    std::array<uint8_t, 4> bytes{};
    adapter.reset();
    EXPECT_FALSE(link.send(bytes));

    adapter.emplace(config);
    const Sim::Socket device = adapter->openSocket("192.168.10.2", Gvcp::Port);
    ASSERT_TRUE(link.send(bytes));
    // The reply goes to whatever address and port the datagram came from.
    device.send(device.receive(20s).value().from, bytes);
    EXPECT_TRUE(link.receive(bytes, 20s));
}
