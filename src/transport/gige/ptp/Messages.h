#pragma once

#include "foundation/utils/ByteReader.h"
#include "transport/gev/IpText.h"

#include <chrono>
#include <compare>

/// The messages of a two-step IEEE 1588-2008 master clock over UDP and IPv4.
namespace Korva::KRGenTL::Ptp {

inline constexpr const char* Group = "224.0.1.129";
inline constexpr uint16_t EventPort = 319;
inline constexpr uint16_t GeneralPort = 320;

using Message = std::vector<uint8_t>;
using Timestamp = std::chrono::sys_time<std::chrono::nanoseconds>;
using ClockIdentity = uint64_t;

struct PortIdentity {
    ClockIdentity clock = 0;
    uint16_t number = 1;

    bool operator==(const PortIdentity&) const = default;
};

/// The fields are in their order of rank, and the smaller clock is the better one. The defaults are this host's.
struct Grandmaster {
    uint8_t priority1 = 200;
    uint8_t clockClass = 251;
    uint8_t clockAccuracy = 0xFE;
    uint16_t offsetScaledLogVariance = 0xFFFF;
    uint8_t priority2 = 200;
    ClockIdentity identity = 0;

    auto operator<=>(const Grandmaster&) const = default;
};

struct DelayRequest {
    uint64_t correction = 0;
    PortIdentity source;
    uint16_t sequenceId = 0;
};

/// The EUI-64 of an adapter.
ClockIdentity clockIdentityOf(const MacAddress& mac);

/// Never 0.
constexpr uint16_t nextSequenceId(uint16_t id)
{
    return id == UINT16_MAX ? 1 : static_cast<uint16_t>(id + 1);
}

// Each gives nothing for a datagram of another type, or one that is cut short.
std::optional<Grandmaster> parseAnnounce(ByteReader in);
std::optional<DelayRequest> parseDelayRequest(ByteReader in);

Message buildAnnounce(PortIdentity source, uint16_t sequenceId, const Grandmaster& grandmaster);
Message buildSync(PortIdentity source, uint16_t sequenceId);
Message buildFollowUp(PortIdentity source, uint16_t sequenceId, Timestamp syncSent);
Message buildDelayResponse(PortIdentity source, const DelayRequest& request, Timestamp received);

} // namespace Korva::KRGenTL::Ptp
