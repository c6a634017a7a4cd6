/*
 * Runs the image stream of one USB3 Vision camera between the driver, which fills records, and a
 * ring of empty frames the caller queues. bind supplies the driver handle and the callbacks,
 * frames are queued, and acquisitionStart then programs the camera's stream registers and starts
 * the driver. getNextBuffer fetches a filled record, checks it, and lends its memory to the frame
 * at the front of the ring; queueing that frame again ends the loan. m_bindingMutex guards the
 * binding and m_ringMutex the ring, and callbacks are called with neither held. Notices arrive by
 * the driver's callback and meet the fetching side in the atomic m_pendingNotice.
 */
#include "transport/usb3/U3vStream.h"

#include "log/Log.h"
#include "transport/common/Failure.h"
#include "transport/usb3/StreamPacket.h"
#include "transport/usb3/driver/U3vClient.h"

#include <algorithm>

namespace Korva::KRGenTL {
namespace {

using namespace U3vStream;

constexpr uint32_t recommendedBuffers = 200;
constexpr uint32_t largestRing = 200;
constexpr uint32_t upcomingImage = 2;
constexpr uint32_t frameDelivered = 1; ///< the stream event of a frame handed out
constexpr uint32_t packetLost = 3;
// Notices of the driver's that end what an earlier one said; the second is counted besides.
constexpr uint32_t noticeCleared = 2;
constexpr uint32_t noticeCounted = 5;
/// The status of a frame whose bytes do not hold its lines: an image error, as the driver tells of one.
constexpr uint32_t incompleteFrame = 4;

// One count for all streams of the process, which is why it is not a member.
std::atomic<uint32_t> streamNotices;

void onStreamNotice(uint64_t, const U3VStreamEvent* event, void* user)
{
    if (event && user)
        static_cast<CU3VStream*>(user)->streamNotice(*event);
}

} // namespace

CU3VFrameBuffer::CU3VFrameBuffer(TLInterfacePtr parent) : TComponent("USB3VisionStream"), m_parent(std::move(parent))
{
    // The image bytes stay in the driver's record: fill points the frame at them instead of
    // copying.
    setExternalMemory(true);
    setChunkTagOrder(Gvsp::TagOrder::littleEndian);
}

CU3VStream::CU3VStream(uint16_t channel) : TComponent("USB3VisionStream"), m_channel(channel) {}

CU3VStream::~CU3VStream()
{
    unbind();
}

// The other methods copy what they need from the binding under this lock, so a call already under
// way goes on with the old copy.
void CU3VStream::bind(U3VStreamBinding binding)
{
    const std::lock_guard lock(m_bindingMutex);
    m_binding = std::move(binding);
}

void CU3VStream::unbind()
{
    // Has to come first: stopStream takes the handle and streamEvents from the binding. Were that
    // cleared earlier, the driver would go on streaming and calling back into this object.
    stopStream();
    const std::lock_guard lock(m_bindingMutex);
    m_binding = {};
}

void CU3VStream::addSoftwareTrigger()
{
    // Triggers sent while no stream runs are not counted.
    if (m_started)
        ++m_softwareTriggers;
}

bool CU3VStream::acquisitionStart(uint32_t grabStrategy)
{
    std::unique_lock lock(m_bindingMutex);
    // Works on a copy so that the register accesses and driver calls below run unlocked;
    // streamNotice needs the same mutex when the driver calls back.
    const U3VStreamBinding binding = m_binding;
    lock.unlock();
    if (!binding.handle) {
        QX_LOG_ERROR("m_pDevice is null, Device lost!");
        return false;
    }
    // The top byte is the exponent of the transfer alignment: 0x02000000 gives 2, so 2^2 = 4
    // bytes. A failed read counts as 0, an alignment of one byte.
    const uint32_t info = binding.readRegister(binding.sirm + Sirm::Info).value_or(0);
    const auto geometry = transferGeometry(m_payloadSize, info >> 24);
    if (!geometry)
        return QX_FAIL(TLError::InvalidParameter, "stream alignment 2^%u cannot be programmed", info >> 24);
    // Written in this order: the sizes are in place before the last entry, Control, enables the
    // stream.
    const std::pair<uint64_t, uint32_t> settings[] = {
        {Sirm::MaximumLeaderSize, MaxLeaderSize},
        {Sirm::PayloadTransferSize, geometry->transferSize},
        {Sirm::PayloadTransferCount, geometry->transferCount},
        {Sirm::PayloadFinalTransfer1Size, geometry->finalTransfer1},
        {Sirm::PayloadFinalTransfer2Size, geometry->finalTransfer2},
        {Sirm::MaximumTrailerSize, MaxTrailerSize},
        {Sirm::Control, Sirm::StreamEnable},
    };
    for (const auto& [offset, value] : settings)
        binding.writeRegister(binding.sirm + offset, value);

    U3VStreamConfig config{};
    {
        const std::lock_guard ringLock(m_ringMutex);
        // An empty ring has no buffer for the driver to fill: the driver refuses the start.
        config.bufferCount = static_cast<uint32_t>(m_ring.size());
    }
    config.payloadTransferSize = geometry->transferSize;
    config.payloadTransferCount = geometry->transferCount;
    config.finalTransfer1Size = geometry->finalTransfer1;
    config.finalTransfer2Size = geometry->finalTransfer2;
    config.extraSize = m_extraSize;
    // Bit 0 stands for variable length and bit 1 for two cables, so both together give 3.
    config.grabModel =
        static_cast<uint8_t>((m_variableLength ? 1 : 0) + (binding.twoCables && binding.twoCables() ? 2 : 0));
    if (grabStrategy == upcomingImage) {
        QX_LOG_WARN("u3v camera is not support the upcoming image grab strartegy!");
        grabStrategy = 0;
    }
    // Both counters start anew with each acquisition; acquisitionStop logs them.
    m_softwareTriggers = m_releasedFrames = 0;
    QX_LOG_INFO("Grab strategy=[%u] extraSize=[%u] variableLen=[%d] grabModel=[%u]", grabStrategy, m_extraSize.load(),
                m_variableLength.load() ? 1 : 0, config.grabModel);
    if (U3V_startStream(binding.handle, &config, grabStrategy) != 0)
        return QX_FAIL(0x10000001, "malloc memory fail");
    m_started = true;
    // Switched on before the driver can deliver a notice, and switched off in stopStream after the
    // callback has been withdrawn.
    if (binding.streamEvents)
        binding.streamEvents(true);
    U3V_setStreamEventCallback(binding.handle, onStreamNotice, this);
    return true;
}

bool CU3VStream::acquisitionStop()
{
    std::unique_lock lock(m_bindingMutex);
    const U3VStreamBinding binding = m_binding;
    // Needed before the calls below: getStatisticsInfo and stopStream lock m_bindingMutex
    // themselves and would otherwise block on it.
    lock.unlock();
    if (!binding.handle) {
        QX_LOG_ERROR("m_pDevice is null, Device lost!");
        return false;
    }
    // Read and logged before the counters are cleared and the driver's stream ends. A failed read
    // only skips the log line.
    GenICam::StreamStatisticsInfo statistics{};
    if (getStatisticsInfo(statistics)) {
        const auto& counts = statistics.compact;
        QX_LOG_INFO("U3V statistics info:softwareTrigger=[%" PRIu64 "], imageReceived=[%u], fps=[%0.2f], "
                    "errorImage=[%u], lostPacketImage=[%u], overrideImage=[%u], missingBlock=[%u], "
                    "releaseFrameTimes=[%" PRIu64 "], SerialNumber=[%s]",
                    m_softwareTriggers.load(), counts.imageReceived, counts.fps, counts.imageError,
                    counts.lostPacketBlock, counts.overrideImage, counts.missingBlockID, m_releasedFrames.load(),
                    binding.serialNumber.c_str());
    }
    m_releasedFrames = m_softwareTriggers = 0;
    // The camera is told to stop sending before the driver stops receiving.
    binding.writeRegister(binding.sirm + Sirm::Control, 0);
    QX_LOG_INFO("U3V stopStream");
    stopStream();
    return true;
}

// Serves both acquisitionStop and unbind, so it may run twice or on a stream that never started.
// Without a handle it only clears the flag and the ring. As the ring ends up empty, frames have to
// be queued again before the next start.
void CU3VStream::stopStream()
{
    m_started = false;
    std::unique_lock lock(m_bindingMutex);
    const uint64_t handle = m_binding.handle;
    const auto streamEvents = m_binding.streamEvents;
    // Released before the driver calls: a notice in progress takes this mutex in streamNotice, and
    // a driver that waited for it to finish would never return.
    lock.unlock();
    if (handle) {
        U3V_setStreamEventCallback(handle, nullptr, nullptr);
        U3V_stopStream(handle);
    }
    if (streamEvents)
        streamEvents(false);
    const std::lock_guard ringLock(m_ringMutex);
    m_ring.clear();
}

bool CU3VStream::setPayLoadSize(uint32_t bytes)
{
    // Used twice: the next start derives the transfer sizes from it, and describe caps each frame
    // of fixed length with it, at once even while streaming.
    m_payloadSize = bytes;
    return true;
}

bool CU3VStream::setExtraSize(uint32_t bytes)
{
    m_extraSize = bytes;
    return true;
}

bool CU3VStream::setVariableLen(bool variable)
{
    m_variableLength = variable;
    return true;
}

bool CU3VStream::getRecommendBufferCount(uint32_t& count)
{
    count = recommendedBuffers;
    const std::lock_guard lock(m_ringMutex);
    // Asking for the count also drops every frame queued so far, so ask before queueing.
    m_ring.clear();
    return true;
}

bool CU3VStream::setBufferCount(uint32_t count)
{
    const auto wanted = static_cast<int32_t>(count);
    // Values that are negative as signed numbers, or 200 and above, become 200: 50 stays 50, while
    // 500 and 0xFFFFFFFF both give 200. Zero changes nothing.
    const uint32_t capacity = wanted < 0 || wanted >= static_cast<int32_t>(largestRing) ? largestRing : count;
    if (capacity == 0)
        return true;
    const std::lock_guard lock(m_ringMutex);
    // The capacity only grows: 10 after 50 leaves it at 50 and keeps the queued frames, while 100
    // after 50 empties the ring.
    if (capacity > m_capacity) {
        m_ring.clear();
        m_capacity = capacity;
    }
    return true;
}

bool CU3VStream::queueBuffer(const TLFrameBufferPtr& frame)
{
    auto* buffer = dynamic_cast<CGevFrameBuffer*>(frame.get());
    const std::lock_guard lock(m_ringMutex);
    // Refuses a null frame, one of another type, or one too many. The check precedes the release
    // below, so a refused frame keeps its loan and is not counted.
    if (!buffer || m_ring.size() >= m_capacity)
        return false;
    if (buffer->releaseDriverItem())
        ++m_releasedFrames;
    m_ring.push_back(frame);
    return true;
}

uint32_t u3vStreamNotices()
{
    return streamNotices;
}

// Called on behalf of the driver. Codes 3 and 4 are remembered for getNextBuffer, where a later
// one replaces an earlier one; 2 and 5 wipe what is pending. Code 2 ends here, while the others, 5
// included, are also pushed as stream events.
void CU3VStream::streamNotice(const U3VStreamEvent& event)
{
    // Only a lost packet and an image error are told at the next fetch; any other notice leaves what is pending.
    if (event.code == packetLost || event.code == incompleteFrame)
        m_pendingNotice = event.code;
    else if (event.code == noticeCleared || event.code == noticeCounted)
        m_pendingNotice = 0;
    if (event.code == noticeCleared)
        return;
    if (event.code == noticeCounted)
        ++streamNotices;
    std::unique_lock lock(m_bindingMutex);
    // Copied so that it is called unlocked; a receiver may then use methods of this stream that
    // take the mutex.
    const auto pushStreamEvent = m_binding.pushStreamEvent;
    lock.unlock();
    if (pushStreamEvent)
        pushStreamEvent(
            {structStreamEventInfo::kindFrameError, event.code, m_channel, event.blockId, event.timeStamp, event.code});
}

// Waits up to timeoutMs for a usable frame. On false, `frame` is untouched and a record that was
// fetched has gone back to the driver.
bool CU3VStream::getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs)
{
    std::unique_lock bindingLock(m_bindingMutex);
    const uint64_t handle = m_binding.handle;
    const std::string serialNumber = m_binding.serialNumber;
    const auto pushStreamEvent = m_binding.pushStreamEvent;
    bindingLock.unlock();
    // A frame that was not whole is reported and given back; the wait goes on for the next one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    U3VBufferRecord* record = nullptr;
    std::optional<SGigEFrameInfo> info;
    for (;;) {
        // exchange takes the notice and clears it in one step, so it is logged once and one
        // arriving meanwhile is not lost.
        if (const uint32_t notice = m_pendingNotice.exchange(0)) {
            if (notice == packetLost)
                QX_LOG_INFO("Stream notify. SerialNumber=[%s]", serialNumber.c_str());
            else
                QX_LOG_ERROR("%s, SerialNumber=[%s]", "ERROR_IMAGE_ERROR", serialNumber.c_str());
        }
        // Rounded up so that 0.4 ms left waits 1 ms instead of 0. Past the deadline the value is
        // raised to 0, since a negative one would turn into a huge unsigned wait.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        record = nullptr;
        if (handle && U3V_getBuffer(handle, &record, static_cast<uint32_t>(std::max<int64_t>(left.count(), 0))) == 0) {
            if (!record) {
                QX_LOG_WARN("U3V_getBuffer failed, u3vBuffer lost!");
                return false;
            }
            if ((info = describe(*record)))
                break;
            giveUp(handle, *record);
            if (std::chrono::steady_clock::now() < deadline)
                continue;
        }
        // Reached when no usable frame came. Another round follows only if a notice is pending and
        // time is left: with a timeout of 1000 ms and a wait that ends at 300 ms through a lost
        // packet, the notice is logged and the wait resumes for 700 ms.
        if (!handle || m_pendingNotice == 0 || std::chrono::steady_clock::now() >= deadline) {
            QX_LOG_TRACE("SerialNumber=[%s], U3V_getBuffer Timeout=[%u]us", serialNumber.c_str(), timeoutMs * 1000);
            return false;
        }
    }
    std::unique_lock lock(m_ringMutex);
    // With no frame to carry it, the image is dropped, and its record has to go back or the driver
    // would be one buffer short.
    if (m_ring.empty()) {
        lock.unlock();
        U3V_queueBuffer(handle, reinterpret_cast<uintptr_t>(record));
        return false;
    }
    auto* buffer = dynamic_cast<CGevFrameBuffer*>(m_ring.front().get());
    // A failed fill has made no loan, so the record is given back by hand; the frame stays at the
    // front of the ring for the next image.
    if (!buffer || !fill(*buffer, handle, record, *info)) {
        lock.unlock();
        QX_LOG_WARN("frmBuffer is null, frmBuffer lost!");
        U3V_queueBuffer(handle, reinterpret_cast<uintptr_t>(record));
        return false;
    }
    // Copied before the pop, so the frame that `buffer` points to stays alive for the event below.
    frame = m_ring.front();
    m_ring.pop_front();
    lock.unlock();
    if (pushStreamEvent)
        pushStreamEvent({structStreamEventInfo::kindFrameDelivered, frameDelivered, m_channel,
                         buffer->frameInfo().blockId, buffer->frameInfo().timeStamp, 0});
    return true;
}

