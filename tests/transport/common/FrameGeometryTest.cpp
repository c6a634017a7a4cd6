#include "transport/common/FrameGeometry.h"

#include <gtest/gtest.h>

using namespace Korva::KRGenTL;

// A width and height whose product passes 64 bits picture no bytes at all; they must not pass for a frame that
// fits in the few that arrived.
TEST(FrameGeometry, AGeometryTooLargeToCountIsNoFrameOfTheBytesHeld)
{
    constexpr uint32_t thirtyTwoBitsAPixel = 0x01200000;
    SFrameInfo lying{.width = 1u << 31, .height = 1u << 31, .pixelFormat = thirtyTwoBitsAPixel};
    EXPECT_FALSE(settleGeometry(lying, 4096)) << lying.width << " x " << lying.height << ", " << lying.imageSize;

    SFrameInfo honest{.width = 16, .height = 64, .pixelFormat = thirtyTwoBitsAPixel};
    ASSERT_TRUE(settleGeometry(honest, 4096));
    EXPECT_EQ(honest.height, 64u);
    EXPECT_EQ(honest.imageSize, 4096u);
}
