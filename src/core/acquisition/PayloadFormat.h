#pragma once

#include "core/acquisition/Features.h"
#include "core/camera/TLStreamWrap.h"
#include "core/registry/Technology.h"

namespace Korva::GenICam {

/// What the frames of a grab will be, as the camera's features say just before it starts.
struct PayloadFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixelFormat = 0;
    uint32_t payloadSize = 0; ///< the bytes that one buffer needs; 0 when that cannot be determined

    uint32_t bitsPerPixel() const { return (pixelFormat >> 16) & 0xFF; }
};

/// A USB3 Vision stream is also told the size of the chunks, and whether frames may vary in length. Without a stream
/// the size is 0.
PayloadFormat getPayloadFormat(const CameraPtr& camera, const Technology& row, CTLStreamWrap* stream);

/// Empty when the camera compresses its images and the host has no means to receive them.
std::optional<KRGenTL::SImageCompressInfo> getCompression(const CameraPtr& camera, const Technology& row,
                                                          const PayloadFormat& format);

} // namespace Korva::GenICam
