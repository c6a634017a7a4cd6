#pragma once

#include "foundation/utils/ByteWriter.h"
#include "platform/Adapters.h"
#include "platform/LinkWatch.h"
#include "platform/RawUdpSender.h"
#include "transport/common/Worker.h"
#include "transport/gige/ReadingTurns.h"
#include "transport/gige/filter/FrameStore.h"

namespace Korva::KRGenTL::Filter {

/// The driver at work for one port of one adapter. "filterLinkWatch" runs as long as it exists, and "filterReceive"
/// between start() and stop(); a wait for an item reads the ring itself meanwhile (see ReadingTurns). Its sockets are
/// all opened at once, so a process may give up its capability afterwards.
///
/// Lock order: the binding's, the reading turn, then the frame store's.
class RingBinding final : private ReadingTurns::Reader {
public:
    /// `adapters` are all those that have the MAC address. Throws std::system_error.
    RingBinding(const std::vector<Platform::Adapter>& adapters, uint16_t port, const Notify& notify);

    uint32_t handle() const { return m_handle; }
    FrameStore& frames() { return m_frames; }

    /// These three are false while started.
    bool takeBlock(Bytes block);
    bool dropBlock();
    /// Throws std::system_error.
    bool start();
    bool stop();

    Platform::RequestResult waitForItem(std::chrono::milliseconds timeout, uint64_t& address);

private:
    void receiveUntil(const std::stop_token& stop);
    ReadingTurns::Wait read() override;
    Platform::WaitResult awaitPackets(Platform::Deadline deadline, const Platform::WakeEvent& wake) override;
    void sendResendRequests(const FrameStore::Round& round);
    void watchLinksUntil(const std::stop_token& stop);

    const uint32_t m_handle = Platform::newDriverHandle();
    const std::vector<Platform::Adapter> m_adapters;
    const Notify m_notify;
    Platform::LinkWatch m_links;
    Platform::PacketRing m_ring;
    Platform::RawUdpSender m_sender;
    FrameStore m_frames;

    std::mutex m_mutex; ///< serialises the requests that configure
    StreamControlBlock* m_block = nullptr;
    bool m_started = false;

    // Of the holder of the reading turn.
    FrameStore::Round m_round;
    ByteWriter m_command;
    uint16_t m_requestId = 0;
    ReadingTurns m_turns{*this, m_ring.fd()};

    Platform::WakeEvent m_stopWatching;
    CWorker m_receiver{"filterReceive"};
    CWorker m_linkWatcher{"filterLinkWatch"};
};

} // namespace Korva::KRGenTL::Filter
