#pragma once

#include <bit>
#include <cstdint>
#include <span>

namespace GenApi {

using Bytes = std::span<const uint8_t>;
using MutableBytes = std::span<uint8_t>;

/// The unsigned integer in up to 8 bytes.
inline uint64_t decodeUnsigned(Bytes bytes, std::endian order)
{
    uint64_t value = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        value = value << 8 | bytes[order == std::endian::big ? i : bytes.size() - 1 - i];
    return value;
}

inline void encodeUnsigned(uint64_t value, MutableBytes bytes, std::endian order)
{
    for (size_t i = 0; i < bytes.size(); ++i, value >>= 8)
        bytes[order == std::endian::little ? i : bytes.size() - 1 - i] = static_cast<uint8_t>(value);
}

} // namespace GenApi
