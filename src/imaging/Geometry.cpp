/*
 * Flips and rotates one-byte and three-byte pixels by handing whole planes to libyuv, with a
 * hand-written loop for colour quarter turns. Both public functions pass a lambda through
 * rearrange to produce, which validates the image, checks the destination and copies an
 * overlapping source before the lambda runs. The lambdas therefore work on rows without padding,
 * and on sizes that fit the int libyuv takes.
 */
#include "imaging/Geometry.h"

#include "imaging/Operation.h"

#include <libyuv.h>

#include <algorithm>
#include <cstring>

namespace Korva::Imaging {
namespace {

/// libyuv reads the rows bottom up when it is given a negative height.
int signedHeight(const ImageView& image, bool bottomUp)
{
    return bottomUp ? -static_cast<int>(image.height) : static_cast<int>(image.height);
}

// A left-right mirror, which together with reading the rows bottom up makes a half turn.
void mirrorRows(const ImageView& in, bool bottomUp, uint8_t* out)
{
    const int stride = static_cast<int>(in.stride());
    const int width = static_cast<int>(in.width);
    if (in.format == PixelFormat::Mono8)
        libyuv::MirrorPlane(in.row(0), stride, out, stride, width, signedHeight(in, bottomUp));
    else
        libyuv::RGB24Mirror(in.row(0), stride, out, stride, width, signedHeight(in, bottomUp));
}

/// libyuv has no quarter turn for three-byte pixels. Bands of rows keep the reads within the cache.
void turnColour(const ImageView& in, bool clockwise, uint8_t* out)
{
    constexpr size_t band = 32;
    const size_t width = in.width, height = in.height;
    for (size_t top = 0; top < height; top += band) {
        for (size_t x = 0; x < width; ++x) {
            // An output row holds `height` pixels. In a 3 by 2 image turned clockwise, source
            // pixel x = 2, y = 0 lands in row 2, column 1, at byte 3 * 2 * 2 + 3 * 1 = 15.
            uint8_t* outRow = out + 3 * height * (clockwise ? x : width - 1 - x);
            for (size_t y = top; y < std::min(top + band, height); ++y)
                std::memcpy(outRow + 3 * (clockwise ? height - 1 - y : y), &in.data[3 * (y * width + x)], 3);
        }
    }
}

void turnMono(const ImageView& in, bool clockwise, uint8_t* out)
{
    const int width = static_cast<int>(in.width), height = static_cast<int>(in.height);
    libyuv::RotatePlane(in.row(0), width, out, height, width, height,
                        clockwise ? libyuv::kRotate90 : libyuv::kRotate270);
}

template <typename Write>
Result rearrange(const ImageView& source, std::span<uint8_t> destination, Write write)
{
    // Padding is refused here because produce accepts it, whereas the quarter turns index pixels
    // as if the rows were adjacent.
    if (!canRearrange(source.format) || source.paddingX != 0)
        return {Status::notSupported};
    return produce(source, bitsPerPixel(source.format) / 8, destination, write);
}

} // namespace

bool canRearrange(uint32_t format)
{
    return format == PixelFormat::Mono8 || format == PixelFormat::RGB8 || format == PixelFormat::BGR8;
}

Result flip(const ImageView& source, Flip direction, std::span<uint8_t> destination)
{
    return rearrange(source, destination, [direction](const ImageView& in, uint8_t* out) {
        // CopyPlane gets the row length in bytes as its width, so one call serves one-byte and
        // three-byte pixels alike.
        const int stride = static_cast<int>(in.stride());
        if (direction == Flip::horizontal)
            mirrorRows(in, false, out);
        else
            libyuv::CopyPlane(in.row(0), stride, out, stride, stride, signedHeight(in, true));
    });
}

Result rotate(const ImageView& source, Rotation rotation, std::span<uint8_t> destination)
{
    return rearrange(source, destination, [rotation](const ImageView& in, uint8_t* out) {
        if (rotation == Rotation::by180)
            mirrorRows(in, true, out);
        else if (in.format == PixelFormat::Mono8)
            turnMono(in, rotation == Rotation::by90, out);
        else
            turnColour(in, rotation == Rotation::by90, out);
    });
}

} // namespace Korva::Imaging
