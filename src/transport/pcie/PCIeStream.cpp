/*
 * Pairs filled driver buffers with the caller's queued frame objects, which receive pointers into
 * the driver's memory. Frames wait in a ring guarded by m_ringMutex; getNextBuffer takes a buffer
 * from the driver, checks its leader and binds it to the front frame, and queueing that frame
 * again returns the buffer to the driver. The device must be attached before the start. The
 * payload size and the queued frames must also be in place by then, as PCIE_startStream receives
 * the size and the frame count.
 */
#include "transport/pcie/PCIeStream.h"

#include "foundation/utils/ByteReader.h"
#include "log/Log.h"
#include "transport/common/Failure.h"
#include "transport/common/FrameGeometry.h"
#include "transport/common/driver/DeviceRequest.h"
#include "transport/pcie/PCIeDevice.h"
#include "transport/pcie/PCIeFrameBuffer.h"
#include "transport/pcie/driver/PcieClient.h"
#include "transport/pcie/driver/PcieCodes.h"

namespace Korva::KRGenTL {

namespace {

namespace Buffer = PcieDriver::Buffer;

constexpr uint32_t RecommendedBufferCount = 200;
constexpr uint32_t MaxBufferCount = 199;
constexpr uint32_t ImagePayload = 1;
constexpr int StreamSetUpFailed = 0x10000001;

/// The leader of a filled driver buffer.
SFrameInfo parseLeader(ByteReader leader)
{
    SFrameInfo info;
    ByteReader at = leader;
    at.skip(Buffer::BlockId);
    info.blockId = at.le64();
    at = leader;
    at.skip(Buffer::TimeStamp);
    info.timeStamp = at.le64();
    info.pixelFormat = at.le32();
    info.width = at.le32();
    info.height = at.le32();
    at = leader;
    at.skip(Buffer::PaddingX);
    info.paddingX = at.le16();
    info.payloadType = ImagePayload;
    return info;
}

/// The payload size that the leader gives, in all its 64 bits, so that none passes a check by its low ones alone.
uint64_t recordedPayload(ByteReader leader)
{
    leader.skip(Buffer::PayloadSize);
    return leader.le64();
}

} // namespace

CPCIeStream::CPCIeStream(uint16_t channel) : TComponent("PCIeVisionStream"), m_channel(channel) {}

CPCIeStream::~CPCIeStream()
{
    const std::lock_guard lock(m_ringMutex);
    m_ring.clear();
}

void CPCIeStream::attach(PCIeDevice* device, uint64_t registerBase, PCIE_HANDLE handle)
{
    m_pDevice = device;
    m_registerBase = registerBase;
    m_handle = handle;
}

// Triggers sent while no acquisition runs are not counted, which keeps the figure logged at the
// stop to the current run.
void CPCIeStream::countSoftwareTrigger()
{
    if (m_grabbing)
        ++m_softwareTriggers;
}

// The device's stream events and m_grabbing are switched on only after the driver has started, so
// a failed start leaves both as they were.
bool CPCIeStream::acquisitionStart(uint32_t)
{
    if (m_pDevice == nullptr) {
        QX_LOG_ERROR("m_pDevice is null, Device lost!");
        return false;
    }
    uint32_t count = 0;
    {
        const std::lock_guard lock(m_ringMutex);
        // The driver is told the number of frames queued at this moment, not the capacity of the
        // ring.
        count = static_cast<uint32_t>(m_ring.count());
    }
    m_softwareTriggers = 0;
    m_releases = 0;
    QX_LOG_INFO("m_payloadSize = %d \n", static_cast<int>(m_payloadSize.load()));
    if (PCIE_startStream(m_handle, m_payloadSize, count) != PCIE_OK)
        return QX_PRINT_FAIL(StreamSetUpFailed, "malloc memory fail");
    m_pDevice->startStreamEvents();
    m_grabbing = true;
    return true;
}

bool CPCIeStream::acquisitionStop()
{
    if (m_pDevice == nullptr) {
        QX_LOG_ERROR("m_pDevice is null, Device lost!");
        return false;
    }
    // The statistics are fetched before the stream stops and before the counters are zeroed. If
    // the driver gives none, only the log line is missing and the stop goes on.
    if (GenICam::StreamStatisticsInfo statistics{}; getStatisticsInfo(statistics)) {
        const GenICam::CompactStreamStatisticsInfo& counted = statistics.compact;
        QX_LOG_INFO("PCIe statistics info:softwareTrigger=[%" PRIu64 "], imageReceived=[%u], fps=[%0.2f], "
                    "errorImage=[%u], lostPacketImage=[%u], overrideImage=[%u], missingBlock=[%u] "
                    "releaseFrameTimes=[%" PRIu64 "]",
                    m_softwareTriggers.load(), counted.imageReceived, counted.fps, counted.imageError,
                    counted.lostPacketBlock, counted.overrideImage, counted.missingBlockID, m_releases.load());
    }
    m_softwareTriggers = 0;
    m_releases = 0;
    m_pDevice->stopStreamEvents();
    m_grabbing = false;
    QX_LOG_INFO("PCIe stopStream");
    PCIE_stopStream(m_handle);
    const std::lock_guard lock(m_ringMutex);
    // Frames still waiting are dropped, so the caller has to queue them again before the next
    // start.
    m_ring.clear();
    return true;
}

// Only stores the value: the driver learns it at the next PCIE_startStream, while getNextBuffer
// compares each frame with the current one.
bool CPCIeStream::setPayLoadSize(uint32_t bytes)
{
    m_payloadSize = bytes;
    return true;
}

// This query has a side effect: it empties the ring, so frames queued earlier are lost to the
// stream.
bool CPCIeStream::getRecommendBufferCount(uint32_t& count)
{
    count = RecommendedBufferCount;
    const std::lock_guard lock(m_ringMutex);
    m_ring.clear();
    return true;
}

// The ring only grows: with a capacity of 50, a request for 20 changes nothing and one for 100
// resizes it. Zero is accepted without effect, and anything above 199 becomes 200, so 199 stays
// 199 and 500 turns into 200.
bool CPCIeStream::setBufferCount(uint32_t count)
{
    if (count == 0)
        return true;
    if (static_cast<int32_t>(count) < 0 || count > MaxBufferCount)
        count = RecommendedBufferCount;
    const std::lock_guard lock(m_ringMutex);
    if (count > m_ring.capacity())
        m_ring.resize(count);
    return true;
}

void CPCIeStream::giveBack(uint64_t driverBuffer) const
{
    PCIE_queueBuffer(m_handle, driverBuffer);
}

// The checks come before takeDriverBuffer, so a refused frame keeps its driver buffer and its
// pixels. A frame that has not carried an image yet yields 0, and nothing goes back to the driver.
bool CPCIeStream::queueBuffer(const TLFrameBufferPtr& frame)
{
    const std::lock_guard lock(m_ringMutex);
    auto* buffer = dynamic_cast<CPCIeFrameBuffer*>(frame.get());
    if (m_ring.full() || buffer == nullptr)
        return false;
    if (const uint64_t driverBuffer = buffer->takeDriverBuffer()) {
        ++m_releases;
        giveBack(driverBuffer);
    }
    return m_ring.push(frame);
}

// After the buffer's memory is secured, each failure path gives the buffer back to the driver,
// which could not fill it again otherwise. The ring is popped only on success, so after a failure
// the same front frame serves the next call.
bool CPCIeStream::getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs)
{
    uint64_t address = 0;
    if (PCIE_getBuffer(m_handle, &address, timeoutMs) != PCIE_OK) {
        // Widened before the multiplication: 5000000 ms would be 5000000000 us, more than 32 bits
        // hold.
        QX_LOG_TRACE("PCIE_getBuffer is failed. Timeout=[%" PRIu64 "]us", uint64_t{timeoutMs} * 1000);
        return false;
    }
    if (address == 0) {
        QX_LOG_WARN("PCIE_getBuffer failed, PCIeBuffer lost!");
        return false;
    }
    // Not out any more when the device was closed meanwhile: its memory may be gone.
    std::optional<std::shared_ptr<const void>> memory = pcieBufferMemory(m_handle, address);
    if (!memory)
        return false;
    std::unique_lock lock(m_ringMutex);
    // This copy of the pointer keeps the frame alive past the pop. An empty ring gives a null
    // pointer and fails the cast below, as does a frame of another type.
    const TLFrameBufferPtr front = m_ring.front();
    auto* buffer = dynamic_cast<CPCIeFrameBuffer*>(front.get());
    if (buffer == nullptr) {
        lock.unlock();
        if (front)
            QX_LOG_WARN("frmBuffer is null, frmBuffer lost!");
        giveBack(address);
        return false;
    }
    uint8_t* const base = pointerAt<uint8_t>(address);
    const ByteReader leader(Bytes(base, Buffer::LeaderSize));
    SFrameInfo info = parseLeader(leader);
    const uint64_t recorded = recordedPayload(leader);
    // Read once, so that the check, the geometry and the log message use the same value even if
    // setPayLoadSize runs meanwhile.
    const uint32_t setUp = m_payloadSize;
    if (recorded > setUp) {
        lock.unlock();
        giveBack(address);
        QX_LOG_WARN("frmInfo.payLoadSize is bigger than m_payloadSize. frmInfo.payLoadSize = %" PRIu64
                    ", m_payloadSize = %u.",
                    recorded, setUp);
        return false;
    }
    // The driver's room for a buffer holds the trailer after the largest payload; without a size of its own, the
    // payload is the geometry's, within what the stream was set up for.
    info.paddingY = 0;
    if (!settleGeometry(info, recorded != 0 ? recorded : setUp)) {
        lock.unlock();
        giveBack(address);
        QX_LOG_WARN("frmInfo is wrong. width = %u, height = %u, pixelFormat = 0x%x, payLoadSize = %" PRIu64 ".",
                    info.width, info.height, info.pixelFormat, recorded);
        return false;
    }
    // The trailer follows the payload actually recorded, so its place varies with the frame. With
    // a recorded size of 0, the image size settled from the geometry takes its place.
    const uint64_t trailerAt = Buffer::LeaderSize + (recorded != 0 ? recorded : info.imageSize);
    if (const uint16_t status = ByteReader(Bytes(base + trailerAt + Buffer::TrailerStatus, 2)).le16(); status != 0)
        info.status = status;
    buffer->fill(info, address, base + Buffer::LeaderSize, PCIE_queueBuffer, m_handle, std::move(*memory));
    frame = front;
    m_ring.pop();
    // Released before the event is posted, so the device's event handling does not run under the
    // ring lock.
    lock.unlock();

    structStreamEventInfo event;
    event.kind = structStreamEventInfo::kindFrameDelivered;
    event.streamEvent = 1;
    event.channel = m_channel;
    event.blockId = info.blockId;
    event.timeStamp = info.timeStamp;
    m_pDevice->postStreamEvent(event);
    return true;
}

