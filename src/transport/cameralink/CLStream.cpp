/*
 * Moves frame buffers through two rings. queueBuffer() puts a frame into the frame ring,
 * parseStreamInfoDalsa() fills the one at its head and passes it to the ready ring, and
 * getNextBuffer() waits there and hands it out. init() takes the board type from the interface's
 * name, and the board calls branch on it, so setDevice() and init() come first. Each ring has its
 * own mutex, and m_bAcquiring shares that of the ready ring, so that a stop can wake a waiting
 * reader.
 */
#include "transport/cameralink/CLStream.h"

#include "log/Log.h"
#include "transport/cameralink/BoardType.h"
#include "transport/cameralink/CLDevice.h"
#include "transport/cameralink/CLFrameBuffer.h"

#include <cstring>

namespace Korva::KRGenTL {

namespace {

constexpr uint32_t RecommendedBufferCount = 200;
constexpr uint32_t MaxBufferCount = 200;
constexpr int32_t DalsaXtium = 10;
constexpr uint32_t EuresysPayloadSize = 10;

namespace PixelFormat {
// GenICam codes, in which the second byte is the space of one pixel in bits: 0x08 is 8, 0x10 is 16
// for the unpacked 10 and 12 bit formats, and 0x18 is 24.
inline constexpr uint32_t Mono8 = 0x01080001;
inline constexpr uint32_t Mono10 = 0x01100003;
inline constexpr uint32_t BayerRG8 = 0x01080009;
inline constexpr uint32_t BayerRG10 = 0x0110000D;
inline constexpr uint32_t BayerRG12 = 0x01100011;
inline constexpr uint32_t BGR8 = 0x02180015;
} // namespace PixelFormat

struct FormatRow {
    uint32_t code;
    std::optional<uint32_t> pixelFormat; ///< none: accepted, and nothing written
    // What the converters return for the row. It must not be 0, which they return for an unknown
    // code.
    int result;
};

constexpr FormatRow EuresysFormats[] = {
    {1, PixelFormat::BGR8, 3},      {7, PixelFormat::Mono8, 1},      {10, PixelFormat::Mono10, 2},
    {14, PixelFormat::BayerRG8, 1}, {15, PixelFormat::BayerRG10, 2}, {16, PixelFormat::BayerRG12, 2},
    {61, std::nullopt, 2},
};

constexpr FormatRow DalsaFormats[] = {
    {0x01010800, PixelFormat::Mono8, 1},
    {0x61092000, PixelFormat::BayerRG8, 4},
};

template <size_t N>
int convert(const FormatRow (&rows)[N], uint32_t code, SFrameInfo& info)
{
    // Euresys code 7 writes Mono8 and returns 1; code 61 returns 2 and leaves the pixel format as
    // it was. A code without a row leaves `info` untouched.
    for (const FormatRow& row : rows) {
        if (row.code != code)
            continue;
        if (row.pixelFormat)
            info.pixelFormat = *row.pixelFormat;
        return row.result;
    }
    return 0;
}

} // namespace

CCLStream::CCLStream(uint16_t channel) : TComponent("CLVisionStream"), m_channel(channel) {}

CCLStream::~CCLStream()
{
    uninit();
}

// Yields false so that a caller can return it directly; other callers want only the log line and
// carry on.
bool CCLStream::notSupported(const char* text) const
{
    if (text != nullptr)
        QX_LOG_ERROR("%s", text);
    else
        QX_LOG_ERROR("Board(%d) is not support.", m_boardType);
    return false;
}

bool CCLStream::setDevice(CCLDevice* device, const TLInterfacePtr& interface)
{
    // A plain pointer without ownership: the device must outlive its use here, or be reset to
    // null, which turns the stream events off.
    m_pDevice = device;
    m_interface = interface;
    return true;
}

bool CCLStream::init()
{
    const std::string name = m_interface ? m_interface->getName() : std::string();
    // An unknown name is no failure. The board type keeps its former value, 255 at first, and the
    // later calls decide by that.
    if (const std::optional<int32_t> type = BoardType::ofName(name))
        m_boardType = *type;
    else
        QX_LOG_INFO("Board Type(%s) ", name.c_str());
    return true;
}

bool CCLStream::uninit()
{
    if (!BoardType::isKnown(m_boardType))
        QX_LOG_ERROR("BoardType is not support.");
    return true;
}

bool CCLStream::acquisitionStart(uint32_t)
{
    if (m_pDevice != nullptr)
        m_pDevice->startStreamEvents();
    if (!BoardType::isKnown(m_boardType))
        notSupported();
    {
        // getNextBuffer() tests the flag in its wait condition, so it changes only under that
        // condition's mutex.
        const std::lock_guard lock(m_readyQueueMutex);
        m_bAcquiring = true;
    }
    return true;
}

bool CCLStream::acquisitionStop()
{
    {
        // Changed under the mutex, so a reader cannot miss the stop between its test and its
        // sleep. The notification then wakes every waiting reader at once instead of leaving it to
        // its time-out.
        const std::lock_guard lock(m_readyQueueMutex);
        m_bAcquiring = false;
    }
    m_ready.notify_all();
    if (!BoardType::isKnown(m_boardType))
        notSupported();
    {
        // The rings are emptied one after the other, each under its own lock, so this path does
        // not hold both mutexes together. Frames that nobody fetched are dropped.
        const std::lock_guard lock(m_frameQueueMutex);
        m_frameQueue.clear();
    }
    const std::lock_guard lock(m_readyQueueMutex);
    m_readyQueue.clear();
    return true;
}

bool CCLStream::setPayLoadSize(uint32_t bytes)
{
    m_payloadSize = bytes;
    return true;
}

uint64_t CCLStream::getPayLoadSize()
{
    // The call stores as well as answers: for a known board it replaces what setPayLoadSize() set,
    // and parseStreamInfoDalsa() takes its copy length from the same field.
    if (BoardType::isEuresys(m_boardType))
        m_payloadSize = EuresysPayloadSize;
    else if (BoardType::isKnown(m_boardType))
        m_payloadSize = 0;
    else
        notSupported();
    return m_payloadSize;
}

bool CCLStream::getRecommendBufferCount(uint32_t& count)
{
    count = RecommendedBufferCount;
    const std::lock_guard lock(m_frameQueueMutex);
    // Asking has a side effect: frames queued earlier are dropped, so this call belongs ahead of
    // queueBuffer().
    m_frameQueue.clear();
    return true;
}

bool CCLStream::setBufferCount(uint32_t count)
{
    {
        const std::lock_guard lock(m_bufferCountMutex);
        m_bufferCount = count;
    }
    if (count == 0)
        return true;
    // A request for 500 becomes 200, or 50 on the DalsaXtium type; there a request for 1 becomes
    // 2. m_bufferCount keeps the number as requested.
    uint32_t n = std::min(count, MaxBufferCount);
    if (m_boardType == DalsaXtium)
        n = std::clamp<uint32_t>(n, 2, 50);
    {
        const std::lock_guard lock(m_frameQueueMutex);
        // The rings only grow. They are created with 8, so a request for 4 leaves them alone.
        if (n > m_frameQueue.capacity())
            m_frameQueue.resize(n);
    }
    const std::lock_guard lock(m_readyQueueMutex);
    if (n > m_readyQueue.capacity())
        m_readyQueue.resize(n);
    return true;
}

bool CCLStream::queueBuffer(const TLFrameBufferPtr& frame)
{
    const std::lock_guard lock(m_frameQueueMutex);
    if (m_frameQueue.full())
        return false;
    auto* buffer = dynamic_cast<CCLFrameBuffer*>(frame.get());
    if (buffer == nullptr)
        return false;
    // A frame that comes back with a board buffer gives it up before it waits again. For the
    // Euresys family its data pointer is cleared as well.
    if (buffer->boardBuffer() != 0) {
        if (BoardType::isEuresys(m_boardType))
            buffer->setData(nullptr);
        else if (!BoardType::isKnown(m_boardType))
            notSupported();
        buffer->setBoardBuffer(0);
    }
    return m_frameQueue.push(frame);
}

bool CCLStream::getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs)
{
    if (BoardType::isEuresys(m_boardType))
        return false;
    if (!BoardType::isKnown(m_boardType))
        return notSupported();
    // The wait ends on a frame, a stop or the time-out. A stop with an empty ring also satisfies
    // the condition, hence the second look at the count; a frame still in the ring is handed out
    // even then. Before acquisitionStart() an empty ring gives false at once.
    std::unique_lock lock(m_readyQueueMutex);
    if (!m_ready.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return m_readyQueue.count() > 0 || !m_bAcquiring; }) ||
        m_readyQueue.count() == 0)
        return false;
    frame = m_readyQueue.front();
    m_readyQueue.pop();
    return true;
}

