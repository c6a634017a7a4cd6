#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace Korva {

using Bytes = std::span<const uint8_t>;
using MutableBytes = std::span<uint8_t>;

/// Reads bytes that came from outside. A read past the end gives zero or nothing and marks the reader overrun, so a
/// parser reads all its fields and asks once.
class ByteReader {
public:
    ByteReader(Bytes bytes) : m_rest(bytes) {}
    ByteReader(const void* data, size_t size) : m_rest(static_cast<const uint8_t*>(data), size) {}

    uint8_t u8() { return bigEndian<uint8_t>(1); }
    uint16_t be16() { return bigEndian<uint16_t>(2); }
    uint32_t be24() { return bigEndian<uint32_t>(3); }
    uint32_t be32() { return bigEndian<uint32_t>(4); }
    uint64_t be64() { return bigEndian<uint64_t>(8); }
    uint16_t le16() { return littleEndian<uint16_t>(); }
    uint32_t le32() { return littleEndian<uint32_t>(); }
    uint64_t le64() { return littleEndian<uint64_t>(); }

    /// The next `count` bytes, not copied; empty when fewer are left.
    Bytes bytes(size_t count)
    {
        if (count > m_rest.size()) {
            m_overran = true;
            m_rest = {};
            return {};
        }
        const Bytes taken = m_rest.first(count);
        m_rest = m_rest.subspan(count);
        return taken;
    }

    /// A text field of `width` bytes, which ends at its first zero byte if it has one.
    std::string text(size_t width)
    {
        const Bytes field = bytes(width);
        const std::string whole(field.begin(), field.end());
        return whole.substr(0, whole.find('\0'));
    }

    void skip(size_t count) { bytes(count); }

    /// All that is left, without consuming it.
    Bytes rest() const { return m_rest; }
    size_t remaining() const { return m_rest.size(); }
    bool overran() const { return m_overran; }

private:
    template <typename T>
    T bigEndian(size_t width)
    {
        uint64_t value = 0;
        for (const uint8_t byte : bytes(width))
            value = value << 8 | byte;
        return static_cast<T>(value);
    }

    template <typename T>
    T littleEndian()
    {
        const Bytes field = bytes(sizeof(T));
        uint64_t value = 0;
        for (size_t i = 0; i < field.size(); ++i)
            value |= uint64_t{field[i]} << 8 * i;
        return static_cast<T>(value);
    }

    Bytes m_rest;
    bool m_overran = false;
};

} // namespace Korva
