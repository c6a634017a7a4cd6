/*
 * Checks how the metadata of a frame is put together from two sources, the filled buffer and the
 * payload format of the camera. A stub buffer gives preset answers or refuses, and
 * readFrameMetadata() merges it with the camera's format. Width and height fall back to the camera
 * independently of each other, while the byte count has to stay the buffer's.
 */
#include "core/acquisition/FrameMetadataReader.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace Korva;
using namespace Korva::GenICam;

/// A filled buffer that answers what it is given, and refuses the rest, as a stack whose device left a field out.
class Answering : public KRGenTL::ITLFrameBuffer {
public:
    void destroy() override {}
    Infra::CVersion getVersion() override { return {"Answering", 0, 0, 1, "", __DATE__}; }
    bool getImageWidth(uint32_t& value) override { return give(width, value); }
    bool getImageHeight(uint32_t& value) override { return give(height, value); }
    bool getImageSize(uint32_t& value) override { return give(size, value); }
    bool getImageFormat(uint32_t& value) override { return give(pixelFormat, value); }

    // An empty optional makes its getter return false; a stored 0 is a successful answer of 0. The
    // cases need both, since either one has to lead to the camera's value.
    std::optional<uint32_t> width, height, size, pixelFormat;

private:
    static bool give(std::optional<uint32_t> answer, uint32_t& value)
    {
        // A refusing getter may still have written its out argument.
        value = answer.value_or(0);
        return answer.has_value();
    }
};

TEST(FrameMetadata, TakesTheCamerasWidthAndHeightWhereTheBufferKnowsNone)
{
    const PayloadFormat camera{.width = 640, .height = 512, .pixelFormat = 0x01080001, .payloadSize = 640 * 512};
    struct Case {
        std::optional<uint32_t> width, height;
        uint32_t expectedWidth, expectedHeight;
    };
    // {640, nullopt} keeps the buffer's 640 and takes 512 from the camera, whereas {640, 100} must
    // keep 100 although the camera says 512.
    const Case cases[] = {
        {.width = 640, .height = 512, .expectedWidth = 640, .expectedHeight = 512},
        {.width = 640, .height = 100, .expectedWidth = 640, .expectedHeight = 100}, // a line-scan camera's last frame
        {.width = 640, .height = std::nullopt, .expectedWidth = 640, .expectedHeight = 512},
        {.width = std::nullopt, .height = 512, .expectedWidth = 640, .expectedHeight = 512},
        {.width = 0, .height = 0, .expectedWidth = 640, .expectedHeight = 512},
        {.width = std::nullopt, .height = std::nullopt, .expectedWidth = 640, .expectedHeight = 512},
    };
    for (const Case& test : cases) {
        Answering buffer;
        buffer.width = test.width;
        buffer.height = test.height;
        // 64,000 bytes against the camera's 327,680, so a size taken from the wrong source shows.
        buffer.size = 640 * 100;
        buffer.pixelFormat = 0x01080001;
        const FrameMetadata frame = readFrameMetadata(buffer, nullptr, camera);
        // A refused side prints as 4294967295.
        EXPECT_EQ(frame.width, test.expectedWidth) << test.width.value_or(-1u) << " x " << test.height.value_or(-1u);
        EXPECT_EQ(frame.height, test.expectedHeight) << test.width.value_or(-1u) << " x " << test.height.value_or(-1u);
        EXPECT_EQ(frame.imageSize, 640u * 100) << "the bytes are the buffer's";
        EXPECT_EQ(frame.pixelFormat, 0x01080001u);
    }
}

} // namespace
