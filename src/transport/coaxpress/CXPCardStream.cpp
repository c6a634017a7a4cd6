#include "transport/coaxpress/CXPCardStream.h"
#include "transport/coaxpress/CXPRing.h"

#include "log/Log.h"
#include "transport/coaxpress/CXPCardDevice.h"
#include "transport/coaxpress/CXPFrameBuffers.h"
#include "transport/coaxpress/CXPPort.h"

#include <algorithm>

namespace Korva::KRGenTL {

namespace {

constexpr uint32_t CardTechnology = 8;
/// The core's default number of buffers fits at once.
constexpr size_t InitialSlots = 8;

/// Card registers: written with AllLinks before a start and before the counters are read.
namespace CardRegister {
constexpr uint64_t PrepareStart = 0x002E0000FFFE10FFull;
constexpr uint64_t PrepareCounters = 0x002E0000FFFE1000ull;
constexpr uint64_t CrcErrorLinkA = 0x002E0000FFFE1010ull; ///< then B, C and D, 0x10 apart
constexpr uint64_t CrcErrorStep = 0x10;
constexpr uint32_t AllLinks = 255;
} // namespace CardRegister

constexpr char Stripes[] = "Geometry_1X_2YE";
constexpr char SingleTap[] = "Geometry_1X_1Y";

CXPCaptureCardProxy& proxy()
{
    return CXPCaptureCardProxy::getInstance();
}

uint32_t bitsPerPixel(uint32_t pixelFormat)
{
    return (pixelFormat >> 16) & 0xFFu;
}

/// The bytes of the picture that a frame's geometry describes. A geometry too large to count in 64 bits gives the
/// largest count, so that it cannot wrap into a size that fits the buffer.
uint64_t pictureBytes(const SFrameInfo& info)
{
    const uint64_t pixels = uint64_t{info.width} * info.height;
    return pixels > UINT64_MAX >> 8 ? UINT64_MAX : pixels * bitsPerPixel(info.pixelFormat) / 8u;
}

} // namespace

CXPCaptureCardStream::CXPCaptureCardStream(uint16_t channel)
    : TComponent("CXPCaptureCardVisionStream"), m_channel(channel), m_frameQueue(InitialSlots),
      m_buffers(std::make_shared<GenTLBuffers>(proxy()))
{}

CXPCaptureCardStream::~CXPCaptureCardStream() = default;

void CXPCaptureCardStream::setDevice(CXPCaptureCardDevice* device)
{
    m_pDevice = device;
    if (device)
        m_key = device->portKey();
}

bool CXPCaptureCardStream::init()
{
    CXPCaptureCardDevice* device = m_pDevice;
    if (!device)
        return false;
    CXPCaptureCardProtocol& protocol = device->protocol();
    std::string geometry;
    {
        const std::lock_guard lock(device->commandMutex());
        protocol.getCameraEnumParamValueSymbol(m_key, "DeviceTapGeometry", geometry);
    }
    QX_LOG_INFO("deviceDeviceTapGeometry:[%s]", geometry.c_str());
    if (geometry != Stripes) {
        const std::lock_guard lock(device->commandMutex());
        protocol.setCameraEnumParamValueBySymbol(m_key, "DeviceTapGeometry", SingleTap);
        protocol.setCameraEnumParamValueBySymbol(m_key, "StripeArrangement", SingleTap);
        protocol.setCameraIntegerParamValue(m_key, "LineWidth", 0);
        return true;
    }
    int64_t first = 0, second = 0;
    {
        const std::lock_guard lock(device->commandMutex());
        protocol.getCameraIntegerParamValue(m_key, "Image1StreamID", first);
        protocol.getCameraIntegerParamValue(m_key, "Image2StreamID", second);
    }
    QX_LOG_TRACE("deviceImage1StreamID:[%lld]", static_cast<long long>(first));
    QX_LOG_TRACE("deviceImage2StreamID:[%lld]", static_cast<long long>(second));
    {
        const std::lock_guard lock(device->commandMutex());
        protocol.setCameraIntegerParamValue(m_key, "Image1StreamID", first);
        protocol.setCameraIntegerParamValue(m_key, "Image2StreamID", second);
        protocol.setCameraEnumParamValueBySymbol(m_key, "DeviceTapGeometry", Stripes);
        protocol.setCameraEnumParamValueBySymbol(m_key, "StripeArrangement", Stripes);
    }
    setLineWidthForStripes();
    return true;
}

void CXPCaptureCardStream::setLineWidthForStripes()
{
    CXPCaptureCardDevice* device = m_pDevice;
    if (!device)
        return;
    CXPCaptureCardProtocol& protocol = device->protocol();
    const std::lock_guard lock(device->commandMutex());
    int64_t width = 0, pixelSize = 0;
    protocol.getCameraIntegerParamValue(m_key, "Width", width);
    protocol.getCameraIntegerParamValue(m_key, "PixelSize", pixelSize);
    QX_LOG_TRACE("streamWidth:[%lld]", static_cast<long long>(width));
    QX_LOG_TRACE("streamPixelSize:[%lld]", static_cast<long long>(pixelSize));
    const int64_t lineWidth = pixelSize * width / 8;
    protocol.setCameraIntegerParamValue(m_key, "LineWidth", lineWidth);
    QX_LOG_INFO("Geometry_1X_2YE setIntegerParamValue deviceDeviceTapGeometry:[%lld]",
                static_cast<long long>(lineWidth));
}

bool CXPCaptureCardStream::acquisitionStart(uint32_t grabStrategy)
{
    CXPCaptureCardDevice* device = m_pDevice;
    if (!device) {
        QX_LOG_ERROR("m_pDevice is null, Device lost!");
        return false;
    }
    QX_LOG_INFO("Grab strategy=[%u]", grabStrategy);
    m_deliveredCount = 0;
    m_releaseFrameTimes = 0;
    size_t count = 0;
    {
        const std::lock_guard lock(m_mutex);
        count = m_frameQueue.count();
    }
    void* hIF = nullptr;
    const std::optional<CXPPortHandles> handles = CXPPort::handlesOf(m_key, &hIF);
    if (!hIF) {
        QX_LOG_ERROR("t_hIF is null, Device lost!");
        return false;
    }
    if (!handles || !handles->hDS) {
        QX_LOG_ERROR("devHandleInfo is null, Device lost!");
        return false;
    }
    std::string geometry;
    {
        const std::lock_guard lock(device->commandMutex());
        device->protocol().getCameraEnumParamValueSymbol(m_key, "DeviceTapGeometry", geometry);
    }
    if (geometry == Stripes)
        setLineWidthForStripes();
    if (!announceBuffer(handles->hDS, count))
        return false;
    const uint32_t prepare = CardRegister::AllLinks;
    device->protocol().writeReg(m_key, CardRegister::PrepareStart, &prepare, sizeof prepare);
    if (const GenTL::GC_ERROR result =
            proxy().DSStartAcquisition(handles->hDS, GenTL::ACQ_START_FLAGS_DEFAULT, GenTL::GENTL_INFINITE)) {
        QX_LOG_ERROR("DSStartAcquisition failed. ret:[%d]", result);
        m_buffers->withdraw(handles->hDS);
        return false;
    }
    QX_LOG_TRACE("DSStartAcquisition success");
    if (const GenTL::GC_ERROR result = proxy().qw_genapi_call_command(handles->hDevPort, "AcquisitionStart"))
        QX_LOG_WARN("m_qw_genapi_call_command(AcquisitionStart) failed. ret:[%d]", result);
    m_bAcquiring = true;
    return true;
}

bool CXPCaptureCardStream::announceBuffer(void* hDS, size_t count)
{
    QX_LOG_INFO("CGenTLStream::getPayLoadSize-->m_payloadSize[%llu] nBufferCount[%zu]",
                static_cast<unsigned long long>(m_payloadSize.load()), count);
    // Buffers of an earlier start may still be queued: the queue is emptied first, so that each can be revoked.
    if (const GenTL::GC_ERROR result = proxy().DSFlushQueue(hDS, GenTL::ACQ_QUEUE_ALL_DISCARD))
        QX_LOG_ERROR("DSFlushQueue failed. eRet:[%d]", result);
    else
        QX_LOG_TRACE("DSFlushQueue success");
    // Those that frames still hold are revoked only when they come back.
    return m_buffers->announce(hDS, static_cast<uint32_t>(count), m_payloadSize);
}

bool CXPCaptureCardStream::getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs)
{
    void* hIF = nullptr;
    const std::optional<CXPPortHandles> handles = CXPPort::handlesOf(m_key, &hIF);
    if (!hIF) {
        QX_LOG_ERROR("t_hIF is null, Device lost! card key=[%s]", m_key.c_str());
        return false;
    }
    if (!handles || !handles->evt) {
        QX_LOG_ERROR("devHandleInfo is null, Device lost! card key=[%s]", m_key.c_str());
        return false;
    }
    CXPBufferRecord record;
    void* data[2] = {};
    size_t size = sizeof data;
    if (const GenTL::GC_ERROR result = proxy().EventGetData(handles->evt, data, &size, timeoutMs)) {
        QX_LOG_TRACE("EventGetData fail. eRet:[%d] card key=[%s]", result, m_key.c_str());
        return false;
    }
    record.buffer = data[0];
    record.stream = data[1];
    const auto requeue = [&] { proxy().DSQueueBuffer(record.stream, record.buffer); };

    std::unique_lock lock(m_mutex);
    const TLFrameBufferPtr head = m_frameQueue.front();
    auto* target = dynamic_cast<CXPCaptureCardFrameBuffer*>(head.get());
    if (!target) {
        lock.unlock();
        QX_LOG_WARN("frmBuffer is null, frmBuffer lost! card key=[%s]", m_key.c_str());
        requeue();
        return false;
    }
    void* base = nullptr;
    GenTL::INFO_DATATYPE type = 0;
    size_t baseSize = sizeof base;
    const std::optional<SFrameInfo> parsed = parseFrameInfo(record);
    if (!parsed ||
        proxy().DSGetBufferInfo(record.stream, record.buffer, GenTL::BUFFER_INFO_BASE, &type, &base, &baseSize) !=
            GenTL::GC_ERR_SUCCESS ||
        base == nullptr) {
        lock.unlock();
        QX_LOG_ERROR("A frame is not delivered: the SDK did not tell its frame id, geometry or address. card key=[%s]",
                     m_key.c_str());
        requeue();
        return false;
    }
    const SFrameInfo& info = *parsed;
    if (info.imageSize > m_payloadSize) {
        lock.unlock();
        QX_LOG_WARN("frmInfo.payLoadSize is bigger than m_payloadSize. frmInfo.payLoadSize = %u, m_payloadSize = "
                    "%llu. card key=[%s]",
                    info.imageSize, static_cast<unsigned long long>(m_payloadSize.load()), m_key.c_str());
        requeue();
        return false;
    }
    // A frame filled short is delivered with the size filled, but a reader goes by its geometry, which must therefore
    // lie within the buffer as well.
    if (const uint64_t picture = pictureBytes(info); picture > m_payloadSize) {
        lock.unlock();
        QX_LOG_WARN("A frame is not delivered: its geometry of %ux%u needs %llu bytes, its buffer has %llu. card "
                    "key=[%s]",
                    info.width, info.height, static_cast<unsigned long long>(picture),
                    static_cast<unsigned long long>(m_payloadSize.load()), m_key.c_str());
        requeue();
        return false;
    }
    if (!m_buffers->handOut(record.buffer)) {
        lock.unlock();
        QX_LOG_WARN("A frame is not delivered: its buffer is not one of this stream's. card key=[%s]", m_key.c_str());
        requeue();
        return false;
    }
    target->setFrameInfo(info);
    target->setData(static_cast<uint8_t*>(base));
    target->lend(m_buffers, record.buffer);
    m_frameQueue.pop();
    lock.unlock();
    frame = head;
    ++m_deliveredCount;
    return true;
}

