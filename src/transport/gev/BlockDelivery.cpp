/*
 * Pairs each reassembled block with the frame buffer at the head of a queue. deliver() reads the
 * leader and trailer first, so a block that they do not bear out uses up no frame buffer. It then
 * fills the head under the fill lock alone, and pops it once that has worked. stop() and
 * clearQueue() take the fill lock too, so the head cannot vanish during a decode.
 */
#include "transport/gev/BlockDelivery.h"

#include <algorithm>

namespace Korva::KRGenTL {
namespace {

/// Gives what the block's leader and trailer say, as far as they can be read, and whether the payload bears them out.
bool describe(const DriverBlock& block, bool compressed, SGigEFrameInfo& info)
{
    const std::optional<Gvsp::Packet> leaderPacket = Gvsp::parsePacket(block.leaderPacket);
    const std::optional<Gvsp::Packet> trailerPacket = Gvsp::parsePacket(block.trailerPacket);
    const std::optional<SGigEFrameInfo> leader = leaderPacket ? Gvsp::parseLeader(*leaderPacket) : std::nullopt;
    const std::optional<Gvsp::Trailer> trailer = trailerPacket ? Gvsp::parseTrailer(*trailerPacket) : std::nullopt;
    if (!leader || !trailer)
        return false;

    info = Gvsp::describeFrame(*leader, *trailer, static_cast<uint32_t>(block.payload.size()));
    info.receiveTime = block.receiveTime;
    info.resendPacketCount = block.resendPacketCount;
    // Zero, or no declared size, leaves info.size alone. With info.size at 1000, a compressed
    // block that declares 1200 is incomplete, and one that declares 800 goes on with 800.
    const uint32_t declaredSize = Gvsp::chunkPayloadSize(*trailer, leader->payloadType).value_or(0);
    if (compressed) {
        if (declaredSize > info.size)
            return false;
    } else if (const std::optional<SGigEFrameInfo> borneOut = Gvsp::bearOut(info, *trailer)) {
        info = *borneOut;
    } else {
        return false;
    }
    if (declaredSize != 0)
        info.size = declaredSize;
    return true;
}

} // namespace

void BlockDelivery::start(std::unique_ptr<IPayloadDecoder> decoder)
{
    const std::lock_guard lock(m_fillMutex);
    m_compressed = decoder != nullptr;
    m_decoder = std::move(decoder);
}

void BlockDelivery::stop()
{
    const std::lock_guard fillLock(m_fillMutex);
    m_decoder.reset();
    const std::lock_guard queueLock(m_queueMutex);
    m_queue.clear();
}

void BlockDelivery::clearQueue()
{
    const std::lock_guard fillLock(m_fillMutex);
    const std::lock_guard queueLock(m_queueMutex);
    m_queue.clear();
}

BlockDelivery::Queued BlockDelivery::queueBuffer(const TLFrameBufferPtr& frame, size_t capacity)
{
    // Null or another kind of frame gives null here and is refused, which is what lets deliver()
    // use a static_cast.
    auto* buffer = dynamic_cast<CGevFrameBuffer*>(frame.get());
    const std::lock_guard lock(m_queueMutex);
    if (buffer == nullptr || m_queue.size() >= capacity || std::ranges::count(m_queue, frame) != 0)
        return Queued::refused;
    m_queue.push_back(frame);
    // Done under the queue lock, so deliver() cannot pick the frame before its old block is let
    // go.
    return buffer->releaseDriverItem() ? Queued::released : Queued::fresh;
}

size_t BlockDelivery::queuedCount() const
{
    const std::lock_guard lock(m_queueMutex);
    return m_queue.size();
}

BlockDelivery::Result BlockDelivery::deliver(const DriverBlock& block, TLFrameBufferPtr& frame, uint32_t largestPayload)
{
    const std::lock_guard fillLock(m_fillMutex);
    SGigEFrameInfo info;
    if (!describe(block, m_compressed, info))
        return {Outcome::incomplete, info};
    if (!m_compressed && info.size > largestPayload)
        return {Outcome::oversized, info};

    std::unique_lock queueLock(m_queueMutex);
    if (m_queue.empty())
        return {Outcome::failed, info};
    // The frame stays queued while it is filled: queueBuffer() refuses it as a duplicate, and a
    // failed decode leaves it at the head for the next block.
    const TLFrameBufferPtr next = m_queue.front();
    queueLock.unlock();

    // Decoding takes long, and must not hold up the threads that give frames back.
    if (!fill(static_cast<CGevFrameBuffer&>(*next.get()), block, info))
        return {Outcome::failed, info};

    queueLock.lock();
    // Still the frame just filled: the fill lock keeps out every other removal, and queueBuffer()
    // adds at the back.
    m_queue.pop_front();
    queueLock.unlock();
    frame = next;
    return {Outcome::delivered, info};
}

bool BlockDelivery::fill(CGevFrameBuffer& frame, const DriverBlock& block, const SGigEFrameInfo& info)
{
    frame.setFrameInfo(info);
    if (!m_compressed) {
        frame.setDataMem(block.payload);
        frame.parserChunk();
    } else if (!m_decoder || !m_decoder->decode(frame, block.payload.first(info.size))) {
        frame.setFrameInfo({});
        return false;
    }
    // Comes last, so that a frame whose decoding failed is not given the block.
    frame.setDriverItem(block.loan);
    return true;
}

} // namespace Korva::KRGenTL
