#pragma once

#include "qxsdk/CxxStandard.h"

#include <cstdint>

namespace Korva::GenICam {

/// The enumerations and records of a discovery. The system classes derive from this, so that the names read
/// `CSystem::EInterfaceType` and so on.
struct DiscoveryTypes {
    /// A technology number. Discovery masks have the bit `1 << number` for each.
    enum EInterfaceType : uint32_t {
        typeNic = 0, ///< GigE Vision, on the machine's network adapters
        typeUsb3 = 1,
        typeCL = 2,
        typePCIe = 3,
        typeLocal = 4, ///< has no devices
        typeGenTL = 5,
        typeCLCaptureCard = 6,
        typeCLCardCamera = 7,
        typeCXPCaptureCard = 8,
        typeCXPCamera = 9,
        typeGigECaptureCard = 10,
        typeGigECardCamera = 11,
        typeAll = 255, ///< GigE Vision, USB3 Vision, CameraLink and PCIe
    };

    /// How GigE Vision devices are looked for. Each mode, and each unicast address, keeps results of its own: a
    /// broadcast does not forget a camera that was found by unicast.
    enum EDiscoveryMode : uint32_t {
        discoveryBroadcast = 0,
        discoveryUnicast = 1,
        discoveryExtendBroadcast = 2,
        discoveryExtendUnicast = 3,
    };

    /// What an extended discovery sends to the devices.
    struct _ExtendInfo {
        uint32_t value;
        char text[12];
    };

    /// The arguments of a discovery mode. Addresses are dotted IPv4 texts. Zero what the mode does not use.
    struct _DiscoveryModeInfo {
        union {
            char unicastIp[16];     ///< discoveryUnicast: the device to ask
            _ExtendInfo extendInfo; ///< both extended modes
        };
        char extendUnicastIp[16]; ///< discoveryExtendUnicast: the device to ask
        uint64_t reserved;
    };
};

static_assert(sizeof(DiscoveryTypes::_DiscoveryModeInfo) == 40);

} // namespace Korva::GenICam
