/*
 * Maps a pixel format code to its sample layout by scanning a constant table, in which one entry
 * stands for the four phases of a Bayer family.
 */
#include "imaging/PixelFormat.h"

namespace Korva::Imaging {
namespace {

using namespace PixelFormat;

struct Row {
    uint32_t code;
    FormatInfo info;
};

// RGB8, BGR8 and BGRA8 have equal entries, as do YUV422_8_UYVY and YUV422_8, so the order of
// channels has to be told from the code.
constexpr Row formats[] = {
    {Mono1p, {Colour::mono, Packing::bits, 1}},
    {Mono2p, {Colour::mono, Packing::bits, 2}},
    {Mono4p, {Colour::mono, Packing::bits, 4}},
    {Mono8, {Colour::mono, Packing::bytes, 8}},
    {Mono8s, {Colour::mono, Packing::signedBytes, 8}},
    {Mono10, {Colour::mono, Packing::words, 10}},
    {Mono10Packed, {Colour::mono, Packing::pairs, 10}},
    {Mono12, {Colour::mono, Packing::words, 12}},
    {Mono12Packed, {Colour::mono, Packing::pairs, 12}},
    {Mono14, {Colour::mono, Packing::words, 14}},
    {Mono16, {Colour::mono, Packing::words, 16}},
    {BayerGR8, {Colour::bayer, Packing::bytes, 8}},
    {BayerGR10, {Colour::bayer, Packing::words, 10}},
    {BayerGR12, {Colour::bayer, Packing::words, 12}},
    {BayerGR10Packed, {Colour::bayer, Packing::pairs, 10}},
    {BayerGR12Packed, {Colour::bayer, Packing::pairs, 12}},
    {BayerGR16, {Colour::bayer, Packing::words, 16}},
    {RGB8, {Colour::rgb, Packing::bytes, 8}},
    {BGR8, {Colour::rgb, Packing::bytes, 8}},
    {BGRA8, {Colour::rgb, Packing::bytes, 8}},
    {RGB16, {Colour::rgb, Packing::words, 16}},
    {YUV411_8_UYYVYY, {Colour::yuv, Packing::bytes, 8, 4}},
    {YUV422_8_UYVY, {Colour::yuv, Packing::bytes, 8, 2}},
    {YUV422_8, {Colour::yuv, Packing::bytes, 8, 2}},
    {YUV8_UYV, {Colour::yuv, Packing::bytes, 8}},
};

// In the order of the codes within a family, since describe compares the distance from the first
// code with these.
enum BayerPhase : uint32_t { phaseGR, phaseRG, phaseGB, phaseBG };

} // namespace

std::optional<FormatInfo> describe(uint32_t format)
{
    for (auto [code, info] : formats) {
        // Unsigned, so a format below `code` wraps to a huge distance and matches no phase.
        // 0x0110000E is 2 above BayerGR10, which is phaseGB: green first, blue on top.
        const uint32_t phase = format - code;
        if (info.colour == Colour::bayer && phase <= phaseBG) {
            info.greenFirst = phase == phaseGR || phase == phaseGB;
            info.redOnTop = phase == phaseGR || phase == phaseRG;
            return info;
        }
        if (format == code)
            return info;
    }
    return std::nullopt;
}

} // namespace Korva::Imaging
