/*
 * Writes grey or RGB images as PNG through libpng into the caller's vector. encodePng clears the
 * vector and checks the format, then a temporary PngWriter runs compress under a setjmp. libpng
 * hands its output to append, and an error, including a failed allocation there, jumps back to
 * write, which returns false.
 */
#include "imaging/Encoding.h"

#include <png.h>

namespace Korva::Imaging {
namespace {

/// libpng reports an error by a long jump, so nothing between write() and its callbacks may need destroying.
class PngWriter {
public:
    PngWriter()
        : m_png(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning)),
          m_info(png_create_info_struct(m_png))
    {}
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter() { png_destroy_write_struct(&m_png, &m_info); }

    bool write(const ImageView& image, int compression, FileBytes& file)
    {
        // Null too when m_png could not be created, as png_create_info_struct returns null for a
        // null struct.
        if (m_info == nullptr)
            return false;
        if (setjmp(png_jmpbuf(m_png)) != 0)
            return false;
        compress(image, compression, file);
        return true;
    }

private:
    static void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
    static void onWarning(png_structp, png_const_charp) {}

    static void append(png_structp png, png_bytep bytes, size_t count)
    {
        FileBytes& file = *static_cast<FileBytes*>(png_get_io_ptr(png));
        if (!tryResize(file, file.size() + count))
            png_error(png, "out of memory");
        // The room just added is at the end: with 8 bytes in the file and a count of 4, it grows
        // to 12 and the copy starts at offset 8.
        std::copy_n(bytes, count, file.data() + file.size() - count);
    }

    void compress(const ImageView& image, int compression, FileBytes& file)
    {
        // The empty flush function is needed because libpng's default would take the vector for a
        // FILE.
        png_set_write_fn(m_png, &file, append, [](png_structp) {});
        png_set_compression_level(m_png, compression);
        // encodePng admits only 8-bit samples, and what is not RGB8 is stored as grey.
        png_set_IHDR(m_png, m_info, image.width, image.height, 8,
                     image.format == PixelFormat::RGB8 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(m_png, m_info);
        for (size_t y = 0; y < image.height; ++y)
            png_write_row(m_png, image.row(y));
        png_write_end(m_png, nullptr);
    }

    png_structp m_png;
    png_infop m_info;
};

} // namespace

Status encodePng(const ImageView& image, int compression, FileBytes& file)
{
    if (const Status status = beginEncoding(image, {PixelFormat::Mono8, PixelFormat::RGB8}, file); status != Status::ok)
        return status;
    return PngWriter().write(image, compression, file) ? Status::ok : Status::failed;
}

} // namespace Korva::Imaging