std::optional<SFrameInfo> CXPCaptureCardStream::parseFrameInfo(const CXPBufferRecord& record)
{
    // Without its frame id or its geometry a frame cannot be told for what it is.
    bool isWhole = true;
    const auto query = [&](GenTL::BUFFER_INFO_CMD command, const char* name, bool essential = false) {
        uint64_t value = 0;
        GenTL::INFO_DATATYPE type = 0;
        size_t size = sizeof value;
        const bool known = proxy().DSGetBufferInfo(record.stream, record.buffer, command, &type, &value, &size) ==
                           GenTL::GC_ERR_SUCCESS;
        isWhole = isWhole && (known || !essential);
        QX_LOG_TRACE("%s:[%llu]", name, static_cast<unsigned long long>(value));
        return value;
    };
    SFrameInfo info;
    info.timeStamp = query(GenTL::BUFFER_INFO_TIMESTAMP_NS, "BUFFER_INFO_TIMESTAMP_NS");
    info.blockId = query(GenTL::BUFFER_INFO_FRAMEID, "BUFFER_INFO_FRAMEID", true);
    info.payloadType = static_cast<uint32_t>(query(GenTL::BUFFER_INFO_PAYLOADTYPE, "BUFFER_INFO_PAYLOADTYPE"));
    const uint64_t filled = query(GenTL::BUFFER_INFO_SIZE_FILLED, "BUFFER_INFO_SIZE_FILLED");
    info.width = static_cast<uint32_t>(query(GenTL::BUFFER_INFO_WIDTH, "BUFFER_INFO_WIDTH", true));
    info.height = static_cast<uint32_t>(query(GenTL::BUFFER_INFO_HEIGHT, "BUFFER_INFO_HEIGHT", true));
    info.paddingX = static_cast<uint32_t>(query(GenTL::BUFFER_INFO_XPADDING, "BUFFER_INFO_XPADDING"));
    info.paddingY = static_cast<uint32_t>(query(GenTL::BUFFER_INFO_YPADDING, "BUFFER_INFO_YPADDING"));
    info.pixelFormat = static_cast<uint32_t>(query(GenTL::BUFFER_INFO_PIXELFORMAT, "BUFFER_INFO_PIXELFORMAT", true));
    if (!isWhole)
        return std::nullopt;
    const uint64_t expected = pictureBytes(info);
    uint64_t size = filled;
    if (filled == 0) {
        QX_LOG_TRACE("[%llu] < [%llu]", static_cast<unsigned long long>(filled),
                     static_cast<unsigned long long>(expected));
        size = expected;
    } else if (filled < expected) {
        QX_LOG_ERROR("[%llu] < [%llu]", static_cast<unsigned long long>(filled),
                     static_cast<unsigned long long>(expected));
    }
    info.imageSize = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
    return info;
}

