/*
 * Checks pixel conversion, widening to 16 bits, demosaicing, and flips and rotations against
 * values worked out by hand or from simple formulas. A table of small images drives the format
 * test: each is converted to four destinations, then refused once its last byte is taken away.
 * Most demosaicing tests go the other way round: paint makes an RGB picture, mosaic keeps one
 * channel of each pixel, and the converted result is compared with the picture. The tests share
 * only constant data, so their order does not matter.
 */
#include "imaging/Convert.h"
#include "imaging/Geometry.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

using namespace Korva::Imaging;
using namespace PixelFormat;
using Bytes = std::vector<uint8_t>;

constexpr Demosaic methods[] = {Demosaic::nearest, Demosaic::bilinear, Demosaic::edgeDirected};

/// The destination has the exact size, so that the sanitizer sees any byte too many.
Bytes converted(const ImageView& image, uint32_t format, Demosaic method = Demosaic::bilinear)
{
    Bytes out(image.pixelCount() * bitsPerPixel(format) / 8);
    const Result result = convert(image, format, method, out);
    EXPECT_EQ(result.status, Status::ok);
    EXPECT_EQ(result.length, out.size());
    return out;
}

MATCHER_P(Within, tolerance, "")
{
    return std::abs(std::get<0>(arg) - std::get<1>(arg)) <= tolerance;
}

struct Fixture {
    // paddingX counts bytes between rows; the fixtures have none behind the last row.
    uint32_t format, width, height, paddingX;
    Bytes source;
    Bytes grey;
    Bytes rgb = {}; ///< Empty where it is the grey, three times.
    int tolerance = 0;
};

const Bytes redAndBlue = {255, 0, 0, 0, 0, 255};
// Two pixels that share U = 85 and V = 255, with Y = 76 and Y = 100. In the second, red comes to
// about 100 + 1.402 * 127 = 278 and is clamped to 255.
const Bytes twoReds = {254, 0, 0, 255, 24, 24};

// Each source holds exactly the bytes that its image needs, because the test drops one and expects
// a refusal. Packed rows without padding go on in the middle of a byte: in 0b110001 the lowest bit
// is the first pixel, so the rows are 1, 0, 0 and 0, 1, 1. Bits above a sample must be ignored:
// the second Mono10 word is 0xF207, whose low ten bits, 0x207, shifted right by 2 give 0x81. A
// number added to a Bayer format selects the phase.
const Fixture fixtures[] = {
    {Mono1p, 3, 2, 0, {0b110001}, {255, 0, 0, 0, 255, 255}},
    {Mono2p, 3, 1, 0, {0b111001}, {85, 170, 255}},
    {Mono4p, 1, 2, 1, {0xE1, 9, 0xE2}, {17, 34}},
    {Mono8, 2, 2, 1, {1, 2, 99, 3, 4}, {1, 2, 3, 4}},
    {Mono8s, 3, 1, 0, {0x80, 0, 0x7F}, {0, 128, 255}},
    {Mono10, 2, 1, 0, {0xFF, 0x03, 0x07, 0xF2}, {255, 0x81}},
    {Mono12, 1, 1, 0, {0xBC, 0x0A}, {0xAB}},
    {Mono14, 1, 1, 0, {0x40, 0x20}, {0x81}},
    {Mono16, 1, 1, 0, {0x34, 0x12}, {0x12}},
    {Mono10Packed, 2, 1, 0, {0x12, 0x33, 0x45}, {0x12, 0x45}},
    {Mono12Packed, 3, 2, 0, {1, 0xFF, 2, 3, 0xFF, 4, 5, 0xFF, 6}, {1, 2, 3, 4, 5, 6}},
    {Mono12Packed, 1, 2, 2, {1, 0xFF, 9, 9, 2, 0xFF}, {1, 2}},
    {Mono12Packed, 3, 1, 0, {1, 0xFF, 2, 3, 0x0F}, {1, 2, 3}}, // the last pixel alone, in two bytes
    {RGB8, 2, 1, 0, redAndBlue, {77, 29}, redAndBlue},
    {BGR8, 1, 2, 1, {0, 0, 255, 9, 255, 0, 0}, {77, 29}, redAndBlue},
    {BGRA8, 2, 1, 0, {0, 0, 255, 255, 255, 0, 0, 255}, {77, 29}, redAndBlue},
    {RGB16, 2, 1, 0, {9, 255, 9, 0, 9, 0, 9, 0, 9, 0, 9, 255}, {77, 29}, redAndBlue},
    {YUV8_UYV, 2, 1, 0, {85, 76, 255, 255, 29, 107}, {76, 29}, redAndBlue, 2},
    {YUV422_8, 2, 1, 0, {76, 85, 100, 255}, {76, 100}, twoReds, 2},
    {YUV422_8_UYVY, 2, 1, 0, {85, 76, 255, 100}, {76, 100}, twoReds, 2},
    {YUV411_8_UYYVYY,
     4,
     1,
     0,
     {85, 76, 100, 255, 100, 76},
     {76, 100, 100, 76},
     {254, 0, 0, 255, 24, 24, 255, 24, 24, 254, 0, 0},
     2},
    {BayerGR8, 2, 1, 0, {0, 255}, {77, 77}, {255, 0, 0, 255, 0, 0}},
    {BayerGR10 + 1, 2, 1, 0, {0xFC, 3, 0, 0}, {77, 77}, {255, 0, 0, 255, 0, 0}},
    {BayerGR12 + 3, 1, 2, 0, {0xFF, 0x0F, 0, 0}, {29, 29}, {0, 0, 255, 0, 0, 255}},
    {BayerGR10Packed + 1, 2, 1, 0, {0xFF, 0x03, 0}, {77, 77}, {255, 0, 0, 255, 0, 0}},
    {BayerGR12Packed + 2, 1, 2, 0, {0, 0xF0, 255}, {77, 77}, {255, 0, 0, 255, 0, 0}},
    {BayerGR16 + 3, 2, 1, 0, {9, 255, 9, 0}, {29, 29}, {0, 0, 255, 0, 0, 255}},
};

