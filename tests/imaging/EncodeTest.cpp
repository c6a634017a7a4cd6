/*
 * Checks the image encoders by writing their output to a file and having separate netpbm programs
 * read it back. Lossless formats must return every sample, while JPEG only has to come close. The
 * remaining checks cover images and settings that the encoders must refuse, and files that cannot
 * be written completely. Files go to the working directory under fixed names, and each decoding
 * overwrites the last one.
 */
#include "imaging/Encode.h"

#include "support/Netpbm.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

namespace {

using namespace Korva::Imaging;
using namespace PixelFormat;

// A row of 37 pixels has 37 or 111 bytes, neither a multiple of 4, so BMP has to pad its rows.
constexpr uint32_t width = 37;
constexpr uint32_t height = 21;

/// The samples that a netpbm program finds in the file, in RGB order.
std::vector<unsigned> decoded(const FileBytes& file, const std::string& reader)
{
    EXPECT_TRUE(Korva::Imaging::writeFile("image", file));
    const DecodedImage image = decodeImage(reader, "image");
    EXPECT_EQ(std::pair(image.width, image.height), std::pair(width, height));
    return image.samples;
}

TEST(Encode, AnIndependentReaderFindsEverySampleOfTheLosslessFiles)
{
    const auto png = [](const ImageView& image, FileBytes& file) { return encodePng(image, 6, file); };
    const struct {
        Status (*encode)(const ImageView&, FileBytes&);
        const char* reader;
        std::vector<uint32_t> formats;
    } cases[] = {{encodeBmp, "bmptopnm", {Mono8, BGR8}},
                 {png, "pngtopnm", {Mono8, RGB8}},
                 {encodeTiff, "tifftopnm -byrow", {Mono8, BayerGR8, RGB8, Mono12, Mono16, RGB16}}};

    for (const auto& [encode, reader, formats] : cases) {
        for (const uint32_t format : formats) {
            SCOPED_TRACE(testing::Message() << reader << " " << std::hex << format);
            FileBytes pixels(width * height * bitsPerPixel(format) / 8);
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = i * 7 % 253;
            std::vector<unsigned> samples;
            const bool wide = describe(format)->packing == Packing::words;
            // Words are expected whole, low byte first: bytes 0 and 7 make 0x0700, and for Mono12
            // even the top four bits are kept. For BGR8 the index swaps the outer bytes, so i = 0,
            // 1, 2 reads 2, 1, 0.
            for (size_t i = 0; i < pixels.size(); i += wide ? 2 : 1)
                samples.push_back(wide ? pixels[i] | pixels[i + 1] << 8
                                       : pixels[format == BGR8 ? i + 2 - i % 3 * 2 : i]);

            // The three bytes already there must be replaced, not kept in front of the image.
            FileBytes file(3);
            ASSERT_EQ(encode({pixels, width, height, format}, file), Status::ok);
            EXPECT_EQ(decoded(file, reader), samples);
            EXPECT_EQ(encode({pixels, width, height + 1, format}, file), Status::invalidImage);
        }
    }
}

TEST(Encode, JpegKeepsRedAndBlueInPlaceAndSurvivesTheLibrarysErrors)
{
    FileBytes pixels, file;
    for (size_t i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {200, 100, 30});
    for (const uint32_t format : {RGB8, BGR8}) {
        ASSERT_EQ(encodeJpeg({pixels, width, height, format}, 90, file), Status::ok);
        const std::vector<unsigned> rgb = decoded(file, "jpegtopnm");
        ASSERT_EQ(rgb.size(), pixels.size());
        EXPECT_NEAR(rgb[format == RGB8 ? 0 : 2], 200, 3);
        EXPECT_NEAR(rgb[format == RGB8 ? 2 : 0], 30, 3);
    }

    // JPEG cannot store a side above 65535. The default error handler of libjpeg ends the process,
    // so getting a status back at all is part of the check.
    const FileBytes tooWide(70000);
    EXPECT_EQ(encodeJpeg({tooWide, 70000, 1, Mono8}, 90, file), Status::failed);
    EXPECT_EQ(encodePng({tooWide, 7, 1, Mono8}, 77, file), Status::failed);
    EXPECT_EQ(encodeJpeg({tooWide, 2, 2, Mono16}, 90, file), Status::notSupported);
}

TEST(Encode, AFileThatCannotBeWrittenWholeIsAFailureAndIsRemoved)
{
    const FileBytes content(100);
    EXPECT_FALSE(Korva::Imaging::writeFile("missing/image", content));

    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const rlimit small{50, before.rlim_max};
    // Going over the size limit raises SIGXFSZ, which by default ends the process; once it is
    // ignored, the write fails instead. Only the soft limit is lowered, so it can be raised again
    // afterwards.
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = Korva::Imaging::writeFile("cut", content);
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_FALSE(written);
    EXPECT_FALSE(std::filesystem::exists("cut"));
}

} // namespace
