/*
 * Turns an image into tightly packed 8-bit pixels, or deeper samples into 16-bit words. For 8-bit
 * output, each family of source formats brings one row at a time into a packed, planar or YUV form
 * and hands it to RowWriter, which deals with the destination's format. The 16-bit functions
 * bypass RowWriter and write their words one after another. Each public function checks the
 * formats first and does the conversion in a callback given to produce().
 */
#include "imaging/Convert.h"

#include "imaging/Operation.h"
#include "imaging/Samples.h"
#include "imaging/Vectorised.h"

#include <libyuv.h>

#include <cstring>

// libyuv names a format by a little-endian word: its RGB24 is our BGR8, its RAW our RGB8 and its ARGB our BGRA8.

namespace Korva::Imaging {
namespace {

using namespace PixelFormat;

using Repack = int (*)(const uint8_t*, int, uint8_t*, int, int, int);

struct Repacking {
    uint32_t from;
    uint32_t to;
    Repack repack;
};

// No entry maps a format to itself, because writePacked() copies such rows. BGR8 to RGB8 uses the
// same function as the reverse, since both swap the first and third byte.
constexpr Repacking repackings[] = {
    {RGB8, Mono8, libyuv::RAWToJ400},   {RGB8, BGR8, libyuv::RAWToRGB24}, {RGB8, BGRA8, libyuv::RAWToARGB},
    {BGR8, Mono8, libyuv::RGB24ToJ400}, {BGR8, RGB8, libyuv::RAWToRGB24}, {BGR8, BGRA8, libyuv::RGB24ToARGB},
    {BGRA8, Mono8, libyuv::ARGBToJ400}, {BGRA8, RGB8, libyuv::ARGBToRAW}, {BGRA8, BGR8, libyuv::ARGBToRGB24},
};

struct YuvRow {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    bool isSubsampled; ///< One U and V for two pixels, rather than for each.
};

void merge(const uint8_t* first, const uint8_t* second, const uint8_t* third, size_t width, uint8_t* out)
{
    vectorised([=] {
        QX_INDEPENDENT_ITERATIONS
        for (size_t x = 0; x < width; ++x) {
            out[3 * x] = first[x];
            out[3 * x + 1] = second[x];
            out[3 * x + 2] = third[x];
        }
    });
}

/// Writes the rows of the destination from whichever form the source's rows have.
class RowWriter {
public:
    RowWriter(uint8_t* destination, uint32_t format, uint32_t width)
        : m_destination(destination), m_format(format), m_width(static_cast<int>(width)),
          m_rowBytes(size_t{width} * bitsPerPixel(format) / 8)
    {}

    uint32_t format() const { return m_format; }
    uint8_t* row(size_t y) const { return m_destination + y * m_rowBytes; }

    void writePacked(size_t y, uint32_t from, const uint8_t* pixels) const
    {
        if (from == m_format)
            std::memcpy(row(y), pixels, m_rowBytes);
        // A new destination format needs an entry for each packed source, since a pair without one
        // writes nothing.
        for (const Repacking& repacking : repackings) {
            // Strides are 0 here and in the other libyuv calls because each call handles a single
            // row.
            if (repacking.from == from && repacking.to == m_format)
                repacking.repack(pixels, 0, row(y), 0, m_width, 1);
        }
    }

    void writePlanes(size_t y, ColourRow<uint8_t> in)
    {
        if (m_format == BGRA8) {
            // Without an alpha plane, libyuv fills in 255.
            libyuv::MergeARGBPlane(in.red, 0, in.green, 0, in.blue, 0, nullptr, 0, row(y), 0, m_width, 1);
        } else if (m_format == BGR8) {
            merge(in.blue, in.green, in.red, m_width, row(y));
        } else if (m_format == RGB8) {
            merge(in.red, in.green, in.blue, m_width, row(y));
        } else {
            // Grey is computed from packed colour, so the planes are first merged as RGB8. The
            // buffer gets its size at the first row and is reused after that.
            m_merged.resize(size_t{3} * m_width);
            merge(in.red, in.green, in.blue, m_width, m_merged.data());
            writePacked(y, RGB8, m_merged.data());
        }
    }

