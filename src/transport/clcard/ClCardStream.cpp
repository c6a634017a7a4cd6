#include "transport/clcard/ClCardStream.h"

#include "foundation/infra/Print.h"
#include "log/Log.h"
#include "qxsdk/infra/Error.h"
#include "transport/clcard/driver/ClCardClient.h"
#include "transport/clcard/driver/ClCardCodes.h"
#include "transport/common/Failure.h"
#include "transport/common/FrameGeometry.h"
#include "transport/common/driver/DeviceRequest.h"

#include <cstdio>

namespace Korva::KRGenTL {
namespace {

using namespace ClCard;

constexpr uint32_t ImagePayload = 1;
constexpr uint32_t maxBuffers = 32;
constexpr uint32_t wrongImageSize = 0x30000008;

/// The bytes that the card's count of pixels fill in the frame's format: a packed format's end within a byte.
uint64_t bytesOfPixels(uint64_t pixels, const SFrameInfo& info)
{
    return PictureLayout{pixels, PictureLayout::of(info).bitsPerPixel}.bytes(1);
}

} // namespace

bool CLCaptureCardFrameBuffer::getImageBuffer(uint8_t*& data)
{
    CDriverFrameBuffer::getImageBuffer(data);
    return true;
}

bool CLCaptureCardFrameBuffer::getImageSize(uint32_t& bytes)
{
    CDriverFrameBuffer::getImageSize(bytes);
    return true;
}

bool CLCaptureCardFrameBuffer::getChunkCount(uint32_t& count)
{
    count = 0;
    return true;
}

CLCaptureCardStream::CLCaptureCardStream(uint16_t) : TComponent("CLCaptureCardVisionStream") {}

CLCaptureCardStream::~CLCaptureCardStream() = default;

bool CLCaptureCardStream::setDevice(ITLDevice* device)
{
    m_pDevice = device;
    return true;
}

bool CLCaptureCardStream::setDeviceHandle(PCIE_CL_HANDLE handle)
{
    m_handle = handle;
    return true;
}

bool CLCaptureCardStream::acquisitionStart(uint32_t grabStrategy)
{
    ITLDevice* const device = m_pDevice;
    if (device == nullptr) {
        QX_LOG_ERROR("m_pDevice is null, Device lost!");
        return false;
    }
    m_releases = 0;
    uint32_t count = 0;
    {
        const std::lock_guard lock(m_ringMutex);
        count = static_cast<uint32_t>(m_ring.count());
    }
    CTLInfo info;
    device->getInformation(info);
    const std::string port = info.find("Port_STR") ? *info.find("Port_STR") : std::string();
    const std::string com = info.find("Com_STR") ? *info.find("Com_STR") : std::string();
    QX_LOG_INFO("Grab strategy=[%u], PortInfo=[%s:%s]", grabStrategy, port.c_str(), com.c_str());
    m_displayName = info.value(InfoKey::SerialNumber) + "(" + port + "):" + com;
    m_port = port;
    m_com = com;

    CLCardStreamParam param{m_payloadSize, count};
    if (const int32_t result = PCIE_CL_startStream(m_handle, &param, grabStrategy); result != PCIE_CL_OK) {
        QX_LOG_ERROR("PCIE_CL_startStream failed[%d]! buffercount[%u] m_payloadSize = %u. malloc memory fail.", result,
                     count, m_payloadSize.load());
        return false;
    }
    m_grabbing = true;
    return true;
}

bool CLCaptureCardStream::acquisitionStop()
{
    if (m_pDevice == nullptr) {
        QX_LOG_ERROR("m_pDevice is null, Device lost!");
        return false;
    }
    if (GenICam::StreamStatisticsInfo statistics{}; getStatisticsInfo(statistics)) {
        const GenICam::CompactStreamStatisticsInfo& counted = statistics.compact;
        QX_LOG_INFO("CL statistics info:imageReceived=[%u],overrideImage=[%u], missingBlock=[%u], fps=[%f], "
                    "missingINT=[%u], dmaBufCount=[%u], missingINTCompleted=[%u], releaseFrameTimes=[%" PRIu64
                    "], PortInfo=[%s:%s]",
                    counted.imageReceived, counted.overrideImage, counted.missingBlockID, counted.fps,
                    counted.driverCounters[0], counted.driverCounters[1], counted.driverCounters[2], m_releases.load(),
                    m_port.c_str(), m_com.c_str());
    }
    m_releases = 0;
    m_grabbing = false;
    if (const int32_t result = PCIE_CL_stopStream(m_handle); result != PCIE_CL_OK) {
        QX_LOG_ERROR("PCIE_CL_stopStream failed[%d]! handle[%" PRIx64 "]", result, m_handle.load());
        return false;
    }
    const std::lock_guard lock(m_ringMutex);
    m_ring.clear();
    return true;
}

bool CLCaptureCardStream::setPayLoadSize(uint32_t bytes)
{
    m_payloadSize = bytes;
    return true;
}

bool CLCaptureCardStream::getRecommendBufferCount(uint32_t& count)
{
    count = maxBuffers;
    const std::lock_guard lock(m_ringMutex);
    m_ring.clear();
    return true;
}

bool CLCaptureCardStream::setBufferCount(uint32_t count)
{
    if (count == 0)
        return true;
    count = std::clamp<uint32_t>(count, 2, maxBuffers);
    const std::lock_guard lock(m_ringMutex);
    if (count > m_ring.capacity())
        m_ring.resize(count);
    return true;
}

bool CLCaptureCardStream::queueBuffer(const TLFrameBufferPtr& frame)
{
    const std::lock_guard lock(m_ringMutex);
    auto* buffer = dynamic_cast<CLCaptureCardFrameBuffer*>(frame.get());
    if (m_ring.full() || buffer == nullptr)
        return false;
    if (const uint64_t address = buffer->takeDriverBuffer(); address != 0) {
        ++m_releases;
        giveBack(address);
    }
    return m_ring.push(frame);
}

void CLCaptureCardStream::giveBack(uint64_t address) const
{
    PCIE_CL_queueBuffer(m_handle, address);
}

/// The sizes come from the driver: the payload is computed in 64 bits, so that no product wraps past the checks. A
/// width or height of 0 is made good from the pixels that the driver counted, or else from the payload that the
/// stream was set up for.
std::optional<SFrameInfo> CLCaptureCardStream::frameGeometry(Bytes header, uint32_t setUpPayload)
{
    const auto u32 = [&](uint32_t offset) { return ByteReader(header.subspan(offset, 4)).le32(); };
    const auto u16 = [&](uint32_t offset) { return ByteReader(header.subspan(offset, 2)).le16(); };
    SFrameInfo info;
    const bool alternative = u16(Frame::Selector) == 0;
    info.width = u32(alternative ? Frame::WidthAlt : Frame::Width);
    info.height = u32(alternative ? Frame::HeightAlt : Frame::Height);
    info.blockId = u32(Frame::BlockId);
    info.paddingX = u16(Frame::PaddingX);
    info.paddingY = u16(Frame::PaddingY);
    info.timeStamp = u32(Frame::TimeStamp);
    info.pixelFormat = u32(Frame::PixelFormat);
    info.payloadType = ImagePayload;
    QX_LOG_TRACE("width:%u height:%u frmInfo->imgFormat:%u payLoadType:%u.", info.width, info.height, info.pixelFormat,
                 info.payloadType);
    const uint64_t payload = bytesOfPixels(uint64_t{info.width} * info.height, info);
    if (payload > UINT32_MAX) {
        QX_LOG_ERROR("ImageSize is wrong. width:%u height:%u imgFormat:%u.", info.width, info.height, info.pixelFormat);
        return std::nullopt;
    }
    if (payload != 0) {
        info.imageSize = static_cast<uint32_t>(payload);
        return info;
    }
    const uint64_t actual = u32(Frame::ActualPixels);
    if (!settleGeometry(info, actual != 0 ? bytesOfPixels(actual, info) : setUpPayload)) {
        QX_LOG_ERROR("ImageSize is wrong. width:%u height:%u imgFormat:%u.", info.width, info.height, info.pixelFormat);
        return std::nullopt;
    }
    return info;
}

std::optional<SFrameInfo> CLCaptureCardStream::parseFrameInfo(Bytes header, uint32_t setUpPayload)
{
    const uint16_t imageStatus = ByteReader(header.subspan(Frame::ImageStatus, 2)).le16();
    if (imageStatus == 1 || imageStatus == 2) {
        QX_LOG_ERROR("Image is wrong. image_status:%u", imageStatus);
        return std::nullopt;
    }
    std::optional<SFrameInfo> info = frameGeometry(header, setUpPayload);
    if (!info) {
        QX_FAIL(wrongImageSize, "ImageSize is wrong: beyond 32 bits, or no geometry.");
        return std::nullopt;
    }
    info->status = ByteReader(header.subspan(Frame::FrameStatus, 4)).le32();
    const uint64_t actual = ByteReader(header.subspan(Frame::ActualPixels, 4)).le32();
    if (actual != 0 && bytesOfPixels(actual, *info) != info->imageSize) {
        const auto actualXy = static_cast<unsigned long long>(actual);
        QX_LOG_ERROR("ImageSize is wrong. width:%u height:%u actual_xy:%llu frmInfo->imgFormat:%u.", info->width,
                     info->height, actualXy, info->pixelFormat);
        QX_PRINT_FAIL(wrongImageSize, "ImageSize is wrong. width:%u height:%u actual_xy:%llu imgFormat:%u.",
                      info->width, info->height, actualXy, info->pixelFormat);
        return std::nullopt;
    }
    return info;
}

bool CLCaptureCardStream::getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs)
{
    uint64_t address = 0;
    if (const int32_t result = PCIE_CL_getBuffer(m_handle, &address, timeoutMs); result != PCIE_CL_OK) {
        QX_LOG_TRACE("PCIE_CL_getBuffer is failed. SerialNumber=[%s]", m_displayName.c_str());
        return false;
    }
    // Not out any more when the port was closed meanwhile: its memory may be gone.
    std::optional<std::shared_ptr<const void>> memory = clCardBufferMemory(m_handle, address);
    if (!memory)
        return false;
    std::unique_lock lock(m_ringMutex);
    const TLFrameBufferPtr front = m_ring.front();
    if (!front) {
        lock.unlock();
        QX_LOG_ERROR("m_FrameBufferQueue is empty. SerialNumber=[%s]", m_displayName.c_str());
        giveBack(address);
        return false;
    }
    auto* buffer = dynamic_cast<CLCaptureCardFrameBuffer*>(front.get());
    if (buffer == nullptr) {
        lock.unlock();
        giveBack(address);
        QX_LOG_WARN("frmBuffer is null, frmBuffer lost! SerialNumber=[%s]", m_displayName.c_str());
        return false;
    }
    uint8_t* const base = pointerAt<uint8_t>(address);
    const std::optional<SFrameInfo> info = parseFrameInfo(Bytes(base, Frame::HeaderSize), m_payloadSize);
    if (!info) {
        lock.unlock();
        giveBack(address);
        return false;
    }
    if (info->imageSize > m_payloadSize) {
        lock.unlock();
        giveBack(address);
        QX_LOG_WARN("frmInfo.payLoadSize is bigger than m_payloadSize. frmInfo.payLoadSize = %u, m_payloadSize = %u. "
                    "SerialNumber=[%s]",
                    info->imageSize, m_payloadSize.load(), m_displayName.c_str());
        return false;
    }
    buffer->fill(*info, address, base + Frame::HeaderSize, PCIE_CL_queueBuffer, m_handle, std::move(*memory));
    frame = front;
    m_ring.pop();
    return true;
}