bool CXPCaptureCardStream::queueBuffer(const TLFrameBufferPtr& frame)
{
    const std::lock_guard lock(m_mutex);
    auto* target = dynamic_cast<CXPCaptureCardFrameBuffer*>(frame.get());
    if (m_frameQueue.full() || !target)
        return false;
    if (target->holdsBuffer()) {
        ++m_releaseFrameTimes;
        target->giveBack();
        // The frame's address is how it is found again: it must not name a buffer that it no longer holds.
        target->setData(nullptr);
    }
    return m_frameQueue.push(frame);
}

bool CXPCaptureCardStream::acquisitionStop()
{
    CXPCaptureCardDevice* device = m_pDevice;
    if (!device) {
        QX_LOG_ERROR("m_pDevice is null, Device lost!");
        return false;
    }
    readCrcErrors();
    m_deliveredCount = 0;
    m_releaseFrameTimes = 0;
    m_bAcquiring = false;
    void* hIF = nullptr;
    const std::optional<CXPPortHandles> handles = CXPPort::handlesOf(m_key, &hIF);
    if (!hIF) {
        QX_LOG_ERROR("t_hIF is null, Device lost!");
        return false;
    }
    if (!handles) {
        QX_LOG_ERROR("devHandleInfo is null, Device lost!");
        return false;
    }
    if (handles->hDevPort) {
        if (const GenTL::GC_ERROR result = proxy().qw_genapi_call_command(handles->hDevPort, "AcquisitionStop"))
            QX_LOG_WARN("m_qw_genapi_call_command(AcquisitionStop) failed. ret:[%d]", result);
    }
    if (handles->hDS) {
        if (const GenTL::GC_ERROR result = proxy().DSStopAcquisition(handles->hDS, GenTL::ACQ_STOP_FLAGS_DEFAULT))
            QX_LOG_ERROR("DSStopAcquisition failed. eRet=[%d]", result);
        else
            QX_LOG_TRACE("DSStopAcquisition success");
    }
    const std::lock_guard lock(m_mutex);
    m_frameQueue.clear();
    return true;
}

