/*
 * Cuts a frame into a leader, data packets and a trailer, and builds any of them on request from
 * its packet id. Id 0 is the leader, the data starts at 1 and the trailer comes last. Only the
 * header is made anew for each packet; leader and trailer are prepared once and, like stored
 * payload, handed out as views, so the block must outlive its packets.
 */
#include "sim/firmware/Block.h"

#include "sim/Picture.h"

#include <algorithm>

namespace Sim {

namespace {

enum class Format : uint8_t { Leader = 1, Trailer = 2, Data = 3 };

constexpr uint8_t ExtendedIdFormat = 0x80;
constexpr uint16_t ResentFlag = 0x0001;
constexpr uint32_t ChunkLayoutId = 1;

size_t headerSize(bool extendedIds)
{
    return extendedIds ? 20 : 8;
}

// The two layouts differ in more than width: the short one has the block id where the long one has
// its flags, so it cannot show that a packet is resent.
WirePacket headerOnly(uint16_t status, uint64_t blockId, Format format, uint32_t packetId, bool extendedIds,
                      bool resent)
{
    WirePacket packet{.headerSize = headerSize(extendedIds)};
    setBig(packet.header, 0, 2, status);
    packet.header[4] = static_cast<uint8_t>(format);
    if (extendedIds) {
        setBig(packet.header, 2, 2, resent ? ResentFlag : 0);
        packet.header[4] |= ExtendedIdFormat;
        setBig(packet.header, 8, 8, blockId);
        setBig(packet.header, 16, 4, packetId);
    } else {
        setBig(packet.header, 2, 2, blockId);
        setBig(packet.header, 5, 3, packetId);
    }
    return packet;
}

Bytes leaderOf(const Frame& frame)
{
    Writer leader;
    leader.u16(0).u16(frame.payloadType).u64(frame.timestamp);
    if (frame.payloadType != PayloadType::Chunks) {
        leader.u32(frame.pixelFormat).u32(frame.width).u32(frame.height).u32(frame.offsetX).u32(frame.offsetY);
        leader.u16(frame.paddingX).u16(frame.paddingY);
    }
    return leader.take();
}

// A pure chunk payload reports its size where the others report the height. Extended chunks add
// the size and the layout id behind it.
Bytes trailerOf(const Frame& frame, size_t payloadSize, bool loose)
{
    const size_t size = loose ? 0 : payloadSize;
    const size_t height = loose ? 0 : frame.height;
    Writer trailer;
    trailer.u16(0).u16(frame.payloadType).u32(frame.payloadType == PayloadType::Chunks ? size : height);
    if (frame.payloadType & PayloadType::ExtendedChunkBit)
        trailer.u32(size).u32(loose ? 0 : ChunkLayoutId);
    return trailer.take();
}

} // namespace

// The initialisers build on each other in the order of the members: the payload is moved first, so
// its size is read from m_payload. A packetSize must exceed all headers. With 1000 bytes per
// packet, 2500 bytes take packets 1 to 3 and the trailer is 4; an empty payload has its trailer at
// 1.
Block::Block(const Frame& frame, Payload payload, size_t packetSize, bool extendedIds, bool loose)
    : m_id(frame.blockId), m_extendedIds(extendedIds), m_payload(std::move(payload)),
      m_dataPerPacket(packetSize - IpAndUdpHeaders - headerSize(extendedIds)),
      m_trailerId(static_cast<uint32_t>((m_payload.size + m_dataPerPacket - 1) / m_dataPerPacket + 1)),
      m_leader(leaderOf(frame)), m_trailer(trailerOf(frame, m_payload.size, loose))
{
    if (loose && m_trailerId > 1) {
        // Filled in a local buffer because dataOf() returns m_filledUp once that is not empty. The
        // rest of the packet stays 0.
        Bytes filledUp(m_dataPerPacket);
        const ByteView last = dataOf(m_trailerId - 1);
        std::copy(last.begin(), last.end(), filledUp.begin());
        m_filledUp = std::move(filledUp);
    }
}

// Valid for ids from 1 to m_trailerId - 1 only; 0 would make the offset wrap.
ByteView Block::dataOf(uint32_t packetId) const
{
    if (packetId == m_trailerId - 1 && !m_filledUp.empty())
        return m_filledUp;
    const size_t offset = (packetId - 1) * m_dataPerPacket;
    const ByteView rest =
        m_payload.bytes ? ByteView(*m_payload.bytes).subspan(offset) : patternAt(m_id, offset, m_payload.patternSeed);
    // Shortens the last packet to what is left: 500 bytes at offset 2000 of 2500.
    return rest.first(std::min(m_dataPerPacket, m_payload.size - offset));
}

WirePacket Block::packet(uint32_t packetId, uint16_t status, bool resent) const
{
    const Format format = packetId == 0 ? Format::Leader : packetId == m_trailerId ? Format::Trailer : Format::Data;
    WirePacket packet = headerOnly(status, m_id, format, packetId, m_extendedIds, resent);
    if (format != Format::Data) {
        packet.data = format == Format::Leader ? m_leader : m_trailer;
        return packet;
    }

    packet.data = dataOf(packetId);
    return packet;
}

// Static, since the block itself may no longer exist; the ids from the request are enough.
WirePacket Block::unavailable(uint64_t blockId, uint32_t packetId, bool extendedIds)
{
    return headerOnly(Status::PacketUnavailable, blockId, Format::Data, packetId, extendedIds, true);
}

} // namespace Sim
