#pragma once

#include "qxsdk/CxxStandard.h"

#include <cstdint>

namespace Korva::GenICam {

/// The enumerations and records of the camera classes, which name them as their own: write
/// `ICamera::accessPermissionControl`.
struct CameraTypes {
    /// The technology by which a camera is reached.
    enum ECameraType : uint32_t {
        typeGige = 0,
        typeU3v = 1,
        typeCL = 2,
        typePCIe = 3,
        typeLocal = 4,
        typeGenTL = 5,
        typeCLCaptureCard = 6,
        typeCLCardCamera = 7,
        typeCXPCaptureCard = 8,
        typeCXPCamera = 9,
        typeGigECaptureCard = 10,
        typeGigECardCamera = 11,
        typeUndefined = 255,
    };

    /// What a connection may do with a GigE Vision camera. Other technologies know no permissions.
    enum ECameraAccessPermission : uint32_t {
        accessPermissionOpen = 0,
        accessPermissionExclusive = 1,
        accessPermissionControl = 2,
        accessPermissionControlWithSwitchover = 3,
        accessPermissionMonitor = 4, ///< watch only: nothing is written to the camera
        accessPermissionUnknown = 254,
        accessPermissionUndefined = 255,
    };

    /// A number that the application may keep with a camera. Only these values have a meaning to the library.
    enum ECameraDiscoveryMethod : uint32_t {
        discoveryMethodDefault = 0,
        discoveryMethodPassive = 1, ///< starting and stopping a grab send no command to the camera
    };

    /// Where a GigE Vision camera sends its stream.
    struct _STRANSMISSION_TYPE {
        uint32_t type;      ///< 0: unicast to this host; 1: multicast to the address and port below
        uint32_t ipAddress; ///< the first number of the dotted form is the most significant byte
        uint16_t port;
        uint8_t reserved[130];
    };

    /// The capture-card port of a card, or of a camera behind one.
    struct stCardInterfaceInfo {
        uint32_t nBoardMode;
        uint32_t nPortIndex;
        /// The text that a card's port and the camera behind it have in common. For CameraLink it begins at byte 4,
        /// after a uint32_t that holds a card's port number.
        char szPortInfo[248];
    };

    /// One defective pixel.
    struct SBadPointInfo {
        uint32_t pixel[3];
        uint32_t reserved[29];
    };
};

} // namespace Korva::GenICam