TEST(Convert, EveryLayoutReachesEveryDestination)
{
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(testing::Message() << std::hex << fixture.format);
        ImageView image{fixture.source, fixture.width, fixture.height, fixture.format, fixture.paddingX};
        Bytes rgb, bgr, bgra;
        for (size_t i = 0; i < fixture.grey.size(); ++i) {
            const auto at = [&](size_t c) { return fixture.rgb.empty() ? fixture.grey[i] : fixture.rgb[3 * i + c]; };
            rgb.insert(rgb.end(), {at(0), at(1), at(2)});
            bgr.insert(bgr.end(), {at(2), at(1), at(0)});
            bgra.insert(bgra.end(), {at(2), at(1), at(0), 255});
        }
        EXPECT_EQ(converted(image, Mono8), fixture.grey);
        EXPECT_THAT(converted(image, RGB8), testing::Pointwise(Within(fixture.tolerance), rgb));
        EXPECT_THAT(converted(image, BGR8), testing::Pointwise(Within(fixture.tolerance), bgr));
        EXPECT_THAT(converted(image, BGRA8), testing::Pointwise(Within(fixture.tolerance), bgra));

        // Only the view shrinks, not the fixture. bgra already has the right size for this
        // destination, so the refusal can come only from the source.
        image.data = image.data.first(image.data.size() - 1);
        EXPECT_EQ(convert(image, BGRA8, Demosaic::nearest, bgra).status, Status::invalidImage);
    }
}

TEST(Convert, RefusesWhatWouldLeaveABuffer)
{
    const Bytes source(64);
    Bytes out(47);
    const auto statusOf = [&](ImageView image, uint32_t to) { return convert(image, to, {}, out).status; };
    EXPECT_EQ(statusOf({source, 4, 4, Mono16}, RGB8), Status::bufferTooSmall);
    // In 32 bits 0x10000 * 0x10000 wraps to 0, and so does the row length 1 + 0xFFFFFFFF in the
    // next case. With such sums both images would seem to fit into the 64 bytes.
    EXPECT_EQ(statusOf({source, 0x10000, 0x10000, Mono8}, Mono8), Status::invalidImage);
    EXPECT_EQ(statusOf({source, 1, 2, Mono8, 0xFFFFFFFF}, Mono8), Status::invalidImage);
    EXPECT_EQ(statusOf({source, 0, 4, Mono8}, Mono8), Status::invalidImage);
    // Two neighbouring pixels share one U and one V in this format, so an odd width is refused.
    EXPECT_EQ(statusOf({source, 3, 1, YUV422_8}, Mono8), Status::invalidImage);
    EXPECT_EQ(statusOf({source, 2, 2, 0x012000FF}, Mono8), Status::notSupported);
    EXPECT_EQ(statusOf({source, 2, 2, Mono8}, Mono16), Status::notSupported);
}