// On failure the caller's statistics are left untouched. Only the compact part is filled;
// lostPacketImage and missingBlock go to fields with other names.
bool CPCIeStream::getStatisticsInfo(GenICam::StreamStatisticsInfo& statistics)
{
    PCIeStreamStatistics counted{};
    if (PCIE_getStreamStatistics(m_handle, &counted) != PCIE_OK) {
        QX_LOG_TRACE("PCIE_getStreamStatistics error, handle:%" PRIx64 ".", m_handle);
        return false;
    }
    GenICam::CompactStreamStatisticsInfo& compact = statistics.compact;
    compact.imageError = counted.errorImage;
    compact.lostPacketBlock = counted.lostPacketImage;
    compact.overrideImage = counted.overrideImage;
    compact.missingBlockID = counted.missingBlock;
    compact.imageReceived = counted.imageReceived;
    compact.fps = counted.fps;
    compact.bandwidth = counted.bandwidth;
    return true;
}

bool CPCIeStream::resetStatisticsInfo()
{
    if (PCIE_resetStreamStatistics(m_handle) == PCIE_OK)
        return true;
    QX_LOG_TRACE("PCIE_resetStreamStatistics error, handle:%" PRIx64 ".", m_handle);
    return false;
}

} // namespace Korva::KRGenTL
