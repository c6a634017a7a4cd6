#pragma once

#include "sim/Bytes.h"

namespace Sim {

/// Appends fields of bits, the most significant first.
class BitWriter {
public:
    void put(uint32_t value, int count)
    {
        while (count-- > 0) {
            if (m_count % 8 == 0)
                m_bytes.push_back(0);
            m_bytes.back() |= static_cast<uint8_t>((value >> count & 1) << (7 - m_count++ % 8));
        }
    }

    void padTo(size_t bits) { put(0, static_cast<int>(-m_count % bits)); }
    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
    size_t m_count = 0;
};

/// Appends a word with its lowest byte first.
inline void appendLittle32(Bytes& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

} // namespace Sim
