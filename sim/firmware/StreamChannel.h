#pragma once

#include "sim/firmware/Board.h"
#include "sim/firmware/Burst.h"

#include <random>

namespace Sim {

/// Puts frames on the wire: paces their packets, lets the faults at them, and keeps them for resending.
class StreamChannel {
public:
    explicit StreamChannel(Board& board);

    void reset();
    void close();
    bool isOpen() const { return destination().port != 0; }
    bool isBusy() const { return m_current != nullptr; }

    uint64_t takeBlockId();
    void setNextBlockId(uint64_t blockId) { m_nextBlockId = blockId; }

    void begin(const Frame& frame, Payload payload);
    /// Sends what is due of the frame begun, at most one burst's worth, and says when to come again.
    Time run(Time now);
    /// Lets go of the packets that wait to be overtaken.
    void releaseHeldPackets();
    void resend(const ResendRequest& request);
    bool sendRaw(ByteView datagram);
    /// Sends the packets that have passed the faults and wait for their burst to fill.
    void flush();

    void setScript(PacketScript script) { m_script = makeHook(std::move(script)); }
    void setLoss(double probability, uint32_t seed);

private:
    /// A packet that the faults have taken out of its block.
    struct LoosePacket {
        Bytes datagram;
        unsigned copies = 1;
        unsigned overtakenBy = 0;
        std::function<bool()> until = {};
    };

    Endpoint destination() const;
    bool usesExtendedIds() const;
    size_t packetSize() const;
    uint16_t onPacketSizeWritten(uint32_t value);
    std::chrono::nanoseconds wireTime(size_t bytes) const;

    void remember(std::shared_ptr<const Block> block);
    void sendBurst(Time now);
    void transmit(const Block& block, uint32_t packetId, bool resent);
    void mistreat(const WirePacket& packet, const Fate& fate);
    void overtakeHeldPackets();
    void send(const WirePacket& packet, unsigned copies);
    void send(const LoosePacket& packet);

    Board& m_board;
    uint64_t m_nextBlockId = 1;
    std::shared_ptr<const Block> m_current;
    uint32_t m_nextPacketId = 0;
    std::deque<std::shared_ptr<const Block>> m_history;
    Time m_wireFreeAt;
    Burst m_burst;

    Hook<PacketScript> m_script;
    std::bernoulli_distribution m_isLost{0};
    std::mt19937_64 m_random;
    std::vector<LoosePacket> m_held;
    std::multimap<Time, LoosePacket> m_delayed;
};

} // namespace Sim