TEST(Convert, WideningKeepsOrStretchesTheValues)
{
    // The middle byte holds the low bits of both pixels. As 12 bits they give 0xAB1 and 0xCD2, and
    // stretching shifts these up by four. As 10 bits only two bits of each half count: 0xAB << 2 |
    // 1 is 0x2AD, and 0xCD << 2 | 2 is 0x336.
    const Bytes source = {0xAB, 0x21, 0xCD};
    const auto widened = [&](uint32_t format, Widening widening) {
        Bytes out(4);
        EXPECT_EQ(widenTo16({source, 2, 1, format}, widening, out).status, Status::ok);
        return std::vector{out[0] | out[1] << 8, out[2] | out[3] << 8};
    };
    EXPECT_THAT(widened(Mono12Packed, Widening::keepValues), testing::ElementsAre(0xAB1, 0xCD2));
    EXPECT_THAT(widened(BayerGR12Packed, Widening::stretch), testing::ElementsAre(0xAB10, 0xCD20));
    EXPECT_THAT(widened(Mono10Packed, Widening::keepValues), testing::ElementsAre(0x2AD, 0x336));

    // Red is 0xFFF, both greens are 0x801 and blue is 0x003, so each method must give the last
    // pixel the same colour: 0xFFF0, 0x8010, 0x0030, low byte first. The low digits would be lost
    // if a step went through 8 bits.
    const Bytes rggb = {0xFF, 0x0F, 0x01, 0x08, 0x01, 0x08, 0x03, 0x00};
    for (const Demosaic method : methods) {
        Bytes out(24);
        ASSERT_EQ(convertToRgb16({rggb, 2, 2, BayerGR12 + 1}, method, Widening::stretch, out).status, Status::ok);
        EXPECT_EQ(Bytes(out.end() - 6, out.end()), (Bytes{0xF0, 0xFF, 0x10, 0x80, 0x30, 0x00}));
    }
}

/// What a sensor of the phase (0 to 3: GR, RG, GB, BG) sees of an RGB8 picture.
Bytes mosaic(const Bytes& rgb, uint32_t width, unsigned phase)
{
    // Each row lists a 2 x 2 tile from left to right, then down, with 0 for red, 1 for green and 2
    // for blue. Pixel 5 of a picture 4 wide is in row 1, column 1, so phase 1 takes entry 3, which
    // is blue.
    constexpr int channels[4][4] = {{1, 0, 2, 1}, {0, 1, 1, 2}, {1, 2, 0, 1}, {2, 1, 1, 0}};
    Bytes raw(rgb.size() / 3);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = rgb[3 * i + channels[phase][i / width % 2 * 2 + i % width % 2]];
    return raw;
}

// Calls colour(x, y, channel) for each byte. The result is cut to 8 bits, so a formula must stay
// between 0 and 255; the ramp below reaches 244 in its far corner.
template <typename Colour>
Bytes paint(uint32_t width, uint32_t height, Colour colour)
{
    Bytes rgb;
    for (uint32_t i = 0; i < 3 * width * height; ++i)
        rgb.push_back(static_cast<uint8_t>(colour(i / 3 % width, i / 3 / width, i % 3)));
    return rgb;
}

TEST(Demosaic, FlatColourSurvivesEveryPhaseMethodAndSize)
{
    for (const auto& [width, height] : {std::pair{2u, 2u}, {3u, 3u}, {2u, 5u}, {67u, 11u}, {128u, 4u}}) {
        const Bytes flat = paint(width, height, [](int, int, int channel) { return 250 - 110 * channel; });
        for (unsigned phase = 0; phase < 4; ++phase) {
            const Bytes raw = mosaic(flat, width, phase);
            for (const Demosaic method : methods)
                EXPECT_EQ(converted({raw, width, height, BayerGR8 + phase}, RGB8, method), flat) << width << phase;
        }
    }
}

