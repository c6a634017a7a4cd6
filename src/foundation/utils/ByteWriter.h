#pragma once

#include "foundation/utils/ByteReader.h"

#include <utility>
#include <vector>

namespace Korva {

/// Builds a packet or a file, field by field.
class ByteWriter {
public:
    ByteWriter& u8(uint8_t value) { return bigEndian(value, 1); }
    ByteWriter& be16(uint16_t value) { return bigEndian(value, 2); }
    ByteWriter& be24(uint32_t value) { return bigEndian(value, 3); }
    ByteWriter& be32(uint32_t value) { return bigEndian(value, 4); }
    ByteWriter& be64(uint64_t value) { return bigEndian(value, 8); }
    ByteWriter& le16(uint16_t value) { return littleEndian(value, 2); }
    ByteWriter& le32(uint32_t value) { return littleEndian(value, 4); }
    ByteWriter& le64(uint64_t value) { return littleEndian(value, 8); }

    ByteWriter& bytes(Bytes field)
    {
        m_bytes.insert(m_bytes.end(), field.begin(), field.end());
        return *this;
    }

    ByteWriter& zeros(size_t count)
    {
        m_bytes.resize(m_bytes.size() + count);
        return *this;
    }

    /// Starts again, keeping the memory.
    void clear() { m_bytes.clear(); }

    Bytes view() const { return m_bytes; }
    size_t size() const { return m_bytes.size(); }
    std::vector<uint8_t> take() { return std::exchange(m_bytes, {}); }

private:
    ByteWriter& bigEndian(uint64_t value, size_t width)
    {
        while (width-- > 0)
            m_bytes.push_back(static_cast<uint8_t>(value >> 8 * width));
        return *this;
    }

    ByteWriter& littleEndian(uint64_t value, size_t width)
    {
        for (size_t i = 0; i < width; ++i)
            m_bytes.push_back(static_cast<uint8_t>(value >> 8 * i));
        return *this;
    }

    std::vector<uint8_t> m_bytes;
};

} // namespace Korva