void CXPCaptureCardStream::readCrcErrors()
{
    CXPCaptureCardDevice* device = m_pDevice;
    if (!device)
        return;
    CXPCaptureCardProtocol& protocol = device->protocol();
    const uint32_t prepare = CardRegister::AllLinks;
    protocol.writeReg(m_key, CardRegister::PrepareCounters, &prepare, sizeof prepare);
    for (size_t link = 0; link < m_crcError.size(); ++link) {
        uint32_t count = 0;
        if (protocol.readReg(m_key, CardRegister::CrcErrorLinkA + link * CardRegister::CrcErrorStep, &count,
                             sizeof count))
            m_crcError[link] = count;
    }
    QX_LOG_INFO(
        "CXP statistics info:imageReceived=[%llu],overrideImage=[%u], missingBlock=[%u], "
        "releaseFrameTimes=[%llu], crcError(A=[%llu] B=[%llu] C=[%llu] D=[%llu])",
        static_cast<unsigned long long>(m_deliveredCount.load()), 0u, 0u,
        static_cast<unsigned long long>(m_releaseFrameTimes.load()),
        static_cast<unsigned long long>(m_crcError[0].load()), static_cast<unsigned long long>(m_crcError[1].load()),
        static_cast<unsigned long long>(m_crcError[2].load()), static_cast<unsigned long long>(m_crcError[3].load()));
}

