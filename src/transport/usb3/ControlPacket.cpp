/*
 * Builds the command packets of the USB3 Vision control protocol and reads acknowledges and events
 * back out of received bytes. The parsers read through a ByteReader and check overran() before
 * they return a result. Parsed data stays a view into the packet, so the received buffer must
 * outlive it.
 */
#include "transport/usb3/ControlPacket.h"

#include "foundation/utils/ByteWriter.h"

namespace Korva::KRGenTL::U3vcp {
namespace {

constexpr size_t addressSize = 8;
constexpr size_t eventHeaderSize = 12; ///< reserved, event id and time stamp, within the command data

ByteWriter header(uint16_t flags, uint16_t command, size_t dataLength, uint16_t requestId)
{
    ByteWriter packet;
    packet.le32(Prefix).le16(flags).le16(command).le16(static_cast<uint16_t>(dataLength)).le16(requestId);
    return packet;
}

} // namespace

uint16_t RequestIds::next()
{
    uint16_t id = m_next.load();
    uint16_t following = 0;
    // A failed exchange reloads id, so the successor is worked out again and two threads cannot
    // take the same turn; 0xFFFF is followed by 0x1001.
    do
        following = id == UINT16_MAX ? first : static_cast<uint16_t>(id + 1);
    while (!m_next.compare_exchange_weak(id, following));
    return id;
}

std::vector<uint8_t> readMemCommand(uint16_t requestId, uint64_t address, uint16_t count)
{
    // The data length counts the address, a zero field and the count, 8 + 4 = 12; with the header
    // the packet has 24 bytes.
    return header(AcknowledgeRequested, Command::ReadMem, addressSize + 4, requestId)
        .le64(address)
        .le16(0)
        .le16(count)
        .take();
}

std::vector<uint8_t> writeMemCommand(uint16_t requestId, uint64_t address, Bytes data, bool acknowledge)
{
    return header(acknowledge ? AcknowledgeRequested : 0, Command::WriteMem, addressSize + data.size(), requestId)
        .le64(address)
        .bytes(data)
        .take();
}

std::optional<Acknowledge> parseAcknowledge(Bytes packet)
{
    ByteReader in(packet);
    Acknowledge acknowledge;
    acknowledge.prefix = in.le32();
    acknowledge.status = in.le16();
    acknowledge.command = in.le16();
    const uint16_t length = in.le16();
    acknowledge.requestId = in.le16();
    acknowledge.data = in.bytes(length);
    return in.overran() ? std::nullopt : std::optional(acknowledge);
}

std::optional<uint16_t> pendingTimeout(const Acknowledge& acknowledge)
{
    ByteReader in(acknowledge.data);
    in.skip(2);
    const uint16_t timeout = in.le16();
    return in.overran() ? std::nullopt : std::optional(timeout);
}

std::optional<uint16_t> bytesWritten(const Acknowledge& acknowledge)
{
    // Both acknowledges carry two skipped bytes and then a u16, so one reader serves.
    return pendingTimeout(acknowledge);
}

std::optional<EventPacket> parseEvent(Bytes packet)
{
    ByteReader in(packet);
    in.skip(8);
    const uint16_t length = in.le16();
    in.skip(2);
    // The length includes the 12 event header bytes: 20 leaves 8 bytes of data, and a value below
    // 12 would wrap in the subtraction below.
    if (in.overran() || length < eventHeaderSize || length > in.remaining())
        return std::nullopt;
    EventPacket event;
    in.skip(2);
    event.eventId = in.le16();
    event.timestamp = in.le64();
    event.data = in.bytes(length - eventHeaderSize);
    return in.overran() ? std::nullopt : std::optional(event);
}

} // namespace Korva::KRGenTL::U3vcp
