#include "qxsdk/net/SockAddr.h"

#include "qxsdk/net/DLLManager.h"
#include "qxsdk/net/GetHostByName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace BQX;

std::string textOf(const CSockAddr& address)
{
    char text[64];
    return address.GetIpStr(text, sizeof text);
}

TEST(SockAddr, IPv4TextAndNumberAgreeAndAFailedLookUpEqualsNothing)
{
    const CSockAddrIPv4 address("192.168.1.10", 3956);
    EXPECT_TRUE(address == CSockAddrIPv4(0xC0A8010A, 3956));
    EXPECT_FALSE(address == CSockAddrIPv4(0xC0A8010A, 3957));
    EXPECT_EQ(textOf(address), "192.168.1.10");
    char tooShort[15];
    EXPECT_EQ(address.GetIpStr(tooShort, sizeof tooShort), nullptr);

    EXPECT_EQ(CSockAddrIPv4("localhost", 1).GetIp(), 0x7F000001u);
    EXPECT_EQ(CSockAddrIPv4("255.255.255.255", 3956).GetPort(), 3956);
    const CSockAddrIPv4 unknown("no.such.host.invalid", 80);
    EXPECT_FALSE(unknown.IsValid());
    EXPECT_FALSE(unknown == unknown);
}

TEST(SockAddr, IPv6MapsIPv4HostsAndIgnoresUnsetAddresses)
{
    EXPECT_EQ(textOf(CSockAddrIPv6("10.1.2.3", 5)), "::ffff:10.1.2.3");

    CSockAddrIPv6 address("fd00::7", 80);
    address = CSockAddrIPv6();
    const sockaddr_in6 wrongFamily{};
    EXPECT_EQ(address.SetAddr(&wrongFamily), -1);
    EXPECT_EQ(address.SetIp("fd00::8"), 0);
    EXPECT_TRUE(address == CSockAddrIPv6("fd00::8", 80));
    EXPECT_FALSE(address.IsReserved());
}

TEST(SockAddr, ReservedPorts)
{
    for (const uint16_t port : {80, 1024, 1900, 8090, 8121, 37777, 37780, 37880})
        EXPECT_TRUE(CSockAddrIPv4(1u, port).IsReserved()) << port;
    for (const uint16_t port : {1025, 3956, 8089, 8122, 37779, 37881})
        EXPECT_FALSE(CSockAddrIPv4(1u, port).IsReserved()) << port;
}

TEST(GetHostByName, ParallelLookUpsGetTheirOwnAnswersAndLoseNoSlot)
{
    std::atomic<int> right = 0;
    std::vector<std::jthread> threads;
    for (uint8_t caller = 1; caller <= 8; ++caller) {
        threads.emplace_back([&, caller] {
            const std::string host = "fd00::" + std::to_string(caller);
            for (int i = 0; i < 50; ++i) {
                sockaddr_in6 found{};
                CGetHostByName::GetAddressInfo(host.c_str(), AF_INET6, reinterpret_cast<sockaddr*>(&found),
                                               sizeof found, 20000);
                right += found.sin6_addr.s6_addr[15] == caller;
            }
        });
    }
    threads.clear();
    EXPECT_EQ(right, 400);

    CGetHostByName::Destroy();
    EXPECT_TRUE(CSockAddrIPv6("::1", 1).IsValid());
}

TEST(DLLManager, FindsSymbolsOnlyWhileALibraryIsOpen)
{
    CDLLManager library;
    EXPECT_EQ(library.Open("libmissing.so"), -1);
    EXPECT_FALSE(library.IsOpened());
    ASSERT_EQ(library.Open("libm.so.6"), 0);
    EXPECT_EQ(reinterpret_cast<double (*)(double)>(library.GetSymbol("sqrt"))(9), 3);
    EXPECT_EQ(library.Close(), 0);
    EXPECT_EQ(library.GetSymbol("sqrt"), nullptr);
}

} // namespace
