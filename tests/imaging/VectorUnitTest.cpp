/*
 * Compares the vector code of the conversions with the plain code, byte for byte. For each source
 * format it fills an image with pseudorandom bytes, collects every supported result with the unit
 * set to baseline, and repeats this for the wider units. The unit is chosen through the global
 * widestVectorUnit, so the plain run has to come first and nothing else may convert images at the
 * same time.
 */
#include "imaging/Convert.h"
#include "imaging/Vectorised.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using namespace Korva::Imaging;
using namespace PixelFormat;
using Bytes = std::vector<uint8_t>;

const uint32_t sources[] = {Mono1p,
                            Mono2p,
                            Mono4p,
                            Mono8,
                            Mono8s,
                            Mono10,
                            Mono10Packed,
                            Mono12,
                            Mono12Packed,
                            Mono14,
                            Mono16,
                            BayerGR8,
                            BayerGR8 + 3,
                            BayerGR10 + 1,
                            BayerGR12 + 2,
                            BayerGR10Packed,
                            BayerGR12Packed + 3,
                            BayerGR16 + 1,
                            RGB8,
                            BGR8,
                            BGRA8,
                            RGB16,
                            YUV411_8_UYYVYY,
                            YUV422_8_UYVY,
                            YUV422_8,
                            YUV8_UYV};

/// Everything that the image `source` can become, one result after the other.
Bytes everyResultOf(const ImageView& source)
{
    Bytes all;
    // Results that are not ok are left out. If one variant refuses what another accepts, the
    // joined bytes differ in length and the comparison fails. With everything supported there are
    // 73 bytes per pixel: 23 for each of the three methods and 4 for the widenings.
    const auto add = [&](size_t bytesPerPixel, auto operation) {
        Bytes out(source.pixelCount() * bytesPerPixel);
        if (operation(std::span(out)).status == Status::ok)
            all.insert(all.end(), out.begin(), out.end());
    };
    for (const Demosaic method : {Demosaic::nearest, Demosaic::bilinear, Demosaic::edgeDirected}) {
        for (const uint32_t to : {Mono8, RGB8, BGR8, BGRA8})
            add(bitsPerPixel(to) / 8, [&](std::span<uint8_t> out) { return convert(source, to, method, out); });
        for (const Widening widening : {Widening::keepValues, Widening::stretch})
            add(6, [&](std::span<uint8_t> out) { return convertToRgb16(source, method, widening, out); });
    }
    for (const Widening widening : {Widening::keepValues, Widening::stretch})
        add(2, [&](std::span<uint8_t> out) { return widenTo16(source, widening, out); });
    return all;
}

// The vector code is chosen when it runs; each variant that this processor has must give the bytes of the plain one.
TEST(VectorUnit, EveryVariantGivesTheBytesOfThePlainCode)
{
    std::minstd_rand random(3);
    for (const uint32_t format : sources) {
        // Both widths are multiples of 4, which suits the format that groups four pixels, but not
        // of 8, so loops over larger blocks have a remainder to handle.
        for (const auto& [width, height, paddingX] : {std::tuple{132u, 7u, 0u}, {68u, 5u, 3u}}) {
            SCOPED_TRACE(testing::Message() << std::hex << format << std::dec << " " << width << "x" << height);
            // The view without data serves only to compute the stride.
            Bytes bytes(ImageView{{}, width, height, format, paddingX}.stride() * height);
            // The algorithm takes the generator by value, so each image starts from the same
            // sequence and a failure can be repeated.
            std::ranges::generate(bytes, random);
            const ImageView image{bytes, width, height, format, paddingX};

            widestVectorUnit = VectorUnit::baseline;
            const Bytes plain = everyResultOf(image);
            // Without this, a format that every variant refuses would pass as equal.
            EXPECT_FALSE(plain.empty());
            for (const VectorUnit unit : {VectorUnit::avx2, VectorUnit::avx512}) {
                widestVectorUnit = unit;
                EXPECT_EQ(everyResultOf(image), plain) << "unit " << static_cast<int>(unit);
            }
        }
    }
    widestVectorUnit = VectorUnit::avx512;
}

} // namespace
