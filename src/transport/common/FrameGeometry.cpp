#include "transport/common/FrameGeometry.h"

#include <algorithm>

namespace Korva::KRGenTL {

bool settleGeometry(SFrameInfo& info, uint64_t bytes)
{
    const uint64_t bitsPerPixel = info.pixelFormat >> 16 & 0xFF;
    if (bitsPerPixel == 0)
        return false;
    const auto lineOf = [&](uint64_t width) { return width * bitsPerPixel / 8 + info.paddingX; };
    // A lying width and height must not wrap the bytes that they picture.
    const auto picture = [&](uint64_t line, uint64_t height) {
        return line != 0 && height > (UINT64_MAX - info.paddingY) / line ? UINT64_MAX : line * height + info.paddingY;
    };
    if (bytes == 0)
        bytes = picture(lineOf(info.width), info.height);
    // The bytes of padding behind the last line are no line of their own.
    const uint64_t lines = bytes - std::min<uint64_t>(info.paddingY, bytes);
    if (info.width == 0 && info.height != 0) {
        const uint64_t perLine = lines / info.height;
        if (perLine <= info.paddingX)
            return false;
        info.width =
            static_cast<uint32_t>(std::min<uint64_t>((perLine - info.paddingX) * 8 / bitsPerPixel, UINT32_MAX));
    }
    if (info.height == 0 && info.width != 0 && lineOf(info.width) != 0)
        info.height = static_cast<uint32_t>(std::min<uint64_t>(lines / lineOf(info.width), UINT32_MAX));
    const uint64_t line = lineOf(info.width);
    if (info.width == 0 || info.height == 0 || line == 0)
        return false;
    if (info.height > lines / line) {
        info.height = static_cast<uint32_t>(lines / line);
        if (info.height == 0)
            return false;
        if (info.status == 0)
            info.status = incompleteFrameStatus;
    }
    const uint64_t size = std::min(picture(line, info.height), bytes);
    if (size > UINT32_MAX)
        return false;
    info.imageSize = static_cast<uint32_t>(size);
    return true;
}

} // namespace Korva::KRGenTL
