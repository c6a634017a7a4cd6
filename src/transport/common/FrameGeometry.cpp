/*
 * Converts between a picture's lines and its bytes, and uses both conversions to make a frame's
 * record agree with the bytes it has. settleGeometry() first fills in a missing width or height,
 * then cuts the height to the lines held, and last sets the image size; each step relies on the
 * one before.
 */
#include "transport/common/FrameGeometry.h"

#include <algorithm>

namespace Korva::KRGenTL {
namespace {

using Wide = unsigned __int128;

uint64_t saturated(Wide count)
{
    return count > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(count);
}

Wide bytesOfBits(Wide bits)
{
    return (bits + 7) / 8;
}

} // namespace

// Each product is taken only where its factors are known to fit in 64 bits, so that none passes 128. A picture of 2^64
// pixels or more counts as the largest, whatever its pixels' size.
uint64_t PictureLayout::bytes(uint64_t height) const
{
    // Three lines of five 12-bit pixels are 180 bits, so 23 bytes; with one byte of padding behind
    // each line they take 3 * (8 + 1) = 27.
    if (paddingX == 0) {
        const Wide pixels = Wide{width} * height;
        return pixels > UINT64_MAX ? UINT64_MAX : saturated(bytesOfBits(pixels * bitsPerPixel) + paddingY);
    }
    const Wide line = bytesOfBits(Wide{width} * bitsPerPixel) + paddingX;
    if (height == 0)
        return paddingY;
    return line > UINT64_MAX ? UINT64_MAX : saturated(line * height + paddingY);
}

uint64_t PictureLayout::linesIn(uint64_t bytes) const
{
    const Wide available = bytes - std::min(bytes, paddingY);
    const Wide line = paddingX == 0 ? Wide{width} * bitsPerPixel : bytesOfBits(Wide{width} * bitsPerPixel) + paddingX;
    if (line == 0)
        return 0;
    return saturated(paddingX == 0 ? available * 8 / line : available / line);
}

bool settleGeometry(SFrameInfo& info, uint64_t bytes)
{
    PictureLayout layout = PictureLayout::of(info);
    if (layout.bitsPerPixel == 0)
        return false;
    if (bytes == 0)
        bytes = layout.bytes(info.height);
    if (info.width == 0 && info.height != 0) {
        // The widest line of which the bytes hold that many.
        const Wide lines = bytes - std::min<uint64_t>(info.paddingY, bytes);
        const Wide perLine = lines / info.height;
        const Wide bits =
            info.paddingX == 0 ? lines * 8 / info.height : (perLine - std::min<Wide>(perLine, info.paddingX)) * 8;
        // The layout is a copy, so its width is set along with the record's for the line counts
        // below.
        layout.width = info.width = static_cast<uint32_t>(std::min<Wide>(bits / layout.bitsPerPixel, UINT32_MAX));
    }
    if (info.height == 0 && info.width != 0)
        info.height = static_cast<uint32_t>(std::min<uint64_t>(layout.linesIn(bytes), UINT32_MAX));
    if (info.width == 0 || info.height == 0)
        return false;
    if (const uint64_t held = layout.linesIn(bytes); info.height > held) {
        info.height = static_cast<uint32_t>(held);
        if (info.height == 0)
            return false;
        // A status that the stream has already set is kept.
        if (info.status == 0)
            info.status = incompleteFrameStatus;
    }
    const uint64_t size = std::min(layout.bytes(info.height), bytes);
    if (size > UINT32_MAX)
        return false;
    info.imageSize = static_cast<uint32_t>(size);
    return true;
}

} // namespace Korva::KRGenTL
