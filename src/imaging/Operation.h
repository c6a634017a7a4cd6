#pragma once

#include "imaging/ImageView.h"

#include <functional>
#include <vector>

namespace Korva::Imaging {

/// What all operations from an image to a buffer share: the checks, and a copy of a source that the result would
/// overwrite. `write(source, destination)` must fill exactly `bytesPerPixel` for each pixel.
template <typename Write>
Result produce(ImageView source, unsigned bytesPerPixel, std::span<uint8_t> destination, Write write)
{
    if (const Status status = validate(source); status != Status::ok)
        return {status};
    const size_t length = source.pixelCount() * bytesPerPixel;
    if (length > destination.size())
        return {Status::bufferTooSmall};

    std::vector<uint8_t> copy;
    const std::less<const uint8_t*> before;
    if (before(source.data.data(), destination.data() + length) &&
        before(destination.data(), source.data.data() + source.data.size())) {
        copy.assign(source.data.begin(), source.data.end());
        source.data = copy;
    }
    write(source, destination.data());
    return {Status::ok, length};
}

} // namespace Korva::Imaging
