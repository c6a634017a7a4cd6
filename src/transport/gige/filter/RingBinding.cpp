#include "transport/gige/filter/RingBinding.h"

#include "transport/common/driver/DeviceRequest.h"
#include "transport/gev/Gvcp.h"
#include "transport/gige/ReadingPause.h"

#include <map>

namespace Korva::KRGenTL::Filter {
namespace {

using Ring = FrameStore::Round::Ring;

unsigned indexOf(const std::vector<Platform::Adapter>& adapters)
{
    return adapters.size() == 1 ? adapters.front().index : 0;
}

/// Null unless `bytes` are a whole block, in the place that it names itself.
StreamControlBlock* blockIn(Bytes bytes)
{
    auto* block = pointerAt<StreamControlBlock>(addressOf(bytes.data()));
    const bool isBlock = bytes.size() >= sizeof *block && block->ownAddress == addressOf(block) &&
                         bytes.size() == blockSizeFor(block->bufferCount) && block->bufferSize >= bufferSurplus;
    return isBlock && block->packetSize <= UINT16_MAX ? block : nullptr;
}

} // namespace

RingBinding::RingBinding(const std::vector<Platform::Adapter>& adapters, uint16_t port, const Notify& notify)
    : m_adapters(adapters), m_notify(notify), m_ring(indexOf(adapters), port), m_sender(indexOf(adapters)),
      m_frames(notify)
{
    // Without this thread a lost link is still noticed, by the heartbeat.
    m_linkWatcher.start([this](const std::stop_token& stop) { watchLinksUntil(stop); });
}

bool RingBinding::takeBlock(Bytes block)
{
    const std::lock_guard lock(m_mutex);
    if (m_started)
        return false;
    m_block = blockIn(block);
    m_frames.setBlock(m_block);
    return m_block != nullptr;
}

bool RingBinding::dropBlock()
{
    const std::lock_guard lock(m_mutex);
    if (m_started)
        return false;
    m_block = nullptr;
    m_frames.setBlock(nullptr);
    return true;
}

bool RingBinding::start()
{
    const std::lock_guard lock(m_mutex);
    if (m_started || m_block == nullptr)
        return false;

    m_ring.start(std::max(m_block->packetSize, Gvsp::maxControlPacketSize));
    m_frames.open();
    m_started =
        m_receiver.start([this](const std::stop_token& stop) { receiveUntil(stop); }) == CWorker::Start::started;
    if (!m_started)
        m_frames.close();
    return m_started;
}

bool RingBinding::stop()
{
    const std::lock_guard lock(m_mutex);
    m_receiver.stop();
    m_frames.close();
    m_turns.wakeVisitor();
    {
        const std::unique_lock turn = m_turns.holdTurn();
        m_ring.stop();
    }
    m_started = false;
    return true;
}

/// Only while started does anybody read: a fetch ends at once while the frame store is closed.
Platform::RequestResult RingBinding::waitForItem(std::chrono::milliseconds timeout, uint64_t& address)
{
    const Platform::Deadline deadline = Platform::deadlineIn(timeout);
    const uint64_t fetch = m_frames.beginFetch();
    if (timeout.count() > 0)
        m_turns.visit(deadline, [&] { return m_frames.fetchEnds(fetch); });
    return m_frames.waitForItem(fetch, deadline, address);
}

void RingBinding::receiveUntil(const std::stop_token& stop)
{
    const std::stop_callback wake(stop, [this] { m_turns.wakeReadingThread(); });
    m_turns.serve([&] { return !stop.stop_requested(); });
}

ReadingTurns::Wait RingBinding::read()
{
    using Wait = ReadingTurns::Wait;
    m_frames.receive(m_ring, m_round);
    sendResendRequests(m_round);
    const Platform::Deadline deadline = m_round.deadline.value_or(Platform::never);
    switch (m_round.ring) {
    case Ring::held: return {.kind = Wait::Kind::pause, .pause = shortestReadingPause};
    case Ring::hasMore: return {.kind = Wait::Kind::none, .deadline = deadline};
    case Ring::drained:
        if (const auto pause = readingPause(m_round.bytesAwaited, Platform::PacketRing::ringSize); pause.count() != 0)
            return {.kind = Wait::Kind::pause, .pause = pause, .deadline = deadline};
        break;
    case Ring::empty:
        // A wait that ended without a packet may have been ended by an error.
        m_ring.clearError();
        break;
    }
    return {.deadline = deadline};
}

Platform::WaitResult RingBinding::awaitPackets(Platform::Deadline deadline, const Platform::WakeEvent& wake)
{
    return m_ring.wait(deadline, wake);
}

/// A device takes them only from the port of its control channel.
void RingBinding::sendResendRequests(const FrameStore::Round& round)
{
    for (const ResendRequest& request : round.requests) {
        m_requestId = m_requestId == UINT16_MAX ? 1 : m_requestId + 1;
        Gvcp::encodePacketResend(m_command, m_requestId,
                                 {load(m_block->channel), request.blockId, request.firstPacketId, request.lastPacketId,
                                  request.extendedIds});
        m_sender.send({round.localAddress, load(m_block->controlPort)}, {deviceAddressOf(*m_block), Gvcp::Port},
                      m_command.view());
    }
}

/// Which of several adapters with one MAC address carries the stream is not known, so all must have lost their link.
void RingBinding::watchLinksUntil(const std::stop_token& stop)
{
    const std::stop_callback wake(stop, [this] { m_stopWatching.set(); });
    std::map<unsigned, bool> hasLink;
    for (const Platform::Adapter& adapter : m_adapters)
        hasLink[adapter.index] = adapter.hasCarrier;

    while (Platform::waitReadable(m_links.fd(), Platform::never, &m_stopWatching) == Platform::WaitResult::ready) {
        for (const Platform::LinkWatch::Change& change : m_links.read()) {
            const auto link = hasLink.find(change.adapterIndex);
            if (link != hasLink.end() && std::exchange(link->second, change.hasLink) &&
                std::ranges::none_of(hasLink, [](const auto& each) { return each.second; }))
                m_notify({.kind = Notification::kindNetwork, .handle = m_handle, .event = Notification::linkDown});
        }
    }
}

} // namespace Korva::KRGenTL::Filter
