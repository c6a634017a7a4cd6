#pragma once

#include "foundation/utils/ByteReader.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

/// The USB3 Vision control protocol: commands and acknowledges on the control interface's bulk endpoints, and events
/// on the event interface's. Every field is little-endian.
namespace Korva::KRGenTL::U3vcp {

inline constexpr uint32_t Prefix = 0x43563355;      ///< "U3VC"
inline constexpr uint32_t EventPrefix = 0x45563355; ///< "U3VE"
inline constexpr uint16_t AcknowledgeRequested = 0x4000;

namespace Command {
inline constexpr uint16_t ReadMem = 0x0800;
inline constexpr uint16_t ReadMemAck = 0x0801;
inline constexpr uint16_t WriteMem = 0x0802;
inline constexpr uint16_t WriteMemAck = 0x0803;
inline constexpr uint16_t Pending = 0x0805;
inline constexpr uint16_t Event = 0x0C00;
} // namespace Command

/// Written into an acknowledge when no answer of any kind arrived.
inline constexpr uint16_t NoAnswer = 0x9000;

inline constexpr size_t HeaderSize = 12;
inline constexpr size_t ReadCommandSize = 24;
/// The largest answer taken: the header and 1024 bytes of data.
inline constexpr size_t MaxAcknowledgeSize = 1036;
/// The largest command data that one request carries.
inline constexpr size_t MaxCommandData = 1024;

/// Request ids run 0x1001 ... 0xFFFF and then start again; 0 is never used. Safe on any thread.
class RequestIds {
public:
    uint16_t next();

private:
    static constexpr uint16_t first = 0x1001;
    std::atomic<uint16_t> m_next = first;
};

std::vector<uint8_t> readMemCommand(uint16_t requestId, uint64_t address, uint16_t count);
/// Without `acknowledge`, the device answers nothing.
std::vector<uint8_t> writeMemCommand(uint16_t requestId, uint64_t address, Bytes data, bool acknowledge);

struct Acknowledge {
    uint32_t prefix = 0;
    uint16_t status = 0;
    uint16_t command = 0;
    uint16_t requestId = 0;
    Bytes data; ///< the command-specific data, within the received bytes
};

/// Nothing for fewer bytes than a header, or a data length beyond what arrived.
std::optional<Acknowledge> parseAcknowledge(Bytes packet);

/// The time that a pending acknowledge asks for, in milliseconds.
std::optional<uint16_t> pendingTimeout(const Acknowledge& acknowledge);
/// The bytes that a WRITEMEM acknowledge says were written.
std::optional<uint16_t> bytesWritten(const Acknowledge& acknowledge);

struct EventPacket {
    uint16_t eventId = 0;
    uint64_t timestamp = 0;
    Bytes data;
};

/// One event of an event packet; nothing when its lengths do not fit what arrived.
std::optional<EventPacket> parseEvent(Bytes packet);

} // namespace Korva::KRGenTL::U3vcp