TEST(Demosaic, InterpolatingMethodsReproduceARampInPlace)
{
    constexpr uint32_t width = 70, height = 12, border = 3;
    // On a linear ramp the mean of two opposite neighbours is exact: (2 * (x - 1) + 2 * (x + 1)) /
    // 2 is 2 * x. Nearest copies a neighbour and would be off by a step, so it is not in the loop.
    const Bytes ramp = paint(width, height, [](int x, int y, int channel) { return 2 * x + 6 * y + 20 * channel; });
    for (unsigned phase = 0; phase < 4; ++phase) {
        const Bytes raw = mosaic(ramp, width, phase);
        for (const Demosaic method : {Demosaic::bilinear, Demosaic::edgeDirected}) {
            const Bytes rgb = converted({raw, width, height, BayerGR8 + phase}, RGB8, method);
            for (size_t y = border; y < height - border; ++y) {
                const size_t first = 3 * (y * width + border), last = 3 * (y * width + width - border);
                ASSERT_EQ(Bytes(&rgb[first], &rgb[last]), Bytes(&ramp[first], &ramp[last])) << phase << " row " << y;
            }
        }
    }
}

TEST(Demosaic, EdgeDirectedErrsLessThanBilinearOnSlantedEdges)
{
    constexpr uint32_t size = 64;
    for (const double slope : {0.2, 5.0}) {
        const Bytes edge = paint(size, size, [&](int x, int y, int channel) {
            return (y - 32 > slope * (x - 32) ? 220 : 30) + 10 * channel;
        });
        const Bytes raw = mosaic(edge, size, 1);
        const auto squaredError = [&](Demosaic method) {
            const Bytes rgb = converted({raw, size, size, BayerGR8 + 1}, RGB8, method);
            double sum = 0;
            for (size_t i = 0; i < rgb.size(); ++i)
                sum += std::pow(rgb[i] - edge[i], 2);
            return sum;
        };
        EXPECT_LT(squaredError(Demosaic::edgeDirected), squaredError(Demosaic::bilinear) / 2) << slope;
    }
}

TEST(Geometry, EachPixelLandsInItsPlaceEvenWithinTheSameBuffer)
{
    constexpr size_t w = 37, h = 35;
    using Place = size_t (*)(size_t x, size_t y);
    using Operation = std::function<Result(const ImageView&, std::span<uint8_t>)>;
    const auto flipping = [](Flip how) { return [=](auto& in, auto out) { return flip(in, how, out); }; };
    const auto rotating = [](Rotation how) { return [=](auto& in, auto out) { return rotate(in, how, out); }; };
    // Each place maps the source pixel (x, y) to its index in the destination, whose rows are h
    // long after a quarter turn. by90 sends the upper left pixel to 0 * 35 + 34, the end of the
    // first row, so it turns clockwise.
    const std::pair<Operation, Place> cases[] = {
        {flipping(Flip::vertical), [](size_t x, size_t y) { return (h - 1 - y) * w + x; }},
        {flipping(Flip::horizontal), [](size_t x, size_t y) { return y * w + w - 1 - x; }},
        {rotating(Rotation::by90), [](size_t x, size_t y) { return x * h + h - 1 - y; }},
        {rotating(Rotation::by180), [](size_t x, size_t y) { return (h - 1 - y) * w + w - 1 - x; }},
        {rotating(Rotation::by270), [](size_t x, size_t y) { return (w - 1 - x) * h + y; }},
    };

    for (const uint32_t format : {Mono8, BGR8}) {
        const size_t depth = bitsPerPixel(format) / 8;
        for (const auto& [operation, place] : cases) {
            Bytes pixels(w * h * depth), expected = pixels;
            // 251 is a prime below 256, so each value fits a byte and the pattern does not line up
            // with the rows.
            for (size_t i = 0; i < pixels.size(); ++i)
                expected[place(i / depth % w, i / depth / w) * depth + i % depth] = pixels[i] = i % 251;
            // The output is the input buffer itself, so no pixel may be overwritten before it has
            // been read.
            EXPECT_EQ(operation({pixels, w, h, format}, pixels).length, pixels.size());
            EXPECT_EQ(pixels, expected);
        }
    }
}

} // namespace
