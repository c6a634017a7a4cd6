#pragma once

#include "qxsdk/iqx_types.h"

#include <cstdint>
#include <vector>

// The parameter records of the image calls, over the test's own buffers.

using ImageBytes = std::vector<uint8_t>;

/// Three by three BayerRG8 pixels of the colour (200, 100, 50).
inline const ImageBytes oddBayer = {200, 100, 200, 100, 50, 100, 200, 100, 200};

template <class Param>
Param withSource(const ImageBytes& source, uint32_t width, uint32_t height, uint32_t format)
{
    return {.nWidth = width,
            .nHeight = height,
            .ePixelFormat = format,
            .pSrcData = source.data(),
            .nSrcDataLen = static_cast<uint32_t>(source.size())};
}

template <class Param>
Param into(ImageBytes& destination, Param param)
{
    param.pDstBuf = destination.data();
    param.nDstBufSize = static_cast<uint32_t>(destination.size());
    return param;
}
