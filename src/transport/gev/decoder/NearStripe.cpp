#include "transport/gev/decoder/NearStripe.h"

#include "transport/gev/decoder/BitReader.h"

#include <algorithm>
#include <vector>

namespace Korva::KRGenTL::NearLossless {
namespace {

constexpr size_t colours = 3;
constexpr size_t maxPlanes = 2 * colours;
constexpr size_t contextsPerPlane = Tables::gradientLevels * Tables::gradientLevels;
constexpr unsigned maxGolombParameter = 8;
constexpr unsigned escapeCodeBits = 20; ///< without the bit that ends its zeros
constexpr int halvingCount = 62;
/// The camera's coder is a pipeline: what a step learns reaches the contexts this many steps later.
constexpr size_t updateDelay = 12;

/// What ITU-T T.87 calls A, B, C and N.
struct Context {
    uint32_t magnitude = 0;
    int8_t bias = 0;
    uint8_t correction = 128; ///< 128 is none
    uint8_t count = 1;
    uint8_t golombParameter = 0; ///< follows from the magnitude and the count
};

uint8_t golombParameter(uint32_t magnitude, uint32_t count)
{
    // Shifted by this, the count has as many bits as the magnitude: it is enough, or one more is.
    const int shift = std::max(std::countl_zero(count | 1) - std::countl_zero(magnitude | 1), 0);
    const unsigned k = shift + (count << shift < magnitude);
    return k <= maxGolombParameter && count != 0 ? static_cast<uint8_t>(k) : 0;
}

/// The new contexts that one step has worked out.
struct Updates {
    size_t size = 0;
    std::array<std::pair<Context*, Context>, maxPlanes> entries;

    void apply()
    {
        for (size_t i = 0; i < size; ++i)
            *entries[i].first = entries[i].second;
        size = 0;
    }
};

/// Red, green and blue under one skip bit: an RGB pixel, or a pair of Bayer pixels and the colour that their line
/// lacks.
struct Cell {
    std::array<uint8_t, colours> samples{};
    bool skipped = false;
};

class StripeDecoder {
public:
    StripeDecoder(const Tables& tables, const Layout& layout, Bytes coded)
        : m_tables(tables), m_near(layout.near), m_steps(layout.width / 2), m_in(coded),
          m_escapeValueBits(std::bit_width((4 * m_near + 256) / (2 * m_near + 1) - 1)),
          m_above((layout.format == Format::rgb8 ? 2 * m_steps : m_steps) + 2), m_current(m_above.size())
    {
        const uint32_t magnitude = m_near > 0 ? 2 : 4;
        m_contexts.fill({.magnitude = magnitude, .golombParameter = golombParameter(magnitude, 1)});
    }

    /// Each step is two pixels, which are `cellsPerStep` cells, of which the line has the colours `first` to `last`.
    template <size_t cellsPerStep, size_t first, size_t last>
    bool decodeLine(MutableBytes line)
    {
        BitReader in = m_in; // a copy can stay in registers while bytes are stored
        const Cell* above = m_above.data() + 1;
        Cell* current = m_current.data() + 1;
        uint8_t* out = line.data();
        for (size_t step = 0; step < m_steps; ++step) {
            Updates& updates = m_pending[step % updateDelay];
            updates.apply();
            for (size_t i = 0; i < cellsPerStep; ++i, ++above, ++current) {
                *current = decodeCell<first, last>(in, above, &m_contexts[i * colours * contextsPerPlane], updates);
                out = std::copy_n(&current->samples[first], last - first + 1, out);
            }
        }
        std::fill(out, line.data() + line.size(), 0);

        for (size_t i = 0; i < updateDelay; ++i)
            m_pending[(m_steps + i) % updateDelay].apply();
        m_above.swap(m_current);
        m_in = in;
        return !m_outsideTables && !in.overran();
    }

private:
    template <size_t first, size_t last>
    Cell decodeCell(BitReader& in, const Cell* above, Context* contexts, Updates& updates)
    {
        const uint32_t* gradient = &m_tables.gradient[m_near][Tables::zeroIndex];
        std::array<uint32_t, colours> numbers;
        for (size_t colour = 0; colour < colours; ++colour) {
            const int b = above->samples[colour];
            numbers[colour] = Tables::gradientLevels * gradient[above[-1].samples[colour] - b] +
                              gradient[above[1].samples[colour] - b];
        }

        Cell cell = *above;
        if (cell.skipped || (numbers[0] | numbers[1] | numbers[2]) == 0)
            cell.skipped = in.read(1) != 0;
        if (cell.skipped)
            return cell;
        for (size_t colour = first; colour <= last; ++colour) {
            if (numbers[colour] != 0) {
                Context& context = contexts[colour * contextsPerPlane + numbers[colour]];
                cell.samples[colour] = decodeSample(in, cell.samples[colour], context, updates);
            }
        }
        return cell;
    }

