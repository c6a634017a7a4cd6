#include "transport/gentl/GenTLStream.h"
#include "transport/common/FrameGeometry.h"

#include "log/Log.h"
#include "transport/gentl/GenTLDevice.h"
#include "transport/gentl/GenTLInterface.h"
#include "transport/gentl/GenTLLists.h"
#include "transport/gentl/GenTLProxy.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <typeinfo>

namespace Korva::KRGenTL {

using namespace GenTL;

namespace {

constexpr uint32_t RecommendedBufferCount = 200;
constexpr uint32_t AnswerTimeoutMs = 3000;
/// The longest single wait in EventGetData.
constexpr int64_t WaitSliceMs = 200;

GenTLProxy& producer()
{
    return GenTLProxy::getInstance();
}

/// The class is final, so comparing the exact type answers what a cast would, without searching the hierarchy for
/// every frame.
CGenTLFrameBuffer* gentlBufferOf(ITLFrameBuffer* frame)
{
    return frame != nullptr && typeid(*frame) == typeid(CGenTLFrameBuffer) ? static_cast<CGenTLFrameBuffer*>(frame)
                                                                           : nullptr;
}

/// The questions about one delivered buffer, with the producer's entry and the stream's handle read once a frame.
struct BufferAnswers {
    PDSGetBufferInfo ask;
    DS_HANDLE stream;
    BUFFER_HANDLE buffer;

    /// 0 with `known` false when the producer does not answer.
    uint64_t operator()(BUFFER_INFO_CMD command, bool& known) const
    {
        GC_ERROR result = GC_ERR_SUCCESS;
        return answer(command, known, result);
    }

    /// The same for a value that tells a frame for what it is. `failed` turns true when the producer could not answer
    /// it for this buffer; one that does not implement the question at all gives 0, as it would for any other.
    uint64_t essential(BUFFER_INFO_CMD command, bool& failed) const
    {
        bool known = false;
        GC_ERROR result = GC_ERR_SUCCESS;
        const uint64_t value = answer(command, known, result);
        if (!known && result != GC_ERR_NOT_IMPLEMENTED && result != GC_ERR_NOT_AVAILABLE)
            failed = true;
        return value;
    }

private:
    uint64_t answer(BUFFER_INFO_CMD command, bool& known, GC_ERROR& result) const
    {
        uint64_t value = 0;
        size_t size = sizeof value;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        result = ask(stream, buffer, command, &type, &value, &size);
        known = result == GC_ERR_SUCCESS && size <= sizeof value;
        if (!known)
            return 0;
        // A narrower value fills only the first bytes.
        if (size < sizeof value)
            value &= (uint64_t{1} << (8 * size)) - 1;
        return value;
    }
};

/// Rounded up, and 0 once the deadline has passed.
int64_t millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return std::max<int64_t>(left.count(), 0);
}

uint32_t bitsPerPixel(uint64_t pixelFormat)
{
    return static_cast<uint32_t>(pixelFormat >> 16) & 0xFFu;
}

/// The bytes of the picture that a geometry describes. One too large to count in 64 bits gives the largest count, so
/// that it cannot wrap into a size that fits the buffer.
uint64_t pictureBytes(uint64_t width, uint64_t height, uint64_t pixelFormat)
{
    return PictureLayout{width, bitsPerPixel(pixelFormat)}.bytes(height);
}

/// A frame counts its bytes in 32 bits.
constexpr uint64_t LargestFrame = UINT32_MAX;

/// A frame's geometry: width, height and pixel format.
struct Geometry {
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t pixelFormat = 0;

    /// The camera's, as last read; a value that it cannot have is left unknown.
    static Geometry of(int64_t width, int64_t height, int64_t pixelFormat)
    {
        return {static_cast<uint64_t>(std::max<int64_t>(width, 0)), static_cast<uint64_t>(std::max<int64_t>(height, 0)),
                static_cast<uint64_t>(std::max<int64_t>(pixelFormat, 0))};
    }

