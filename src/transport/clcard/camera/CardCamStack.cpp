/*
 * Finds the camera behind a serial port and hands image frames from the frame grabber driver to
 * the caller. Discovery runs under a claim on the port and either reuses the record of a connected
 * camera or probes for one. A stream works as a cycle: the caller queues frame objects,
 * getNextBuffer() ties a filled driver buffer to the front one, and queueing that object again
 * gives the buffer back to the driver. The handle, the payload size and the queued frames have to
 * be in place before acquisitionStart(). The mutex guards the frame queue, and the wait for an
 * image happens outside it.
 */
#include "transport/clcard/camera/CardCamStack.h"

#include "log/Log.h"
#include "transport/clcard/ClCardStream.h"
#include "transport/clcard/camera/CardCamDevice.h"
#include "transport/clcard/camera/CardCamProtocol.h"
#include "transport/clcard/camera/CardCamTools.h"
#include "transport/clcard/driver/ClCardClient.h"
#include "transport/clcard/driver/ClCardCodes.h"
#include "transport/common/Factories.h"
#include "transport/common/Failure.h"
#include "transport/common/StackSystem.h"
#include "transport/common/driver/DeviceRequest.h"

namespace Korva::KRGenTL {
namespace {

// Also the upper limit in setBufferCount(), whose comparison with 199 has to change along with it.
constexpr uint32_t recommendedBuffers = 200;
constexpr uint32_t startRefused = 0x10000001;

// Unloads the serial library at its end; connectDevice() asks for the library again on each
// connect.
class CCLCardCamSystem final : public CStackSystem {
public:
    CCLCardCamSystem() : CStackSystem("CLCardCameraVisionSystem") {}
    ~CCLCardCamSystem() override { ClserProxy::getInstance().UnLoadDll(); }
};

} // namespace

// Takes the text from "COM" onwards and drops its last character, which suits an ID that ends in a
// bracket: "Port (COM3)" gives "COM3)" and then "COM3". An ID without "COM" gives an empty name.
// The text found holds at least three characters, so there is always one to drop.
std::string CCLCardCamInterface::comNameOf(const std::string& deviceId)
{
    const size_t com = deviceId.find("COM");
    if (com == std::string::npos)
        return {};
    std::string name = deviceId.substr(com);
    name.pop_back();
    return name;
}

// Replaces the device list with one camera or none. It returns true in both cases, so the caller
// has to look at the list to learn whether a camera was found.
bool CCLCardCamInterface::discoveryDeviceList()
{
    const CTLInfo info = key();
    const std::string* portId = info.find("Port ID");
    const std::string* deviceId = info.find("Device ID");
    const std::string port = portId ? *portId : std::string();
    const std::string device = deviceId ? *deviceId : std::string();
    const std::string com = comNameOf(device);
    QX_LOG_INFO("begin. comPort name=[%s]. comPort num=[%s] crtComNum=[%s].", device.c_str(), port.c_str(),
                com.c_str());
    std::vector<CTLInfo> found;
    {
        // A camera that is being connected is found once it is, and its connect is not held up by a probe that takes
        // the port meanwhile.
        const auto claim = CCLCardCamTools::getInstance().claimPort(device);
        if (CTLInfo connected; CCLCardCamTools::getInstance().cameraMapFind(device, connected)) {
            QX_LOG_INFO("discoveryDevice, port[%s] is already connected.", device.c_str());
            found.push_back(std::move(connected));
        } else {
            // Local to the claim's scope, and discoveryDevice() closes the port before it returns,
            // so the port is free again by the time the claim ends.
            CCLCardCamProtocol protocol;
            CTLInfo record;
            // The record is kept only on success, which drops one that was filled halfway.
            if (protocol.discoveryDevice(record, port, device)) {
                record.addMeta("Com_STR", com);
                record.addMeta("Port ID", port);
                record.addMeta("Device ID", device);
                found.push_back(std::move(record));
            }
        }
    }
    if (found.empty())
        QX_LOG_INFO("no cameraLink camera found at COM:[%s].", com.c_str());
    QX_LOG_INFO("end.");
    setDevices(std::move(found));
    return true;
}

CCLCardCamStream::~CCLCardCamStream()
{
    const std::lock_guard lock(m_mutex);
    m_FrameBufferQueue.clear();
}

bool CCLCardCamStream::setDevice(ITLDevice* device)
{
    m_pDevice = device;
    return true;
}

bool CCLCardCamStream::setHandle(PCIE_CL_HANDLE handle)
{
    m_hDevice = handle;
    return true;
}

// Tells the driver the payload size and how many frames are queued at this moment, so both must be
// set up beforehand: a payload of 1000 and five queued frames start the stream with {1000, 5}.
bool CCLCardCamStream::acquisitionStart(uint32_t grabStrategy)
{
    if (m_pDevice == nullptr) {
        QX_LOG_ERROR("m_pDevice is null, Device lost!");
        return false;
    }
    uint32_t count = 0;
    {
        const std::lock_guard lock(m_mutex);
        count = static_cast<uint32_t>(m_FrameBufferQueue.count());
    }
    QX_LOG_INFO("begin.PCIE_CL_startStream acquisitionStart , strategy[%u].", grabStrategy);
    CLCardStreamParam param{m_payloadSize, count};
    if (PCIE_CL_startStream(m_hDevice, &param, grabStrategy) != PCIE_CL_OK)
        return QX_PRINT_FAIL(startRefused, "malloc memory fail");
    QX_LOG_INFO("end. PCIE_CL_startStream Success. buffercount[%d] m_payloadSize = %d \n", static_cast<int>(count),
                static_cast<int>(m_payloadSize.load()));
    // Set only after the driver has started, because getStatisticsInfo() takes it as leave to ask
    // the driver.
    m_bAcquiring = true;
    return true;
}

bool CCLCardCamStream::acquisitionStop()
{
    if (m_pDevice == nullptr) {
        QX_LOG_ERROR("m_pDevice is null, Device lost!");
        return false;
    }
    // Has to come before the flag below is cleared, since getStatisticsInfo() refuses once the
    // stream no longer counts as acquiring.
    if (GenICam::StreamStatisticsInfo statistics{}; getStatisticsInfo(statistics)) {
        const GenICam::CompactStreamStatisticsInfo& counted = statistics.compact;
        QX_LOG_INFO("CLCard Camera statistics info:imageReceived=[%u], fps=[%0.2f], errorImage=[%u], "
                    "lostPacketImage=[%u], overrideImage=[%u], missingBlock=[%u]",
                    counted.imageReceived, counted.fps, counted.imageError, counted.lostPacketBlock,
                    counted.overrideImage, counted.missingBlockID);
    }
    m_bAcquiring = false;
    QX_LOG_INFO("begin. Use PCIE_CL_stopStream stopStream");
    if (const int32_t result = PCIE_CL_stopStream(m_hDevice); result != PCIE_CL_OK) {
        QX_LOG_ERROR("PCIE_CL_stopStream failed[%d].", result);
        return false;
    }
    QX_LOG_INFO("end. Use PCIE_CL_stopStream stopStream Success.");
    const std::lock_guard lock(m_mutex);
    // Reached only when the driver has stopped. After a failed stop the frames stay queued,
    // although the flag is already down.
    m_FrameBufferQueue.clear();
    return true;
}

bool CCLCardCamStream::setPayLoadSize(uint32_t bytes)
{
    m_payloadSize = bytes;
    return true;
}

// Besides giving the number, this empties the queue, so it belongs before the frames are queued
// and not between queueing and start.
bool CCLCardCamStream::getRecommendBufferCount(uint32_t& count)
{
    count = recommendedBuffers;
    const std::lock_guard lock(m_mutex);
    m_FrameBufferQueue.clear();
    return true;
}

// Zero changes nothing, 1 to 199 are taken as they are, and anything else becomes 200: 5000 does,
// and so does 0x80000000, which is negative as a signed number. The queue only grows, so asking
// for 10 after 200 keeps the capacity of 200.
bool CCLCardCamStream::setBufferCount(uint32_t count)
{
    const auto wanted = static_cast<int32_t>(count);
    if (wanted == 0)
        return true;
    const uint32_t kept = wanted < 0 || wanted > 199 ? recommendedBuffers : count;
    const std::lock_guard lock(m_mutex);
    if (kept > m_FrameBufferQueue.capacity())
        m_FrameBufferQueue.resize(kept);
    return true;
}

bool CCLCardCamStream::queueBuffer(const TLFrameBufferPtr& frame)
{
    const std::lock_guard lock(m_mutex);
    auto* buffer = dynamic_cast<CCLCardCamFrameBuffer*>(frame.get());
    // Tested before the driver buffer is taken out of the frame, so a refused frame keeps its
    // buffer. The cast gives null for an empty pointer as well as for a frame of another type.
    if (m_FrameBufferQueue.full() || buffer == nullptr)
        return false;
    // A frame that holds no driver buffer, such as one not filled yet, gives 0 and is only queued.
    if (const uint64_t address = buffer->takeDriverBuffer(); address != 0)
        PCIE_CL_queueBuffer(m_hDevice, address);
    return m_FrameBufferQueue.push(frame);
}

// Waits for a driver buffer and ties it to the front frame without copying the image. From the
// moment the queue is locked, the buffer either goes into the frame or is given back through
// refuse; otherwise the driver would run short of buffers.
bool CCLCardCamStream::getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs)
{
    QX_LOG_TRACE("begin.");
    uint64_t address = 0;
    if (PCIE_CL_getBuffer(m_hDevice, &address, timeoutMs) != PCIE_CL_OK) {
        QX_LOG_TRACE("PCIE_CL_getBuffer is failed.");
        return false;
    }
    QX_LOG_TRACE("PCIE_CL_getBuffer Success.");
    if (address == 0) {
        QX_LOG_WARN("CLCARDBOARD_getBuffer failed, Buffer lost!");
        return false;
    }
    // Not out any more when the port was closed meanwhile: its memory may be gone.
    std::optional<std::shared_ptr<const void>> memory = clCardBufferMemory(m_hDevice, address);
    if (!memory)
        return false;
    std::unique_lock lock(m_mutex);
    const TLFrameBufferPtr front = m_FrameBufferQueue.front();
    auto* buffer = dynamic_cast<CCLCardCamFrameBuffer*>(front.get());
    // Unlocks first, so that neither the driver call nor the logging keeps other threads from the
    // queue. The frame stays at the front for the next image.
    const auto refuse = [&](auto&& log) {
        lock.unlock();
        PCIE_CL_queueBuffer(m_hDevice, address);
        log();
        return false;
    };
    if (!front)
        return refuse([] { QX_LOG_ERROR("m_FrameBufferQueue is empty."); });
    if (buffer == nullptr)
        return refuse([] { QX_LOG_WARN("frmBuffer is null, frmBuffer lost!"); });
    uint8_t* const base = pointerAt<uint8_t>(address);
    const std::optional<SFrameInfo> info =
        CLCaptureCardStream::frameGeometry(Bytes(base, ClCard::Frame::HeaderSize), m_payloadSize);
    if (!info)
        return refuse([] {});
    // The payload size is the limit for an image: with 1000 set, an image of 1000 bytes passes and
    // one of 1200 is refused.
    if (info->imageSize > m_payloadSize)
        return refuse([&] {
            QX_LOG_WARN(
                "frmInfo.payLoadSize is bigger than m_payloadSize. frmInfo.payLoadSize = %u, m_payloadSize = %u.",
                info->imageSize, m_payloadSize.load());
        });
    // The frame points past the header into the driver's own memory. It also receives the memory's
    // shared owner, and the function and handle needed to give the buffer back.
    buffer->fill(*info, address, base + ClCard::Frame::HeaderSize, PCIE_CL_queueBuffer, m_hDevice, std::move(*memory));
    frame = front;
    // The local copy of the pointer keeps the frame alive across the pop.
    m_FrameBufferQueue.pop();
    lock.unlock();
    QX_LOG_TRACE("end.");
    return true;
}