// Reads the leader and trailer at their offsets from the start of the record. Gives nothing if
// either cannot be parsed or no shape fits, and getNextBuffer then passes the record to giveUp.
std::optional<SGigEFrameInfo> CU3VStream::describe(const U3VBufferRecord& record) const
{
    const auto* base = reinterpret_cast<const uint8_t*>(&record);
    const auto leader = parseLeader(Bytes(base + record.leaderOffset, record.leaderSize));
    const auto trailer = parseTrailer(Bytes(base + record.trailerOffset, record.trailerSize));
    if (!leader || !trailer)
        return std::nullopt;
    SGigEFrameInfo info;
    info.status = trailer->status;
    info.timeStamp = leader->timestamp;
    info.blockId = leader->blockId;
    info.payloadType = leader->payloadType;
    info.width = leader->width;
    info.paddingX = leader->paddingX;
    info.pixelFormat = leader->pixelFormat;
    info.receiveTime = record.receiveTime;
    // Never beyond what arrived, nor beyond the buffer.
    const uint64_t arrived = record.payloadSize;
    uint64_t expected = std::min<uint64_t>(m_payloadSize, arrived);
    if (m_variableLength) {
        const uint32_t height = heightOf(*leader, *trailer);
        expected = variableImageSize(leader->pixelFormat, leader->width, height, m_extraSize, arrived);
        QX_LOG_TRACE("imgWidth:%d imgHeight:%d imgFormat:%d", static_cast<int>(leader->width), static_cast<int>(height),
                     static_cast<int>(leader->pixelFormat));
    }
    // The smallest of three wins: with 1000 bytes expected, 900 valid by the trailer and 950
    // arrived, the size is 900.
    const auto size =
        static_cast<uint32_t>(std::min<uint64_t>(std::min(expected, validPayloadOf(*trailer, arrived)), arrived));
    const std::optional<FrameShape> shape = shapeOf(*leader, *trailer, size);
    if (!shape)
        return std::nullopt;
    info.height = shape->height;
    info.size = shape->size;
    // Only a status of 0 is replaced, so an error the trailer already reports is kept.
    if (shape->incomplete && info.status == 0)
        info.status = incompleteFrame;
    return info;
}

