/*
 * Writes an uncompressed TIFF through libtiff into the caller's vector, which MemoryFile presents
 * to the library as a seekable file. encodeTiff checks the format, opens the handle, sets the
 * tags, writes the rows and flushes. A write callback that cannot grow the vector returns an error
 * instead of throwing, as no exception may pass through the C library.
 */
#include "imaging/Encoding.h"

#include <tiffio.h>

#include <bit>
#include <cstdio>
#include <memory>

namespace Korva::Imaging {
namespace {

static_assert(std::endian::native == std::endian::little, "libtiff takes 16-bit samples in the host's byte order");

/// The file that libtiff writes to.
struct MemoryFile {
    FileBytes& bytes;
    size_t position = 0;

    static MemoryFile& of(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

    static tmsize_t write(thandle_t handle, void* data, tmsize_t count)
    {
        MemoryFile& file = of(handle);
        // libtiff seeks back to fill in offsets, so a write may fall inside the file, which must
        // not shrink: 4 bytes at position 4 of 100 leave the size at 100.
        if (!tryResize(file.bytes, std::max<size_t>(file.bytes.size(), file.position + count)))
            return -1;
        std::copy_n(static_cast<const uint8_t*>(data), count, file.bytes.data() + file.position);
        file.position += count;
        return count;
    }

    static toff_t seek(thandle_t handle, toff_t offset, int whence)
    {
        MemoryFile& file = of(handle);
        const size_t origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.position : file.bytes.size();
        return file.position = origin + offset;
    }

    static toff_t size(thandle_t handle) { return of(handle).bytes.size(); }
    static tmsize_t read(thandle_t, void*, tmsize_t) { return 0; }
    static int close(thandle_t) { return 0; }
};

using Tiff = std::unique_ptr<TIFF, void (*)(TIFF*)>;

Tiff openTiff(MemoryFile& file)
{
    // Handlers of this file's own: libtiff's global ones print, and belong to the application.
    const auto ignore = [](TIFF*, void*, const char*, const char*, va_list) { return 1; };
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                               TIFFOpenOptionsFree);
    if (!options)
        throw std::bad_alloc();
    // By returning 1 the handler reports the message as dealt with, which keeps the global handler
    // from being called.
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), ignore, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignore, nullptr);
    return {TIFFClientOpenExt("image", "w", &file, MemoryFile::read, MemoryFile::write, MemoryFile::seek,
                              MemoryFile::close, MemoryFile::size, nullptr, nullptr, options.get()),
            TIFFClose};
}

void describeImage(TIFF* tiff, const ImageView& image)
{
    const bool isColour = image.format == PixelFormat::RGB8 || image.format == PixelFormat::RGB16;
    const unsigned samples = isColour ? 3 : 1;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    // RGB16 gives 48 / 3 = 16. Mono10 gives 16 as well, its samples filling a word each.
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bitsPerPixel(image.format) / samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, isColour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // Comes last because the default is worked out from the row size, and so from the tags above.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
}

} // namespace

Status encodeTiff(const ImageView& image, FileBytes& file)
{
    using namespace PixelFormat;
    if (const Status status = beginEncoding(image, {Mono8, Mono16, RGB8, RGB16}, file); status != Status::ok)
        return status;

    // Declared before the handle, and so destroyed after it: TIFFClose still calls back into it.
    MemoryFile memory{file};
    const Tiff tiff = openTiff(memory);
    if (!tiff)
        return Status::failed;
    describeImage(tiff.get(), image);
    for (uint32_t y = 0; y < image.height; ++y) {
        // Without compression or byte swapping libtiff only reads the row.
        if (TIFFWriteScanline(tiff.get(), const_cast<uint8_t*>(image.row(y)), y, 0) < 0)
            return Status::failed;
    }
    // Flushed here because TIFFClose returns nothing, so a failure to write the directory would go
    // unseen.
    return TIFFFlush(tiff.get()) == 1 ? Status::ok : Status::failed;
}

} // namespace Korva::Imaging