    uint64_t bytes() const { return pictureBytes(width, height, pixelFormat); }
};

/// Each value that the producer left 0 or did not tell is the camera's, as read when the stream opened or started.
Geometry completed(Geometry told, const Geometry& camera)
{
    for (auto field : {&Geometry::width, &Geometry::height, &Geometry::pixelFormat}) {
        if (told.*field == 0)
            told.*field = camera.*field;
    }
    return told;
}

/// Tells, in the lines of the caller, whether the producer carried out `call`.
bool tellResult(const char* call, GC_ERROR result, DUzEre::CallSite site = {})
{
    if (result != GC_ERR_SUCCESS)
        QX_LOG_AT(site, DUzEre::priorityError, "%s failed. eRet:[%d]", call, result);
    else
        QX_LOG_AT(site, DUzEre::priorityTrace, "%s success", call);
    return result == GC_ERR_SUCCESS;
}

} // namespace

CGenTLStream::CGenTLStream(uint16_t channel)
    : TComponent("GenTLVisionStream"), m_streamIdx(channel), m_buffers(std::make_shared<StreamBuffers>(producer()))
{}

CGenTLStream::~CGenTLStream()
{
    close();
}

bool CGenTLStream::setDevice(std::shared_ptr<GenTLDeviceLink> device, CTLInfo deviceInfo, TLInterfacePtr interface)
{
    m_device = std::move(device);
    m_deviceInfo = std::move(deviceInfo);
    m_pInterface = std::move(interface);
    return true;
}

void CGenTLStream::readImageSize()
{
    int64_t width = m_width, height = m_height, format = m_pixelFormat;
    m_device->withAdapter([&](CGenTLProtocolAdapter& adapter) {
        adapter.getIntegerParamValue("Width", width);
        adapter.getIntegerParamValue("Height", height);
        adapter.getEnumParamValue("PixelFormat", format);
        return true;
    });
    m_width = width;
    m_height = height;
    m_pixelFormat = format;
}

bool CGenTLStream::init()
{
    if (!m_device) {
        QX_LOG_ERROR("device is null");
        return false;
    }
    DEV_HANDLE device = m_device->handle;
    if (device == nullptr) {
        QX_LOG_ERROR("hDev is null");
        return false;
    }
    uint32_t count = 0;
    if (const GC_ERROR result = producer().DevGetNumDataStreams(device, &count); result != GC_ERR_SUCCESS) {
        QX_LOG_ERROR("DevGetNumDataStreams fail eRet:[%d]", result);
        return false;
    }
    QX_LOG_TRACE("numDS:[%u] m_streamIdx:[%u]", count, m_streamIdx);
    if (m_streamIdx >= count) {
        QX_LOG_ERROR("m_streamIdx:[%d] > numDS:[%d]", m_streamIdx, count);
        return false;
    }
    char id[1024] = {};
    size_t size = sizeof id;
    if (const GC_ERROR result = producer().DevGetDataStreamID(device, m_streamIdx, id, &size);
        result != GC_ERR_SUCCESS) {
        QX_LOG_ERROR("DevGetDataStreamID fail eRet:[%d]", result);
        return false;
    }
    id[sizeof id - 1] = '\0';
    DS_HANDLE stream = nullptr;
    if (const GC_ERROR result = producer().DevOpenDataStream(device, id, &stream); result != GC_ERR_SUCCESS) {
        QX_LOG_ERROR("DevOpenDataStream fail eRet:[%d]", result);
        return false;
    }
    EVENT_HANDLE event = nullptr;
    if (const GC_ERROR result = producer().GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event);
        result != GC_ERR_SUCCESS) {
        QX_LOG_ERROR("GCRegisterEvent fail eRet:[%d]", result);
        producer().DSClose(stream);
        return false;
    }
    m_hDS = stream;
    m_hNewBufferEvent = event;
    {
        const std::lock_guard lock(m_waitMutex);
        m_closing = false;
        m_unansweredKills = 0; // a new event has none pending
    }
    readImageSize();
    openDescriptions();
    setStreamInfo(true);
    return true;
}

