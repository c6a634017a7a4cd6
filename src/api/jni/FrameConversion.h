#pragma once

#include "log/Log.h"

#include <cstdint>
#include <vector>

namespace Korva::GenICam::Jni {

/// The output formats of a handle's frames; 0 and 255 pass the image on as it came.
enum EImageOutFormat : uint32_t { outRaw = 0, outBGR24 = 1, outRGB24 = 2, outMono8 = 3, outBGRA32 = 4, outNone = 255 };

/// The bytes of a frame converted to an output format: an odd height of a Bayer source counts as the next even one.
/// 0, after logging, for an output or pixel format that cannot be converted.
uint64_t getBufferSize(uint32_t width, uint32_t height, uint32_t pixelFormat, uint32_t outFormat);

/// Gives `buffer` `size` bytes, and keeps it as it is when it has that size already. False, after logging in the name
/// of `site`, when there is no memory for them; it is then empty.
bool fitConvertBuffer(std::vector<uint8_t>& buffer, uint64_t size, DUzEre::CallSite site = {});

} // namespace Korva::GenICam::Jni
