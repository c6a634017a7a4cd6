/*
 * Checks an image's format and size against the bytes it comes with; validate is statusOf applied
 * to findFlaw.
 */
#include "imaging/ImageView.h"

namespace Korva::Imaging {
namespace {

/// Keeps the byte counts of 32-bit pixels within the int that libyuv counts in.
constexpr uint64_t mostPixels = INT32_MAX / 4;

uint64_t bytesNeeded(const ImageView& image)
{
    // Rows without padding may share a byte, so the bits are rounded up once: 3 by 3 pixels of 12
    // bits need 14 bytes.
    if (image.paddingX == 0)
        return (image.pixelCount() * bitsPerPixel(image.format) + 7) / 8;
    // The last row needs no padding after it.
    return image.stride() * (image.height - 1) + image.rowBytes();
}

} // namespace

Flaw findFlaw(const ImageView& image)
{
    const std::optional<FormatInfo> info = describe(image.format);
    if (!info)
        return {Flaw::format};
    // Must precede bytesNeeded, where a height of 0 would wrap around in `height - 1`.
    if (image.pixelCount() == 0 || image.pixelCount() > mostPixels)
        return {Flaw::pixelCount, mostPixels};
    if (image.width % info->widthStep != 0)
        return {Flaw::width, info->widthStep};
    const uint64_t needed = bytesNeeded(image);
    return image.data.size() >= needed ? Flaw{} : Flaw{Flaw::length, needed};
}

Status statusOf(Flaw flaw)
{
    switch (flaw.field) {
    case Flaw::none: return Status::ok;
    case Flaw::format: return Status::notSupported;
    default: return Status::invalidImage;
    }
}

Status validate(const ImageView& image)
{
    return statusOf(findFlaw(image));
}

} // namespace Korva::Imaging
