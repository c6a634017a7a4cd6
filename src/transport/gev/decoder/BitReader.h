#pragma once

#include "foundation/utils/ByteReader.h"

#include <bit>
#include <cstring>

namespace Korva::KRGenTL {

/// Reads fields of bits, the most significant first. Past the end it reads ones and is overrun.
class BitReader {
public:
    explicit BitReader(Bytes bytes) : m_bytes(bytes) {}

    /// The next `count` bits, at most 32.
    uint32_t peek(unsigned count) const
    {
        // In two shifts, because one by 64 is undefined.
        return static_cast<uint32_t>(window() << m_position % 8 >> 32 >> (32 - count));
    }

    void skip(unsigned count) { m_position += count; }

    uint32_t read(unsigned count)
    {
        const uint32_t field = peek(count);
        skip(count);
        return field;
    }

    void alignTo32Bits() { m_position = (m_position + 31) / 32 * 32; }
    bool overran() const { return m_position > m_bytes.size() * 8; }

private:
    uint64_t window() const
    {
        static_assert(std::endian::native == std::endian::little);
        const size_t first = m_position / 8;
        uint64_t word = ~uint64_t{0};
        if (first + sizeof word <= m_bytes.size()) [[likely]]
            std::memcpy(&word, &m_bytes[first], sizeof word);
        else
            for (size_t i = m_bytes.size(); i > first; --i)
                word = word << 8 | m_bytes[i - 1];
        return __builtin_bswap64(word);
    }

    Bytes m_bytes;
    size_t m_position = 0;
};

} // namespace Korva::KRGenTL