bool CLCaptureCardStream::getStatisticsInfo(GenICam::StreamStatisticsInfo& statistics)
{
    CLCardStreamStatistics counted{};
    if (PCIE_CL_getStreamStatistics(m_handle, &counted) != PCIE_CL_OK) {
        QX_LOG_TRACE("PCIE_getStreamStatistics error, handle:%" PRIx64 ".", m_handle.load());
        return false;
    }
    GenICam::CompactStreamStatisticsInfo& compact = statistics.compact;
    compact.imageError = counted.firstCounter;
    compact.lostPacketBlock = 0;
    compact.overrideImage = counted.overriddenImages;
    compact.missingBlockID = counted.missingBlocks;
    compact.driverCounters[0] = counted.missingInterrupts;
    compact.driverCounters[1] = counted.dmaBufferCount;
    compact.driverCounters[2] = counted.missingInterruptsCompleted;
    compact.imageReceived = counted.imagesReceived;
    compact.fps = counted.fps;
    compact.bandwidth = counted.bandwidth;
    return true;
}

bool CLCaptureCardStream::resetStatisticsInfo()
{
    if (PCIE_CL_resetStreamStatistics(m_handle) == PCIE_CL_OK)
        return true;
    QX_LOG_TRACE("CLCARDBOARD_resetStreamStatistics error, handle:%" PRIx64 ".", m_handle.load());
    return false;
}

bool CLCaptureCardStream::clearFrameBuffer()
{
    if (PCIE_CL_clearFrameBuffer(m_handle) == PCIE_CL_OK)
        return true;
    QX_LOG_ERROR("PCIE_CL_clearFrameBuffer error, handle:%" PRIx64 ".", m_handle.load());
    return false;
}

} // namespace Korva::KRGenTL
