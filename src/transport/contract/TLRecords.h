#pragma once

#include <cstdint>

/// The plain records that cross the transport-layer contract.
namespace Korva::KRGenTL {

/// Has the numbers of the core's enumeration of the same name; the contract carries them as uint32_t.
enum ECameraAccessPermission : uint32_t {
    accessPermissionOpen = 0,
    accessPermissionExclusive = 1,
    accessPermissionControl = 2,
    accessPermissionControlWithSwitchover = 3,
    accessPermissionMonitor = 4, ///< watch only: nothing is ever written to the device
    accessPermissionUnknown = 254,
    accessPermissionUndefined = 255,
};

/// The enumerator's name, or "Unknown".
const char* getAccessPermissionName(uint32_t permission);

/// One event of a device's message channel.
struct SEventParam {
    uint16_t eventId = 0;
    uint16_t channelId = 0;
    uint64_t blockId = 0;
    uint64_t timeStamp = 0;
    const uint8_t* data = nullptr; ///< this event within its message; valid until the callback returns
    uint32_t dataLength = 0;       ///< bytes at `data` for the node map: the whole message for its first event, else 0
    uint32_t eventSize = 0;        ///< bytes of this event, header included
    uint32_t headerSize = 0;
};

/// One event of a stream.
struct structStreamEventInfo {
    static constexpr uint32_t kindFrameError = 4;
    static constexpr uint32_t kindFrameDelivered = 8;

    uint32_t kind = 0;
    uint32_t streamEvent = 0; ///< the event code
    uint32_t channel = 0;
    uint64_t blockId = 0;
    uint64_t timeStamp = 0;
    uint32_t status = 0;
};

/// Where a GigE Vision device sends its stream.
struct _STRANSMISSION_TYPE {
    static constexpr uint32_t unicast = 0;
    static constexpr uint32_t multicast = 1;

    uint32_t type = unicast;
    uint32_t ipAddress = 0; ///< host byte order
    uint16_t port = 0;
    uint8_t reserved[130] = {}; ///< stored and handed back unchanged
};
static_assert(sizeof(_STRANSMISSION_TYPE) == 140);

/// One defective pixel.
struct SBadPointInfo {
    uint32_t pixel[3] = {};
    uint32_t reserved[29] = {};
};
static_assert(sizeof(SBadPointInfo) == 128);

/// How a device compresses its images.
struct SImageCompressInfo {
    static constexpr uint32_t lossless = 0;
    static constexpr uint32_t nearLossless = 1;

    uint32_t enabled = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mode = lossless;
    uint8_t reserved[112] = {};
};
static_assert(sizeof(SImageCompressInfo) == 128);

/// One part of a chunk payload.
struct SPayloadPart {
    static constexpr uint32_t image = 1;
    static constexpr uint32_t chunk = 4;
    static constexpr uint32_t jpeg = 6;

    uint32_t partType = 0;
    uint32_t chunkId = 0;
    uint32_t length = 0;
    uint8_t* data = nullptr; ///< inside the frame's memory
    uint8_t reserved[112] = {};
};
static_assert(sizeof(SPayloadPart) == 136);

} // namespace Korva::KRGenTL
