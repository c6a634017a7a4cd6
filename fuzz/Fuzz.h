#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

/// Each target defines it; libFuzzer or Replay.cpp calls it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

/// Makes the input a finding unless the condition holds.
inline void require(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    if (!condition) {
        std::fprintf(stderr, "%s:%d: the requirement does not hold\n", file, line);
        std::abort();
    }
}

/// Whether the bytes of `part` lie within those of `whole`; an empty part lies anywhere.
template <class Byte, class WholeByte>
bool within(std::span<Byte> part, std::span<WholeByte> whole)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(whole.data());
    const auto* at = reinterpret_cast<const uint8_t*>(part.data());
    return part.empty() || (at >= begin && at + part.size() <= begin + whole.size());
}
