#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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
