#pragma once

#include "foundation/utils/ByteReader.h"

#include <optional>

/// The lossless format: an 8-bit image in two halves, coded line by line in groups of pixels that share a bit width.
namespace Korva::KRGenTL::Lossless {

struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixelFormat = 0;
    uint32_t groupSize = 0;
    Bytes coded; ///< all that follows the header
};

/// Empty, after logging why, when the payload is too short or its group size is no power of two.
std::optional<Header> parseHeader(ByteReader in);

/// Fills `lines`, whole lines of the header's width, from the start of one half. False when `coded` ends too soon or
/// names a bit width that does not exist.
bool decodeHalf(const Header& header, Bytes coded, MutableBytes lines);

} // namespace Korva::KRGenTL::Lossless
