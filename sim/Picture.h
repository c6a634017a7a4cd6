#pragma once

#include "sim/Bytes.h"

namespace Sim {

/// The values of the feature TestPattern.
enum class Picture : uint32_t {
    Pattern, ///< noise that depends on the block id and the byte's position, whatever the size and pixel format
    Scene,   ///< a still colour picture, for people
};

/// Whether every byte is that of the pattern in the block with this id. As fast as memcmp. No bytes never match.
/// `seed` is the camera's CameraConfig::patternSeed.
bool matchesPattern(uint64_t blockId, const void* image, size_t size, uint32_t seed = 0);

/// The first `size` bytes of the pattern in that block.
Bytes pattern(uint64_t blockId, size_t size, uint32_t seed = 0);

/// The pattern from `offset` on, without a copy; at least 65,536 bytes of it.
ByteView patternAt(uint64_t blockId, size_t offset, uint32_t seed = 0);

/// The scene in one of the formats of Sim::Pixel.
Bytes scene(uint32_t width, uint32_t height, uint32_t pixelFormat);

} // namespace Sim
