/*
 * Checks the conversions between address text and 32-bit number in both directions, and the
 * decimal text of unsigned numbers.
 */
#include "api/framegrabber/FGCommon.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Korva::GenICam::IQX_FGCommon;

TEST(FGConversions, AnAddressTextIsFourBytesOfWhichAnyMalformedPartFailsTheWhole)
{
    const struct {
        const char* text;
        // Signed and 64 bits wide, so that -1 for a failure stays distinct from 0xFFFFFFFF, the
        // valid address with all bits set.
        int64_t address;
    } cases[] = {
        {"192.168.1.2", 0xC0A80102},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF}, // apart from the failure
        {"192.168.1.300", -1},
        {"1.2.3", -1},
        {"-1.2.3.4", -1},
        {"4294967297.0.0.1", -1}, // as an int, its first part would wrap round to 1
        {"a.b.c.d", -1},
        {"", -1},
        {nullptr, -1},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(IQX_FGCommon::stringToIp(row.text), row.address) << (row.text ? row.text : "null");
        // Only valid rows can make the way back, which must reproduce the text exactly.
        if (row.address >= 0) {
            EXPECT_STREQ(IQX_FGCommon::ipToString(static_cast<uint32_t>(row.address)).c_str(), row.text);
        }
    }
    EXPECT_STREQ(IQX_FGCommon::ipToString(0x0A000001).c_str(), "10.0.0.1");
}

TEST(FGConversions, ADecimalTextHasEveryDigitOfAnUnsignedNumber)
{
    EXPECT_EQ(IQX_FGCommon::toDecimalString(0), "0");
    EXPECT_EQ(IQX_FGCommon::toDecimalString(7), "7");
    // The largest value would come out negative if it were formatted as a signed int.
    EXPECT_EQ(IQX_FGCommon::toDecimalString(UINT32_MAX), "4294967295");
}

} // namespace
