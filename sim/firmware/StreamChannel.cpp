#include "sim/firmware/StreamChannel.h"

#include <netinet/in.h>

#include <algorithm>

namespace Sim {

using namespace std::chrono_literals;

namespace {

constexpr uint32_t DefaultPacketSize = 1500;
constexpr uint32_t SmallestPacketSize = 72;
constexpr size_t BurstBytes = 65000;
constexpr size_t HistoryBytes = 128 << 20;

/// A burst holds no more than the wire carries in this time.
constexpr auto BurstTime = 500us;

/// How much of the time lost to a late wake-up is made good by sending faster.
constexpr auto CatchUpLimit = 1ms;

} // namespace

StreamChannel::StreamChannel(Board& board) : m_board(board)
{
    Memory& memory = board.memory;
    memory.set32(Reg::StreamChannelCount, 1);
    for (uint32_t address : {Reg::StreamAddress, Reg::StreamPacketDelay, Reg::StreamConfiguration})
        memory.define({address});
    memory.define({.address = Reg::StreamPort, .onWrite = [this](const Write&) {
                       if (isOpen())
                           m_nextBlockId = m_board.config.firstBlockId;
                       else
                           close();
                       return Status::Success;
                   }});
    memory.define({.address = Reg::StreamPacketSize,
                   .onWrite = [this](const Write& write) { return onPacketSizeWritten(write.value()); }});
    memory.define({.address = Reg::StreamSourcePort, .writable = false, .onRead = [&board](uint32_t, uint32_t) {
                       board.memory.set32(Reg::StreamSourcePort, board.towardsHost().stream.local().port);
                   }});
}

void StreamChannel::reset()
{
    close();
    Memory& memory = m_board.memory;
    memory.set32(Reg::StreamAddress, 0);
    memory.set32(Reg::StreamPacketDelay, 0);
    memory.set32(Reg::StreamPacketSize, DefaultPacketSize);
    memory.set32(Reg::StreamConfiguration, m_board.config.extendedIds ? Bit::ExtendedIds : 0);
    m_nextBlockId = m_board.config.firstBlockId;
}

void StreamChannel::close()
{
    flush();
    m_board.memory.set32(Reg::StreamPort, 0);
    m_current.reset();
    m_history.clear();
    m_held.clear();
    m_delayed.clear();
}

Endpoint StreamChannel::destination() const
{
    return {m_board.memory.get32(Reg::StreamAddress), static_cast<uint16_t>(m_board.memory.get32(Reg::StreamPort))};
}

bool StreamChannel::usesExtendedIds() const
{
    return (m_board.memory.get32(Reg::StreamConfiguration) & Bit::ExtendedIds) != 0;
}

size_t StreamChannel::packetSize() const
{
    return std::max(m_board.memory.get32(Reg::StreamPacketSize) & 0xFFFF, SmallestPacketSize);
}

uint16_t StreamChannel::onPacketSizeWritten(uint32_t value)
{
    if ((value & 0xFFFF) < SmallestPacketSize)
        return Status::InvalidParameter;
    m_board.memory.set32(Reg::StreamPacketSize, value & ~Bit::FireTestPacket);
    m_board.towardsHost().stream.setOption(IPPROTO_IP, IP_MTU_DISCOVER,
                                           value & Bit::DoNotFragment ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT);

    if ((value & Bit::FireTestPacket) && m_board.config.sendsTestPackets &&
        sendRaw(Bytes(packetSize() - IpAndUdpHeaders)))
        ++m_board.counters.testPackets;
    return Status::Success;
}

std::chrono::nanoseconds StreamChannel::wireTime(size_t bytes) const
{
    const uint64_t bytesPerSecond = m_board.memory.get32(Reg::ThroughputLimit);
    const uint64_t gap = m_board.memory.get32(Reg::StreamPacketDelay);
    return std::chrono::nanoseconds(gap + (bytesPerSecond != 0 ? bytes * 1'000'000'000 / bytesPerSecond : 0));
}

uint64_t StreamChannel::takeBlockId()
{
    const uint64_t mask = usesExtendedIds() ? UINT64_MAX : UINT16_MAX;
    const uint64_t id = std::max<uint64_t>(m_nextBlockId & mask, 1);
    m_nextBlockId = id + 1;
    return id;
}

void StreamChannel::begin(const Frame& frame, Payload payload)
{
    m_current =
        std::make_shared<Block>(frame, std::move(payload), packetSize(), usesExtendedIds(), m_board.config.loose);
    m_nextPacketId = 0;
    // A wire that has been idle owes nothing: the frame goes at the link's rate from now on, not faster.
    m_wireFreeAt = std::max(m_wireFreeAt, Clock::now());
    remember(m_current);
}

void StreamChannel::remember(std::shared_ptr<const Block> block)
{
    const size_t affordable = std::max<size_t>(HistoryBytes / (block->storedBytes() + 1), 2);
    m_history.push_front(std::move(block));
    m_history.resize(std::min({m_history.size(), affordable, size_t{m_board.config.resendDepth}}));
}

Time StreamChannel::run(Time now)
{
    const auto isDue = [now](const auto& delayed) {
        return delayed.first <= now || (delayed.second.until && delayed.second.until());
    };
    while (!m_delayed.empty() && isDue(*m_delayed.begin()))
        send(m_delayed.extract(m_delayed.begin()).mapped());

    if (isBusy() && m_delayed.empty() && m_wireFreeAt <= now)
        sendBurst(now);
    if (!m_delayed.empty())
        return m_delayed.begin()->first;
    return isBusy() ? m_wireFreeAt : Never;
}

void StreamChannel::sendBurst(Time now)
{
    const auto block = m_current;
    const auto perPacket = wireTime(packetSize());
    size_t count = BurstBytes / packetSize();
    if (perPacket.count() != 0)
        count = std::min<size_t>(count, BurstTime / perPacket);
    count = std::max<size_t>(count, 1);

    if (m_nextPacketId + count > block->trailerId())
        m_board.counters.lastTrailer = Clock::now();
    m_wireFreeAt = std::max(m_wireFreeAt, now - CatchUpLimit);

    // A script may close the channel, or stall it, at any packet.
    for (; count > 0 && m_current == block && m_delayed.empty() && m_nextPacketId <= block->trailerId(); --count) {
        transmit(*block, m_nextPacketId++, false);
        m_wireFreeAt += perPacket;
    }
    flush();

    if (m_current == block && m_delayed.empty() && m_nextPacketId > block->trailerId()) {
        m_current.reset();
        ++m_board.counters.framesSent;
    }
}

void StreamChannel::resend(const ResendRequest& request)
{
    ++m_board.counters.resendRequests;
    if (!m_board.config.resends || !isOpen())
        return;

    const auto found = std::ranges::find(m_history, request.blockId, &Block::id);
    if (found == m_history.end()) {
        send(Block::unavailable(request.blockId, request.firstPacket, usesExtendedIds()), 1);
        flush();
        return;
    }

    // What has not had its turn yet will come by itself.
    const auto block = *found;
    const uint64_t sent = block == m_current ? m_nextPacketId : block->trailerId() + 1;
    const auto perPacket = wireTime(packetSize());
    for (uint32_t id = request.firstPacket; id <= request.lastPacket && id < sent; ++id) {
        ++m_board.counters.packetsResent;
        transmit(*block, id, true);
        m_wireFreeAt += perPacket;
    }
    flush();
}

void StreamChannel::transmit(const Block& block, uint32_t packetId, bool resent)
{
    const auto script = m_script;
    const Fate fate = script ? (*script)({block.id(), packetId, block.trailerId(), resent}) : Fate{};
    if (fate.copies == 0 || (m_isLost.p() > 0 && m_isLost(m_random))) {
        ++m_board.counters.packetsDropped;
        return;
    }

    const WirePacket packet = block.packet(packetId, resent ? m_board.config.resendStatus : Status::Success, resent);
    if (fate.tamper || fate.overtakenBy != 0 || fate.delay.count() != 0) {
        mistreat(packet, fate);
    } else {
        send(packet, fate.copies);
        overtakeHeldPackets();
    }
}

void StreamChannel::mistreat(const WirePacket& packet, const Fate& fate)
{
    LoosePacket loose{packet.flattened(), fate.copies, fate.overtakenBy, fate.until};
    if (fate.tamper)
        fate.tamper(loose.datagram);

    if (fate.overtakenBy != 0) {
        m_held.push_back(std::move(loose));
    } else if (fate.delay.count() != 0 && !(fate.until && fate.until())) {
        m_delayed.emplace(Clock::now() + fate.delay, std::move(loose));
    } else {
        send(loose);
        overtakeHeldPackets();
    }
}

void StreamChannel::overtakeHeldPackets()
{
    for (LoosePacket& held : m_held) {
        if (--held.overtakenBy == 0)
            send(held);
    }
    std::erase_if(m_held, [](const LoosePacket& held) { return held.overtakenBy == 0; });
}

void StreamChannel::releaseHeldPackets()
{
    for (const LoosePacket& held : std::exchange(m_held, {}))
        send(held);
}

void StreamChannel::send(const WirePacket& packet, unsigned copies)
{
    for (unsigned i = 0; i < copies; ++i) {
        if (!m_burst.hasRoomFor(packet))
            flush();
        m_burst.add(packet);
    }
    m_board.counters.packetsSent += copies;
}

void StreamChannel::send(const LoosePacket& packet)
{
    for (unsigned i = 0; i < packet.copies; ++i)
        sendRaw(packet.datagram);
    m_board.counters.packetsSent += packet.copies;
}

bool StreamChannel::sendRaw(ByteView datagram)
{
    flush();
    if (isOpen() && m_board.reachesHost())
        m_board.towardsHost().stream.send(destination(), datagram);
    return isOpen();
}

void StreamChannel::flush()
{
    if (!m_burst.empty() && isOpen() && m_board.reachesHost())
        m_burst.sendTo(m_board.towardsHost().stream, destination());
    m_burst.clear();
}

void StreamChannel::setLoss(double probability, uint32_t seed)
{
    m_isLost = std::bernoulli_distribution(probability);
    m_random.seed(seed);
}

} // namespace Sim
