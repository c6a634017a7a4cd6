#pragma once

#include "sim/Frame.h"

#include <array>
#include <memory>

namespace Sim {

/// A stream packet whose data still lies in its block.
struct WirePacket {
    std::array<uint8_t, 20> header{};
    size_t headerSize = 0;
    ByteView data;

    size_t size() const { return headerSize + data.size(); }
    Bytes flattened() const { return Writer().bytes({header.data(), headerSize}).bytes(data).take(); }
};

/// What a frame's packets carry: stored bytes, or the pattern, which needs no memory.
struct Payload {
    std::shared_ptr<const Bytes> bytes;
    size_t size = 0;
    uint32_t patternSeed = 0;
};

/// A frame cut into GVSP packets.
class Block {
public:
    /// `packetSize` includes the IP and UDP headers. A `loose` block is sent as CameraConfig::loose says.
    Block(const Frame& frame, Payload payload, size_t packetSize, bool extendedIds, bool loose = false);

    uint64_t id() const { return m_id; }
    uint32_t trailerId() const { return m_trailerId; }
    size_t storedBytes() const { return m_payload.bytes ? m_payload.size : 0; }

    WirePacket packet(uint32_t packetId, uint16_t status, bool resent) const;

    /// A header that answers a resend request for a packet that is gone.
    static WirePacket unavailable(uint64_t blockId, uint32_t packetId, bool extendedIds);

private:
    ByteView dataOf(uint32_t packetId) const;

    uint64_t m_id;
    bool m_extendedIds;
    Payload m_payload;
    size_t m_dataPerPacket;
    uint32_t m_trailerId;
    Bytes m_leader;
    Bytes m_trailer;
    Bytes m_filledUp; ///< the last data packet's data, as long as the others; empty unless loose
};

} // namespace Sim
