#pragma once

#include "imaging/Demosaic.h"
#include "imaging/ImageView.h"

namespace Korva::Imaging {

/// Converts to Mono8, RGB8, BGR8 or BGRA8, with rows that have no padding. Deeper samples keep their high bits, YUV and
/// grey are full-range BT.601, and an added alpha is 255. Only Bayer sources use `method`.
Result convert(const ImageView& source, uint32_t format, Demosaic method, std::span<uint8_t> destination);

enum class Widening {
    keepValues,
    stretch, ///< The valid bits move to the top of the word.
};

/// Gives each sample of a mono or Bayer image of more than 8 bits a little-endian word.
Result widenTo16(const ImageView& source, Widening widening, std::span<uint8_t> destination);

/// Converts a Bayer image of more than 8 bits to RGB16.
Result convertToRgb16(const ImageView& source, Demosaic method, Widening widening, std::span<uint8_t> destination);

} // namespace Korva::Imaging
