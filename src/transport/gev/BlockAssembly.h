#pragma once

#include "transport/gev/PacketSet.h"

#include <chrono>

namespace Korva::KRGenTL {

/// Memory for one block's payload. The id is its owner's.
struct BlockBuffer {
    uint32_t id = 0;
    MutableBytes memory;
};

/// A leader or trailer packet as it arrived, cut to the greatest length that the protocol allows.
class ControlPacket {
public:
    void assign(Bytes packet)
    {
        m_size = std::min(packet.size(), m_bytes.size());
        std::copy_n(packet.begin(), m_size, m_bytes.begin());
    }
    Bytes bytes() const { return {m_bytes.data(), m_size}; }

private:
    std::array<uint8_t, Gvsp::maxControlPacketSize> m_bytes;
    size_t m_size = 0;
};

/// One block whose packets are arriving. A packet is entered only when it agrees with those before it, so a block that
/// has all its packets has no hole.
struct BlockAssembly {
    using TimePoint = std::chrono::steady_clock::time_point;

    struct Progress {
        uint64_t blockId = 0;
        bool extendedIds = false;
        TimePoint firstPacketTime;

        std::optional<SGigEFrameInfo> leader;
        std::optional<Gvsp::Trailer> trailer;
        uint32_t trailerId = 0;
        uint32_t lastPayloadId = 0; ///< the highest so far
        bool lastPayloadIsShort = false;
        size_t payloadEnd = 0; ///< bytes up to the end of that packet
        /// Where the first packet lies whose bytes the buffer had no room for (Room::skipBytes): the bytes that the
        /// buffer holds end there.
        size_t skippedFrom = SIZE_MAX;

        uint32_t lastInOrder = 0; ///< all ids up to this one have arrived or been asked for
        uint32_t silenceScans = 0;
    };

    Progress progress;
    BlockBuffer buffer;
    PacketSet packets;
    ControlPacket leaderPacket;
    ControlPacket trailerPacket;

    bool isComplete() const { return progress.trailer && packets.count() == progress.trailerId + 1; }
};

} // namespace Korva::KRGenTL
