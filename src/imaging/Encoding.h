#pragma once

#include "imaging/Encode.h"

#include <algorithm>
#include <initializer_list>

namespace Korva::Imaging {

/// The format that an image is stored as: Mono8 or Mono16 for all whose samples fill one byte or one word each.
inline uint32_t storedFormat(const ImageView& image)
{
    const std::optional<FormatInfo> info = describe(image.format);
    if (!info || (info->colour != Colour::mono && info->colour != Colour::bayer))
        return image.format;
    if (info->packing == Packing::bytes)
        return PixelFormat::Mono8;
    return info->packing == Packing::words ? PixelFormat::Mono16 : image.format;
}

/// Empties `file` and checks the image against the stored formats that an encoder takes.
inline Status beginEncoding(const ImageView& image, std::initializer_list<uint32_t> formats, FileBytes& file)
{
    file.clear();
    return std::ranges::count(formats, storedFormat(image)) > 0 ? validate(image) : Status::notSupported;
}

/// For the callbacks of the C libraries, which no exception may cross.
inline bool tryResize(FileBytes& file, size_t size) noexcept
{
    try {
        file.resize(size);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace Korva::Imaging