    void writeYuv(size_t y, YuvRow in) const
    {
        // Y is full-range already, so it serves as the grey value unchanged.
        if (m_format == Mono8)
            return writePacked(y, Mono8, in.y);

        // With U and V exchanged, and the constants for that, libyuv's BGR comes out as RGB.
        const libyuv::YuvConstants* constants = &libyuv::kYuvJPEGConstants;
        if (m_format == RGB8) {
            std::swap(in.u, in.v);
            constants = &libyuv::kYvuJPEGConstants;
        }
        const auto toBgra = in.isSubsampled ? libyuv::I422ToARGBMatrix : libyuv::I444ToARGBMatrix;
        const auto toBgr = in.isSubsampled ? libyuv::I422ToRGB24Matrix : libyuv::I444ToRGB24Matrix;
        (m_format == BGRA8 ? toBgra : toBgr)(in.y, 0, in.u, 0, in.v, 0, row(y), 0, constants, m_width, 1);
    }

private:
    uint8_t* m_destination;
    uint32_t m_format;
    int m_width;
    size_t m_rowBytes;
    std::vector<uint8_t> m_merged;
};

void convertMono(const ImageView& source, const FormatInfo& info, RowWriter& out)
{
    std::vector<uint8_t> grey(source.width);
    for (size_t y = 0; y < source.height; ++y) {
        // Mono8 rows are read straight into the destination; for other formats one grey row serves
        // as all three colours.
        readSamples(source, info, y, out.format() == Mono8 ? out.row(y) : grey.data());
        if (out.format() != Mono8)
            out.writePlanes(y, {grey.data(), grey.data(), grey.data()});
    }
}

void convertRgb(const ImageView& source, RowWriter& out)
{
    // Stays empty for 8-bit sources, so the copying loop below does nothing for them.
    std::vector<uint8_t> highBytes(source.format == RGB16 ? size_t{3} * source.width : 0);
    for (size_t y = 0; y < source.height; ++y) {
        const uint8_t* row = source.row(y);
        // Samples are little-endian, so the second byte is the high one: 0x12AB is stored as AB 12
        // and gives 12.
        for (size_t i = 0; i < highBytes.size(); ++i)
            highBytes[i] = row[2 * i + 1];
        if (source.format == RGB16)
            out.writePacked(y, RGB8, highBytes.data());
        else
            out.writePacked(y, source.format, row);
    }
}

void splitYuv411(const uint8_t* in, int width, YuvRow out)
{
    // Six bytes, U Y Y V Y Y, hold four pixels. U and V are each stored twice, which gives the row
    // one of them for two pixels: the second group fills y[4] to y[7], u[2] and u[3], and v[2] and
    // v[3].
    for (int x = 0; x < width; x += 4, in += 6) {
        out.u[x / 2] = out.u[x / 2 + 1] = in[0];
        out.v[x / 2] = out.v[x / 2 + 1] = in[3];
        std::memcpy(out.y + x, in + 1, 2);
        std::memcpy(out.y + x + 2, in + 4, 2);
    }
}

void convertYuv(const ImageView& source, RowWriter& out)
{
    const int width = static_cast<int>(source.width);
    std::vector<uint8_t> planes(size_t{3} * width);
    // Each plane has room for a full row, which YUV8_UYV needs; the other formats have one U and V
    // for two pixels.
    const YuvRow row{&planes[0], &planes[width], &planes[size_t{2} * width], source.format != YUV8_UYV};
    for (size_t y = 0; y < source.height; ++y) {
        const uint8_t* in = source.row(y);
        switch (source.format) {
        case YUV422_8: libyuv::YUY2ToI422(in, 0, row.y, 0, row.u, 0, row.v, 0, width, 1); break;
        case YUV422_8_UYVY: libyuv::UYVYToI422(in, 0, row.y, 0, row.u, 0, row.v, 0, width, 1); break;
        case YUV8_UYV: libyuv::SplitRGBPlane(in, 0, row.u, 0, row.y, 0, row.v, 0, width, 1); break;
        default: splitYuv411(in, width, row); break;
        }
        out.writeYuv(y, row);
    }
}

unsigned shiftFor(Widening widening, const FormatInfo& info)
{
    // For 12-bit samples the shift is 4, so 4095 becomes 65520; a 16-bit sample is not moved.
    return widening == Widening::stretch ? 16 - info.depth : 0;
}

// Writes the low byte first on any host and returns the place for the next word, by which callers
// walk through the destination without row offsets.
uint8_t* putWord(uint8_t* out, unsigned value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    return out + 2;
}

} // namespace

Result convert(const ImageView& source, uint32_t format, Demosaic method, std::span<uint8_t> destination)
{
    const std::optional<FormatInfo> info = describe(source.format);
    if (!info || (format != Mono8 && format != RGB8 && format != BGR8 && format != BGRA8))
        return {Status::notSupported};

    return produce(source, bitsPerPixel(format) / 8, destination, [&](const ImageView& in, uint8_t* bytes) {
        RowWriter out(bytes, format, in.width);
        switch (info->colour) {
        case Colour::mono: convertMono(in, *info, out); break;
        case Colour::rgb: convertRgb(in, out); break;
        case Colour::yuv: convertYuv(in, out); break;
        case Colour::bayer:
            // Deeper samples are reduced to 8 bits before the colours are interpolated, not after.
            demosaic<uint8_t>(in, *info, method, [&](size_t y, ColourRow<uint8_t> row) { out.writePlanes(y, row); });
            break;
        }
    });
}

Result widenTo16(const ImageView& source, Widening widening, std::span<uint8_t> destination)
{
    const std::optional<FormatInfo> info = describe(source.format);
    // RGB is refused at any depth. A Bayer image stays a mosaic here; only its samples are
    // widened.
    if (!info || info->depth <= 8 || info->colour == Colour::rgb)
        return {Status::notSupported};

    return produce(source, 2, destination, [&](const ImageView& in, uint8_t* out) {
        const unsigned shift = shiftFor(widening, *info);
        std::vector<uint16_t> samples(in.width);
        for (size_t y = 0; y < in.height; ++y) {
            readSamples(in, *info, y, samples.data());
            for (const uint16_t sample : samples)
                out = putWord(out, sample << shift);
        }
    });
}

Result convertToRgb16(const ImageView& source, Demosaic method, Widening widening, std::span<uint8_t> destination)
{
    const std::optional<FormatInfo> info = describe(source.format);
    if (!info || info->depth <= 8 || info->colour != Colour::bayer)
        return {Status::notSupported};

    return produce(source, 6, destination, [&](const ImageView& in, uint8_t* out) {
        const unsigned shift = shiftFor(widening, *info);
        // The row number is ignored because demosaic() delivers the rows from top to bottom;
        // another order would put them in the wrong places.
        demosaic<uint16_t>(in, *info, method, [&](size_t, ColourRow<uint16_t> row) {
            for (size_t x = 0; x < in.width; ++x) {
                out = putWord(out, row.red[x] << shift);
                out = putWord(out, row.green[x] << shift);
                out = putWord(out, row.blue[x] << shift);
            }
        });
    });
}

} // namespace Korva::Imaging
