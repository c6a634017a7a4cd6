#pragma once

#include <cstdint>
#include <optional>

namespace Korva::Imaging {

/// Codes of the GenICam pixel format naming convention. Of each Bayer family the first is named; it is followed by the
/// codes for RG, GB and BG.
namespace PixelFormat {
inline constexpr uint32_t Mono1p = 0x01010037;
inline constexpr uint32_t Mono2p = 0x01020038;
inline constexpr uint32_t Mono4p = 0x01040039;
inline constexpr uint32_t Mono8 = 0x01080001;
inline constexpr uint32_t Mono8s = 0x01080002;
inline constexpr uint32_t Mono10 = 0x01100003;
inline constexpr uint32_t Mono10Packed = 0x010C0004;
inline constexpr uint32_t Mono12 = 0x01100005;
inline constexpr uint32_t Mono12Packed = 0x010C0006;
inline constexpr uint32_t Mono14 = 0x01100025;
inline constexpr uint32_t Mono16 = 0x01100007;
inline constexpr uint32_t BayerGR8 = 0x01080008;
inline constexpr uint32_t BayerGR10 = 0x0110000C;
inline constexpr uint32_t BayerGR12 = 0x01100010;
inline constexpr uint32_t BayerGR10Packed = 0x010C0026;
inline constexpr uint32_t BayerGR12Packed = 0x010C002A;
inline constexpr uint32_t BayerGR16 = 0x0110002E;
inline constexpr uint32_t RGB8 = 0x02180014;
inline constexpr uint32_t BGR8 = 0x02180015;
inline constexpr uint32_t BGRA8 = 0x02200017;
inline constexpr uint32_t RGB16 = 0x02300033;
inline constexpr uint32_t YUV411_8_UYYVYY = 0x020C001E;
inline constexpr uint32_t YUV422_8_UYVY = 0x0210001F;
inline constexpr uint32_t YUV422_8 = 0x02100032;
inline constexpr uint32_t YUV8_UYV = 0x02180020;
} // namespace PixelFormat

/// The bits that a pixel occupies in memory.
constexpr unsigned bitsPerPixel(uint32_t format)
{
    return format >> 16 & 0xFF;
}

enum class Colour { mono, bayer, rgb, yuv };

/// How the samples lie in memory.
enum class Packing {
    bits,        ///< Several to a byte, the first in the lowest bits.
    bytes,       ///< One byte each.
    signedBytes, ///< One byte each, in two's complement.
    pairs,       ///< Two in three bytes: the high bits in bytes 0 and 2, the low bits in the nibbles of byte 1.
    words,       ///< In the low bits of a little-endian 16-bit word.
};

struct FormatInfo {
    Colour colour;
    Packing packing;
    unsigned depth;          ///< Valid bits of a sample.
    unsigned widthStep = 1;  ///< Pixels that share their chroma; a row holds whole groups of them.
    bool greenFirst = false; ///< Bayer: the top-left pixel is green.
    bool redOnTop = false;   ///< Bayer: the top row holds red, not blue.
};

/// Nothing for a format whose layout is not known.
std::optional<FormatInfo> describe(uint32_t format);

} // namespace Korva::Imaging
