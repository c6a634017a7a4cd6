#pragma once

#include "imaging/PixelFormat.h"

#include <cstddef>
#include <span>

/// Pure functions on images. Each checks the sizes of what it is given and touches no byte outside them. A destination
/// may overlap its source. The only exception they throw is std::bad_alloc.
namespace Korva::Imaging {

enum class Status {
    ok,
    invalidImage, ///< No pixels, too many, or fewer bytes than the size and format need.
    notSupported,
    bufferTooSmall,
    failed, ///< An encoder or the file system refused.
};

struct Result {
    Status status;
    size_t length = 0; ///< Bytes written to the destination.
};

struct ImageView {
    std::span<const uint8_t> data;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;

    /// Bytes after each row. With none, the rows of a packed format follow one another even within a byte.
    uint32_t paddingX = 0;

    uint64_t pixelCount() const { return uint64_t{width} * height; }
    uint64_t rowBytes() const { return (uint64_t{width} * bitsPerPixel(format) + 7) / 8; }
    uint64_t stride() const { return rowBytes() + paddingX; }

    /// For formats whose rows begin on a byte.
    const uint8_t* row(size_t y) const { return data.data() + y * stride(); }
};

/// What makes an image unusable, and what the field at fault would take.
struct Flaw {
    enum Field {
        none,
        format,     ///< not a known one
        pixelCount, ///< none, or more than `limit`
        width,      ///< not a multiple of `limit`, the pixels that share their chroma
        length,     ///< fewer bytes than `limit`
    };

    Field field = none;
    uint64_t limit = 0;
};

/// The first flaw of the image: its format, then its size, then its bytes.
Flaw findFlaw(const ImageView& image);

/// ok for no flaw, notSupported for an unknown format, invalidImage for the others.
Status statusOf(Flaw flaw);

/// Whether the format is known and `data` holds every pixel.
Status validate(const ImageView& image);

} // namespace Korva::Imaging
