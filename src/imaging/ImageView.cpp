#include "imaging/ImageView.h"

namespace Korva::Imaging {
namespace {

/// Keeps the byte counts of 32-bit pixels within the int that libyuv counts in.
constexpr uint64_t mostPixels = INT32_MAX / 4;

uint64_t bytesNeeded(const ImageView& image)
{
    if (image.paddingX == 0)
        return (image.pixelCount() * bitsPerPixel(image.format) + 7) / 8;
    return image.stride() * (image.height - 1) + image.rowBytes();
}

} // namespace

Status validate(const ImageView& image)
{
    const std::optional<FormatInfo> info = describe(image.format);
    if (!info)
        return Status::notSupported;
    if (image.pixelCount() == 0 || image.pixelCount() > mostPixels || image.width % info->widthStep != 0)
        return Status::invalidImage;
    return image.data.size() >= bytesNeeded(image) ? Status::ok : Status::invalidImage;
}

} // namespace Korva::Imaging