bool CGenTLStream::openDescriptions()
{
    const std::lock_guard streamLock(m_streamPortMutex);
    m_pStreamPortAdapter = std::make_unique<CGenTLProtocolAdapter>("StreamPort");
    m_pStreamPortAdapter->setAnswerTimeout(AnswerTimeoutMs);
    std::string producerPath;
    if (const std::string* path = m_deviceInfo.find(GenTLKey::CtiPath))
        producerPath = *path;
    else
        QX_LOG_ERROR("get GenTL Path failed.");
    bool complete = true;
    if (!m_pStreamPortAdapter->getXMLDescription(m_hDS, m_streamPortXml, producerPath)) {
        QX_LOG_ERROR("get XML Description fail");
        complete = false;
    }
    const std::lock_guard interfaceLock(m_interfacePortMutex);
    m_pInterfacePortAdapter = std::make_unique<CGenTLProtocolAdapter>("InterfacePort");
    m_pInterfacePortAdapter->setAnswerTimeout(AnswerTimeoutMs);
    if (auto* interface = dynamic_cast<CGenTLInterface*>(m_pInterface.get())) {
        if (!m_pInterfacePortAdapter->getInterfacePortXMLDescription(interface->getIFHandle(), m_interfacePortXml)) {
            QX_LOG_ERROR("get InterfacePortXML Description fail");
            complete = false;
        }
    }
    return complete;
}

uint64_t CGenTLStream::waitRound() const
{
    return m_waitRound.load(std::memory_order_acquire);
}

bool CGenTLStream::enterWait(uint64_t round)
{
    const std::lock_guard lock(m_waitMutex);
    if (m_closing || round != m_waitRound)
        return false;
    ++m_waiters;
    return true;
}

bool CGenTLStream::leaveWait(uint64_t round, GC_ERROR result)
{
    const std::lock_guard lock(m_waitMutex);
    bool leftOver = false;
    if (result == GC_ERR_ABORT && m_unansweredKills > 0) {
        --m_unansweredKills;
        leftOver = round == m_waitRound && !m_closing;
    }
    if (--m_waiters == 0)
        m_waitEnded.notify_all();
    return leftOver;
}

void CGenTLStream::killWaits()
{
    std::unique_lock lock(m_waitMutex);
    ++m_waitRound;
    // One kill for each wait: a kill that finds no wait may stay pending and end the first wait of the next start.
    for (int wait = 0; wait < m_waiters; ++wait) {
        if (producer().EventKill(m_hNewBufferEvent) == GC_ERR_SUCCESS)
            ++m_unansweredKills;
    }
    m_waitEnded.wait(lock, [&] { return m_waiters == 0; });
}

bool CGenTLStream::close()
{
    m_isEuresys = false;
    {
        const std::lock_guard lock(m_waitMutex);
        m_closing = true;
    }
    if (m_hDS != nullptr)
        killWaits();
    {
        const std::lock_guard lock(m_streamPortMutex);
        m_streamPortXml.clear();
        m_pStreamPortAdapter.reset();
    }
    {
        const std::lock_guard lock(m_interfacePortMutex);
        m_interfacePortXml.clear();
        m_pInterfacePortAdapter.reset();
    }
    {
        const std::lock_guard lock(m_ringMutex);
        m_frameRing.clear();
    }
    if (DS_HANDLE stream = m_hDS.exchange(nullptr); stream != nullptr) {
        m_buffers->close();
        producer().GCUnregisterEvent(stream, EVENT_NEW_BUFFER);
        m_hNewBufferEvent = nullptr;
        producer().DSClose(stream);
    }
    return true;
}

bool CGenTLStream::setPayLoadSize(uint32_t bytes)
{
    m_payloadSize = bytes;
    return true;
}

bool CGenTLStream::getRecommendBufferCount(uint32_t& count)
{
    count = RecommendedBufferCount;
    const std::lock_guard lock(m_ringMutex);
    m_frameRing.clear();
    return true;
}

bool CGenTLStream::getLostFrameCount(uint32_t&)
{
    return false;
}

bool CGenTLStream::setBufferCount(uint32_t count)
{
    {
        const std::lock_guard lock(m_bufferCountMutex);
        m_bufferCount = count;
    }
    if (count != 0) {
        const size_t capacity = std::min(count, RecommendedBufferCount);
        const std::lock_guard lock(m_ringMutex);
        if (capacity > m_ringCapacity) {
            m_ringCapacity = capacity;
            m_frameRing.clear();
        }
    }
    return true;
}

