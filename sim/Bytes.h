#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Sim {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

/// The big-endian number of `size` bytes at `offset`. Bytes beyond the end count as 0.
inline uint64_t getBig(ByteView bytes, size_t offset, size_t size)
{
    uint64_t value = 0;
    for (size_t i = offset; i < offset + size; ++i)
        value = value << 8 | (i < bytes.size() ? bytes[i] : 0);
    return value;
}

inline uint16_t get16(ByteView bytes, size_t offset)
{
    return static_cast<uint16_t>(getBig(bytes, offset, 2));
}

inline uint32_t get32(ByteView bytes, size_t offset)
{
    return static_cast<uint32_t>(getBig(bytes, offset, 4));
}

/// The checksum of RFC 1071: the complement of the one's-complement sum of big-endian words, an odd last byte taken
/// as the high half of a word.
inline uint16_t internetChecksum(const uint8_t* bytes, size_t count)
{
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i)
        total += i % 2 == 0 ? uint64_t{bytes[i]} << 8 : bytes[i];
    while (total > 0xFFFF)
        total = (total & 0xFFFF) + (total >> 16);
    return static_cast<uint16_t>(~total);
}

/// Overwrites `size` bytes at `offset` with a big-endian number.
inline void setBig(std::span<uint8_t> bytes, size_t offset, size_t size, uint64_t value)
{
    for (size_t i = size; i-- > 0; value >>= 8)
        bytes[offset + i] = static_cast<uint8_t>(value);
}

/// Builds a big-endian message: `Bytes header = Writer().u16(status).u16(code).take();`
class Writer {
public:
    Writer& u8(uint64_t value) { return big(1, value); }
    Writer& u16(uint64_t value) { return big(2, value); }
    Writer& u32(uint64_t value) { return big(4, value); }
    Writer& u64(uint64_t value) { return big(8, value); }

    Writer& bytes(ByteView bytes)
    {
        for (uint8_t byte : bytes)
            m_bytes.push_back(byte);
        return *this;
    }

    Writer& zeros(size_t count)
    {
        m_bytes.resize(m_bytes.size() + count);
        return *this;
    }

    Bytes take() { return static_cast<Bytes&&>(m_bytes); }

private:
    Writer& big(size_t size, uint64_t value)
    {
        zeros(size);
        setBig(m_bytes, m_bytes.size() - size, size, value);
        return *this;
    }

    Bytes m_bytes;
};

} // namespace Sim
