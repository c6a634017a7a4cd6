/*
 * Compresses an image through libjpeg, row by row, into the caller's vector. encodeJpeg clears the
 * vector and checks the format, then a JpegWriter made for that one image runs compress under a
 * setjmp. libjpeg calls back into grow whenever it needs room, and both its errors and a failed
 * allocation jump back to write, which returns false.
 */
#include "imaging/Encoding.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace Korva::Imaging {
namespace {

/// libjpeg reports an error by a long jump, so nothing between write() and its callbacks may need destroying.
class JpegWriter {
public:
    explicit JpegWriter(FileBytes& file) : m_file(file)
    {
        // jpeg_create_compress clears the struct but keeps `client_data` and `err`, so these can
        // be set here, while `dest` has to wait until after it.
        m_jpeg.client_data = this;
        m_jpeg.err = jpeg_std_error(&m_errors);
        m_errors.error_exit = [](j_common_ptr jpeg) { std::longjmp(of(jpeg).m_onError, 1); };
        m_errors.output_message = [](j_common_ptr) {};
        m_destination.init_destination = [](j_compress_ptr jpeg) { of(jpeg).grow(); };
        m_destination.empty_output_buffer = [](j_compress_ptr jpeg) -> boolean { return of(jpeg).grow(); };
        m_destination.term_destination = [](j_compress_ptr) {};
    }
    // libjpeg's struct holds pointers into this object, which a copy would leave aimed at the
    // original.
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;
    ~JpegWriter() { jpeg_destroy_compress(&m_jpeg); }

    bool write(const ImageView& image, int quality)
    {
        if (setjmp(m_onError) != 0)
            return false;
        compress(image, quality);
        return true;
    }

private:
    static constexpr size_t growth = 64 * 1024;

    template <typename State>
    static JpegWriter& of(State* jpeg)
    {
        return *static_cast<JpegWriter*>(jpeg->client_data);
    }

    static J_COLOR_SPACE colourSpace(uint32_t format)
    {
        if (format == PixelFormat::RGB8)
            return JCS_RGB;
        return format == PixelFormat::BGR8 ? JCS_EXT_BGR : JCS_GRAYSCALE;
    }

    void compress(const ImageView& image, int quality)
    {
        jpeg_create_compress(&m_jpeg);
        m_jpeg.dest = &m_destination;
        m_jpeg.image_width = image.width;
        m_jpeg.image_height = image.height;
        m_jpeg.input_components = static_cast<int>(bitsPerPixel(image.format) / 8);
        m_jpeg.in_color_space = colourSpace(image.format);
        // Takes the input colour space set above to choose that of the file, and resets the
        // quality, hence its place between the two.
        jpeg_set_defaults(&m_jpeg);
        jpeg_set_quality(&m_jpeg, quality, TRUE);

        jpeg_start_compress(&m_jpeg, TRUE);
        for (size_t y = 0; y < image.height; ++y) {
            JSAMPROW row = const_cast<uint8_t*>(image.row(y));
            jpeg_write_scanlines(&m_jpeg, &row, 1);
        }
        jpeg_finish_compress(&m_jpeg);
        // Cuts off the unused tail: 100000 compressed bytes take two steps of 65536, leave 31072
        // free and end as a file of 100000.
        m_file.resize(m_file.size() - m_destination.free_in_buffer);
    }

    boolean grow()
    {
        if (!tryResize(m_file, m_file.size() + growth))
            std::longjmp(m_onError, 1);
        // Growing may have moved the vector, so the pointer is taken anew.
        m_destination.next_output_byte = &m_file[m_file.size() - growth];
        m_destination.free_in_buffer = growth;
        return TRUE;
    }

    FileBytes& m_file;
    jpeg_compress_struct m_jpeg{};
    jpeg_error_mgr m_errors{};
    jpeg_destination_mgr m_destination{};
    std::jmp_buf m_onError{};
};

} // namespace

Status encodeJpeg(const ImageView& image, int quality, FileBytes& file)
{
    const Status status = beginEncoding(image, {PixelFormat::Mono8, PixelFormat::RGB8, PixelFormat::BGR8}, file);
    if (status != Status::ok)
        return status;
    return JpegWriter(file).write(image, quality) ? Status::ok : Status::failed;
}

} // namespace Korva::Imaging
