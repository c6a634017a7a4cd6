/*
 * Checks the text and number forms of IPv4 addresses and subnet masks, with numbers in host order.
 */
#include "transport/gev/IpText.h"

#include <gtest/gtest.h>

using namespace Korva::KRGenTL;

TEST(IpText, OnlyFourDecimalBytesAreAnAddress)
{
    // Leading zeros do not make a part octal: 010 is 10.
    EXPECT_EQ(parseIp("192.168.001.010"), 0xC0A8010Au);
    EXPECT_EQ(ipHostToText(0xC0A80164), "192.168.1.100");
    // The true admits a first byte of 0, so each text here fails by its form alone.
    for (const char* text : {"", "1.2.3", "1.2.3.4.5", "1..3.4", "256.1.1.1", "1.2.3.4x", "1.2.3.-4", "0x1.2.3.4"})
        EXPECT_FALSE(isValidIpText(text, true)) << text;
    EXPECT_FALSE(isValidIpText("0.1.2.3"));
    EXPECT_TRUE(isValidIpText("0.1.2.3", true));
}

TEST(IpText, AMaskHasAtLeastEightLeadingOnesAndNoOthers)
{
    for (const char* mask : {"255.0.0.0", "255.255.254.0", "255.255.255.255"})
        EXPECT_TRUE(isValidSubnetMask(ipTextToHost(mask))) << mask;
    for (const char* mask : {"0.0.0.0", "254.0.0.0", "255.0.255.0", "255.255.255.1"})
        EXPECT_FALSE(isValidSubnetMask(ipTextToHost(mask))) << mask;
}
