#pragma once

#include "qxsdk/core/StreamStatisticsInfo.h"
#include "transport/gev/BlockAssembly.h"
#include "transport/gev/RateWindow.h"
#include "transport/gev/StreamEvent.h"

namespace Korva::KRGenTL {

struct ResendRequest {
    uint64_t blockId = 0;
    uint32_t firstPacketId = 0;
    uint32_t lastPacketId = 0; ///< may be Gvsp::endOfBlock()
    bool extendedIds = false;
};

/// Turns GVSP packets into frames: packets and time go in, frames and resend requests come out. A buffer is free, in
/// assembly (two at most) or ready, until it is taken. The owner serialises all calls.
class Reassembler {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Statistics = GenICam::GigEStreamStatisticsInfo;

    static constexpr uint32_t noLimit = Gvsp::maxPacketsPerBlock;

    struct Settings {
        uint32_t packetSize = 0;  ///< of a full packet, GVSP header included
        uint32_t payloadSize = 0; ///< expected; serves only to guess the trailer's packet id
        uint32_t grabStrategy = 0;
        bool resend = false;
        bool mayBeCompressed = false; ///< a payload shorter than its image is then no fault
    };

    struct Limits {
        std::chrono::milliseconds interPacketTimeout{0}; ///< silence before packets are asked for again; 0: never
        uint32_t retries = 3;                            ///< such requests per frame
        bool giveUpAfterRetries = false;                 ///< else the frame waits until newer ones push it out
        uint32_t consecutiveResends = noLimit;           ///< packets in one request
        uint32_t lostPackets = noLimit;                  ///< packets that one frame may lack at a time
    };

    struct CompleteBlock {
        BlockBuffer buffer;
        SGigEFrameInfo info;
        Bytes leaderPacket; ///< valid during the call
        Bytes trailerPacket;
        /// The bytes from the start that the buffer holds. Fewer than the frame's size after Room::skipBytes left out
        /// a packet that carries some of them, though that size may lie within the buffer.
        size_t held = 0;
        size_t needed = 0; ///< the bytes of buffer that would have held every packet of the block whole

        bool isWhole() const { return info.size <= held; }
    };

    enum class Room {
        made,       ///< the buffer is large enough now
        dropPacket, ///< as if it had not arrived
        skipBytes,  ///< count the packet, so that the frame's size is learnt
    };

    /// Called from within receive() and checkSilence(); it must not call back.
    class Listener {
    public:
        /// The bytes of a packet lie beyond the buffer.
        virtual Room makeRoom(BlockBuffer& buffer, uint32_t packetId, size_t offset, size_t length) = 0;
        /// The buffer is about to become ready.
        virtual void blockComplete(const CompleteBlock& block) = 0;
        virtual void blockDropped(const DroppedBlock& block) = 0;
        /// False when the request will not be sent.
        virtual bool requestResend(const ResendRequest& request) = 0;

    protected:
        ~Listener() = default;
    };

    explicit Reassembler(Listener& listener) : m_listener(listener) {}

    /// Begins a stream: all buffers become free, the counters zero, and any block id may come next.
    void start(const Settings& settings);
    void setResend(bool on) { m_settings.resend = on; }
    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }

    void receive(Bytes datagram, TimePoint now);

    /// When checkSilence() has something to do, unless a packet comes first.
    std::optional<TimePoint> silenceDeadline() const;
    void checkSilence(TimePoint now);

    /// Payload bytes of the newest frame that the device has probably yet to send; 0 when a frame may end any moment.
    size_t bytesAwaited() const;

    void addBuffer(const BlockBuffer& buffer) { m_free.push_back(buffer); }
    size_t freeCount() const { return m_free.size(); }
    void removeBuffers();

    /// A fetch begins: the strategy may want nothing that has begun to arrive.
    void beginFetch();
    bool hasReady() const { return !m_ready.empty(); }
    /// The frame that the strategy picks. Needs hasReady().
    BlockBuffer takeReady();
    /// Frees the buffers that are ready or in assembly.
    void discardFrames();

    Statistics& statistics() { return m_statistics; }

private:
    enum class Scan { previousFrame, silence };
    enum class Outcome { entered, dropped, malformed };

    BlockAssembly* findBlock(const Gvsp::Packet& packet, TimePoint now);
    BlockAssembly* assemblyOf(uint64_t blockId) const;
    bool leaderProvesRestart(const Gvsp::Packet& packet) const;
    bool followsLastBlock(const Gvsp::Packet& packet);
    void restartNumbering(uint32_t blocksMissed);
    BlockAssembly* beginBlock(const Gvsp::Packet& packet, TimePoint now);
    void advanceTo(uint64_t blockId);
    std::optional<BlockBuffer> takeBuffer();
    void checkIsDropFrame(const Gvsp::Packet& packet);

    bool dealPacket(BlockAssembly& block, const Gvsp::Packet& packet, Bytes datagram);
    Outcome enterLeader(BlockAssembly& block, const Gvsp::Packet& packet, Bytes datagram);
    Outcome enterTrailer(BlockAssembly& block, const Gvsp::Packet& packet, Bytes datagram);
    Outcome enterPayload(BlockAssembly& block, const Gvsp::Packet& packet);
    void revokeShortPacket(BlockAssembly& block);
    void complete(BlockAssembly& block, TimePoint now);

    void checkCurrentFrame(BlockAssembly& block, uint32_t packetId);
    void scanGaps(BlockAssembly& block, Scan scan);
    bool withinLimits(BlockAssembly& block, uint32_t gap, uint32_t lacking);
    void requestResend(const BlockAssembly& block, uint32_t first, uint32_t last);

    void giveUp(BlockAssembly& block, StreamEvent reason, std::optional<uint16_t> status = {});
    BlockBuffer endAssembly(BlockAssembly& block);
    void freeReady(size_t keep);
    uint32_t packetCapacity(bool extendedIds) const;

    Listener& m_listener;
    Settings m_settings;
    Limits m_limits;

    std::deque<BlockBuffer> m_free;
    std::deque<BlockBuffer> m_ready;
    std::array<BlockAssembly, 2> m_assemblies;
    BlockAssembly* m_current = nullptr;  ///< of m_lastBlockId, until it is complete or given up
    BlockAssembly* m_previous = nullptr; ///< an older block that still lacks packets

    uint64_t m_lastBlockId = 0;
    uint32_t m_lastTrailerPacketId = 0;
    SGigEFrameInfo m_newestLeader; ///< outlasts start(), after which the end of its block may yet arrive
    uint64_t m_lastStaleLeader = 0;
    uint32_t m_staleLeaders = 0;
    TimePoint m_lastPacketTime;

    Statistics m_statistics{};
    RateWindow m_rates;
};

/// The frames that the device sent, or must have sent, and that were not received.
template <class Statistics>
uint32_t lostFrameCount(const Statistics& statistics)
{
    return statistics.missingBlockID + statistics.tooManyLostPacketBlock + statistics.tooManyConsecutiveResendsBlock +
           statistics.lostPacketBlock + statistics.imageError;
}

} // namespace Korva::KRGenTL
