/*
 * Codes a frame in eight stripes, each by a fresh StripeEncoder, so that no stripe depends on
 * another. Prediction and context come only from the reconstructed line above, never from the line
 * being coded. A sample is either copied from above or coded as a Golomb code of its quantised
 * error, and the encoder keeps the same reconstruction that a decoder will have. Changes to the
 * context states wait in a queue and take effect twelve steps later.
 */
#include "sim/compression/BitWriter.h"
#include "sim/compression/Compression.h"
#include "sim/compression/T87.h"

#include <cstdlib>
#include <deque>
#include <map>

namespace Sim {
namespace {

struct State {
    int a = 0;
    int b = 0;
    int c = 0;
    int n = 1;
};

/// A plane and a context number.
using ContextKey = std::pair<int, int>;

/// One value that a skip bit covers.
struct Value {
    int plane = 0;
    int context = 0;
    int above = 0;
    int offset = -1; ///< of its sample in the image; -1 if the line does not carry the plane
};

/// Codes one stripe. A position is a pair of pixels in a Bayer image and one pixel in an RGB image.
class StripeEncoder {
public:
    StripeEncoder(const Frame& frame, int near, NearEncoding& result)
        : m_frame(frame), m_near(near), m_isRgb(frame.pixelFormat == Pixel::RGB8), m_result(result),
          m_positions(frame.width / 2 * (m_isRgb ? 2 : 1)), m_skipBits(m_positions), m_previous(3 * m_positions)
    {
        // The number of bits that hold any mapped error: 8 for near 0, whose range is 256, and 6
        // for near 2, whose range is 52.
        while (1 << m_qbpp < T87::range(near))
            ++m_qbpp;
    }

    void encodeLine(int y)
    {
        std::vector<int> line;
        for (int position = 0; position < m_positions; ++position) {
            m_step = m_isRgb ? position / 2 : position;
            // What was learnt at step 3 is first seen at step 15. A decoder must keep the same
            // delay, or its states drift from these.
            applyUpdatesUpTo(m_step - 12);
            const Value values[] = {describe(y, position, 0), describe(y, position, 1), describe(y, position, 2)};
            const bool skipped = putSkipBit(position, values);
            for (const Value& value : values) {
                // A plane that the line does not carry takes over the value above, so the next
                // line still finds all three planes.
                const bool copied = skipped || value.context == 0 || value.offset < 0;
                line.push_back(copied ? value.above : encode(value));
                if (value.offset >= 0)
                    m_result.reconstruction[value.offset] = static_cast<uint8_t>(line.back());
            }
        }
        // Empties the queue, since steps count from 0 again in the next line.
        applyUpdatesUpTo(m_step);
        // Must wait until the line is done: describe() still reads the old neighbour to the right.
        m_previous = line;
    }

    Bytes finish()
    {
        m_out.padTo(32);
        return m_out.bytes();
    }

private:
    struct Update {
        int step;
        ContextKey key;
        State state;
    };

    Value describe(int y, int position, int colour) const
    {
        const auto previous = [&](int at) { return at >= 0 && at < m_positions ? m_previous[3 * at + colour] : 0; };
        // Even and odd RGB pixels learn separately, which makes six planes; a Bayer image has
        // three.
        Value value{.plane = m_isRgb ? position % 2 * 3 + colour : colour, .above = previous(position)};
        // Runs from 0 to 63. Flat surroundings give region 4 on both sides, hence 8 * 4 + 4 = 36.
        value.context = 8 * T87::gradientRegion(previous(position - 1) - value.above, m_near) +
                        T87::gradientRegion(previous(position + 1) - value.above, m_near);

        const int lineStart = y * static_cast<int>(m_frame.width);
        if (m_isRgb)
            value.offset = 3 * (lineStart + position) + colour;
        else if (const int inPair = colour - y % 2; inPair == 0 || inPair == 1)
            value.offset = lineStart + 2 * position + inPair;
        return value;
    }

    bool putSkipBit(int position, std::span<const Value> values)
    {
        // A bit is written only if the last one at this position was set or if all three contexts
        // are 0. Otherwise the samples are coded without one, and the stored bit is already clear.
        if (!m_skipBits[position] && std::ranges::any_of(values, &Value::context))
            return false;
        const bool skip = std::ranges::all_of(values, [&](const Value& value) {
            return value.offset < 0 || std::abs(m_frame.payload[value.offset] - value.above) <= m_near;
        });
        m_out.put(skip, 1);
        ++(skip ? m_result.skipBitsSet : m_result.skipBitsClear);
        m_skipBits[position] = skip;
        return skip;
    }