// Answers only between a successful start and the next stop. Only the compact part of the record
// is written; the rest stays as the caller passed it.
bool CCLCardCamStream::getStatisticsInfo(GenICam::StreamStatisticsInfo& statistics)
{
    if (!m_bAcquiring)
        return false;
    CLCardStreamStatistics counted{};
    if (PCIE_CL_getStreamStatistics(m_hDevice, &counted) != PCIE_CL_OK) {
        QX_LOG_ERROR("PCIE_getStreamStatistics error, handle:%" PRIx64 ".", m_hDevice.load());
        return false;
    }
    // The driver's record read as the PCIe camera stream reads its own.
    GenICam::CompactStreamStatisticsInfo& compact = statistics.compact;
    compact.imageError = counted.firstCounter;
    compact.lostPacketBlock = counted.zero;
    compact.overrideImage = counted.overriddenImages;
    compact.missingBlockID = counted.missingBlocks;
    compact.imageReceived = counted.imagesReceived;
    compact.fps = counted.fps;
    compact.bandwidth = counted.bandwidth;
    return true;
}

bool CCLCardCamStream::resetStatisticsInfo()
{
    if (PCIE_CL_resetStreamStatistics(m_hDevice) == PCIE_CL_OK)
        return true;
    QX_LOG_TRACE("CLCARDBOARD_resetStreamStatistics error, handle:%" PRIx64 ".", m_hDevice.load());
    return false;
}

// Ties the system, interface and device classes to one name. The stream class is not registered
// here.
void registerCLCardCamFactories()
{
    registerFactories<TSystemFactory<CCLCardCamSystem>, TInterfaceFactory<CCLCardCamInterface>,
                      TDeviceFactory<CCLCardCamDevice>>("CLCardCameraVision");
}

} // namespace Korva::KRGenTL