uint64_t CGenTLStream::getPayLoadSize()
{
    QX_LOG_INFO("CGenTLStream::getPayLoadSize-->m_payloadSize:[%" PRIu64 "] isEuresys:[%d]", m_payloadSize.load(),
                m_isEuresys.load());
    if (m_isEuresys && m_device) {
        int64_t format = 0, width = 0, height = 0;
        const char* failure = nullptr;
        m_device->withAdapter([&](CGenTLProtocolAdapter& adapter) {
            if (!adapter.getEnumParamValue("PixelFormat", format))
                failure = "Get enum value pixelFormat fail!";
            else if (!adapter.getIntegerParamValue("Width", width))
                failure = "Get int value Width fail!";
            else if (!adapter.getIntegerParamValue("Height", height))
                failure = "Get int value Height fail!";
            return true;
        });
        if (failure != nullptr) {
            QX_LOG_ERROR("%s", failure);
            return 0;
        }
        m_width = width;
        m_height = height;
        m_payloadSize =
            pictureBytes(static_cast<uint64_t>(width), static_cast<uint64_t>(height), static_cast<uint64_t>(format));
        if (m_payloadSize != 0)
            return m_payloadSize;
    }
    uint64_t size = 0;
    size_t length = sizeof size;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    if (const GC_ERROR result = producer().DSGetInfo(m_hDS, STREAM_INFO_PAYLOAD_SIZE, &type, &size, &length);
        result == GC_ERR_SUCCESS && length <= sizeof size) {
        m_payloadSize = size;
        return size;
    } else {
        QX_LOG_ERROR("Could not determine the STREAM_INFO_PAYLOAD_SIZE. eRet:[%d]", result);
    }
    // A producer that does not say leaves it to the camera's own feature.
    int64_t fromCamera = 0;
    if (m_device && m_device->withAdapter([&](CGenTLProtocolAdapter& adapter) {
            return adapter.getIntegerParamValue("PayloadSize", fromCamera);
        }) &&
        fromCamera > 0) {
        m_payloadSize = static_cast<uint64_t>(fromCamera);
        return m_payloadSize;
    }
    m_payloadSize = 0;
    return 0;
}