std::array<uint64_t, 4> CXPCaptureCardStream::crcErrors() const
{
    return {m_crcError[0], m_crcError[1], m_crcError[2], m_crcError[3]};
}

bool CXPCaptureCardStream::setPayLoadSize(uint32_t bytes)
{
    m_payloadSize = bytes;
    return true;
}

uint64_t CXPCaptureCardStream::getPayLoadSize()
{
    void* hIF = nullptr;
    const std::optional<CXPPortHandles> handles = CXPPort::handlesOf(m_key, &hIF);
    if (!hIF) {
        QX_LOG_ERROR("t_hIF is null, Device lost!");
        return 0;
    }
    if (!handles || !handles->hDS) {
        QX_LOG_ERROR("devHandleInfo is null, Device lost!");
        return 0;
    }
    uint64_t size = 0;
    GenTL::INFO_DATATYPE type = 0;
    size_t length = sizeof size;
    if (const GenTL::GC_ERROR result =
            proxy().DSGetInfo(handles->hDS, GenTL::STREAM_INFO_PAYLOAD_SIZE, &type, &size, &length)) {
        QX_LOG_ERROR("Could not determine the STREAM_INFO_PAYLOAD_SIZE. ret:[%d]", result);
        return 0;
    }
    m_payloadSize = size;
    return size;
}

bool CXPCaptureCardStream::getRecommendBufferCount(uint32_t& count)
{
    count = CXPMaximumBuffers;
    const std::lock_guard lock(m_mutex);
    m_frameQueue.clear();
    return true;
}

bool CXPCaptureCardStream::getLostFrameCount(uint32_t&)
{
    return false;
}

bool CXPCaptureCardStream::setBufferCount(uint32_t count)
{
    const std::lock_guard lock(m_mutex);
    growRing(m_frameQueue, count);
    return true;
}

bool CXPCaptureCardStream::getStatisticsInfo(GenICam::StreamStatisticsInfo& statistics)
{
    statistics.cameraType = CardTechnology;
    GenICam::CompactStreamStatisticsInfo& compact = statistics.compact;
    compact.imageReceived = static_cast<uint32_t>(m_deliveredCount.load());
    compact.overrideImage = 0;
    compact.missingBlockID = 0;
    // The card's counters: the link CRC errors of the last stop, links A to D.
    for (size_t link = 0; link < m_crcError.size(); ++link)
        compact.driverCounters[link] = static_cast<uint32_t>(m_crcError[link].load());
    return true;
}

bool CXPCaptureCardStream::resetStatisticsInfo()
{
    return true;
}

bool CXPCaptureCardStream::clearFrameBuffer()
{
    return true;
}

} // namespace Korva::KRGenTL
