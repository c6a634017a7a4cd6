/*
 * Puts stream packets together into frames, directly in the buffers it is given. Each datagram
 * passes from receive through findBlock, which may open a block, to dealPacket, which enters it;
 * then the block is completed or checked for a gap. At most two blocks are in assembly, m_current
 * and the older m_previous. A buffer moves from m_free into an assembly and from there to m_ready,
 * or back to m_free when the block is given up. Resends are asked for when an id is skipped, when
 * the next block begins and when the stream falls silent.
 */
#include "transport/gev/Reassembler.h"

#include "log/Log.h"
#include "qxsdk/core/GrabStrategy.h"

#include <cstring>
#include <utility>

namespace Korva::KRGenTL {
namespace {

using Gvsp::Packet;

/// Leaders of this many successive "old" blocks, with nothing newer between them, mean that the numbering has
/// restarted though no time stamp shows it, or that a stray packet has led it astray.
constexpr uint32_t staleLeadersBeforeRestart = 3;

constexpr uint64_t lastStandardBlockId = 65535;

/// Whether a 16-bit block id has wrapped on the way from `earlier` to `later`.
bool wrapped(uint64_t earlier, uint64_t later)
{
    // The wide distance between the two bounds keeps packets that are merely out of order from
    // looking like a wrap: 65535 to 2 is one, 5 to 3 is not.
    return later < 1000 && earlier > 30000;
}

/// Whether block `later` comes after block `earlier`. Any block comes after none, which is 0.
bool follows(uint64_t earlier, uint64_t later)
{
    // The second call to wrapped covers the reverse case: once block 2 has begun after a wrap, a
    // late packet of block 65535 has the larger id but is older.
    return earlier == 0 || wrapped(earlier, later) || (later > earlier && !wrapped(later, earlier));
}

bool isFirstCopyOfLeader(const Packet& packet)
{
    return packet.format == Gvsp::Format::leader && packet.packetId == 0 && packet.status == 0;
}

/// A device may pad a block's last packet. Chunks are read from the payload's end, so there the padding has to go.
size_t sizeWithoutPadding(const BlockAssembly::Progress& progress, size_t packetCapacity)
{
    const size_t declared = Gvsp::chunkPayloadSize(*progress.trailer, progress.leader->payloadType).value_or(0);
    const SGigEFrameInfo frame = Gvsp::describeFrame(*progress.leader, *progress.trailer, 0);
    // With packets of 1000 bytes and a payload end of 5000, a declared size of 4600 ends in the
    // last packet and is taken; 3900 does not, and 5000 stands. A missing size counts as 0, which
    // never exceeds the image extent.
    const bool endsInLastPacket = declared < progress.payloadEnd && progress.payloadEnd - declared < packetCapacity;
    return endsInLastPacket && declared > Gvsp::imageExtent(frame) ? declared : progress.payloadEnd;
}

} // namespace

void Reassembler::start(const Settings& settings)
{
    discardFrames();
    m_settings = settings;
    // After 0 any block follows, so the first packet of the new stream opens a block whatever its
    // id, and the leader remembered from the stream before is not consulted.
    m_lastBlockId = 0;
    m_lastTrailerPacketId = 0;
    m_staleLeaders = 0;
    m_statistics = {};
    m_rates = {};
}

void Reassembler::receive(Bytes datagram, TimePoint now)
{
    const std::optional<Packet> packet = Gvsp::parsePacket(datagram);
    if (!packet || packet->blockId == 0)
        return;

    // An estimate until a real trailer replaces it. A payload of 10000 bytes in packets of 1464
    // takes ids 1 to 7, after leader 0, so the trailer is expected as 8. The sum is done in 64
    // bits because a large payload size could overflow 32.
    if (const uint32_t capacity = packetCapacity(packet->extendedIds); m_lastTrailerPacketId == 0 && capacity != 0) {
        m_lastTrailerPacketId = static_cast<uint32_t>((uint64_t{m_settings.payloadSize} + capacity - 1) / capacity + 1);
        QX_LOG_TRACE("m_lastTrailerPacketId = %d", m_lastTrailerPacketId);
    }
    // PacketSet indexes its words without a check, so larger ids have to stop here.
    if (packet->packetId >= Gvsp::maxPacketsPerBlock) {
        QX_LOG_ERROR("Block ID 0 or packetId 0x%08x is not exist. isBlockID64Mode : %d", packet->packetId,
                     packet->extendedIds);
        return;
    }

    BlockAssembly* block = findBlock(*packet, now);
    if (block == nullptr || !dealPacket(*block, *packet, datagram))
        return;

    // Only a packet that was entered puts off the silence deadline; duplicates and malformed ones
    // do not.
    m_lastPacketTime = now;
    if (block->isComplete())
        complete(*block, now);
    else if (block == m_current)
        checkCurrentFrame(*block, packet->packetId);
}

// Finding a packet's block

BlockAssembly* Reassembler::findBlock(const Packet& packet, TimePoint now)
{
    // This has to come before the lookup by id, or the leader of a restarted stream would be taken
    // for a packet of its old namesake. A restarted count begins at 1, so a first leader with id 3
    // means that two blocks were missed.
    if (isFirstCopyOfLeader(packet) && leaderProvesRestart(packet))
        restartNumbering(static_cast<uint32_t>(packet.blockId - 1));

    if (BlockAssembly* block = assemblyOf(packet.blockId))
        return block;
    // The last block's own id is refused, so late packets cannot reopen a block that is already
    // completed or given up.
    return packet.blockId != m_lastBlockId && followsLastBlock(packet) ? beginBlock(packet, now) : nullptr;
}

BlockAssembly* Reassembler::assemblyOf(uint64_t blockId) const
{
    for (BlockAssembly* block : {m_current, m_previous}) {
        if (block != nullptr && block->progress.blockId == blockId)
            return block;
    }
    return nullptr;
}

/// Many devices count from 1 again at each "AcquisitionStart", which an application may send within a grab: in
/// single-frame mode every frame is then block 1. The time stamp tells such a leader from a late or doubled one.
bool Reassembler::leaderProvesRestart(const Packet& packet) const
{
    const BlockAssembly* namesake = assemblyOf(packet.blockId);
    // Not every device marks what it resends. Unasked, though, no leader comes after its own trailer.
    const bool isAwaited =
        namesake != nullptr && !namesake->progress.leader && (m_settings.resend || !namesake->progress.trailer);
    const bool countsOn = packet.blockId > m_newestLeader.blockId || wrapped(m_newestLeader.blockId, packet.blockId);
    if (isAwaited || countsOn || follows(m_lastBlockId, packet.blockId))
        return false;

    const std::optional<SGigEFrameInfo> leader = Gvsp::parseLeader(packet);
    // With block 50 at time 900 as the newest leader, block 1 at time 950 proves a restart, while
    // block 49 at time 880 is only late. For the same id any other time will do, since a doubled
    // leader repeats its time stamp.
    return leader && (leader->blockId == m_newestLeader.blockId ? leader->timeStamp != m_newestLeader.timeStamp
                                                                : leader->timeStamp > m_newestLeader.timeStamp);
}

bool Reassembler::followsLastBlock(const Packet& packet)
{
    const uint64_t id = packet.blockId;
    if (follows(m_lastBlockId, id))
        return true;

    if (!isFirstCopyOfLeader(packet) || id == m_lastStaleLeader)
        return false;
    // After block 500, leaders 1, 2 and 3 count up to the limit of three; block 3 is then opened
    // and two blocks are booked as missed. A repeated leader does not count, and advanceTo sets
    // the count back as soon as a block is accepted.
    m_staleLeaders = id == m_lastStaleLeader + 1 ? m_staleLeaders + 1 : 1;
    m_lastStaleLeader = id;
    if (m_staleLeaders < staleLeadersBeforeRestart)
        return false;

    restartNumbering(m_staleLeaders - 1);
    return true;
}

/// The frames in assembly must go: their ids will come again, and another frame's packets would fill their holes.
void Reassembler::restartNumbering(uint32_t blocksMissed)
{
    for (BlockAssembly* block : {m_previous, m_current}) {
        if (block != nullptr)
            giveUp(*block, StreamEvent::packetLost);
    }
    m_statistics.missingBlockID += blocksMissed;
    // With 0 here, advanceTo does not count the jump between the old and the new numbering as
    // missing blocks.
    m_lastBlockId = 0;
}

BlockAssembly* Reassembler::beginBlock(const Packet& packet, TimePoint now)
{
    if (m_current != nullptr) {
        if (m_previous != nullptr)
            giveUp(*m_previous, StreamEvent::packetLost);
        m_previous = std::exchange(m_current, nullptr);
    }
    // Scanning may give the block up, which clears m_previous and returns its buffer to m_free. It
    // therefore comes before a buffer is taken and a slot is chosen.
    if (m_previous != nullptr)
        scanGaps(*m_previous, Scan::previousFrame);

    const std::optional<BlockBuffer> buffer = takeBuffer();
    if (!buffer) {
        // Without a buffer m_lastBlockId stays behind, so each further packet of this block comes
        // back here and tries again.
        checkIsDropFrame(packet);
        return nullptr;
    }

    advanceTo(packet.blockId);
    // The slot that m_previous does not occupy is free, because m_current is null by now.
    m_current = &m_assemblies[m_previous == &m_assemblies[0] ? 1 : 0];
    m_current->progress = {.blockId = packet.blockId, .extendedIds = packet.extendedIds, .firstPacketTime = now};
    m_current->buffer = *buffer;
    m_current->packets.clear();
    return m_current;
}

void Reassembler::advanceTo(uint64_t blockId)
{
    // From 10 to 13 two blocks are missing. Across a wrap 0 is left out of the count: from 65534
    // to 2 the missing ones are 65535 and 1, which is 65535 - 65534 + 2 - 1 = 2.
    if (m_lastBlockId != 0 && blockId > m_lastBlockId)
        m_statistics.missingBlockID += static_cast<uint32_t>(blockId - m_lastBlockId - 1);
    else if (m_lastBlockId != 0 && m_lastBlockId <= lastStandardBlockId)
        m_statistics.missingBlockID += static_cast<uint32_t>(lastStandardBlockId - m_lastBlockId + blockId - 1);
    m_lastBlockId = blockId;
    m_staleLeaders = 0;
}

std::optional<BlockBuffer> Reassembler::takeBuffer()
{
    // When no buffer is free, the oldest ready frame is sacrificed first, and the unfinished
    // previous block only if no frame is ready. Either way this counts as an overridden image and
    // not as a lost block.
    if (m_free.empty() && (hasReady() || m_previous != nullptr)) {
        ++m_statistics.overrideImage;
        m_listener.blockDropped({.reason = StreamEvent::overridden});
        if (!hasReady())
            return endAssembly(*m_previous);
        freeReady(m_ready.size() - 1);
    }
    if (m_free.empty())
        return std::nullopt;

    const BlockBuffer buffer = m_free.front();
    m_free.pop_front();
    return buffer;
}

/// A block without a buffer is reported at its end: until then a buffer may come back, and resends can save it.
void Reassembler::checkIsDropFrame(const Packet& packet)
{
    if (packet.packetId < m_lastTrailerPacketId)
        return;
    QX_LOG_ERROR("There is no buffer for new frame.");
    // Moving on makes findBlock refuse the rest of this block, so the drop is reported once.
    advanceTo(packet.blockId);
    ++m_statistics.lostPacketBlock;
    m_listener.blockDropped({.reason = StreamEvent::packetLost, .blockId = packet.blockId});
}

// Entering a packet

bool Reassembler::dealPacket(BlockAssembly& block, const Packet& packet, Bytes datagram)
{
    // The block has left assembly after this, and the false result keeps receive from touching it
    // again.
    if (packet.reportsError()) {
        giveUp(block, StreamEvent::imageError, packet.status);
        return false;
    }
    // PacketSet counts every insert, even of an id it holds, so a duplicate has to be turned away
    // before that.
    if (block.packets.contains(packet.packetId)) {
        ++m_statistics.redundantPacket;
        return false;
    }

    Outcome outcome = Outcome::malformed;
    // The two kinds of header differ in size and so in the payload per packet; mixing them in one
    // block would put data at wrong offsets.
    if (packet.extendedIds == block.progress.extendedIds) {
        switch (packet.format) {
        case Gvsp::Format::payload: outcome = enterPayload(block, packet); break;
        case Gvsp::Format::leader: outcome = enterLeader(block, packet, datagram); break;
        case Gvsp::Format::trailer: outcome = enterTrailer(block, packet, datagram); break;
        }
    }
    if (outcome == Outcome::malformed) {
        QX_LOG_WARN("Bad Packet format %d.", static_cast<int>(packet.format));
        ++m_statistics.invalidFormatPacket;
    }
    if (outcome != Outcome::entered)
        return false;

    // Entered last, so that a malformed or dropped packet remains a gap that a resend can still
    // fill.
    block.packets.insert(packet.packetId);
    if (packet.status == Gvsp::Status::Resent)
        ++m_statistics.recoveredPacket;
    return true;
}

Reassembler::Outcome Reassembler::enterLeader(BlockAssembly& block, const Packet& packet, Bytes datagram)
{
    const std::optional<SGigEFrameInfo> leader = Gvsp::parseLeader(packet);
    if (!leader || packet.packetId != 0)
        return Outcome::malformed;
    block.progress.leader = leader;
    block.leaderPacket.assign(datagram);
    // A late leader of the previous block must not set the newest one back, since restarts are
    // judged against it.
    if (&block == m_current)
        m_newestLeader = *leader;
    return Outcome::entered;
}

Reassembler::Outcome Reassembler::enterTrailer(BlockAssembly& block, const Packet& packet, Bytes datagram)
{
    const std::optional<Gvsp::Trailer> trailer = Gvsp::parseTrailer(packet);
    // A trailer has to come after all payload seen so far, and a second one under another id is
    // refused. Its id also becomes the expectation for blocks whose trailer has not arrived.
    if (!trailer || block.progress.trailer || packet.packetId <= block.progress.lastPayloadId)
        return Outcome::malformed;
    block.progress.trailer = trailer;
    block.progress.trailerId = m_lastTrailerPacketId = packet.packetId;
    block.trailerPacket.assign(datagram);
    return Outcome::entered;
}

Reassembler::Outcome Reassembler::enterPayload(BlockAssembly& block, const Packet& packet)
{
    BlockAssembly::Progress& progress = block.progress;
    const uint32_t id = packet.packetId;
    const size_t capacity = packetCapacity(progress.extendedIds);
    const size_t length = packet.body.size();
    if (id == 0 || length > capacity || (progress.trailer && id >= progress.trailerId))
        return Outcome::malformed;
    if (length == 0) {
        QX_LOG_ERROR("payload packet error,has no payload data");
        return Outcome::dropped;
    }
    const bool isLast = id > progress.lastPayloadId;
    if (length < capacity && !isLast)
        return Outcome::malformed;

    // The position follows from the id alone, so packets may arrive in any order: with 1464 bytes
    // each, id 3 goes to offset 2928. Id 0 is the leader's and was refused above.
    const size_t offset = capacity * (id - 1);
    const Room room = offset + length <= block.buffer.memory.size()
                          ? Room::made
                          : m_listener.makeRoom(block.buffer, id, offset, length);
    if (room == Room::dropPacket)
        return Outcome::dropped;
    if (room == Room::made)
        std::memcpy(block.buffer.memory.data() + offset, packet.body.data(), length);
    else
        progress.skippedFrom = std::min(progress.skippedFrom, offset);

    if (isLast) {
        // This reads lastPayloadId, so it has to run before the new id replaces it.
        if (progress.lastPayloadIsShort)
            revokeShortPacket(block);
        progress.lastPayloadId = id;
        progress.lastPayloadIsShort = length < capacity;
        progress.payloadEnd = offset + length;
    }
    return Outcome::entered;
}

/// Only a block's last payload packet may be short. One that proves not to be the last has left a hole.
void Reassembler::revokeShortPacket(BlockAssembly& block)
{
    const uint32_t id = block.progress.lastPayloadId;
    // If packet 5 was short and 6 arrives, 5 becomes absent again. The block cannot complete
    // without it, and a full copy is then accepted.
    block.packets.erase(id);
    ++m_statistics.invalidFormatPacket;
    if (m_settings.resend)
        requestResend(block, id, id);
}

void Reassembler::complete(BlockAssembly& block, TimePoint now)
{
    // Frames are handed out in the order of their blocks, so an older one still unfinished when
    // the newer completes is given up.
    if (&block == m_current && m_previous != nullptr)
        giveUp(*m_previous, StreamEvent::packetLost);

    const BlockAssembly::Progress& progress = block.progress;
    const size_t size = sizeWithoutPadding(progress, packetCapacity(progress.extendedIds));
    SGigEFrameInfo info = Gvsp::describeFrame(*progress.leader, *progress.trailer, static_cast<uint32_t>(size));
    info.receiveTime = static_cast<uint32_t>((now - progress.firstPacketTime) / std::chrono::microseconds(1));
    if (!m_settings.mayBeCompressed) {
        const std::optional<SGigEFrameInfo> borneOut = Gvsp::bearOut(info, *progress.trailer);
        if (!borneOut) {
            giveUp(block, StreamEvent::packetLost);
            return;
        }
        info = *borneOut;
    }

    // An image that ends within the buffer may yet lie partly in a packet that did not fit.
    const size_t held = std::min(block.buffer.memory.size(), progress.skippedFrom);
    if (info.size <= held) {
        const RateWindow::Rates rates = m_rates.add(info.size, now);
        ++m_statistics.imageReceived;
        m_statistics.fps = rates.fps;
        m_statistics.bandwidth = rates.megabitsPerSecond;
    } else {
        ++m_statistics.imageError;
    }
    // The leader and trailer bytes lie in the assembly, which the next block may reuse.
    m_listener.blockComplete({block.buffer, info, block.leaderPacket.bytes(), block.trailerPacket.bytes(), held,
                              std::max<size_t>(progress.payloadEnd, info.size)});

    // With this strategy the new frame replaces all that wait, so at most one is ready.
    if (m_settings.grabStrategy == GenICam::grabStrategyUpcomingImage)
        freeReady(0);
    m_ready.push_back(endAssembly(block));
}

// Asking for lost packets

/// Asks for the packets that this one has skipped.
void Reassembler::checkCurrentFrame(BlockAssembly& block, uint32_t packetId)
{
    BlockAssembly::Progress& progress = block.progress;
    // A packet at or below the highest id fills a gap that was already dealt with.
    if (packetId <= progress.lastInOrder)
        return;
    // A lastInOrder of 0 may mean that only the leader came or that nothing did. If packet 3 is
    // the first to arrive, 0 to 2 are asked for; after a leader, 1 and 2.
    const uint32_t first = progress.lastInOrder == 0 && !progress.leader ? 0 : progress.lastInOrder + 1;
    const uint32_t lastInOrder = std::exchange(progress.lastInOrder, packetId);
    if (first == packetId || !m_settings.resend ||
        !withinLimits(block, packetId - first, block.packets.end() - block.packets.count()))
        return;

    QX_LOG_TRACE("Current Frame Resend block %" PRIu64 ", LastPacket %u, currPacket %d, start/end %u/%u",
                 progress.blockId, lastInOrder, packetId, first, packetId - 1);
    requestResend(block, first, packetId - 1);
}

/// Asks for all that the block lacks.
void Reassembler::scanGaps(BlockAssembly& block, Scan scan)
{
    const BlockAssembly::Progress& progress = block.progress;
    const PacketSet& packets = block.packets;
    const uint32_t end = packets.end();
    // The packets still due after the highest arrived id, trailer included: with a trailer
    // expected as 8 and ids up to 5 present, `end` is 6 and three are due.
    const uint32_t tail = progress.trailer || m_lastTrailerPacketId < end ? 0 : m_lastTrailerPacketId - end + 1;
    if (!m_settings.resend || !withinLimits(block, tail, end - packets.count() + tail))
        return;

    const auto ask = [&](uint32_t first, uint32_t last) {
        if (scan == Scan::previousFrame)
            QX_LOG_TRACE("Previous Frame Resend, block %" PRIu64 ", start/end %u/%u", progress.blockId, first, last);
        else
            QX_LOG_TRACE("Timeout Frame Resend, block %" PRIu64 ", retryTimes %u start/end %u/%u", progress.blockId,
                         m_limits.retries, first, last);
        requestResend(block, first, last);
    };
    // With 0, 1, 4 and 7 present, this asks for 2 to 3 and then for 5 to 6.
    for (uint32_t first = packets.nextAbsent(0); first < end;) {
        const uint32_t next = packets.nextPresent(first);
        ask(first, next - 1);
        first = packets.nextAbsent(next);
    }
    // Without a trailer the true length is unknown, so the last request runs to the end of the
    // block instead of to the estimate.
    if (!progress.trailer && end < Gvsp::maxPacketsPerBlock)
        ask(end, Gvsp::endOfBlock(progress.extendedIds));
}

/// Gives the block up when it lacks too much to be worth asking for.
bool Reassembler::withinLimits(BlockAssembly& block, uint32_t gap, uint32_t lacking)
{
    // Values equal to a limit still pass. On false the block has already left assembly and its
    // buffer is in m_free, so callers have to return at once.
    if (gap > m_limits.consecutiveResends)
        giveUp(block, StreamEvent::tooManyConsecutiveResends);
    else if (lacking > m_limits.lostPackets)
        giveUp(block, StreamEvent::tooManyLostPackets);
    else
        return true;
    return false;
}

void Reassembler::requestResend(const BlockAssembly& block, uint32_t first, uint32_t last)
{
    const bool extendedIds = block.progress.extendedIds;
    if (!m_listener.requestResend({block.progress.blockId, first, last, extendedIds}))
        return;
    // The end-of-block mark is no real id. An open request from 6 with a trailer expected as 8
    // counts as 3 packets, and as 1 if it starts beyond the expected trailer.
    const uint32_t lastCounted = last == Gvsp::endOfBlock(extendedIds) ? std::max(m_lastTrailerPacketId, first) : last;
    m_statistics.resendPacket += lastCounted - first + 1;
    ++m_statistics.resendRequest;
}

std::optional<Reassembler::TimePoint> Reassembler::silenceDeadline() const
{
    const BlockAssembly* newest = m_current != nullptr ? m_current : m_previous;
    // Once the retries are used up there is a deadline only if the block is then to be given up;
    // otherwise it waits for the next block to push it out.
    if (newest == nullptr || !m_settings.resend || m_limits.interPacketTimeout.count() == 0 ||
        (newest->progress.silenceScans >= m_limits.retries && !m_limits.giveUpAfterRetries))
        return std::nullopt;
    return m_lastPacketTime + m_limits.interPacketTimeout;
}

void Reassembler::checkSilence(TimePoint now)
{
    const std::optional<TimePoint> deadline = silenceDeadline();
    if (!deadline || now < *deadline)
        return;

    // Starting the interval anew gives the device a full timeout to answer before the next scan.
    m_lastPacketTime = now;
    BlockAssembly& newest = m_current != nullptr ? *m_current : *m_previous;
    // With 2 retries, the first two silences scan and the third gives the block up.
    if (newest.progress.silenceScans++ < m_limits.retries)
        scanGaps(newest, Scan::silence);
    else
        giveUp(newest, StreamEvent::tooManyResendRetries);
}

size_t Reassembler::bytesAwaited() const
{
    if (m_current == nullptr || m_previous != nullptr || m_current->packets.end() >= m_lastTrailerPacketId)
        return 0;
    // Payload only: with a trailer expected as 8 and `end` at 6, packets 6 and 7 are awaited.
    return size_t{m_lastTrailerPacketId - m_current->packets.end()} * packetCapacity(m_current->progress.extendedIds);
}

// Moving buffers

void Reassembler::giveUp(BlockAssembly& block, StreamEvent reason, std::optional<uint16_t> status)
{
    const BlockAssembly::Progress& progress = block.progress;
    switch (reason) {
    case StreamEvent::imageError: ++m_statistics.imageError; break;
    case StreamEvent::tooManyConsecutiveResends: ++m_statistics.tooManyConsecutiveResendsBlock; break;
    case StreamEvent::tooManyLostPackets: ++m_statistics.tooManyLostPacketBlock; break;
    case StreamEvent::tooManyResendRetries: ++m_statistics.tooManyResendRequestsBlock; [[fallthrough]];
    default:
        // Ids start at 0, so a trailer with id 8 means 9 packets; if 6 arrived, 3 are lost. Taking
        // the larger of this and end() keeps the subtraction from wrapping when the estimate is
        // too low.
        const uint32_t expected = (progress.trailer ? progress.trailerId : m_lastTrailerPacketId) + 1;
        m_statistics.lostPacket += std::max(expected, block.packets.end()) - block.packets.count();
        ++m_statistics.lostPacketBlock;
    }

    const SGigEFrameInfo leader = progress.leader.value_or(SGigEFrameInfo());
    m_listener.blockDropped({reason, progress.blockId, leader.timeStamp, status ? *status : leader.status});
    m_free.push_back(endAssembly(block));
}

// Belongs to no list afterwards: the caller has to put the returned buffer into m_free or m_ready
// or use it at once, or it drops out of circulation.
BlockBuffer Reassembler::endAssembly(BlockAssembly& block)
{
    (&block == m_current ? m_current : m_previous) = nullptr;
    return block.buffer;
}

void Reassembler::freeReady(size_t keep)
{
    for (; m_ready.size() > keep; m_ready.pop_front())
        m_free.push_back(m_ready.front());
}

// Unlike giveUp, this tells the listener nothing and counts nothing.
void Reassembler::discardFrames()
{
    freeReady(0);
    for (BlockAssembly* block : {m_previous, m_current}) {
        if (block != nullptr)
            m_free.push_back(endAssembly(*block));
    }
}

void Reassembler::removeBuffers()
{
    // Gathers ready and half-filled buffers in m_free first, so that clearing it lets go of them
    // too.
    discardFrames();
    m_free.clear();
}

void Reassembler::beginFetch()
{
    if (m_settings.grabStrategy == GenICam::grabStrategyUpcomingImage)
        discardFrames();
}

// Needs a ready frame, since front() of an empty queue is undefined. The buffer does not return to
// m_free here.
BlockBuffer Reassembler::takeReady()
{
    if (m_settings.grabStrategy == GenICam::grabStrategyLatestImage)
        freeReady(1);
    const BlockBuffer buffer = m_ready.front();
    m_ready.pop_front();
    return buffer;
}

/// The payload bytes of a full packet.
uint32_t Reassembler::packetCapacity(bool extendedIds) const
{
    const uint32_t header = Gvsp::headerSize(extendedIds);
    // A packet size below the header gives 0 instead of wrapping; receive then makes no estimate,
    // and enterPayload refuses every packet with data.
    return std::max(m_settings.packetSize, header) - header;
}

} // namespace Korva::KRGenTL
