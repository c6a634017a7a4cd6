#pragma once

#include "foundation/utils/ByteReader.h"
#include "platform/Driver.h"

#include <type_traits>

namespace Korva::KRGenTL {

/// A record as the input of a request, and as its output.
template <class Record>
Bytes bytesOf(const Record& record)
{
    static_assert(std::is_trivially_copyable_v<Record>);
    return {reinterpret_cast<const uint8_t*>(&record), sizeof record};
}

template <class Record>
MutableBytes writableBytesOf(Record& record)
{
    static_assert(std::is_trivially_copyable_v<Record>);
    return {reinterpret_cast<uint8_t*>(&record), sizeof record};
}

/// Drivers and their clients pass pointers as 64-bit numbers.
inline uint64_t addressOf(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

template <class T>
T* pointerAt(uint64_t address)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

/// Whether the part of `size` bytes at `offset`, as a driver gives them, lies within `room` bytes; in 64 bits, so that
/// no sum wraps.
inline bool liesWithin(uint32_t offset, uint32_t size, uint64_t room)
{
    return uint64_t{offset} + size <= room;
}

/// Makes a request that has no time-out; true when it was done.
inline bool request(Platform::Device& device, uint32_t code, Bytes in = {}, MutableBytes out = {})
{
    return device.request(code, in, out, Platform::Device::noTimeout) == Platform::RequestResult::done;
}

} // namespace Korva::KRGenTL
