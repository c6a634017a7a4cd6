#pragma once

#include "foundation/utils/ByteWriter.h"
#include "transport/contract/TLInfo.h"
#include "transport/contract/TLRecords.h"
#include "transport/gev/IpText.h"

/// The packets of the GigE Vision control protocol. Every number on this side of the codec is in host byte order.
namespace Korva::KRGenTL::Gvcp {

inline constexpr uint16_t Port = 3956;
inline constexpr size_t MaxPacketSize = 576;
inline constexpr size_t MaxRegisterReads = 136;
inline constexpr size_t MaxRegisterWrites = 68;
inline constexpr size_t MaxMemoryPiece = 536;

enum class Command : uint16_t {
    discovery = 0x0002,
    forceIp = 0x0004,
    packetResend = 0x0040,
    readRegisters = 0x0080,
    writeRegisters = 0x0082,
    readMemory = 0x0084,
    writeMemory = 0x0086,
    pending = 0x0088, ///< exists only as an acknowledge
    event = 0x00C0,
    eventData = 0x00C2,
    extendedDiscovery = 0x0200, ///< acknowledged as a discovery
};

/// A device may answer with any other number too.
enum class Status : uint16_t {
    success = 0x0000,
    packetResend = 0x0100,
    notImplemented = 0x8001,
    invalidParameter = 0x8002,
    invalidAddress = 0x8003,
    writeProtect = 0x8004,
    badAlignment = 0x8005,
    accessDenied = 0x8006,
    busy = 0x8007,
    packetUnavailable = 0x800C,
    error = 0x8FFF,
    noAnswer = 0x9000, ///< ours: nothing at all came back
};

/// The TLError code that reports a failed status.
int errorFromStatus(Status status);

/// The text of a code that errorFromStatus() gives; "Generic Error" for any other.
const char* errorText(int code);

struct RegisterWrite {
    uint32_t address;
    uint32_t value;
};

struct IpSettings {
    uint32_t address = 0;
    uint32_t subnetMask = 0;
    uint32_t gateway = 0;

    bool operator==(const IpSettings&) const = default;
};

struct DiscoveryRequest {
    /// Devices of our own make answer only when this selects them.
    struct Extension {
        uint32_t info;
        std::string text; ///< at most 11 characters are sent
    };

    bool broadcast = true;
    std::optional<Extension> extension;
};

struct ResendRequest {
    uint16_t channel;
    uint64_t blockId;
    uint32_t firstPacketId;
    uint32_t lastPacketId;
    bool extendedIds;
};

// Each encoder replaces what `out` holds, so that one writer serves any number of requests without allocating.
// Callers keep the Max... limits above.
void encodeReadRegisters(ByteWriter& out, uint16_t id, std::span<const uint32_t> addresses, bool acknowledge);
void encodeWriteRegisters(ByteWriter& out, uint16_t id, std::span<const RegisterWrite> writes, bool acknowledge);
/// Asks for `count` bytes rounded up to whole words.
void encodeReadMemory(ByteWriter& out, uint16_t id, uint32_t address, size_t count);
/// Pads the data with zeros to whole words.
void encodeWriteMemory(ByteWriter& out, uint16_t id, uint32_t address, Bytes data);
void encodePacketResend(ByteWriter& out, uint16_t id, const ResendRequest& request);
void encodeDiscovery(ByteWriter& out, uint16_t id, const DiscoveryRequest& request);
void encodeForceIp(ByteWriter& out, uint16_t id, const MacAddress& mac, const IpSettings& settings);

struct Acknowledge {
    Status status;
    uint16_t answer;
    uint16_t id;
    Bytes payload; ///< what the length field names, but never more than arrived
    Bytes body;    ///< all that arrived after the header

    bool answers(Command command, uint16_t requestId) const
    {
        return answer == static_cast<uint16_t>(command) + 1 && id == requestId;
    }
};

std::optional<Acknowledge> parseAcknowledge(ByteReader in);

/// The device's information record, from the body of a discovery acknowledge.
std::optional<CTLInfo> parseDeviceInfo(ByteReader in);

/// An EVENT or EVENTDATA command.
struct EventMessage {
    Command command;
    uint16_t id;
    std::vector<SEventParam> events; ///< their data points into the datagram
};

/// Nothing for any other datagram. An event that did not arrive whole is left out.
std::optional<EventMessage> parseEventMessage(ByteReader in);

void encodeEventAcknowledge(ByteWriter& out, const EventMessage& message);

} // namespace Korva::KRGenTL::Gvcp