bool CCLStream::setBoardConfig(uint16_t, uint16_t, const Infra::CString&)
{
    // The arguments are not read; the answer tells only whether the board type is known.
    if (!BoardType::isKnown(m_boardType)) {
        QX_LOG_ERROR("Board is not support(%d).", m_boardType);
        return false;
    }
    return true;
}

bool CCLStream::setBoardConfigEx(uint32_t, const void*)
{
    if (!BoardType::isKnown(m_boardType)) {
        QX_LOG_ERROR("Board is not support(%d).", m_boardType);
        return false;
    }
    return true;
}

bool CCLStream::getParamValue(uint16_t, uint32_t&)
{
    if (!BoardType::isKnown(m_boardType))
        notSupported();
    return true;
}

bool CCLStream::setParamValue(uint16_t, uint32_t)
{
    if (!BoardType::isKnown(m_boardType))
        notSupported();
    return true;
}

void CCLStream::postStreamEvent(uint32_t channel, uint64_t blockId, uint64_t timeStamp, uint32_t kind,
                                uint32_t eventCode)
{
    if (m_pDevice == nullptr)
        return;
    structStreamEventInfo event;
    event.channel = channel;
    event.blockId = blockId;
    event.timeStamp = timeStamp;
    event.kind = kind;
    event.streamEvent = eventCode;
    m_pDevice->postStreamEvent(event);
}