    /// T.87, A.6 to A.13. Returns the reconstructed value.
    int encode(const Value& value)
    {
        const ContextKey key(value.plane, value.context);
        // A copy, since the stored state must stay as it is until the update is due. The start
        // value of a is what T.87 gives for the range: 4 for 256, 2 for the smaller ranges.
        const State state = m_states.try_emplace(key, State{.a = m_near > 0 ? 2 : 4}).first->second;
        const int px = T87::correctedPrediction(value.above, state.c);
        const int step = 2 * m_near + 1;
        int errval = m_frame.payload[value.offset] - px;
        // Rounds to the nearest step, which keeps the result within near: with near 2, an error of
        // 7 becomes 1 step and is rebuilt as 5.
        errval = errval > 0 ? (errval + m_near) / step : -(m_near - errval) / step;
        const int rx = std::clamp(px + errval * step, 0, T87::MaxVal);

        const int range = T87::range(m_near);
        // Brings the error into half the range on either side of 0, as the decoder can undo the
        // wrap: for range 256, 200 becomes -56.
        if (errval < 0)
            errval += range;
        if (errval >= (range + 1) / 2)
            errval -= range;
        putGolomb(errval >= 0 ? 2 * errval : -2 * errval - 1, state);

        const int a = state.a + std::abs(errval);
        const T87::Bias bias = T87::updateBias(state.b + errval * step, state.n);
        const int c = std::clamp(state.c + bias.changeOfC, -128, 127);
        // Holds a whole state, not a difference. If a context occurs again before this is due,
        // both updates start from the same state and the later one replaces the earlier.
        m_updates.push_back({m_step, key, {state.n == T87::Reset ? a / 2 : a, bias.b, c, bias.n}});
        return rx;
    }

    void putGolomb(int mapped, const State& state)
    {
        int k = 0;
        while (state.n << k < state.a)
            ++k;
        if (k > 8)
            k = 0;

        const int limit = 20 - m_qbpp;
        // Zeros count the upper part, a 1 ends them, and k low bits follow: n = 4 and a = 13 give
        // k = 2, and 9 becomes 001 01.
        if (mapped >> k < limit) {
            m_out.put(1, (mapped >> k) + 1);
            m_out.put(mapped, k);
        } else {
            // As many zeros as the limit, which no ordinary code reaches, announce the plain value
            // less one. Near 0 makes this 12 zeros, a 1 and 8 bits.
            m_out.put(1, limit + 1);
            m_out.put(mapped - 1, m_qbpp);
            ++m_result.escapes;
        }
    }

    void applyUpdatesUpTo(int step)
    {
        // Looking at the front is enough, as steps never fall within a line.
        for (; !m_updates.empty() && m_updates.front().step <= step; m_updates.pop_front())
            m_states[m_updates.front().key] = m_updates.front().state;
    }

    const Frame& m_frame;
    const int m_near;
    const bool m_isRgb;
    NearEncoding& m_result;
    const int m_positions;
    int m_qbpp = 1;
    int m_step = 0;
    std::vector<bool> m_skipBits;
    std::vector<int> m_previous;
    std::map<ContextKey, State> m_states;
    std::deque<Update> m_updates;
    BitWriter m_out;
};

ByteView bytesOf(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

NearEncoding encodeNearLossless(const Frame& frame, int near, uint32_t configuredHeight)
{
    const uint32_t height = configuredHeight != 0 ? configuredHeight : frame.height;
    const std::string_view format = frame.pixelFormat == Pixel::RGB8 ? "rgb8" : "bayer8";
    Writer out;
    out.bytes(bytesOf("@SKOLMAR"))
        .u32(frame.width)
        .u32(height)
        .bytes(bytesOf(format))
        .zeros(7 - format.size())
        .u8(near);

    NearEncoding result;
    result.reconstruction.resize(frame.imageSize());
    Writer tail;
    size_t end = 0;
    for (uint32_t stripe = 0; stripe < 8; ++stripe) {
        StripeEncoder encoder(frame, near, result);
        // Lines left over by the division are not coded: of 100 lines, each stripe takes 12 and
        // the last 4 stay 0 in the reconstruction. Stripes beyond an early end are empty.
        for (uint32_t y = stripe * (height / 8); y < std::min((stripe + 1) * (height / 8), frame.height); ++y)
            encoder.encodeLine(static_cast<int>(y));
        const Bytes coded = encoder.finish();
        out.bytes(coded);
        // Ends are counted in bytes from the first stripe, not from the header; an empty stripe
        // repeats the previous end.
        tail.u32(end += coded.size());
    }
    result.payload = out.bytes(tail.take()).u32(frame.height).u32(0xFF777978).take();
    return result;
}

} // namespace Sim
