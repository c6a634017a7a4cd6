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

// A producer or camera may state 64-bit sides: a picture of more bytes than 64 bits count is the largest count, and
// no product past 128 bits wraps into a size that fits.
TEST(FrameGeometry, APictureTooLargeToCountHasTheLargestSize)
{
    constexpr uint64_t huge = uint64_t{1} << 62;
    const struct {
        const char* label;
        PictureLayout layout;
        uint64_t height, bytes;
    } cases[] = {
        {"packed", {.width = huge, .bitsPerPixel = 16}, huge, UINT64_MAX},
        {"packed, a side past 63 bits",
         {.width = (uint64_t{1} << 63) + 1, .bitsPerPixel = 16},
         uint64_t{1} << 61,
         UINT64_MAX},
        {"padded lines", {.width = huge, .bitsPerPixel = 64, .paddingX = 1}, uint64_t{1} << 63, UINT64_MAX},
        {"padded lines, none of them", {.width = huge, .bitsPerPixel = 64, .paddingX = 1, .paddingY = 5}, 0, 5},
        {"fits", {.width = 1u << 31, .bitsPerPixel = 32}, 1u << 29, uint64_t{1} << 62},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.label);
        EXPECT_EQ(entry.layout.bytes(entry.height), entry.bytes);
    }
}

// The lines of a packed format follow one another within a byte, so that only the picture's end is rounded to a whole
// byte; a padded line ends on one. A size cut to whole bytes per line would lose the last pixels of the picture.
TEST(FrameGeometry, APackedFormatAtAnOddWidthKeepsEveryBitOfItsPicture)
{
    constexpr uint32_t Mono10p = 0x010A0046, Mono12Packed = 0x010C0006, sixtyThreeBits = 0x013F0000;
    const struct {
        const char* label;
        SFrameInfo frame;
        uint64_t bytes;
        uint32_t width, height, imageSize;
        bool complete;
    } cases[] = {
        {"whole", {.width = 43, .height = 7, .pixelFormat = Mono10p}, 377, 43, 7, 377, true},
        {"size from the geometry", {.width = 41, .height = 45, .pixelFormat = Mono12Packed}, 0, 41, 45, 2768, true},
        {"the fuzzed one", {.width = 42, .height = 11, .pixelFormat = sixtyThreeBits}, 0, 42, 11, 3639, true},
        {"a byte short: six whole lines", {.width = 43, .height = 7, .pixelFormat = Mono10p}, 376, 43, 6, 323, false},
        {"width from the bytes", {.height = 7, .pixelFormat = Mono10p}, 377, 43, 7, 377, true},
        {"height from the bytes", {.width = 43, .pixelFormat = Mono10p}, 377, 43, 7, 377, true},
        {"padded lines", {.width = 43, .height = 2, .paddingX = 3, .pixelFormat = Mono10p}, 0, 43, 2, 114, true},
        {"padded lines, height from the bytes",
         {.width = 43, .paddingX = 3, .pixelFormat = Mono10p},
         170,
         43,
         2,
         114,
         true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.label);
        SFrameInfo frame = entry.frame;
        ASSERT_TRUE(settleGeometry(frame, entry.bytes));
        EXPECT_EQ(frame.width, entry.width);
        EXPECT_EQ(frame.height, entry.height);
        EXPECT_EQ(frame.imageSize, entry.imageSize);
        EXPECT_EQ(frame.status == 0, entry.complete);
    }
}
