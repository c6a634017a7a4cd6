/*
 * Unpacks one row of mono or Bayer samples into a byte or a word each. The readSamples overloads
 * first have locate turn the row into a position in a stream of samples, since unpadded rows can
 * begin in the middle of a byte, and then pick a reader by packing. Neither checks its input, so
 * the image must have passed validate.
 */
#include "imaging/Samples.h"

#include "imaging/Vectorised.h"

#include <cstring>

namespace Korva::Imaging {
namespace {

/// A row as the samples `first` to `first + count` of the packed stream that begins at `bytes`.
struct PackedRow {
    const uint8_t* bytes;
    size_t first;
    size_t count;
};

PackedRow locate(const ImageView& image, size_t y)
{
    if (image.paddingX == 0)
        return {image.data.data(), y * image.width, image.width};
    return {image.row(y), 0, image.width};
}

void readBits(PackedRow row, unsigned depth, uint8_t* out)
{
    const unsigned mask = (1u << depth) - 1;
    for (size_t x = 0; x < row.count; ++x) {
        const size_t bit = (row.first + x) * depth;
        // A sample never crosses a byte, as the depth is 1, 2 or 4. The factor is 255, 85 or 17,
        // so a 2-bit value of 2 becomes 170.
        out[x] = static_cast<uint8_t>((row.bytes[bit / 8] >> bit % 8 & mask) * (255 / mask));
    }
}

void readHighBytesOfPairs(PackedRow row, uint8_t* __restrict out)
{
    const uint8_t* __restrict in = row.bytes + row.first / 2 * 3;
    size_t count = row.count;
    // The row begins with the second sample of a pair. With `first` 3 and `count` 4 the bytes read
    // are 5, 6, 8 and 9.
    if (row.first % 2 != 0) {
        *out++ = in[2];
        in += 3;
        --count;
    }
    for (size_t pair = 0; pair < count / 2; ++pair) {
        out[2 * pair] = in[3 * pair];
        out[2 * pair + 1] = in[3 * pair + 2];
    }
    if (count % 2 != 0)
        out[count - 1] = in[count / 2 * 3];
}

void readPairs(PackedRow row, unsigned depth, uint16_t* out)
{
    const unsigned lowBits = depth - 8;
    for (size_t x = 0; x < row.count; ++x) {
        const uint8_t* pair = row.bytes + (row.first + x) / 2 * 3;
        const size_t second = (row.first + x) % 2;
        // At depth 12 the bytes AB 21 CD give 0xAB1 and 0xCD2.
        out[x] = static_cast<uint16_t>(pair[2 * second] << lowBits | (pair[1] >> 4 * second & ((1u << lowBits) - 1)));
    }
}

template <typename Sample>
void readWords(PackedRow row, unsigned shift, unsigned mask, Sample* __restrict out)
{
    const uint8_t* __restrict in = row.bytes + 2 * row.first;
    for (size_t x = 0; x < row.count; ++x)
        out[x] = static_cast<Sample>((in[2 * x] | in[2 * x + 1] << 8) >> shift & mask);
}

} // namespace

void readSamples(const ImageView& image, const FormatInfo& info, size_t y, uint8_t* samples)
{
    const PackedRow row = locate(image, y);
    switch (info.packing) {
    case Packing::bits: readBits(row, info.depth, samples); break;
    case Packing::bytes: std::memcpy(samples, row.bytes + row.first, row.count); break;
    case Packing::signedBytes:
        // Flipping the top bit adds 128: -128 becomes 0, and 127 becomes 255.
        for (size_t x = 0; x < row.count; ++x)
            samples[x] = row.bytes[row.first + x] ^ 0x80;
        break;
    case Packing::pairs: vectorised([&] { readHighBytesOfPairs(row, samples); }); break;
    case Packing::words: vectorised([&] { readWords(row, info.depth - 8, 0xFF, samples); }); break;
    }
}

void readSamples(const ImageView& image, const FormatInfo& info, size_t y, uint16_t* samples)
{
    const PackedRow row = locate(image, y);
    // Anything but pairs is read as words, so formats of 8 bits or fewer must not come here.
    if (info.packing == Packing::pairs)
        readPairs(row, info.depth, samples);
    else
        readWords(row, 0, (1u << info.depth) - 1, samples);
}

} // namespace Korva::Imaging
