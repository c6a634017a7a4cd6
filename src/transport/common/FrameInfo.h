#pragma once

#include <cstdint>

namespace Korva::KRGenTL {

/// What a card's stream learns of a frame, and hands to its frame buffer whole.
struct SFrameInfo {
    uint32_t status = 0;
    uint64_t timeStamp = 0;
    uint64_t blockId = 0;
    uint32_t payloadType = 0;
    uint32_t imageSize = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t paddingX = 0;
    uint32_t paddingY = 0;
    uint32_t pixelFormat = 0; ///< a GigE Vision pixel-format code
};

} // namespace Korva::KRGenTL
