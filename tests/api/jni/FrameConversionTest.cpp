#include "api/jni/FrameConversion.h"
#include "core/LoggedLines.h"
#include "foundation/memory/AllocationFaults.h"
#include "support/LoggedLines.h"

#include <gtest/gtest.h>

namespace {

using namespace Korva::GenICam::Jni;

struct Case {
    uint32_t width;
    uint32_t height;
    uint32_t pixelFormat;
    uint32_t outFormat;
    uint64_t size;
};

TEST(JniFrameConversion, SizesTheBufferByPixelAndOutputFormat)
{
    constexpr uint32_t mono8 = 0x01080001, bayerRG8 = 0x01080009, bayerGR8 = 0x01080008, bayerBG8 = 0x0108000B,
                       bayerRG12Packed = 0x010C002B, mono1c = 0x012000FF, mono16 = 0x01100007, mono8s = 0x01080002;
    const Case cases[] = {
        {640, 480, mono8, outBGR24, 640 * 480 * 3},
        {640, 480, bayerRG8, outBGR24, 640 * 480 * 3},
        {640, 481, bayerRG8, outRGB24, 640 * 482 * 3}, // an odd Bayer height counts the next row
        {640, 481, bayerGR8, outRGB24, 640 * 482 * 3},
        {640, 481, mono8, outRGB24, 640 * 481 * 3}, // not for mono
        {4096, 1, bayerBG8, outMono8, 4096},        // nor for a single line
        {100, 100, bayerRG12Packed, outBGRA32, 100 * 100 * 4},
        {100, 100, mono1c, outBGRA32, 100 * 100 * 4},           // with the factor, like every other format
        {65535, 65535, mono8, outBGRA32, 65535ull * 65535 * 4}, // beyond 32 bits
        {0x80010001, 0x7FFF0001, mono8, outBGRA32, 0},          // 2^62 + 1 pixels: 4 bytes once wrapped
        {0xFFFFFFFF, 0xFFFFFFFF, bayerRG8, outBGR24, 0},
        {640, 480, mono16, outBGR24, 0},
        {640, 480, mono8s, outBGR24, 0},
        {640, 480, mono8, 5, 0},
        {640, 480, mono8, outRaw, 0}, // raw frames are not converted
    };
    for (const Case& each : cases) {
        EXPECT_EQ(getBufferSize(each.width, each.height, each.pixelFormat, each.outFormat), each.size)
            << each.width << " x " << each.height << ", 0x" << std::hex << each.pixelFormat << " to " << each.outFormat;
    }
}

/// A buffer that there is no memory for is told as such, and the buffer is left empty; one of the size that a frame
/// needs is kept as it is.
TEST(JniFrameConversion, TellsABufferThatThereIsNoMemoryForAndKeepsOneOfTheRightSize)
{
    using Korva::Memory::FallibleAllocation;
    std::vector<uint8_t> buffer(16);
    Korva::Memory::failAllocations(FallibleAllocation::imageConvertBuffer, 1);
    bool fitted = true;
    const std::string log = logWhile(DUzEre::priorityError, [&] { fitted = fitConvertBuffer(buffer, 32); });
    EXPECT_FALSE(fitted);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(said(loggedLines(log, "[JNI]")), std::vector<std::string>{"error [JNI] imageConvertBuffer is null!"});

    ASSERT_TRUE(fitConvertBuffer(buffer, 32));
    EXPECT_EQ(buffer.size(), 32u);
    buffer[0] = 7;
    Korva::Memory::failAllocations(FallibleAllocation::imageConvertBuffer, 1);
    EXPECT_TRUE(fitConvertBuffer(buffer, 32));
    EXPECT_EQ(Korva::Memory::failAllocations(FallibleAllocation::imageConvertBuffer, 0), 1u) << "nothing allocated";
    EXPECT_EQ(buffer[0], 7);
}

} // namespace
