#include "imaging/Demosaic.h"

#include "imaging/Samples.h"
#include "imaging/Vectorised.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

// A Bayer row alternates green with one other colour, its chroma. Each row is split into these two half-rows, so that
// the arithmetic runs over neighbouring elements and vectorises. With `phase` 0 where chroma is at the even columns
// and 1 where it is at the odd ones:
//  - chroma[i] lies between green[i - 1 + phase] and green[i + phase], below and above the adjacent rows' green[i];
//  - green[i] lies between chroma[i - phase] and chroma[i + 1 - phase], below and above the adjacent rows' chroma[i].

namespace Korva::Imaging {
namespace {

/// Mirrors a coordinate into 0..size-1 without repeating the border, which keeps the colour at it. `size` is at
/// least 2.
size_t mirror(ptrdiff_t position, size_t size)
{
    const size_t period = 2 * (size - 1);
    const size_t folded = static_cast<size_t>(std::abs(position)) % period;
    return folded < size ? folded : period - folded;
}

template <typename Sample>
class Demosaicer {
public:
    Demosaicer(const ImageView& image, const FormatInfo& info)
        : m_image(image), m_info(info), m_pairs((image.width + 1) / 2), m_line(2 * halfRowSize()),
          m_halfRows(ringSize * planeCount * halfRowSize()), m_output(3 * 2 * m_pairs),
          m_white(static_cast<Value>(sizeof(Sample) == 1 ? 255 : (1 << info.depth) - 1))
    {}

    void run(Demosaic method, const ColourRowSink<Sample>& sink)
    {
        const ptrdiff_t height = m_image.height;
        const ptrdiff_t reach = method == Demosaic::edgeDirected ? 3 : 1;
        for (ptrdiff_t ahead = -reach; ahead < height + reach; ++ahead) {
            load(ahead);
            if (method == Demosaic::edgeDirected && ahead > 0)
                vectorised([&] { estimateDifferences(ahead - 2); });
            if (const ptrdiff_t y = ahead - reach; y >= 0) {
                vectorised([&] { interpolate(method, y); });
                const bool isRedRow = m_info.redOnTop == (y % 2 == 0);
                sink(y, {output(isRedRow ? 0 : 2), output(1), output(isRedRow ? 2 : 0)});
            }
        }
    }

private:
    /// Wide enough for every sum below, and no wider: the vector unit holds more of a narrow type.
    using Value = std::conditional_t<sizeof(Sample) == 1, int16_t, int32_t>;

    /// Two neighbouring samples as one word, which spares the vector unit all shuffling.
    using Pair = std::make_unsigned_t<Value>;

    static constexpr int shiftOf(int index)
    {
        return 8 * sizeof(Sample) * (std::endian::native == std::endian::little ? index : 1 - index);
    }

    /// `difference` is chroma less the green estimated at its place.
    enum Plane { chroma, green, difference, planeCount };

    /// The colours of one pixel: this row's chroma, green, and the adjacent rows' chroma.
    struct Pixel {
        Value own, green, other;
    };

    struct PixelPair {
        Pixel atChroma, atGreen;
    };

    static constexpr ptrdiff_t ringSize = 8;
    static constexpr ptrdiff_t margin = 2; ///< Mirrored elements at each end of a half-row.

    static Value mean(Value a, Value b) { return static_cast<Value>(a + b + 1) >> 1; }
    static Value mean(Value a, Value b, Value c, Value d) { return static_cast<Value>(a + b + c + d + 2) >> 2; }
    static Value magnitude(Value a) { return std::max<Value>(a, -a); }
    static Value clip(Value a, Value white) { return std::min(std::max<Value>(a, 0), white); }

    ptrdiff_t halfRowSize() const { return m_pairs + 2 * margin; }
    int phaseOf(ptrdiff_t y) const { return (y & 1) ^ (m_info.greenFirst ? 1 : 0); }
    Sample* output(int channel) { return m_output.data() + channel * 2 * m_pairs; }

    Value* halfRow(Plane plane, ptrdiff_t y)
    {
        return m_halfRows.data() + ((y + ringSize) % ringSize * planeCount + plane) * halfRowSize() + margin;
    }

