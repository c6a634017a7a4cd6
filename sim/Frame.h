#pragma once

#include "sim/Bytes.h"
#include "sim/Protocol.h"

namespace Sim {

/// One block of the stream: what its leader and trailer say, and its payload.
struct Frame {
    uint64_t blockId = 0;
    uint64_t timestamp = 0;
    uint16_t payloadType = PayloadType::Image;
    uint32_t pixelFormat = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t offsetX = 0;
    uint32_t offsetY = 0;
    uint16_t paddingX = 0;
    uint16_t paddingY = 0;
    Bytes payload; ///< the image, and in chunk mode its tag and the other chunks

    size_t imageSize() const { return (size_t{width} * height * Pixel::bits(pixelFormat) + 7) / 8; }
};

/// Appends a chunk's data, padded to four bytes, and its tag.
void appendChunk(Bytes& payload, uint32_t chunkId, ByteView data);

} // namespace Sim
