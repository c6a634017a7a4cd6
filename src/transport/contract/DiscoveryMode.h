#pragma once

#include <cstdint>

namespace Korva::KRGenTL {

enum EDiscoveryMode : uint32_t {
    discoveryBroadcast = 0,
    discoveryUnicast = 1,
    discoveryExtendedBroadcast = 2,
    discoveryExtendedUnicast = 3,
    discoveryUndefined = 255,
};

/// The record that comes with a discovery mode; the core's _DiscoveryModeInfo has the same 40 bytes.
/// No text need be terminated.
union SDiscoveryModeInfo {
    char unicastIp[16]; ///< discoveryUnicast
    struct Extended {
        uint32_t info; ///< sent to the devices, with the text; discoveryUndefined is refused
        char text[12];
        char unicastIp[24]; ///< discoveryExtendedUnicast
    } extended = {};
};
static_assert(sizeof(SDiscoveryModeInfo) == 40);

} // namespace Korva::KRGenTL
