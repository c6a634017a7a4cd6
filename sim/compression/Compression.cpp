/*
 * Draws a picture for the encoders to work on, swaps a frame's image for its coded form and
 * supplies the node text that announces compression. The swap finds the old image by the frame's
 * geometry, so it must run once, on a frame that still holds the uncoded image.
 */
#include "sim/compression/Compression.h"

#include "sim/Picture.h"

namespace Sim {

Frame compressibleFrame(uint32_t width, uint32_t height, uint32_t pixelFormat, uint64_t seed)
{
    Frame frame{.pixelFormat = pixelFormat, .width = width, .height = height};
    frame.payload = pattern(seed, frame.imageSize());
    const size_t cellSize = pixelFormat == Pixel::RGB8 ? 3 : 2;
    const size_t lineSize = frame.imageSize() / height;
    for (size_t i = 0; i < frame.payload.size(); ++i) {
        const size_t y = i / lineSize;
        const size_t x = i % lineSize / cellSize;
        const size_t colour = i % lineSize % cellSize;
        // Of every 16 lines, 0 to 9 have a bright sample in each ninth cell, 10 and 11 are all
        // bright, and 12 to 15 have only the ramp.
        const bool bright = y % 16 < 10 ? x % 9 == 4 : y % 16 < 12;
        const size_t ramp = x % 128 < 64 ? x % 128 : 128 - x % 128;
        uint8_t& sample = frame.payload[i];
        // The ramp side cannot overflow: at most 64 + 60 + 39 + 12 = 175.
        sample = static_cast<uint8_t>(bright ? 255 : ramp + 30 * colour + y % 40 + sample % 13);
    }
    return frame;
}

void replaceImage(Frame& frame, ByteView coded)
{
    Bytes payload(coded.begin(), coded.end());
    if (frame.payloadType != PayloadType::Image) {
        constexpr size_t tagSize = 8;
        // The old image is padded to four bytes and followed by its tag: 10 bytes of image put the
        // next chunk at 12 + 8 = 20.
        const size_t chunksBegin = (frame.imageSize() + 3) / 4 * 4 + tagSize;
        payload.clear();
        appendChunk(payload, ChunkId::Image, coded);
        payload.insert(payload.end(), frame.payload.begin() + static_cast<ptrdiff_t>(chunksBegin), frame.payload.end());
    }
    frame.payload = std::move(payload);
}

std::string compressionNodes(bool nearLossless)
{
    const std::string compress = R"(
        <Enumeration Name="Compress">
          <EnumEntry Name="Off"><Value>0</Value></EnumEntry>
          <EnumEntry Name="On"><Value>1</Value></EnumEntry>
          <Value>1</Value>
        </Enumeration>)";
    return nearLossless ? compress + R"(<Integer Name="CompressNear"><Value>0</Value></Integer>)" : compress;
}

} // namespace Sim
