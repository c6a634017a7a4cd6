#pragma once

#include "support/Environment.h"

#include <cstdint>
#include <random>
#include <vector>

/// Writes a file of noise that depends on its size, and answers its bytes.
inline std::vector<uint8_t> writeFirmware(const std::string& path, size_t size)
{
    std::minstd_rand noise(size);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(noise() >> 8);
    writeFile(path, {reinterpret_cast<const char*>(bytes.data()), size});
    return bytes;
}
