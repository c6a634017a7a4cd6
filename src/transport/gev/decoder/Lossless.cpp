#include "transport/gev/decoder/Lossless.h"

#include "log/Log.h"
#include "transport/gev/decoder/BitReader.h"

#include <algorithm>
#include <vector>

namespace Korva::KRGenTL::Lossless {
namespace {

constexpr unsigned bitWidthFieldSize = 4;
constexpr unsigned maxBitWidth = 12;
constexpr unsigned mid = 128;

/// A sign bit and a magnitude. In a field of one bit, that bit is both.
class SignedField {
public:
    explicit SignedField(unsigned width) : m_sign(1u << width >> 1), m_magnitude(width < 2 ? 1 : m_sign - 1) {}

    int operator()(uint32_t field) const
    {
        const int magnitude = static_cast<int>(field & m_magnitude);
        return (field & m_sign) != 0 ? -magnitude : magnitude;
    }

private:
    uint32_t m_sign;
    uint32_t m_magnitude;
};

/// A pixel is sent as its lowest bit and as the step that its other bits make from the pixel on its left. The first two
/// lines hold the steps themselves; later ones are `predicted`, and hold how the steps differ from those two lines up,
/// which is the nearest line of the same colours. `steps` goes in as that line's and comes out as this one's.
template <bool predicted>
bool decodeLine(BitReader& reader, size_t groupSize, uint8_t* steps, MutableBytes line)
{
    BitReader in = reader; // a copy can stay in registers while bytes are stored
    for (size_t x = 0; x < line.size();) {
        const unsigned width = in.read(bitWidthFieldSize);
        if (width > maxBitWidth)
            return false;
        const SignedField toSigned(width);
        const int groupOffset = toSigned(in.read(width));

        unsigned level = mid;
        for (const size_t end = std::min(x + groupSize, line.size()); x < end; ++x) {
            const uint32_t field = in.read(1 + width);
            const uint32_t lowestBit = field >> width;
            const uint32_t value = field ^ (lowestBit << width);
            const auto step = static_cast<uint8_t>(predicted ? steps[x] - groupOffset + toSigned(value) : value);
            steps[x] = step;
            level += 2 * (step - mid);
            line[x] = static_cast<uint8_t>(level + lowestBit);
        }
    }
    reader = in;
    return !in.overran();
}

} // namespace

std::optional<Header> parseHeader(ByteReader in)
{
    Header header;
    in.skip(8);
    header.width = in.le32();
    header.height = in.le32();
    header.pixelFormat = in.le32();
    in.skip(4);
    header.groupSize = in.le32();
    header.coded = in.rest();
    if (in.overran()) {
        QX_LOG_ERROR("compressed payload is shorter than its header");
        return std::nullopt;
    }
    if (!std::has_single_bit(header.groupSize)) {
        QX_LOG_ERROR("compress group size [%u] is invalid!", header.groupSize);
        return std::nullopt;
    }
    return header;
}

bool decodeHalf(const Header& header, Bytes coded, MutableBytes lines)
{
    const size_t width = header.width;
    std::vector<uint8_t> steps(2 * width);
    BitReader in(coded);
    for (size_t y = 0; y * width < lines.size(); ++y) {
        const auto decode = y < 2 ? decodeLine<false> : decodeLine<true>;
        if (!decode(in, header.groupSize, &steps[y % 2 * width], lines.subspan(y * width, width)))
            return false;
        in.alignTo32Bits();
    }
    return true;
}

} // namespace Korva::KRGenTL::Lossless