bool CGenTLStream::acquisitionStart(uint32_t)
{
    if (!m_device || m_hDS == nullptr) {
        QX_LOG_ERROR("the data stream is not open");
        return false;
    }
    m_device->streamEvents.start();
    uint32_t count = 0;
    {
        const std::lock_guard lock(m_bufferCountMutex);
        count = m_bufferCount;
    }
    const size_t lastCount = m_buffers->announcedCount();
    // The check of a Matrox grabber compares the camera's image size with the one of the last start, read below.
    const bool restart = isNeedReStartAcquisition();
    // A frame whose producer leaves its geometry out takes the camera's, which may have changed since the last start.
    readImageSize();
    if (!fitsCameraPicture())
        return false;
    m_troubleLines = TroubleLinesPerGrab;
    m_dropped = 0;
    if (restart) {
        QX_LOG_TRACE("nBufferCount:[%u] != nLastCount:[%zu]", count, lastCount);
        if (!m_buffers->announce(m_hDS, count, m_payloadSize))
            return false;
        const GC_ERROR started = producer().DSStartAcquisition(m_hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
        QX_LOG_INFO("isNeedReStartAcquisition is true");
        if (!tellResult("DSStartAcquisition", started) ||
            !tellResult("DSStopAcquisition", producer().DSStopAcquisition(m_hDS, ACQ_STOP_FLAGS_DEFAULT)))
            return false;
        producer().DSFlushQueue(m_hDS, ACQ_QUEUE_ALL_DISCARD);
        QX_LOG_TRACE("DSFlushQueue success");
    }
    applyTapGeometry();
    QX_LOG_TRACE("nBufferCount:[%u] != nLastCount:[%zu]", count, lastCount);
    // Acquisition without its buffers would only ever time out.
    if (!m_buffers->announce(m_hDS, count, m_payloadSize))
        return false;
    if (!tellResult("DSStartAcquisition",
                    producer().DSStartAcquisition(m_hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE))) {
        m_buffers->withdraw(m_hDS);
        return false;
    }
    return true;
}

bool CGenTLStream::fitsCameraPicture() const
{
    // A camera may tell a larger picture than its frames have, as a grabber that crops or converts them does; but one
    // larger than any frame, in buffers smaller still, is a size that has wrapped.
    const Geometry camera = Geometry::of(m_width, m_height, m_pixelFormat);
    const uint64_t picture = camera.bytes();
    if (picture <= LargestFrame || picture <= m_payloadSize)
        return true;
    QX_LOG_ERROR("the producer's payload of %" PRIu64 " bytes cannot hold the camera's %" PRIu64 "x%" PRIu64
                 " picture (pixel format 0x%" PRIx64 ") of %" PRIu64 " bytes, nor can any frame: the start is refused",
                 m_payloadSize.load(), camera.width, camera.height, camera.pixelFormat, picture);
    return false;
}

int CGenTLStream::troubleLine(int priority)
{
    return m_troubleLines > 0 && m_troubleLines-- > 0 ? priority : DUzEre::priorityTrace;
}

bool CGenTLStream::acquisitionStop()
{
    if (m_hDS == nullptr) {
        QX_LOG_ERROR("the data stream is not open");
        return false;
    }
    bool stopped = true;
    if (m_hNewBufferEvent != nullptr)
        killWaits();
    if (!tellResult("DSStopAcquisition", producer().DSStopAcquisition(m_hDS, ACQ_STOP_FLAGS_DEFAULT)))
        stopped = false;
    if (!tellResult("DSFlushQueue", producer().DSFlushQueue(m_hDS, ACQ_QUEUE_ALL_DISCARD)))
        stopped = false;
    if (const uint64_t dropped = m_dropped.exchange(0); dropped != 0)
        QX_LOG_WARN("%" PRIu64 " frames of this grab were not delivered", dropped);
    const std::lock_guard lock(m_ringMutex);
    m_frameRing.clear();
    return stopped;
}

bool CGenTLStream::queueBuffer(const TLFrameBufferPtr& frame)
{
    const std::lock_guard lock(m_ringMutex);
    if (m_frameRing.size() >= m_ringCapacity)
        return false;
    CGenTLFrameBuffer* gentl = gentlBufferOf(frame.get());
    if (gentl == nullptr)
        return false;
    gentl->giveBack();
    m_frameRing.push_back(frame);
    return true;
}

bool CGenTLStream::parseFrameInfo(GenTLFrameInfo& info, BUFFER_HANDLE buffer, uint64_t bufferSize)
{
    info.status = 0;
    const BufferAnswers answer{producer().DSGetBufferInfo, m_hDS, buffer};
    bool known = false;
    info.timeStamp = answer(BUFFER_INFO_TIMESTAMP_NS, known);
    // Without its frame id a frame cannot be told for what it is.
    bool failed = false;
    info.blockId = answer.essential(BUFFER_INFO_FRAMEID, failed);
    info.payloadType = static_cast<uint32_t>(answer(BUFFER_INFO_PAYLOADTYPE, known));
    if (!known)
        info.payloadType = PAYLOAD_TYPE_IMAGE; // a producer that does not say delivers images
    uint64_t filled = answer(BUFFER_INFO_SIZE_FILLED, known);
    Geometry told;
    told.width = answer(BUFFER_INFO_WIDTH, known);
    told.height = answer(BUFFER_INFO_HEIGHT, known);
    info.paddingX = static_cast<uint32_t>(answer(BUFFER_INFO_XPADDING, known));
    info.paddingY = static_cast<uint32_t>(answer(BUFFER_INFO_YPADDING, known));
    told.pixelFormat = answer(BUFFER_INFO_PIXELFORMAT, known);
    // The last two only the log wants.
    if (DUzEre::isTraceEnabled()) {
        const uint64_t size = answer(BUFFER_INFO_SIZE, known);
        const uint64_t dataSize = answer(BUFFER_INFO_DATA_SIZE, known);
        QX_LOG_TRACE("BUFFER_INFO_TIMESTAMP_NS:[%" PRIu64 "]", info.timeStamp);
        QX_LOG_TRACE("BUFFER_INFO_FRAMEID:[%" PRIu64 "]", info.blockId);
        QX_LOG_TRACE("BUFFER_INFO_PAYLOADTYPE:[%0x]", info.payloadType);
        QX_LOG_TRACE("BUFFER_INFO_SIZE_FILLED:[%" PRIu64 "]", filled);
        QX_LOG_TRACE("BUFFER_INFO_WIDTH:[%" PRIu64 "]", told.width);
        QX_LOG_TRACE("BUFFER_INFO_HEIGHT:[%" PRIu64 "]", told.height);
        QX_LOG_TRACE("BUFFER_INFO_XPADDING:[%u]", info.paddingX);
        QX_LOG_TRACE("BUFFER_INFO_YPADDING:[%u]", info.paddingY);
        QX_LOG_TRACE("BUFFER_INFO_PIXELFORMAT:[%0" PRIx64 "]", told.pixelFormat);
        QX_LOG_TRACE("BUFFER_INFO_SIZE:[%" PRIu64 "]", size);
        QX_LOG_TRACE("BUFFER_INFO_DATA_SIZE:[%" PRIu64 "]", dataSize);
    }
    uint64_t incomplete = answer(BUFFER_INFO_IS_INCOMPLETE, known);
    if (failed) {
        QX_LOG(troubleLine(DUzEre::priorityError),
               "BlockID=[%" PRIu64 "] is not delivered: the producer did not tell its frame id", info.blockId);
        return false;
    }
    if (incomplete != 0) {
        QX_LOG(troubleLine(DUzEre::priorityError), "BlockID=[%" PRIu64 "] is incomplete", info.blockId);
        return false;
    }

    const Geometry camera = Geometry::of(m_width, m_height, m_pixelFormat);
    Geometry geometry = completed(told, camera);
    // A geometry larger than the buffer is not what the buffer holds; the camera's, where it fits, is.
    if (geometry.bytes() > bufferSize && camera.bytes() != 0 && camera.bytes() <= bufferSize) {
        QX_LOG(troubleLine(DUzEre::priorityWarn),
               "BlockID=[%" PRIu64 "]: %" PRIu64 "x%" PRIu64 " does not fit its buffer of %" PRIu64
               " bytes; the camera's %" PRIu64 "x%" PRIu64 " stands",
               info.blockId, geometry.width, geometry.height, bufferSize, camera.width, camera.height);
        geometry = camera;
    }
    const uint64_t expected = geometry.bytes();
    if (geometry.width == 0 || geometry.height == 0 || expected > bufferSize || geometry.width > UINT32_MAX ||
        geometry.height > UINT32_MAX) {
        QX_LOG(troubleLine(DUzEre::priorityError),
               "BlockID=[%" PRIu64 "] is not delivered: its geometry %" PRIu64 "x%" PRIu64 " of %" PRIu64
               " bytes does not fit its buffer of %" PRIu64 " bytes",
               info.blockId, geometry.width, geometry.height, expected, bufferSize);
        return false;
    }
    if (filled > bufferSize) {
        // The buffer cannot hold more than itself.
        QX_LOG(troubleLine(DUzEre::priorityWarn),
               "BlockID=[%" PRIu64 "] says %" PRIu64 " bytes in its buffer of %" PRIu64, info.blockId, filled,
               bufferSize);
        filled = 0;
    }
    if (filled == 0) {
        QX_LOG_TRACE("[%u] < [%" PRIu64 "]", 0u, expected);
    } else if (filled < expected) {
        QX_LOG(troubleLine(DUzEre::priorityError), "[%" PRIu64 "] < [%" PRIu64 "]", filled, expected);
        return false;
    }
    // Two zones of the camera come as one frame, of which the grabber tells the lines of one. The camera's own
    // Height, which the buffers are made for, is the whole frame's.
    uint64_t height = geometry.height;
    if (m_isEuresys && m_isGeometry2YE && geometry.height == told.height)
        height *= 2;
    info.width = static_cast<uint32_t>(geometry.width);
    info.height = static_cast<uint32_t>(std::min<uint64_t>(height, UINT32_MAX));
    info.pixelFormat = static_cast<uint32_t>(geometry.pixelFormat);
    // Without a fill size only the buffer's own size bounds the frame.
    const uint64_t held = filled != 0 ? filled : bufferSize;
    if (bitsPerPixel(geometry.pixelFormat) == 0) {
        if (held > UINT32_MAX) {
            QX_LOG(troubleLine(DUzEre::priorityError), "BlockID=[%" PRIu64 "] of %" PRIu64 " bytes is too large",
                   info.blockId, held);
            return false;
        }
        info.imageSize = static_cast<uint32_t>(held);
        return true;
    }
    // The frame records the bytes of its picture, without chunks or anything else behind it; a frame whose picture
    // its bytes do not hold keeps the whole lines held and says that it is incomplete.
    if (!settleGeometry(info, held)) {
        QX_LOG(troubleLine(DUzEre::priorityError),
               "BlockID=[%" PRIu64 "] is not delivered: its %" PRIu64 " bytes hold no whole line of %ux%u",
               info.blockId, held, info.width, info.height);
        return false;
    }
    return true;
}

void CGenTLStream::notifyStreamEvent(uint64_t blockId, uint64_t timeStamp)
{
    if (!m_device)
        return;
    structStreamEventInfo event;
    event.kind = structStreamEventInfo::kindFrameDelivered;
    event.streamEvent = 1;
    event.channel = m_streamIdx;
    event.blockId = blockId;
    event.timeStamp = timeStamp;
    m_device->pushStreamEvent(event);
}

bool CGenTLStream::deliver(const EVENT_NEW_BUFFER_DATA& event, TLFrameBufferPtr& frame)
{
    BUFFER_HANDLE handle = event.BufferHandle;
    GenTLFrameInfo info;
    {
        std::unique_lock lock(m_ringMutex);
        const std::optional<uint64_t> size = m_buffers->sizeOf(handle);
        if (m_frameRing.empty() || !size) {
            lock.unlock();
            ++m_dropped;
            m_buffers->queue(handle);
            return false;
        }
        // queueBuffer() lets only this stream's own frames into the ring.
        auto* gentl = static_cast<CGenTLFrameBuffer*>(m_frameRing.front().get());
        const bool parsed = parseFrameInfo(info, handle, *size);
        BufferLease buffer = parsed ? m_buffers->handOut(handle, info.imageSize) : nullptr;
        if (buffer == nullptr) {
            lock.unlock();
            // A frame that its information rules out has been told of already.
            if (parsed)
                QX_LOG(troubleLine(DUzEre::priorityError), "BlockID=[%" PRIu64 "] is not delivered", info.blockId);
            ++m_dropped;
            m_buffers->queue(handle);
            return false;
        }
        gentl->setFrameInfo(info);
        gentl->setDataPtr(buffer->memory.get());
        gentl->setParts({});
        gentl->setBufferRef(m_buffers, std::move(buffer));
        frame = std::move(m_frameRing.front());
        m_frameRing.pop_front();
    }
    notifyStreamEvent(info.blockId, info.timeStamp);
    return true;
}

bool CGenTLStream::getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const uint64_t round = waitRound();
    // The clock is read again only when a wait follows another.
    for (int64_t left = timeoutMs;; left = millisecondsUntil(deadline)) {
        EVENT_NEW_BUFFER_DATA event = {};
        size_t size = sizeof event;
        if (m_hNewBufferEvent == nullptr || !enterWait(round))
            return false;
        const int64_t slice = std::clamp<int64_t>(left, 0, WaitSliceMs);
        const GC_ERROR result = producer().EventGetData(m_hNewBufferEvent, &event, &size, static_cast<uint64_t>(slice));
        if (leaveWait(round, result))
            continue;
        if (result == GC_ERR_TIMEOUT && slice < left)
            continue;
        if (result != GC_ERR_SUCCESS) {
            QX_LOG(troubleLine(DUzEre::priorityError), "EventGetData fail. eRet:[%d]", result);
            return false;
        }
        if (deliver(event, frame))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

} // namespace Korva::KRGenTL