void CU3VStream::giveUp(uint64_t handle, const U3VBufferRecord& record)
{
    // Added to the driver's own error count in getStatisticsInfo.
    ++m_givenUp;
    std::unique_lock lock(m_bindingMutex);
    const std::string serialNumber = m_binding.serialNumber;
    const auto pushStreamEvent = m_binding.pushStreamEvent;
    lock.unlock();
    QX_LOG_ERROR("%s, SerialNumber=[%s]", "ERROR_IMAGE_ERROR", serialNumber.c_str());
    if (pushStreamEvent)
        pushStreamEvent({structStreamEventInfo::kindFrameError, incompleteFrame, m_channel, record.blockId,
                         record.timeStamp, incompleteFrame});
    // Comes last because the event above still reads the record, which the driver may refill once
    // it has it back.
    U3V_queueBuffer(handle, reinterpret_cast<uintptr_t>(&record));
}

// Lends the record's memory to the frame. After true, the loan returns the record by itself; only
// after false may the caller queue it, or it would go back twice.
bool CU3VStream::fill(CGevFrameBuffer& frame, uint64_t handle, U3VBufferRecord* record, const SGigEFrameInfo& info)
{
    const uint64_t address = reinterpret_cast<uintptr_t>(record);
    std::shared_ptr<void> memory = u3vBufferKeeper(handle, address);
    if (!memory)
        return false;
    // The last copy of the loan gives the buffer back to the driver; the memory lives as long as the loan.
    const std::shared_ptr<void> loan(memory.get(),
                                     [handle, address, memory](void*) { U3V_queueBuffer(handle, address); });
    auto* base = reinterpret_cast<uint8_t*>(record);
    frame.setFrameInfo(info);
    // Spans the whole payload that arrived, which can be more than info.size, and has to be set
    // before parserChunk looks through it.
    frame.setDataMem(MutableBytes(base + record->payloadOffset, static_cast<size_t>(record->payloadSize)));
    frame.parserChunk();
    frame.setDriverItem(loan);
    return true;
}

