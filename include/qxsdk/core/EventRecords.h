#pragma once

#include "qxsdk/infra/String.h"
#include "qxsdk/infra/Vector.h"

#include <cstdint>

// The records that event subscribers receive. A record lives only for the call: copy what you keep.

namespace Korva::GenICam {

/// The camera was lost or is back. Delivered on the camera's thread "cameraState".
struct SConnectArg {
    enum EEvent : uint32_t { offLine = 0, onLine = 1 };

    uint32_t event; ///< An EEvent.
};

/// Something happened to a frame of the camera's stream. Delivered on the camera's thread "streamEvtTranspond".
struct SStreamArg {
    enum EStreamEvent : uint32_t {
        streamEventNormal = 1,                    ///< The frame was handed out.
        streamEventLostPacket = 3,                ///< The frame was given up for missing packets.
        streamEventImageError = 4,                ///< The device marked the frame as bad; see `status`.
        streamEventStreamChannelError = 5,        ///< The stream must be restarted.
        streamEventTooManyConsecutiveResends = 6, ///< The frame was given up: too long a run of missing packets.
        streamEventTooManyLostPacket = 7,         ///< The frame was given up: too many missing packets.
        streamEventTooManyResendRequests = 8,     ///< The frame was given up: too many requests for one packet.
    };

    uint32_t channel;           ///< The stream channel.
    uint64_t blockID;           ///< The frame's block id.
    uint64_t timestamp;         ///< The frame's time stamp.
    uint32_t streamEventStatus; ///< An EStreamEvent.
    uint32_t status;            ///< The status as the transport layer reports it.
    uint8_t reserved[40];
};

/// Features of the camera changed. Delivered on the thread "proc"; the record with no names that follows each
/// message-channel event is delivered on the transport's message thread, possibly at the same time.
struct SParamUpdataArg {
    bool isPoll = false; ///< Always false.
    uint8_t reserved[47] = {};
    Infra::TVector<Infra::CString> paramNamesList; ///< The features that changed.
};

/// A GigE Vision camera sent an event, and the features bound to it have their new values. Delivered on the
/// transport's message thread.
struct SMsgChannelArg {
    uint16_t eventID = 0;
    uint16_t channelID = 0; ///< The stream channel that the event refers to.
    uint64_t blockID = 0;
    uint64_t timestamp = 0;
    uint8_t reserved[32] = {};
    Infra::TVector<Infra::CString> paramNamesList; ///< Always empty: the names arrive as parameter updates.
};

/// A camera sent an event; here are its own bytes. Delivered on the transport's message thread.
struct SMsgEventArg {
    uint16_t eventID;
    uint16_t channelID; ///< The stream channel that the event refers to.
    uint64_t blockID;
    uint64_t timestamp;
    const uint8_t* eventData; ///< Valid only during the call.
    uint32_t eventDataLen;    ///< Bytes at `eventData`.
};

} // namespace Korva::GenICam
