#pragma once

#include "platform/Driver.h"
#include "platform/PacketRing.h"
#include "transport/gev/Reassembler.h"
#include "transport/gige/filter/FilterProtocol.h"

#include <condition_variable>

namespace Korva::KRGenTL::Filter {

/// Does not block.
using Notify = std::function<void(const Notification&)>;

/// The driver's side of a stream-control block: it turns the ring's packets into data items in the block's buffers, and
/// keeps the block's counters. Any thread may call it; only the notifications are sent under its lock.
class FrameStore final : private Reassembler::Listener {
public:
    /// What the ring's thread has to do after a round.
    struct Round {
        enum class Ring { empty, drained, hasMore, held };

        Ring ring = Ring::empty; ///< `held`: the client has yet to set the started flag, and nothing was read
        std::vector<ResendRequest> requests;
        uint32_t localAddress = 0; ///< where the device sends to, unless that is a group
        std::optional<Reassembler::TimePoint> deadline;
        size_t bytesAwaited = 0;
    };

    explicit FrameStore(Notify notify) : m_notify(std::move(notify)) {}

    /// Null for none. Items that are out are forgotten, unless the block is the one already set. Not while open.
    void setBlock(StreamControlBlock* block);

    /// Reception begins once the client has set the block's started flag too.
    void open();
    /// Ends the waits, and drops the frames that are not out.
    void close();

    /// Takes a bounded number of packets from the ring, and attends to the time-out.
    void receive(Platform::PacketRing& ring, Round& round);

    /// A fetch begins, and gets the ticket that the two below take.
    uint64_t beginFetch();
    /// Whether the fetch would end now, with an item or because the store has closed.
    bool fetchEnds(uint64_t fetch);
    Platform::RequestResult waitForItem(uint64_t fetch, Platform::Deadline deadline, uint64_t& address);
    bool giveBack(uint64_t address);
    bool clear();

private:
    struct Buffer {
        MutableBytes memory;
        bool isOut = false;

        ItemRecord& record() const { return *reinterpret_cast<ItemRecord*>(memory.data()); }
    };

    bool isReceiving();
    bool isClosedSince(uint64_t fetch) const { return m_state == State::closed || m_closeCount != fetch; }
    void readSettings();
    Round::Ring readPackets(Platform::PacketRing& ring, Reassembler::TimePoint now);
    void publishCounters();
    void offerBuffer(uint32_t index);

    Reassembler::Room makeRoom(BlockBuffer& buffer, uint32_t packetId, size_t offset, size_t length) override;
    void blockComplete(const Reassembler::CompleteBlock& block) override;
    void blockDropped(const DroppedBlock& block) override;
    bool requestResend(const ResendRequest& request) override;

    const Notify m_notify;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    StreamControlBlock* m_block = nullptr;
    std::vector<Buffer> m_buffers;
    Reassembler m_reassembler{*this};
    enum class State { closed, open, receiving } m_state = State::closed;
    uint64_t m_closeCount = 0;
    uint32_t m_localAddress = 0;
    std::vector<ResendRequest> m_requests;
    bool m_frameCompleted = false;
};

/// In host byte order.
uint32_t deviceAddressOf(const StreamControlBlock& block);

} // namespace Korva::KRGenTL::Filter
