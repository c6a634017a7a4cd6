#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Korva::KRGenTL {

/// The byte order of the values that the bridge exchanges with a camera: one setting for the process, 0, so that the
/// big-endian forms reverse the bytes of a value on this host and the little-endian forms leave them.
class ByteOrder {
public:
    static ByteOrder& instance();

    uint32_t mode() const { return m_mode; }

    /// Unchanged in mode 1, reversed otherwise.
    uint16_t toBigEndian16(uint16_t value) const;
    uint32_t toBigEndian32(uint32_t value) const;
    uint64_t toBigEndian64(uint64_t value) const;
    /// Unchanged in mode 0, reversed otherwise.
    uint16_t toLittleEndian16(uint16_t value) const;
    uint32_t toLittleEndian32(uint32_t value) const;
    uint64_t toLittleEndian64(uint64_t value) const;

private:
    ByteOrder() = default;
    friend struct ByteOrderHolder;

    const uint32_t m_mode = 0;
};

/// A producer's handle as its log lines give it: a signed decimal number.
inline long long handleNumber(const void* handle)
{
    return static_cast<long long>(reinterpret_cast<intptr_t>(handle));
}

/// A run of at least 8 ones from the top bit, followed only by zeros, once the bytes are in the setting's order.
bool isValidSubnetMask(const ByteOrder& order, uint32_t mask);

/// "a.b.c.d", the first octet from bits 31-24, into the buffer, which it returns; null when the buffer is null or
/// shorter than 16 bytes.
char* ipToString(uint32_t address, char* buffer, size_t size);

/// Microseconds from the start to the end, each the current time of the monotonic clock when not given.
uint64_t getElapsedMicroseconds(std::optional<uint64_t> start = {}, std::optional<uint64_t> end = {});

} // namespace Korva::KRGenTL