bool CU3VStream::getLostFrameCount(uint32_t& count)
{
    const std::lock_guard lock(m_bindingMutex);
    return m_binding.handle && U3V_getLostFrameCount(m_binding.handle, &count) == 0;
}

bool CU3VStream::getStatisticsInfo(GenICam::StreamStatisticsInfo& statistics)
{
    std::unique_lock lock(m_bindingMutex);
    const uint64_t handle = m_binding.handle;
    lock.unlock();
    U3VStreamStats stats{};
    if (!handle || U3V_getStreamStatistics(handle, &stats) != 0) {
        QX_LOG_TRACE("U3V_getStreamStatistics error, handle:%" PRIx64 ".", handle);
        return false;
    }
    // Adds the frames describe rejected, which the driver delivered as good: 3 from the driver and
    // 2 given up make 5.
    statistics.compact.imageError = stats.errorImage + m_givenUp;
    statistics.compact.lostPacketBlock = 0;
    statistics.compact.overrideImage = stats.overrideImage;
    statistics.compact.missingBlockID = stats.missingBlock;
    statistics.compact.imageReceived = stats.imageReceived;
    statistics.compact.fps = stats.fps;
    statistics.compact.bandwidth = stats.bandwidth;
    return true;
}

bool CU3VStream::resetStatisticsInfo()
{
    const std::lock_guard lock(m_bindingMutex);
    if (!m_binding.handle || U3V_resetStreamStatistics(m_binding.handle) != 0) {
        QX_LOG_TRACE("U3V_resetStreamStatistics error, handle:%" PRIx64 ".", m_binding.handle);
        return false;
    }
    // Cleared only once the driver has reset its own count, so both parts of the sum restart
    // together.
    m_givenUp = 0;
    return true;
}

bool CU3VStream::clearFrameBuffer()
{
    const std::lock_guard lock(m_bindingMutex);
    if (m_binding.handle && U3V_clearFrameBuffer(m_binding.handle) == 0)
        return true;
    QX_LOG_ERROR("U3V_clearFrameBuffer error, handle:%" PRIx64 ".", m_binding.handle);
    return false;
}

bool CU3VStream::setUrbTransfer(uint32_t, uint32_t)
{
    QX_LOG_ERROR("setUrbTransfer error, the driver sizes its own transfers");
    return false;
}

} // namespace Korva::KRGenTL