    void load(ptrdiff_t y)
    {
        Sample* line = m_line.data() + 2 * margin;
        readSamples(m_image, m_info, mirror(y, m_image.height), line);
        for (ptrdiff_t x = -2 * margin; x < 0; ++x)
            line[x] = line[mirror(x, m_image.width)];
        for (ptrdiff_t x = m_image.width; x < 2 * (m_pairs + margin); ++x)
            line[x] = line[mirror(x, m_image.width)];

        Value* even = halfRow(phaseOf(y) == 0 ? chroma : green, y) - margin;
        Value* odd = halfRow(phaseOf(y) == 0 ? green : chroma, y) - margin;
        vectorised([&] { split(m_line.data(), halfRowSize(), even, odd); });
    }

    static void split(const Sample* line, ptrdiff_t pairs, Value* even, Value* odd)
    {
        QX_INDEPENDENT_ITERATIONS
        for (ptrdiff_t i = 0; i < pairs; ++i) {
            Pair pair;
            std::memcpy(&pair, line + 2 * i, sizeof pair);
            even[i] = static_cast<Sample>(pair >> shiftOf(0));
            odd[i] = static_cast<Sample>(pair >> shiftOf(1));
        }
    }

    template <typename Formula>
    static void fill(Value* values, ptrdiff_t first, ptrdiff_t last, Formula formula)
    {
        QX_INDEPENDENT_ITERATIONS
        for (ptrdiff_t i = first; i <= last; ++i)
            values[i] = formula(i);
    }

    /// Estimates green along the direction in which the picture changes less (Hamilton and Adams).
    void estimateDifferences(ptrdiff_t y)
    {
        const Value *own = halfRow(chroma, y), *ownAbove = halfRow(chroma, y - 2), *ownBelow = halfRow(chroma, y + 2);
        const Value *right = halfRow(green, y) + phaseOf(y), *left = right - 1;
        const Value *above = halfRow(green, y - 1), *below = halfRow(green, y + 1);

        fill(halfRow(difference, y), -1, m_pairs, [=, white = m_white](ptrdiff_t i) -> Value {
            const Value curveX = 2 * own[i] - own[i - 1] - own[i + 1];
            const Value curveY = 2 * own[i] - ownAbove[i] - ownBelow[i];
            const Value changeX = magnitude(left[i] - right[i]) + magnitude(curveX);
            const Value changeY = magnitude(above[i] - below[i]) + magnitude(curveY);
            const Value fourAlongX = 2 * (left[i] + right[i]) + curveX;
            const Value fourAlongY = 2 * (above[i] + below[i]) + curveY;
            const Value eightfold =
                (changeX <= changeY ? fourAlongX : fourAlongY) + (changeY <= changeX ? fourAlongY : fourAlongX) + 4;
            return own[i] - clip(eightfold >> 3, white);
        });
    }

    void interpolate(Demosaic method, ptrdiff_t y)
    {
        switch (method) {
        case Demosaic::nearest: interpolateNearest(y); break;
        case Demosaic::bilinear: interpolateBilinear(y); break;
        case Demosaic::edgeDirected: interpolateDifferences(y); break;
        }
    }

    void interpolateNearest(ptrdiff_t y)
    {
        const Value *own = halfRow(chroma, y), *greens = halfRow(green, y), *other = halfRow(chroma, y ^ 1);
        emit(y, [=](ptrdiff_t i) { return PixelPair{{own[i], greens[i], other[i]}, {own[i], greens[i], other[i]}}; });
    }

    void interpolateBilinear(ptrdiff_t y)
    {
        const Value *own = halfRow(chroma, y), *above = halfRow(chroma, y - 1), *below = halfRow(chroma, y + 1);
        const Value *greens = halfRow(green, y), *greenAbove = halfRow(green, y - 1),
                    *greenBelow = halfRow(green, y + 1);
        emit(y, [=, phase = phaseOf(y)](ptrdiff_t i) {
            const ptrdiff_t right = i + phase, left = right - 1;
            return PixelPair{{own[i], mean(greens[left], greens[right], greenAbove[i], greenBelow[i]),
                              mean(above[left], above[right], below[left], below[right])},
                             {mean(own[i - phase], own[i + 1 - phase]), greens[i], mean(above[i], below[i])}};
        });
    }

