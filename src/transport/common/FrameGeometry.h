#pragma once

#include "transport/common/FrameInfo.h"

namespace Korva::KRGenTL {

/// The status of a frame whose bytes hold less than its geometry asks for, as of a GigE Vision block whose packets did
/// not all come.
inline constexpr uint32_t incompleteFrameStatus = 0x800C;

/// How the lines of a picture lie: `bitsPerPixel` from the pixel format's code, and the bytes of padding behind each
/// line and behind the last.
struct PictureLayout {
    uint64_t width = 0;
    uint64_t bitsPerPixel = 0;
    uint64_t paddingX = 0;
    uint64_t paddingY = 0;

    static PictureLayout of(const SFrameInfo& info)
    {
        return {info.width, info.pixelFormat >> 16 & 0xFF, info.paddingX, info.paddingY};
    }

    /// The bytes of `height` lines. Without padding behind the lines, the pixels of a packed format follow one another
    /// bit by bit through the whole picture, whose last byte alone may be partly filled; a padded line ends on a byte.
    /// A count too large for 64 bits gives the largest, so that no geometry wraps into a size that fits.
    uint64_t bytes(uint64_t height) const;

    /// The whole lines that `bytes` hold; 0 for lines of no bytes.
    uint64_t linesIn(uint64_t bytes) const;
};

/// The bytes of the picture that a frame's geometry describes, with its padding.
inline uint64_t pictureBytes(const SFrameInfo& info)
{
    return PictureLayout::of(info).bytes(info.height);
}

/// Settles the geometry of an image frame whose record may leave its width, height or size 0. `bytes` is what the
/// frame's bytes are known to be: the record's size, or where it gives none, what the stream was set up for. A width or
/// height of 0 becomes what those bytes hold in whole lines of the other; a size of 0, that of the geometry. Where the
/// geometry asks for more than the bytes hold, the height is cut to the whole lines held and the frame is marked
/// incomplete; where it asks for less, the size is the geometry's. False when no geometry agrees with the bytes, as
/// when both dimensions or the pixel size are missing: such a frame is to be dropped.
bool settleGeometry(SFrameInfo& info, uint64_t bytes);

} // namespace Korva::KRGenTL
