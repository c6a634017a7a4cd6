#include "sim/Picture.h"

#include "sim/Protocol.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace Sim {

namespace {

// The pattern is a ring of noise that each block enters at another place. The period is a prime, so that neither a
// packet size nor a line length divides it, and above 65,535, so that all 16-bit block ids differ.
constexpr size_t Period = 65537;

/// Two turns of the ring, so that a whole turn lies in one piece wherever it starts.
const uint8_t* noise()
{
    static const auto bytes = [] {
        std::array<uint8_t, 2 * Period> ring;
        uint64_t state = 1;
        for (size_t i = 0; i < Period; ++i) {
            state = state * 6364136223846793005 + 1442695040888963407;
            ring[i] = ring[i + Period] = static_cast<uint8_t>(state >> 56);
        }
        return ring;
    }();
    return bytes.data();
}

using Colour = std::array<double, 3>;

Colour mix(const Colour& from, const Colour& to, double share)
{
    share = std::clamp(share, 0.0, 1.0);
    return {std::lerp(from[0], to[0], share), std::lerp(from[1], to[1], share), std::lerp(from[2], to[2], share)};
}

/// A sunset behind three ridges, above a strip of colour bars. x and y run from 0 to 1; `aspect` keeps the sun round.
Colour sceneAt(double x, double y, double aspect)
{
    if (y > 0.9) {
        constexpr Colour Bars[] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                                   {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
        return Bars[static_cast<size_t>(x * 8)];
    }

    Colour colour = mix(mix({0.10, 0.20, 0.55}, {0.85, 0.40, 0.50}, y / 0.4), {1, 0.72, 0.30}, (y - 0.35) / 0.25);
    const double fromSun = std::hypot((x - 0.66) * aspect, y - 0.42);
    colour = mix(colour, {1, 0.85, 0.50}, 0.8 * std::exp(-6 * fromSun));
    colour = mix(colour, {1, 0.97, 0.82}, (0.09 - fromSun) * 200);

    constexpr Colour Ridges[] = {{0.48, 0.30, 0.50}, {0.20, 0.25, 0.42}, {0.05, 0.22, 0.20}};
    for (int i = 0; i < 3; ++i) {
        const double crest = 0.55 + 0.11 * i + 0.05 * std::sin((7 - i) * x + 2.1 * i) + 0.015 * std::sin(23 * x + i);
        colour = mix(colour, Ridges[i], (y - crest) * 400);
    }
    return colour;
}

/// What the sensor's cell measures: one colour behind a Bayer filter, or else the brightness.
double sensed(const Colour& colour, uint32_t format, uint32_t x, uint32_t y)
{
    const auto behindFilter = [&](uint32_t redX, uint32_t redY) { return colour[(x + redX) % 2 + (y + redY) % 2]; };
    switch (format) {
    case Pixel::BayerRG8:
    case Pixel::BayerRG12: return behindFilter(0, 0);
    case Pixel::BayerGR8: return behindFilter(1, 0);
    case Pixel::BayerGB8: return behindFilter(0, 1);
    case Pixel::BayerBG8: return behindFilter(1, 1);
    default: return 0.299 * colour[0] + 0.587 * colour[1] + 0.114 * colour[2];
    }
}

void appendSample(Bytes& image, uint32_t format, double level)
{
    const auto quantised = [&](int depth) { return static_cast<unsigned>(std::lround(level * ((1 << depth) - 1))); };
    if (format == Pixel::Mono12Packed) {
        // Two pixels take three bytes; the middle one holds the low bits of both.
        const unsigned value = quantised(12);
        const bool isFirst = image.size() % 3 == 0;
        if (!isFirst)
            image.back() |= static_cast<uint8_t>(value << 4);
        image.push_back(static_cast<uint8_t>(value >> 4));
        if (isFirst)
            image.push_back(value & 0x0F);
    } else if (Pixel::bits(format) == 16) {
        const unsigned value = quantised(format == Pixel::Mono16 ? 16 : format == Pixel::Mono10 ? 10 : 12);
        image.push_back(static_cast<uint8_t>(value));
        image.push_back(static_cast<uint8_t>(value >> 8));
    } else {
        image.push_back(static_cast<uint8_t>(quantised(8)));
    }
}

} // namespace

ByteView patternAt(uint64_t blockId, size_t offset, uint32_t seed)
{
    const uint64_t start = blockId % Period * 40503 + uint64_t{seed} * 9973;
    return {noise() + (start + offset) % Period, Period};
}

bool matchesPattern(uint64_t blockId, const void* image, size_t size, uint32_t seed)
{
    if (image == nullptr || size == 0)
        return false;
    const uint8_t* turn = patternAt(blockId, 0, seed).data();
    for (size_t offset = 0; offset < size; offset += Period) {
        if (std::memcmp(static_cast<const uint8_t*>(image) + offset, turn, std::min(Period, size - offset)) != 0)
            return false;
    }
    return true;
}

Bytes pattern(uint64_t blockId, size_t size, uint32_t seed)
{
    Bytes image(size);
    const uint8_t* turn = patternAt(blockId, 0, seed).data();
    for (size_t offset = 0; offset < size; offset += Period)
        std::memcpy(image.data() + offset, turn, std::min(Period, size - offset));
    return image;
}

Bytes scene(uint32_t width, uint32_t height, uint32_t pixelFormat)
{
    Bytes image;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const Colour colour = sceneAt((x + 0.5) / width, (y + 0.5) / height, double(width) / height);
            if (pixelFormat == Pixel::RGB8) {
                for (double level : colour)
                    appendSample(image, pixelFormat, level);
            } else {
                appendSample(image, pixelFormat, sensed(colour, pixelFormat, x, y));
            }
        }
    }
    return image;
}

} // namespace Sim
