#pragma once

#include <cstdint>

namespace Korva::KRGenTL {

/// What became of a frame. Applications see these numbers.
enum class StreamEvent : uint32_t {
    frameDelivered = 1,
    overridden = 2, ///< its buffer was needed for a newer frame; no error
    packetLost = 3,
    imageError = 4,
    tooManyConsecutiveResends = 6,
    tooManyLostPackets = 7,
    tooManyResendRetries = 8,
};

struct DroppedBlock {
    StreamEvent reason{};
    uint64_t blockId = 0;
    uint64_t timeStamp = 0;
    uint32_t status = 0;
};

} // namespace Korva::KRGenTL
