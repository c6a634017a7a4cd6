/*
 * Writes an uncompressed BMP from a Mono8 or BGR8 image: headers, a grey palette for Mono8, then
 * the rows from top to bottom. The sizes are computed first, because the headers that precede the
 * pixels state them.
 */
#include "imaging/Encoding.h"

namespace Korva::Imaging {
namespace {

constexpr uint32_t fileHeaderSize = 14;
constexpr uint32_t infoHeaderSize = 40;
constexpr uint32_t greyLevels = 256;

void append(FileBytes& file, uint64_t value, unsigned bytes)
{
    // Lowest byte first, whatever the host's order: 0x4D42 in two bytes gives 42 4D, the letters
    // BM.
    for (unsigned i = 0; i < bytes; ++i)
        file.push_back(static_cast<uint8_t>(value >> 8 * i));
}

void appendHeaders(FileBytes& file, const ImageView& image, uint64_t pixelOffset, uint64_t pixelBytes)
{
    append(file, 'B' | 'M' << 8, 2);
    append(file, pixelOffset + pixelBytes, 4);
    append(file, 0, 4);
    append(file, pixelOffset, 4);

    append(file, infoHeaderSize, 4);
    append(file, image.width, 4);
    append(file, -image.height, 4); // Negative: the top row is stored first.
    append(file, 1, 2);             // Planes.
    append(file, bitsPerPixel(image.format), 2);
    append(file, 0, 4); // No compression.
    append(file, pixelBytes, 4);
    // This is an absolute size, so the file must be empty when the headers begin.
    file.resize(fileHeaderSize + infoHeaderSize); // Resolutions and colour counts are 0.
}

} // namespace

Status encodeBmp(const ImageView& image, FileBytes& file)
{
    if (const Status status = beginEncoding(image, {PixelFormat::Mono8, PixelFormat::BGR8}, file); status != Status::ok)
        return status;

    const uint32_t paletteEntries = image.format == PixelFormat::BGR8 ? 0 : greyLevels;
    const uint64_t pixelOffset = fileHeaderSize + infoHeaderSize + 4 * paletteEntries;
    // Rows are padded to a multiple of four bytes: five BGR8 pixels take 15 bytes and are stored
    // as 16.
    const uint64_t storedRowBytes = (image.rowBytes() + 3) / 4 * 4;
    const uint64_t pixelBytes = storedRowBytes * image.height;

    file.reserve(pixelOffset + pixelBytes);
    appendHeaders(file, image, pixelOffset, pixelBytes);
    // Each entry is blue, green, red and a zero byte.
    for (uint32_t grey = 0; grey < paletteEntries; ++grey)
        append(file, grey * 0x010101, 4);
    for (size_t y = 0; y < image.height; ++y) {
        file.insert(file.end(), image.row(y), image.row(y) + image.rowBytes());
        file.resize(file.size() + storedRowBytes - image.rowBytes());
    }
    return Status::ok;
}

} // namespace Korva::Imaging