void CCLStream::setBoardImage(uint32_t width, uint32_t height, uint32_t imageFormat)
{
    // These values hold until the next call and are stamped on each completed frame, so they must
    // be set before the first transfer completes.
    m_width = width;
    m_height = height;
    m_imageFormat = imageFormat;
}

void CCLStream::parseStreamInfoDalsa(const uint8_t* image)
{
    // Held to the end, so that the frame examined here is the one popped below. If the head is
    // missing or of another type, nothing moves.
    const std::lock_guard lock(m_frameQueueMutex);
    if (m_frameQueue.count() == 0) {
        QX_LOG_ERROR("[Dalsa] m_frameQueue is empty.");
        return;
    }
    const TLFrameBufferPtr head = m_frameQueue.front();
    auto* buffer = dynamic_cast<CCLFrameBuffer*>(head.get());
    if (buffer == nullptr) {
        QX_LOG_ERROR("[Dalsa] frmBuffer is null.");
        return;
    }
    // The frame records only the bytes that it holds, whatever the payload size says.
    const uint32_t held = std::min(m_payloadSize, buffer->allocatedSize());
    SFrameInfo info;
    info.payloadType = 1;
    info.imageSize = held;
    info.width = m_width;
    info.height = m_height;
    // An unknown format is logged, yet the frame still goes on to the reader.
    if (convertImageFormatDalsa(m_imageFormat, info) == 0)
        QX_LOG_ERROR("[Dalsa] imageFormat is not support.");
    buffer->setFrameInfo(info);
    // Without an image or a frame memory the copy is left out, and the frame still passes on with
    // its information.
    if (image != nullptr && buffer->data() != nullptr)
        std::memcpy(buffer->data(), image, held);
    {
        // The push comes after the information and the bytes, because a reader may take the frame
        // as soon as this lock is free.
        const std::lock_guard ready(m_readyQueueMutex);
        m_readyQueue.push(head);
    }
    m_frameQueue.pop();
    m_ready.notify_one();
}

int CCLStream::convertImageFormatEuresys(uint32_t code, SFrameInfo& info)
{
    const int result = convert(EuresysFormats, code, info);
    if (result == 0)
        QX_LOG_ERROR("[Euresys] ImageFormat(%u) is not support.", code);
    return result;
}

int CCLStream::convertImageFormatDalsa(uint32_t code, SFrameInfo& info)
{
    const int result = convert(DalsaFormats, code, info);
    if (result == 0)
        QX_LOG_ERROR("[Dalsa] ImageFormat(%u) is not support.", code);
    return result;
}

size_t CCLStream::queuedCount() const
{
    const std::lock_guard lock(m_frameQueueMutex);
    return m_frameQueue.count();
}

size_t CCLStream::queueCapacity() const
{
    const std::lock_guard lock(m_frameQueueMutex);
    return m_frameQueue.capacity();
}

} // namespace Korva::KRGenTL