    [[gnu::always_inline]] uint8_t decodeSample(BitReader& in, uint8_t prediction, Context& context, Updates& updates)
    {
        const uint8_t value = readGolomb(in, context.golombParameter);
        updates.entries[updates.size++] = {&context, updated(context, m_tables.error[m_near][value])};
        return m_tables.reconstructed[m_near][value][m_tables.corrected[prediction][context.correction]];
    }

    [[gnu::always_inline]] uint8_t readGolomb(BitReader& in, unsigned k)
    {
        const unsigned zeros = m_tables.leadingZeros[in.peek(Tables::lookAheadBits)];
        in.skip(zeros + 1);
        const uint32_t value =
            zeros == escapeCodeBits - m_escapeValueBits ? in.read(m_escapeValueBits) + 1 : (zeros << k) + in.read(k);
        return value < 256 ? static_cast<uint8_t>(value) : 0;
    }

    [[gnu::always_inline]] Context updated(const Context& context, const Tables::Error& error)
    {
        const uint32_t biasIndex = static_cast<uint32_t>(context.bias + Tables::zeroIndex) - error.biasDecrease;
        if (biasIndex >= std::size(m_tables.statistics) || context.count > Tables::maxCount) [[unlikely]] {
            m_outsideTables = true;
            return context;
        }
        const Tables::Statistics& next = m_tables.statistics[biasIndex][context.count];
        const uint32_t magnitude = (context.magnitude + error.magnitudeIncrease) >> (context.count == halvingCount);
        const auto count = static_cast<uint8_t>(next.count);
        return {.magnitude = magnitude,
                .bias = next.bias,
                .correction = static_cast<uint8_t>(std::clamp(context.correction + next.correctionChange, 0, 255)),
                .count = count,
                .golombParameter = golombParameter(magnitude, count)};
    }

    const Tables& m_tables;
    const unsigned m_near;
    const size_t m_steps;
    BitReader m_in;
    const unsigned m_escapeValueBits;
    bool m_outsideTables = false;
    /// Both have an empty cell at either end.
    std::vector<Cell> m_above;
    std::vector<Cell> m_current;
    std::array<Context, maxPlanes * contextsPerPlane> m_contexts;
    std::array<Updates, updateDelay> m_pending;
};

} // namespace

bool decodeStripe(const Tables& tables, const Layout& layout, Bytes coded, size_t firstLine, MutableBytes lines)
{
    enum : size_t { red, green, blue };
    StripeDecoder decoder(tables, layout, coded);
    for (size_t y = firstLine; !lines.empty(); ++y, lines = lines.subspan(layout.lineSize())) {
        const MutableBytes line = lines.first(layout.lineSize());
        const bool decoded = layout.format == Format::rgb8 ? decoder.decodeLine<2, red, blue>(line)
                             : y % 2 == 0                  ? decoder.decodeLine<1, red, green>(line)
                                                           : decoder.decodeLine<1, green, blue>(line);
        if (!decoded)
            return false;
    }
    return true;
}

} // namespace Korva::KRGenTL::NearLossless
