#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

/// The frame-grabber boards of other makers that a CameraLink port may sit on. An interface's "board type" names one by
/// its family text; its stream and frame buffers number it as the CameraLink interface view does.
namespace Korva::KRGenTL::BoardType {

inline constexpr int32_t None = 255;

struct Family {
    const char* text;
    int32_t number; ///< what a stream stores for the text
    int32_t first;  ///< the numbers of the family
    int32_t last;
};

/// Searched in this order; the first text found anywhere in a name decides.
inline constexpr Family Families[] = {
    {"Euresys_CL_GRABLINK", 0, 0, 4},  {"Matrox_CL_RADIENTEVCL", 5, 5, 5}, {"Matrox_CL_SOLIOS", 6, 6, 9},
    {"Dalsa_CL_Xtium_CL", 10, 10, 14}, {"ITek_Vulcan_CL", 20, 20, 24},
};

/// The board type that a name selects; none for a name without a family text.
inline std::optional<int32_t> ofName(std::string_view name)
{
    for (const Family& family : Families)
        if (name.find(family.text) != std::string_view::npos)
            return family.number;
    return std::nullopt;
}

/// The grabber's memory holds the frames of this family, rather than the frame buffer's own.
inline bool isEuresys(int32_t number)
{
    return number >= 0 && number <= 4;
}

inline bool isKnown(int32_t number)
{
    for (const Family& family : Families)
        if (number >= family.first && number <= family.last)
            return true;
    return false;
}

} // namespace Korva::KRGenTL::BoardType
