/*
 * Codes an image without loss as an upper and a lower half, each a bit stream of its own. A
 * pixel's lowest bit is sent as it is, while its upper seven are predicted from the left pixel and
 * then from the line two above. The residuals go out in groups that share one bit width. Behind a
 * header of seven words come the halves and, if there is a lower one, the size of the upper.
 */
#include "sim/compression/BitWriter.h"
#include "sim/compression/Compression.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace Sim {
namespace {

using Values = std::vector<int>;

/// The upper seven bits of each pixel: offset by 64 where a group begins, elsewhere less the left pixel's, offset by
/// 128.
Values horizontalDifferences(ByteView line, size_t groupSize)
{
    Values differences;
    // The offsets keep every value positive, from 1 to 255, so that plain groups need no sign.
    // Pixels 100 and 104 at the start of a group give 114 and 130.
    for (size_t x = 0; x < line.size(); ++x)
        differences.push_back(x % groupSize == 0 ? line[x] / 2 + 64 : line[x] / 2 - line[x - 1] / 2 + 128);
    return differences;
}

/// One bit can say 0 and -1.
int signedWidth(int value)
{
    return value == 0 || value == -1 ? -value : 1 + static_cast<int>(std::bit_width(unsigned(std::abs(value))));
}

// The top bit of the width is the sign: -3 in four bits is 1011. In one bit, sign and magnitude
// fall together, and -1 is 1.
uint32_t signAndMagnitude(int value, int width)
{
    return static_cast<uint32_t>(value < 0 ? 1 << (width - 1) | -value : value);
}

void putPlainGroup(BitWriter& out, const Values& values, ByteView pixels, int width)
{
    width = std::max(width, static_cast<int>(std::bit_width(unsigned(std::ranges::max(values)))));
    out.put(width, 4);
    out.put(~0u, width); // has no meaning here
    for (size_t i = 0; i < values.size(); ++i) {
        out.put(pixels[i] & 1, 1);
        out.put(values[i], width);
    }
}

void putSignedGroup(BitWriter& out, const Values& values, ByteView pixels, int width)
{
    const auto [least, greatest] = std::ranges::minmax(values);
    // Centres the values around 0 to narrow them: 4 to 10 get the offset -7 and become -3 to 3.
    // The offset is written in the group's width too, so it also counts towards that width.
    const int offset = -(least + greatest) / 2;
    width = std::max({width, signedWidth(offset), signedWidth(least + offset), signedWidth(greatest + offset)});
    out.put(width, 4);
    out.put(signAndMagnitude(offset, width), width);
    for (size_t i = 0; i < values.size(); ++i) {
        out.put(pixels[i] & 1, 1);
        out.put(signAndMagnitude(values[i] + offset, width), width);
    }
}

Bytes encodeHalf(const Frame& frame, size_t firstLine, size_t endLine, const LosslessOptions& options)
{
    BitWriter out;
    std::vector<Values> lines;
    for (size_t y = 0; firstLine + y < endLine; ++y) {
        const ByteView pixels = ByteView(frame.payload).subspan((firstLine + y) * frame.width, frame.width);
        lines.push_back(horizontalDifferences(pixels, options.groupSize));
        for (size_t begin = 0; begin < frame.width; begin += options.groupSize) {
            Values values;
            // The first two lines of a half have nothing two lines above within the half and go
            // out as plain groups. No line refers to the other half.
            for (size_t x = begin; x < std::min<size_t>(begin + options.groupSize, frame.width); ++x)
                values.push_back(lines[y][x] - (y < 2 ? 0 : lines[y - 2][x]));
            (y < 2 ? putPlainGroup : putSignedGroup)(out, values, pixels.subspan(begin), options.minBitWidth);
        }
        out.padTo(32);
    }
    return out.bytes();
}

} // namespace

Bytes encodeLossless(const Frame& frame, const LosslessOptions& options)
{
    const uint32_t height = options.configuredHeight != 0 ? options.configuredHeight : frame.height;
    Bytes payload;
    for (const uint32_t word : {~0u, ~0u, frame.width, height, frame.pixelFormat, ~0u, options.groupSize})
        appendLittle32(payload, word);

    const uint32_t half = height / 2;
    const Bytes upper = encodeHalf(frame, 0, std::min(half, frame.height), options);
    payload.insert(payload.end(), upper.begin(), upper.end());
    if (frame.height > half + 1) {
        const Bytes lower = encodeHalf(frame, half, std::min(2 * half, frame.height), options);
        payload.insert(payload.end(), lower.begin(), lower.end());
        appendLittle32(payload, static_cast<uint32_t>(upper.size()));
    }
    return payload;
}

} // namespace Sim
