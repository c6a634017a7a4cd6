#pragma once

#include "qxsdk/core/DiscoveryTypes.h"

#include <concepts>

namespace Korva::GenICam {

/// The mask of these technology numbers, which are below 32.
constexpr uint32_t maskOf(std::convertible_to<uint32_t> auto... numbers)
{
    return ((1u << numbers) | ...);
}

constexpr bool hasTechnology(uint32_t mask, uint32_t number)
{
    return number < 32 && (mask & maskOf(number)) != 0;
}

/// Whether a discovery with this mask replaces the camera objects and views of any technology of `technologies`.
constexpr bool coversAny(uint32_t discoveryMask, uint32_t technologies)
{
    using enum DiscoveryTypes::EInterfaceType;
    return ((discoveryMask != 0 ? discoveryMask : maskOf(typeNic, typeUsb3, typeCL, typePCIe)) & technologies) != 0;
}

/// Whether a discovery with this mask replaces the camera objects and views of a technology.
constexpr bool covers(uint32_t discoveryMask, uint32_t number)
{
    return number < 32 && coversAny(discoveryMask, maskOf(number));
}

} // namespace Korva::GenICam