    /// Interpolates the differences from green, which stay smooth across an edge where the colours do not.
    void interpolateDifferences(ptrdiff_t y)
    {
        const Value *own = halfRow(chroma, y), *greens = halfRow(green, y), *beside = halfRow(difference, y);
        const Value *above = halfRow(difference, y - 1), *below = halfRow(difference, y + 1);
        emit(y, [=, phase = phaseOf(y), white = m_white](ptrdiff_t i) {
            const ptrdiff_t right = i + phase, left = right - 1;
            const Value estimate = own[i] - beside[i];
            const Value diagonal = mean(above[left], above[right], below[left], below[right]);
            return PixelPair{{own[i], estimate, clip(estimate + diagonal, white)},
                             {clip(greens[i] + mean(beside[i - phase], beside[i + 1 - phase]), white), greens[i],
                              clip(greens[i] + mean(above[i], below[i]), white)}};
        });
    }

    template <typename Formula>
    void emit(ptrdiff_t y, Formula formula)
    {
        if (phaseOf(y) == 0)
            interleave<0>(m_pairs, output(0), output(1), output(2), formula);
        else
            interleave<1>(m_pairs, output(0), output(1), output(2), formula);
    }

    template <int phase, typename Formula>
    static void interleave(ptrdiff_t pairs, Sample* own, Sample* greens, Sample* other, Formula formula)
    {
        QX_INDEPENDENT_ITERATIONS
        for (ptrdiff_t i = 0; i < pairs; ++i) {
            const auto [atChroma, atGreen] = formula(i);
            storePair<phase>(own + 2 * i, atChroma.own, atGreen.own);
            storePair<phase>(greens + 2 * i, atChroma.green, atGreen.green);
            storePair<phase>(other + 2 * i, atChroma.other, atGreen.other);
        }
    }

    template <int phase>
    static void storePair(Sample* out, Value atChroma, Value atGreen)
    {
        const Pair pair = Pair(atChroma) << shiftOf(phase) | Pair(atGreen) << shiftOf(1 - phase);
        std::memcpy(out, &pair, sizeof pair);
    }

    const ImageView m_image;
    const FormatInfo m_info;
    const ptrdiff_t m_pairs;
    std::vector<Sample> m_line;
    std::vector<Value> m_halfRows;
    std::vector<Sample> m_output;
    const Value m_white;
};

/// A single row or column holds two colours at most; each pixel borrows the one it lacks from its neighbour.
template <typename Sample>
void demosaicLine(const ImageView& image, const FormatInfo& info, const ColourRowSink<Sample>& sink)
{
    const size_t count = image.pixelCount();
    std::vector<Sample> line(count), greens(count), chroma(count);
    for (size_t y = 0; y < image.height; ++y)
        readSamples(image, info, y, &line[y * image.width]);

    for (size_t i = 0; i < count; ++i) {
        const Sample neighbour = count > 1 ? line[mirror(i ^ 1, count)] : line[i];
        const bool isGreen = info.greenFirst == (i % 2 == 0);
        greens[i] = isGreen ? line[i] : neighbour;
        chroma[i] = isGreen ? neighbour : line[i];
    }

    const bool chromaIsRed = info.redOnTop == (image.height == 1 || !info.greenFirst);
    for (size_t y = 0; y < image.height; ++y) {
        const Sample *rowGreens = &greens[y * image.width], *rowChroma = &chroma[y * image.width];
        sink(y, {chromaIsRed ? rowChroma : rowGreens, rowGreens, chromaIsRed ? rowGreens : rowChroma});
    }
}

} // namespace

template <typename Sample>
void demosaic(const ImageView& image, const FormatInfo& info, Demosaic method, const ColourRowSink<Sample>& sink)
{
    if (image.width == 1 || image.height == 1)
        demosaicLine(image, info, sink);
    else
        Demosaicer<Sample>(image, info).run(method, sink);
}

template void demosaic(const ImageView&, const FormatInfo&, Demosaic, const ColourRowSink<uint8_t>&);
template void demosaic(const ImageView&, const FormatInfo&, Demosaic, const ColourRowSink<uint16_t>&);

} // namespace Korva::Imaging
