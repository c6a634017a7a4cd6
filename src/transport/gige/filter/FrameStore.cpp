#include "transport/gige/filter/FrameStore.h"

#include "transport/common/driver/DeviceRequest.h"
#include "transport/gige/filter/UdpDatagram.h"

#include <cmath>
#include <utility>

namespace Korva::KRGenTL::Filter {
namespace {

using Platform::RequestResult;

// A buffer begins with its ItemRecord. These count from the buffer's start; the payload gets a page of its own.
constexpr uint32_t itemOffset = offsetof(ItemRecord, item);
constexpr uint32_t leaderOffset = 128;
constexpr uint32_t trailerOffset = leaderOffset + Gvsp::maxControlPacketSize;
constexpr uint32_t payloadOffset = 4096;
static_assert(sizeof(ItemRecord) <= leaderOffset && payloadOffset <= bufferSurplus);

/// A fetch and a resend request wait for the end of a round.
constexpr int packetsPerRound = 128;

uint32_t limitOf(uint32_t& setting)
{
    const uint32_t value = load(setting);
    return value != 0 ? value : Reassembler::noLimit;
}

bool isUnicast(uint32_t address)
{
    return address >> 24 < 224;
}

} // namespace

uint32_t deviceAddressOf(const StreamControlBlock& block)
{
    return ByteReader(bytesOf(block.deviceIp)).be32();
}

void FrameStore::setBlock(StreamControlBlock* block)
{
    const std::lock_guard lock(m_mutex);
    if (std::exchange(m_block, block) == block)
        return;
    m_reassembler.removeBuffers();
    m_buffers.clear();
    for (uint32_t i = 0; block != nullptr && i < block->bufferCount; ++i) {
        m_buffers.push_back({{pointerAt<uint8_t>(block->record(i).address), block->record(i).size}});
        offerBuffer(i);
    }
}

void FrameStore::open()
{
    const std::lock_guard lock(m_mutex);
    m_state = State::open;
}

void FrameStore::close()
{
    const std::lock_guard lock(m_mutex);
    m_state = State::closed;
    ++m_closeCount;
    m_reassembler.discardFrames();
    m_changed.notify_all();
}

// Receiving

void FrameStore::receive(Platform::PacketRing& ring, Round& round)
{
    round.requests.clear();
    std::unique_lock lock(m_mutex);
    if (!isReceiving()) {
        round.ring = ring.front() ? Round::Ring::held : Round::Ring::empty;
        return;
    }

    const Reassembler::TimePoint now = std::chrono::steady_clock::now();
    readSettings();
    round.ring = readPackets(ring, now);
    if (round.ring != Round::Ring::hasMore)
        m_reassembler.checkSilence(now);
    publishCounters();

    round.requests.swap(m_requests);
    round.localAddress = m_localAddress;
    round.deadline = m_reassembler.silenceDeadline();
    round.bytesAwaited = m_reassembler.bytesAwaited();
    if (std::exchange(m_frameCompleted, false)) {
        lock.unlock();
        m_changed.notify_all();
    }
}

/// The client stores the strategy and wipes the counters after its start request, and then sets the flag.
bool FrameStore::isReceiving()
{
    if (m_state == State::open && load(m_block->started) != 0) {
        m_reassembler.start({.packetSize = m_block->packetSize,
                             .payloadSize = m_block->payloadSize,
                             .grabStrategy = load(m_block->grabStrategy),
                             .mayBeCompressed = true});
        m_state = State::receiving;
    }
    return m_state == State::receiving;
}

void FrameStore::readSettings()
{
    m_reassembler.setResend(load(m_block->resend) != 0);
    m_reassembler.setLimits({.interPacketTimeout = std::chrono::milliseconds(load(m_block->interPacketTimeout)),
                             .retries = load(m_block->resendRetries),
                             .giveUpAfterRetries = true,
                             .consecutiveResends = limitOf(m_block->maxResendPackets),
                             .lostPackets = limitOf(m_block->maxLostPackets)});
}

FrameStore::Round::Ring FrameStore::readPackets(Platform::PacketRing& ring, Reassembler::TimePoint now)
{
    const uint32_t device = deviceAddressOf(*m_block);
    for (int count = 0; count < packetsPerRound; ++count, ring.pop()) {
        const std::optional<Platform::PacketRing::Packet> packet = ring.front();
        if (!packet)
            return count == 0 ? Round::Ring::empty : Round::Ring::drained;

        const std::optional<UdpDatagram> datagram = parseUdpDatagram(packet->bytes, packet->checksumIsGood);
        if (!datagram) {
            ++m_reassembler.statistics().invalidFormatPacket;
        } else if (datagram->sender == device) {
            m_localAddress = isUnicast(datagram->destination) ? datagram->destination : 0;
            m_reassembler.receive(datagram->payload, now);
        }
    }
    return Round::Ring::hasMore;
}

/// Adds to the block's counters, since the client may zero them at any time.
void FrameStore::publishCounters()
{
    Counters& shared = m_block->counters;
    Reassembler::Statistics news = std::exchange(m_reassembler.statistics(), {});
    if (news.imageReceived != 0) {
        store(shared.framesPer100Seconds, std::llround(news.fps * 100));
        store(shared.bytesPer100Seconds, std::llround(news.bandwidth * 1e6 / 8 * 100));
    }
    forEachCounter(shared, news, [](uint32_t& counter, uint32_t increase) {
        if (increase != 0)
            std::atomic_ref(counter).fetch_add(increase, std::memory_order_release);
    });
}

Reassembler::Room FrameStore::makeRoom(BlockBuffer& /*buffer*/, uint32_t /*packetId*/, size_t /*offset*/,
                                       size_t /*length*/)
{
    return Reassembler::Room::skipBytes;
}

void FrameStore::blockComplete(const Reassembler::CompleteBlock& block)
{
    const Buffer& buffer = m_buffers[block.buffer.id];
    const bool fits = block.isWhole();
    std::ranges::copy(block.leaderPacket, buffer.memory.begin() + leaderOffset);
    std::ranges::copy(block.trailerPacket, buffer.memory.begin() + trailerOffset);
    buffer.record() = {.receiveTime = block.info.receiveTime,
                       .bytesMissing =
                           fits ? 0 : static_cast<uint32_t>(block.needed - (m_block->bufferSize - payloadOffset)),
                       .bufferIndex = static_cast<uint16_t>(block.buffer.id),
                       .item = {.leaderOffset = leaderOffset - itemOffset,
                                .leaderLength = static_cast<uint32_t>(block.leaderPacket.size()),
                                .payloadOffset = payloadOffset - itemOffset,
                                .payloadLength = fits ? block.info.size : 0,
                                .trailerOffset = trailerOffset - itemOffset,
                                .trailerLength = static_cast<uint32_t>(block.trailerPacket.size()),
                                .blockId = block.info.blockId,
                                .timeStamp = block.info.timeStamp,
                                .status = fits ? ItemStatus::Complete : ItemStatus::BufferTooSmall}};
    m_frameCompleted = true;
}

void FrameStore::blockDropped(const DroppedBlock& block)
{
    // Whoever hears of the frame finds it counted.
    publishCounters();
    m_notify({.kind = Notification::kindStream,
              .handle = m_block->handle,
              .event = static_cast<uint32_t>(block.reason),
              .blockId = block.blockId,
              .timeStamp = block.timeStamp,
              .channel = load(m_block->channel),
              .detail = static_cast<uint16_t>(block.status)});
}

bool FrameStore::requestResend(const ResendRequest& request)
{
    m_requests.push_back(request);
    return true;
}

// Handing out

uint64_t FrameStore::beginFetch()
{
    const std::lock_guard lock(m_mutex);
    m_reassembler.beginFetch();
    return m_closeCount;
}

bool FrameStore::fetchEnds(uint64_t fetch)
{
    const std::lock_guard lock(m_mutex);
    return isClosedSince(fetch) || m_reassembler.hasReady();
}

RequestResult FrameStore::waitForItem(uint64_t fetch, Platform::Deadline deadline, uint64_t& address)
{
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_until(lock, deadline, [&] { return isClosedSince(fetch) || m_reassembler.hasReady(); }))
        return RequestResult::timedOut;
    if (isClosedSince(fetch))
        return RequestResult::refused;

    Buffer& buffer = m_buffers[m_reassembler.takeReady().id];
    buffer.isOut = true;
    address = addressOf(&buffer.record().item);
    return RequestResult::done;
}

bool FrameStore::giveBack(uint64_t address)
{
    const std::lock_guard lock(m_mutex);
    const auto buffer = std::ranges::find_if(
        m_buffers, [&](const Buffer& each) { return each.isOut && addressOf(&each.record().item) == address; });
    if (buffer == m_buffers.end())
        return false;

    const auto index = static_cast<uint32_t>(buffer - m_buffers.begin());
    if (const BufferRecord& record = m_block->record(index); buffer->record().enlarged != 0)
        buffer->memory = {pointerAt<uint8_t>(record.enlargedAddress), record.enlargedSize};
    buffer->isOut = false;
    offerBuffer(index);
    return true;
}

bool FrameStore::clear()
{
    const std::lock_guard lock(m_mutex);
    m_reassembler.discardFrames();
    return true;
}

void FrameStore::offerBuffer(uint32_t index)
{
    m_reassembler.addBuffer({index, m_buffers[index].memory.subspan(payloadOffset)});
}

} // namespace Korva::KRGenTL::Filter
