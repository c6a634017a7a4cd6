/*
 * Runs the image stream of a camera behind the capture card. A start takes the packet size from
 * the host, sets up the payload decoder and then starts the driver; getNextBuffer() fetches card
 * buffers, finds leader, payload and trailer in them and hands them to m_delivery, which fills the
 * queued frames. Each block carries a loan that returns its buffer to the card when the last
 * holder lets go. The mutex guards the host, handle, compression settings and port text. It is
 * released before calls into the host, which has a lock of its own.
 */
#include "transport/gigecard/camera/CardCamStream.h"

#include "log/Log.h"
#include "transport/common/driver/DeviceRequest.h"
#include "transport/gev/decoder/PayloadDecoder.h"
#include "transport/gigecard/driver/CardClient.h"
#include "transport/gigecard/driver/CardCodes.h"

#include <chrono>
#include <cstring>

namespace Korva::KRGenTL {
namespace {

constexpr uint32_t recommendedBufferCount = 2048;
constexpr uint32_t fewestBuffers = 4, mostBuffers = 2048, fewestStartBuffers = 2;
// Used when a buffer's record gives no leader offset of its own.
constexpr uint32_t defaultLeaderOffset = 128;
constexpr uint32_t extendedIdRoom = 8192;

/// A part of the buffer, or nothing when it does not lie wholly within.
std::optional<MutableBytes> partOf(MutableBytes buffer, uint64_t offset, uint64_t length)
{
    // The offset is tested first so that the subtraction cannot wrap, which offset + length could.
    // In a buffer of 1000, offset 900 takes a length of 100 but not 101.
    if (offset > buffer.size() || length > buffer.size() - offset)
        return std::nullopt;
    return buffer.subspan(offset, length);
}

/// The end of the line of a start that the card refused: why. Its block is made at the start, so a failed request
/// may be short memory.
const char* startRefusal(int32_t result)
{
    switch (result) {
    case PCIE_GIGE_E_HANDLE: return "the camera's driver handle is not open.";
    case PCIE_GIGE_E_STREAM_STATE: return "the stream runs already.";
    case PCIE_GIGE_E_ARGUMENT: return "the frame size or the buffer count is out of range.";
    default: return "malloc memory fail.";
    }
}

} // namespace

// Finds the three parts of a block by the record at the start of its buffer. The parts are views
// into that buffer, not copies, so they hold only as long as the buffer is on loan.
std::optional<DriverBlock> blockInCardBuffer(uint8_t* buffer, size_t size)
{
    CardBufferRecord record{};
    if (size < sizeof record)
        return std::nullopt;
    std::memcpy(&record, buffer, sizeof record);
    // A zero here is logged but does not reject the block; that is decided by the bounds checks
    // below.
    if (record.payloadLength == 0 || record.trailerLength == 0 || record.leaderLength == 0 || record.blockId == 0) {
        QX_LOG_WARN("FrameInfo::Block:%" PRIu64 " leaderOffset:%d leaderLength:%d payloadOffset:%d payloadLength:%d "
                    "trailerOffset:%d trailerLength:%d",
                    record.blockId, static_cast<int>(record.leaderOffset), static_cast<int>(record.leaderLength),
                    static_cast<int>(record.payloadOffset), static_cast<int>(record.payloadLength),
                    static_cast<int>(record.trailerOffset), static_cast<int>(record.trailerLength));
    }
    const MutableBytes whole(buffer, size);
    // Payload and trailer offsets count from the leader, not from the start of the buffer. With no
    // leader offset and a payload offset of 64, the payload begins at 128 + 64 = 192.
    const uint64_t leaderAt = record.leaderOffset != 0 ? record.leaderOffset : defaultLeaderOffset;
    const auto leader = partOf(whole, leaderAt, record.leaderLength);
    const auto payload = partOf(whole, leaderAt + record.payloadOffset, record.payloadLength);
    const auto trailer = partOf(whole, leaderAt + record.trailerOffset, record.trailerLength);
    if (!leader || !payload || !trailer)
        return std::nullopt;
    return DriverBlock{.leaderPacket = *leader, .payload = *payload, .trailerPacket = *trailer};
}

CGigECardCamStream::~CGigECardCamStream()
{
    if (m_grabbing)
        acquisitionStop();
}

void CGigECardCamStream::setHost(std::shared_ptr<CCardCamHost> host)
{
    // Asked before m_mutex is taken, so the host's lock and this one are not held together. No
    // host means handle 0.
    const PCIE_GIGE_HANDLE handle = host ? host->driverHandle() : 0;
    const std::lock_guard lock(m_mutex);
    m_host = std::move(host);
    m_handle = handle;
}

PCIE_GIGE_HANDLE CGigECardCamStream::handle() const
{
    const std::lock_guard lock(m_mutex);
    return m_handle;
}

void CGigECardCamStream::addSoftwareTriggerCount()
{
    if (m_grabbing)
        ++m_softwareTriggers;
}

bool CGigECardCamStream::acquisitionStart(uint32_t grabStrategy)
{
    // Host and compression settings are copied under the lock and used after it is released; the
    // shared pointer keeps the host alive even if setHost() replaces it meanwhile.
    std::unique_lock lock(m_mutex);
    const std::shared_ptr<CCardCamHost> host = m_host;
    const SImageCompressInfo compress = m_compress;
    lock.unlock();
    if (!host) {
        QX_LOG_ERROR("m_pDevice is null, Device lost!");
        return false;
    }
    // The decoder of the acquisition that runs must not go with a start that fails.
    if (m_grabbing) {
        QX_LOG_ERROR("startStream failed: the stream runs already.");
        return false;
    }

    // Must come before the driver's start, since the call also rewrites the camera's packet-size
    // register as the card needs it.
    const uint32_t packetSize = host->refreshPacketSize();
    const std::string portInfo = host->portInfo();
    // Extended ids add 8192 bytes to each frame: a payload of 1000000 asks for 1008192. The count
    // follows the frames already queued, but never falls below 2, even with an empty queue.
    const SGigECardStreamConfig config{
        .frameSize = m_payloadSize + (host->hasExtendedIds() ? extendedIdRoom : 0),
        .bufferCount = std::max<uint32_t>(static_cast<uint32_t>(m_delivery.queuedCount()), fewestStartBuffers),
        .packetSize = packetSize};
    lock.lock();
    m_portInfo = portInfo;
    lock.unlock();

    m_softwareTriggers = 0;
    m_releasedFrames = 0;
    // getBlock() bounds each buffer with this size, so it has to be set before the first block can
    // arrive.
    m_bufferSize = config.frameSize + GigECard::bufferHeadroom;
    // The decoder is ready before the driver starts, because blocks may come as soon as it does.
    m_delivery.start(makePayloadDecoder(compress, DecoderTexts::cardCamera));
    const auto started = std::chrono::steady_clock::now();
    if (const int32_t result = PCIE_GIGE_startStream(handle(), &config, grabStrategy); result != PCIE_GIGE_OK) {
        // The decoder's threads end with it.
        m_delivery.stop();
        QX_LOG_ERROR("PCIE_GIGE_startStream Grab strategy=[%d] failed[%d]! buffercount[%d] m_payloadSize = %d. %s",
                     grabStrategy, result, config.bufferCount, config.frameSize, startRefusal(result));
        return false;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    QX_LOG_INFO("startStream Grab strategy=[%d], PortInfo=[%s] bufferCount=[%d] Elapsed-time=[%" PRIu64 "]us end.",
                grabStrategy, portInfo.c_str(), config.bufferCount, static_cast<uint64_t>(elapsed.count()));
    // Set only after the driver has accepted the start; until then triggers are not counted and
    // the destructor has nothing to stop.
    m_grabbing = true;
    return true;
}

bool CGigECardCamStream::acquisitionStop()
{
    GenICam::StreamStatisticsInfo statistics{};
    // Read while the stream still runs and before the two counters are reset. If the driver gives
    // no statistics, just the log line is left out.
    if (getStatisticsInfo(statistics)) {
        const auto& counters = statistics.compact;
        const std::lock_guard lock(m_mutex);
        QX_LOG_INFO("10GigE CaptureCard statistics info:softwareTrigger=[%" PRIu64 "], imageReceived=[%u], fps=[%f], "
                    "bandwidth=[%f], imageError=[%u], lostPacketBlock=[%u], overrideBlock=[%u], missingBlock=[%u], "
                    "releaseFrameTimes=[%" PRIu64 "], PortInfo=[%s].",
                    m_softwareTriggers.load(), counters.imageReceived, counters.fps, counters.bandwidth,
                    counters.imageError, counters.lostPacketBlock, counters.overrideImage, counters.missingBlockID,
                    m_releasedFrames.load(), m_portInfo.c_str());
    }
    m_softwareTriggers = 0;
    m_releasedFrames = 0;
    m_grabbing = false;
    if (const int32_t result = PCIE_GIGE_stopStream(handle()); result != PCIE_GIGE_OK) {
        QX_LOG_ERROR("PCIE_GIGE_stopStream error, handle:%" PRIx64 ".", handle());
        return false;
    }
    // The decoder ends after the driver has stopped the stream, the reverse of the order at the
    // start.
    m_delivery.stop();
    return true;
}

bool CGigECardCamStream::setPayLoadSize(uint32_t bytes)
{
    // The card's frame size follows at the next start, while getNextBuffer() uses the new limit at
    // once.
    m_payloadSize = bytes;
    return true;
}

bool CGigECardCamStream::getRecommendBufferCount(uint32_t& count)
{
    count = recommendedBufferCount;
    // Asked before the frame buffers of a new set-up are queued: those of an earlier one would stand in their place.
    m_delivery.clearQueue();
    return true;
}

bool CGigECardCamStream::setBufferCount(uint32_t count)
{
    // The capacity grows but never shrinks, and 0 leaves it as it is. A count of 1 is taken as 4
    // and 3000 as 2048; after 64, a request for 10 keeps 64.
    if (count != 0)
        m_capacity = std::max(m_capacity.load(), std::clamp(count, fewestBuffers, mostBuffers));
    return true;
}

bool CGigECardCamStream::queueBuffer(const TLFrameBufferPtr& frame)
{
    // The cast gives null for an empty pointer as well as for a frame of another kind, so both are
    // refused here.
    if (dynamic_cast<CGevFrameBuffer*>(frame.get()) == nullptr) {
        QX_LOG_ERROR("frmBuffer is null");
        return false;
    }
    const BlockDelivery::Queued queued = m_delivery.queueBuffer(frame, m_capacity);
    if (queued == BlockDelivery::Queued::refused) {
        QX_LOG_ERROR("frameBufferQueue is full, size:%u", m_capacity.load());
        return false;
    }
    if (queued == BlockDelivery::Queued::released)
        ++m_releasedFrames;
    return true;
}

bool CGigECardCamStream::getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs)
{
    using namespace std::chrono;
    // Read once, so the whole call works with one driver handle even if setHost() changes it
    // meanwhile.
    const PCIE_GIGE_HANDLE driver = handle();
    const steady_clock::time_point deadline = steady_clock::now() + milliseconds(timeoutMs);
    // Each round waits for what is left until the deadline, so dropped blocks do not lengthen the
    // call. Rounding up keeps a rest of 0.4 ms from becoming a wait of 0. After the deadline the
    // wait is 0, which still takes a block that is ready; a timeout of 0 therefore polls.
    while (const std::optional<DriverBlock> block =
               getBlock(driver, ceil<milliseconds>(deadline - steady_clock::now()))) {
        // A block that the card marked bad has been told of, and has gone back.
        if (!block->loan)
            return false;
        const auto [outcome, info] = m_delivery.deliver(*block, frame, m_payloadSize);
        if (outcome == BlockDelivery::Outcome::delivered)
            return true;
        if (outcome == BlockDelivery::Outcome::oversized) {
            const std::lock_guard lock(m_mutex);
            QX_LOG_WARN("frmInfo.payLoadSize is bigger than m_payloadSizeMax. frmInfo.payLoadSize = %u, "
                        "m_payloadSizeMax = %u. SerialNumber=[%s]",
                        info.size, m_payloadSize.load(), m_portInfo.c_str());
            return false;
        }
        // A block that cannot be shown, or decoded, is dropped: no frame is better than a wrong one.
        if (outcome == BlockDelivery::Outcome::failed && m_delivery.queuedCount() == 0) {
            const std::lock_guard lock(m_mutex);
            QX_LOG_ERROR("frameBufferQueue is empty. SerialNumber=[%s]", m_portInfo.c_str());
        } else {
            QX_LOG_WARN("FrameInfo::Block:%" PRIu64 " payloadLength:%zu is not delivered.", info.blockId,
                        block->payload.size());
        }
        // A failed delivery ends the call; with the outcomes that are left, the loop goes on to
        // the next block.
        if (outcome == BlockDelivery::Outcome::failed)
            return false;
    }
    return false;
}

// Has three results: nothing when no buffer was obtained, an empty block without a loan when the
// card's buffer is bad, and otherwise a block whose loan keeps its buffer out.
std::optional<DriverBlock> CGigECardCamStream::getBlock(PCIE_GIGE_HANDLE driver, std::chrono::milliseconds timeout)
{
    uint64_t address = 0;
    const auto wait = static_cast<uint32_t>(std::max<int64_t>(timeout.count(), 0));
    if (const int32_t result = PCIE_GIGE_getBuffer(driver, &address, wait); result != PCIE_GIGE_OK) {
        // A timeout is an ordinary end of waiting and is not logged.
        if (result != PCIE_GIGE_E_TIMEOUT) {
            const std::lock_guard lock(m_mutex);
            QX_LOG_ERROR("PCIE_GIGE_getBuffer[%d] is failed. SerialNumber=[%s]", result, m_portInfo.c_str());
        }
        return std::nullopt;
    }
    if (address == 0) {
        const std::lock_guard lock(m_mutex);
        QX_LOG_WARN("getBuffer failed, Buffer lost! SerialNumber=[%s]", m_portInfo.c_str());
        return std::nullopt;
    }
    // Not out any more when the camera was closed meanwhile: its memory may be gone.
    std::optional<std::shared_ptr<const void>> memory = gigeCardBufferMemory(driver, address);
    if (!memory)
        return std::nullopt;
    // The buffer goes back to the card before its memory is let go.
    std::shared_ptr<void> loan(pointerAt<uint8_t>(address), [driver, memory = std::move(*memory)](void* buffer) {
        PCIE_GIGE_queueBuffer(driver, addressOf(buffer));
    });
    const auto* record = pointerAt<CardBufferRecord>(address);
    const size_t size = m_bufferSize;
    // A nonzero frame flag marks a bad image, and the offsets in its record are then not looked
    // at.
    std::optional<DriverBlock> block =
        record->frameFlag == 0 ? blockInCardBuffer(pointerAt<uint8_t>(address), size) : std::nullopt;
    if (!block) {
        QX_LOG_ERROR("Get buffer success, but image is error. frame flag:[%d]", record->frameFlag);
        // The local loan ends with this return and queues the buffer again. The record could still
        // be read for the log line because the loan was alive until here.
        return DriverBlock{};
    }
    // From here the block's holder decides when the buffer returns; the views in the block must
    // not be used after the loan has ended.
    block->loan = std::move(loan);
    return block;
}

// Gives no count and leaves the argument untouched; the driver's loss counters come through
// getStatisticsInfo().
bool CGigECardCamStream::getLostFrameCount(uint32_t&)
{
    return false;
}

bool CGigECardCamStream::getStatisticsInfo(GenICam::StreamStatisticsInfo& statistics)
{
    SGigECardStreamStatistics driver;
    if (PCIE_GIGE_getStreamStatistics(handle(), &driver) != PCIE_GIGE_OK) {
        QX_LOG_TRACE("PCIE_GIGE_getStreamStatistics error, handle:%" PRIx64 ".", handle());
        return false;
    }
    auto& counters = statistics.compact;
    // The driver's counters are told apart by position alone, so this order must match the
    // driver's. On failure the caller's structure is left unchanged.
    counters.imageError = driver.counters[0];
    counters.lostPacketBlock = driver.counters[1];
    counters.overrideImage = driver.counters[2];
    counters.missingBlockID = driver.counters[3];
    counters.imageReceived = driver.counters[4];
    counters.fps = driver.fps;
    counters.bandwidth = driver.bandwidth;
    return true;
}

bool CGigECardCamStream::resetStatisticsInfo()
{
    // Resets the driver's figures; the software trigger and released frame counts kept here go
    // back to zero at a start or stop.
    if (PCIE_GIGE_resetStreamStatistics(handle()) == PCIE_GIGE_OK)
        return true;
    QX_LOG_TRACE("PCIE_GIGE_resetStreamStatistics error, handle:%" PRIx64 ".", handle());
    return false;
}

bool CGigECardCamStream::clearFrameBuffer()
{
    // Concerns the driver's buffers; the frames queued in m_delivery stay where they are.
    if (PCIE_GIGE_clearFrameBuffer(handle()) == PCIE_GIGE_OK)
        return true;
    QX_LOG_ERROR("PCIE_GIGE_clearFrameBuffer error, handle:%" PRIx64 ".", handle());
    return false;
}

bool CGigECardCamStream::setImageCompressInfo(const SImageCompressInfo& info)
{
    const std::lock_guard lock(m_mutex);
    // A running decoder is not changed: acquisitionStart() reads these settings when it makes the
    // next one. syncImageProcessInfo() passes them on at once.
    m_compress = info;
    return true;
}

bool CGigECardCamStream::syncImageProcessInfo(const TLFrameBufferPtr& frame)
{
    // Null for an empty pointer or a frame of another kind, which could not take the compression
    // settings.
    auto* buffer = dynamic_cast<CGevFrameBuffer*>(frame.get());
    if (buffer == nullptr) {
        QX_LOG_ERROR("frmBuffer is null");
        return false;
    }
    const std::lock_guard lock(m_mutex);
    buffer->setCompressInfo(m_compress);
    return true;
}

} // namespace Korva::KRGenTL
