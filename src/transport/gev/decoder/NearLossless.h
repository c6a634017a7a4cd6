#pragma once

#include "foundation/utils/ByteReader.h"

#include <array>
#include <optional>

/// The near-lossless format: a Bayer or RGB image in eight stripes, each with an adaptive Golomb code of its own.
namespace Korva::KRGenTL::NearLossless {

inline constexpr size_t stripeCount = 8;

enum class Format { bayer8, rgb8 };

constexpr size_t bytesPerPixel(Format format)
{
    return format == Format::rgb8 ? 3 : 1;
}

/// What the header and the tail of a payload say.
struct Layout {
    uint32_t width = 0;
    uint32_t height = 0;
    Format format{};
    unsigned near = 0; ///< the error that a sample may have, below 8
    uint32_t lineCount = 0;
    Bytes coded; ///< all between the header and the tail
    std::array<uint32_t, stripeCount> stripeEnds{};

    size_t lineSize() const { return width * bytesPerPixel(format); }
    /// Empty when the stripe's offsets do not lie in the payload, in order.
    std::optional<Bytes> stripe(size_t index) const;
};

/// Empty, after logging why, for a bad header or tail. `wrongFormat` tells a format of neither kind, with its name.
std::optional<Layout> parseLayout(ByteReader in, const char* wrongFormat = "Wrong Format");

} // namespace Korva::KRGenTL::NearLossless
