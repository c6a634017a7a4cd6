#pragma once

#include "transport/contract/TLFrameBuffer.h"

#include <cstdint>
#include <vector>

/// A copy of the image of a frame buffer; empty when it shows none.
inline std::vector<uint8_t> pixelsOf(const Korva::KRGenTL::TLFrameBufferPtr& frame)
{
    uint8_t* pixels = nullptr;
    uint32_t size = 0;
    if (!frame || !frame->getImageBuffer(pixels) || !frame->getImageSize(size) || pixels == nullptr)
        return {};
    return std::vector<uint8_t>(pixels, pixels + size);
}
