/*
 * Brings frames from a CoaXPress card to the caller through a ring of waiting frame objects. A
 * start announces SDK buffers, as many as frames wait, and starts the stream and then the camera.
 * getNextBuffer lends a filled SDK buffer to the frame at the head of the ring, and queueBuffer
 * gives it back and puts the frame in the ring again. The payload size has to be set before a
 * start, because the buffers are announced with it. Each method works on a copy of the device
 * binding and looks up the port's handles again, as the port may close between calls.
 */
#include "transport/coaxpress/CXPCardStream.h"
#include "transport/coaxpress/CXPRing.h"

#include "log/Log.h"
#include "transport/coaxpress/CXPCardDevice.h"
#include "transport/coaxpress/CXPFrameBuffers.h"
#include "transport/coaxpress/CXPPort.h"
#include "transport/common/FamilyLine.h"
#include "transport/common/FrameGeometry.h"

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

/// The frame status of a frame that holds less than its picture.
constexpr uint32_t FrameIncomplete = 1;

// The one geometry that needs a computed line width; a camera with another is set to the single
// tap by init.
constexpr char Stripes[] = "Geometry_1X_2YE";
constexpr char SingleTap[] = "Geometry_1X_1Y";

CXPCaptureCardProxy& proxy()
{
    return CXPCaptureCardProxy::getInstance();
}

// Bits 16 to 23 of a GenICam pixel format tell the bits that a pixel takes: Mono8, 0x01080001,
// gives 8. A format of 0 gives 0, which settleGeometry takes as not told.
uint32_t bitsPerPixel(uint32_t pixelFormat)
{
    return (pixelFormat >> 16) & 0xFFu;
}

/// Makes a frame's geometry and size those of the bytes that it holds: a fill short of the picture keeps the whole
/// lines that it holds, and the frame says that it is incomplete; bytes beyond the picture, within the buffer, are none
/// of the frame's. False when they hold no whole line.
bool holdOnlyItsBytes(SFrameInfo& info)
{
    // Kept because settleGeometry may lower the height. With lines of 100 bytes, a picture of 10
    // lines and 750 bytes held, 7 lines remain and the frame becomes incomplete.
    const uint32_t height = info.height;
    if (!settleGeometry(info, info.imageSize))
        return false;
    // Any status other than 0 is turned into this one value too, also when no line is missing.
    if (info.height < height || info.status != 0)
        info.status = FrameIncomplete;
    return true;
}

} // namespace

// The buffers are shared because getNextBuffer passes them on to each frame along with its lease,
// and the caller may hold a frame for longer than it holds the stream.
CXPCaptureCardStream::CXPCaptureCardStream(uint16_t channel)
    : TComponent("CXPCaptureCardVisionStream"), m_channel(channel), m_frameQueue(InitialSlots),
      m_buffers(std::make_shared<StreamBuffers>(proxy()))
{}

CXPCaptureCardStream::~CXPCaptureCardStream() = default;

// Null unbinds. The buffers are closed first, and only the device is cleared: key and guard stay,
// so that a fetch that comes late still goes through the port's guard. The guard is kept by
// address and has to outlive the binding.
void CXPCaptureCardStream::setDevice(CXPCaptureCardDevice* device)
{
    if (!device)
        closeBuffers();
    const std::lock_guard lock(m_bindingMutex);
    m_pDevice = device;
    if (device) {
        m_key = device->portKey();
        m_guard = &proxy().portGuard(m_key);
    }
}

void CXPCaptureCardStream::closeBuffers()
{
    m_buffers->close();
}

// Copies the three together, so that a method keeps one matching set while setDevice changes them.
// The device is a plain pointer: the copy does not keep it alive.
CXPCaptureCardStream::Binding CXPCaptureCardStream::binding() const
{
    const std::lock_guard lock(m_bindingMutex);
    return {m_pDevice, m_key, m_guard};
}

// The port stays usable for as long as the returned lock lives, so the caller has to keep it in a
// variable. Without a guard, as before a first device is bound, the lock is empty and holds
// nothing.
std::shared_lock<std::shared_mutex> CXPCaptureCardStream::usePort(const Binding& bound)
{
    return bound.guard ? bound.guard->use() : std::shared_lock<std::shared_mutex>();
}

// Prepares the tap geometry on card and camera features before a first start. Feature calls that
// fail are logged by the protocol and do not fail this method: false means only that no device is
// bound.
bool CXPCaptureCardStream::init()
{
    const auto [device, portKey, guard] = binding();
    if (!device)
        return false;
    CXPCaptureCardProtocol& protocol = device->protocol();
    std::string geometry;
    {
        const std::lock_guard lock(device->commandMutex());
        protocol.getCameraEnumParamValueSymbol(portKey, "DeviceTapGeometry", geometry);
    }
    QX_LOG_INFO("deviceDeviceTapGeometry:[%s]", geometry.c_str());
    // A geometry that could not be read differs from Stripes as well, so it takes the single-tap
    // way.
    if (geometry != Stripes) {
        const std::lock_guard lock(device->commandMutex());
        protocol.setCameraEnumParamValueBySymbol(portKey, "DeviceTapGeometry", SingleTap);
        protocol.setCameraEnumParamValueBySymbol(portKey, "StripeArrangement", SingleTap);
        protocol.setCameraIntegerParamValue(portKey, "LineWidth", 0);
        return true;
    }
    int64_t first = 0, second = 0;
    {
        const std::lock_guard lock(device->commandMutex());
        protocol.getCameraIntegerParamValue(portKey, "Image1StreamID", first);
        protocol.getCameraIntegerParamValue(portKey, "Image2StreamID", second);
    }
    QX_LOG_TRACE("deviceImage1StreamID:[%lld]", static_cast<long long>(first));
    QX_LOG_TRACE("deviceImage2StreamID:[%lld]", static_cast<long long>(second));
    {
        const std::lock_guard lock(device->commandMutex());
        protocol.setCameraIntegerParamValue(portKey, "Image1StreamID", first);
        protocol.setCameraIntegerParamValue(portKey, "Image2StreamID", second);
        protocol.setCameraEnumParamValueBySymbol(portKey, "DeviceTapGeometry", Stripes);
        protocol.setCameraEnumParamValueBySymbol(portKey, "StripeArrangement", Stripes);
    }
    // Called outside the blocks above, because it takes the device's command mutex itself.
    setLineWidthForStripes();
    return true;
}

void CXPCaptureCardStream::setLineWidthForStripes()
{
    const auto [device, portKey, guard] = binding();
    if (!device)
        return;
    CXPCaptureCardProtocol& protocol = device->protocol();
    const std::lock_guard lock(device->commandMutex());
    int64_t width = 0, pixelSize = 0;
    protocol.getCameraIntegerParamValue(portKey, "Width", width);
    protocol.getCameraIntegerParamValue(portKey, "PixelSize", pixelSize);
    QX_LOG_TRACE("streamWidth:[%lld]", static_cast<long long>(width));
    QX_LOG_TRACE("streamPixelSize:[%lld]", static_cast<long long>(pixelSize));
    // Bytes in a line, from bits in a pixel: 12 bits at a width of 4096 give 6144. The division
    // comes last, since 12 / 8 on its own would be cut to 1.
    const int64_t lineWidth = pixelSize * width / 8;
    protocol.setCameraIntegerParamValue(portKey, "LineWidth", lineWidth);
    QX_LOG_INFO("Geometry_1X_2YE setIntegerParamValue deviceDeviceTapGeometry:[%lld]",
                static_cast<long long>(lineWidth));
}

// Checks the connection, refreshes line width and geometry, announces buffers, prepares the card
// and starts. The frames have to be queued before, as their number decides how many buffers are
// announced. m_bAcquiring is set only when all of it went through.
bool CXPCaptureCardStream::acquisitionStart(uint32_t grabStrategy)
{
    const Binding bound = binding();
    const auto& [device, portKey, guard] = bound;
    if (!device) {
        QX_LOG_ERROR("m_pDevice is null, Device lost!");
        return false;
    }
    // The handles of a port that was lost, as when its card was pulled out, are gone with it, also once the card is
    // back: only connecting the card again makes them anew.
    if (device->protocol().isLost()) {
        QX_LOG_ERROR("the port is not connected since it was lost, Device lost! card key=[%s]", portKey.c_str());
        return false;
    }
    QX_LOG_INFO("Grab strategy=[%u]", grabStrategy);
    m_deliveredCount = 0;
    m_releaseFrameTimes = 0;
    size_t count = 0;
    {
        const std::lock_guard lock(m_mutex);
        // Copied under the ring's mutex, which is not held during the slow calls that follow.
        count = m_frameQueue.count();
    }
    void* hIF = nullptr;
    // An early refusal only. These handles are read without the port's guard, so those that the
    // buffers are announced to are looked up again under it.
    const std::optional<CXPPortHandles> handles = CXPPort::handlesOf(portKey, &hIF);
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
        device->protocol().getCameraEnumParamValueSymbol(portKey, "DeviceTapGeometry", geometry);
    }
    // Width and pixel size may have changed since init, so the line width is worked out at each
    // start.
    if (geometry == Stripes)
        setLineWidthForStripes();
    // Taken once for the whole acquisition: settleGeometry falls back on it when the SDK's numbers
    // for a frame are missing or do not fit.
    readGeometry(*device, portKey);
    // Outlives the guard below, and is from then on only compared: startOn goes on only if the
    // port still has this stream.
    void* announcedTo = nullptr;
    {
        const auto use = usePort(bound);
        const std::optional<CXPPortHandles> current = CXPPort::handlesOf(portKey);
        announcedTo = current ? current->hDS : nullptr;
        if (!announcedTo) {
            QX_LOG_ERROR("devHandleInfo is null, Device lost!");
            return false;
        }
        if (!announceBuffer(announcedTo, count))
            return false;
    }
    const uint32_t prepare = CardRegister::AllLinks;
    // Written between the two guarded sections, not inside one: writeReg takes the same port's
    // guard, and one thread must not lock a shared mutex twice.
    device->protocol().writeReg(portKey, CardRegister::PrepareStart, &prepare, sizeof prepare);
    if (!startOn(bound, announcedTo))
        return false;
    m_bAcquiring = true;
    return true;
}

bool CXPCaptureCardStream::startOn(const Binding& bound, void* announcedTo)
{
    const auto use = usePort(bound);
    // The port may have closed since the buffers were announced: its stream is gone with them.
    const std::optional<CXPPortHandles> handles = CXPPort::handlesOf(bound.key);
    if (!handles || handles->hDS != announcedTo) {
        QX_LOG_ERROR("devHandleInfo is null, Device lost!");
        return false;
    }
    // The stream starts before the camera, so that it is ready for the first frame. It runs
    // without a limit on frames until acquisitionStop.
    if (const GenTL::GC_ERROR result =
            proxy().DSStartAcquisition(handles->hDS, GenTL::ACQ_START_FLAGS_DEFAULT, GenTL::GENTL_INFINITE)) {
        QX_LOG_ERROR("DSStartAcquisition failed. ret:[%d]", result);
        // Takes back the buffers announced for this start, as the stream will not fill them.
        m_buffers->withdraw(handles->hDS);
        return false;
    }
    QX_LOG_TRACE("DSStartAcquisition success");
    // A camera that refuses the command leaves the stream running, and the start still counts as
    // successful.
    if (const GenTL::GC_ERROR result = proxy().qw_genapi_call_command(handles->hDevPort, "AcquisitionStart"))
        QX_LOG_WARN("m_qw_genapi_call_command(AcquisitionStart) failed. ret:[%d]", result);
    return true;
}

// The caller holds the port's guard, as `hDS` must stay open throughout. The payload size that
// stands now becomes the size of each buffer, and getNextBuffer refuses frames that are larger.
bool CXPCaptureCardStream::announceBuffer(void* hDS, size_t count)
{
    QX_LOG_INFO("CGenTLStream::getPayLoadSize-->m_payloadSize[%llu] nBufferCount[%zu]",
                static_cast<unsigned long long>(m_payloadSize.load()), count);
    // Buffers of an earlier start may still be queued: the queue is emptied first, so that each can be revoked.
    if (const GenTL::GC_ERROR result = proxy().DSFlushQueue(hDS, GenTL::ACQ_QUEUE_ALL_DISCARD))
        QX_LOG_ERROR("DSFlushQueue failed. eRet:[%d]", result);
    else
        QX_LOG_TRACE("DSFlushQueue success");
    // Those that frames still hold are revoked too: the frames keep their bytes.
    return m_buffers->announce(hDS, static_cast<uint32_t>(count), m_payloadSize);
}

// Waits for a filled buffer, checks what the SDK tells about it, and lends it to the waiting frame
// at the head of the ring. False leaves `frame` as it was; a buffer already fetched is then queued
// to the SDK again, so that a refused frame costs neither a buffer nor a place in the ring.
bool CXPCaptureCardStream::getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs)
{
    const Binding bound = binding();
    const std::string& portKey = bound.key;
    // Through the fetch and the calls on the delivered buffer; a close of the port ends the fetch's wait first.
    const auto use = usePort(bound);
    void* hIF = nullptr;
    const std::optional<CXPPortHandles> handles = CXPPort::handlesOf(portKey, &hIF);
    if (!hIF) {
        QX_LOG_ERROR("t_hIF is null, Device lost! card key=[%s]", portKey.c_str());
        return false;
    }
    if (!handles || !handles->evt) {
        QX_LOG_ERROR("devHandleInfo is null, Device lost! card key=[%s]", portKey.c_str());
        return false;
    }
    CXPBufferRecord record;
    // The event fills two pointers: the buffer's handle, and one that is used below as the handle
    // of the stream it belongs to.
    void* data[2] = {};
    size_t size = sizeof data;
    // A time-out and a wait ended by a close of the port both come here. No buffer was taken, so
    // there is none to queue again.
    if (const GenTL::GC_ERROR result = proxy().EventGetData(handles->evt, data, &size, timeoutMs)) {
        QX_LOG_TRACE("EventGetData fail. eRet:[%d] card key=[%s]", result, portKey.c_str());
        return false;
    }
    record.buffer = data[0];
    record.stream = data[1];
    // Only a buffer that the stream has announced now goes back to the SDK.
    const auto requeue = [&] { m_buffers->queue(static_cast<GenTL::BUFFER_HANDLE>(record.buffer)); };

    // Taken after the wait, so that queueBuffer can put frames back while a fetch is waiting. The
    // ways out below release it before they log and requeue.
    std::unique_lock lock(m_mutex);
    // Only looked at here. The frame leaves the ring at the end, when nothing can refuse the
    // buffer any more.
    const TLFrameBufferPtr head = m_frameQueue.front();
    auto* target = dynamic_cast<CXPCaptureCardFrameBuffer*>(head.get());
    // Holds for a missing head as well as for a frame of another type. The picture is dropped,
    // since there is nowhere to put it.
    if (!target) {
        lock.unlock();
        QX_LOG_WARN("frmBuffer is null, frmBuffer lost! card key=[%s]", portKey.c_str());
        requeue();
        return false;
    }
    void* base = nullptr;
    GenTL::INFO_DATATYPE type = 0;
    size_t baseSize = sizeof base;
    const std::optional<SFrameInfo> parsed = parseFrameInfo(record, portKey);
    // The address is asked for only after the frame could be described; either failure drops the
    // frame.
    if (!parsed ||
        proxy().DSGetBufferInfo(record.stream, record.buffer, GenTL::BUFFER_INFO_BASE, &type, &base, &baseSize) !=
            GenTL::GC_ERR_SUCCESS ||
        base == nullptr) {
        lock.unlock();
        QX_LOG_ERROR("A frame is not delivered: the SDK did not tell its frame id, geometry or address. card key=[%s]",
                     portKey.c_str());
        requeue();
        return false;
    }
    SFrameInfo info = *parsed;
    // Tested before holdOnlyItsBytes, which cuts the size down to the picture. A size beyond the
    // buffer means that the SDK's numbers cannot be relied on.
    if (info.imageSize > m_payloadSize) {
        lock.unlock();
        QX_LOG_WARN("frmInfo.payLoadSize is bigger than m_payloadSize. frmInfo.payLoadSize = %u, m_payloadSize = "
                    "%llu. card key=[%s]",
                    info.imageSize, static_cast<unsigned long long>(m_payloadSize.load()), portKey.c_str());
        requeue();
        return false;
    }
    if (!holdOnlyItsBytes(info)) {
        lock.unlock();
        QX_LOG_WARN("BlockID=[%llu] is not delivered: its %u bytes hold no whole line of %ux%u (0x%x). card key=[%s]",
                    static_cast<unsigned long long>(info.blockId), info.imageSize, info.width, info.height,
                    info.pixelFormat, portKey.c_str());
        requeue();
        return false;
    }
    // On success the lease owns the SDK buffer, so nothing after this point may requeue it:
    // queueBuffer gives it back through the frame.
    BufferLease lease = m_buffers->handOut(record.buffer, info.imageSize, static_cast<const uint8_t*>(base));
    if (!lease) {
        lock.unlock();
        QX_LOG_WARN(
            "A frame is not delivered: its buffer is not one of this stream's, or is smaller than the frame. card "
            "key=[%s]",
            portKey.c_str());
        requeue();
        return false;
    }
    target->setFrameInfo(info);
    target->lend(m_buffers, std::move(lease));
    // `head` still refers to the frame, so it can be handed out after the ring has let it go.
    m_frameQueue.pop();
    lock.unlock();
    frame = head;
    ++m_deliveredCount;
    return true;
}

// Gathers the SDK's numbers, settles the geometry and works out how many bytes the frame holds.
// Nothing comes back without a frame id or a geometry that fits; other numbers may be missing.
std::optional<SFrameInfo> CXPCaptureCardStream::parseFrameInfo(const CXPBufferRecord& record,
                                                               const std::string& portKey)
{
    // What the SDK does not tell is 0.
    // Each value is traced with its own line; `wide` ones are shown whole, the others as the 32 bits that they are.
    const auto query = [&](GenTL::BUFFER_INFO_CMD command, const char* trace, bool wide, bool* known = nullptr) {
        // Starts at 0 with all eight bytes, so that an answer shorter than that leaves no stray
        // upper bytes.
        uint64_t value = 0;
        GenTL::INFO_DATATYPE type = 0;
        size_t size = sizeof value;
        const bool answered = proxy().DSGetBufferInfo(record.stream, record.buffer, command, &type, &value, &size) ==
                              GenTL::GC_ERR_SUCCESS;
        if (!answered)
            value = 0;
        if (known)
            *known = answered;
        // Has to match the format in `trace`, %llu for wide ones and a 32-bit one for the rest.
        // The value returned is whole in both cases.
        if (wide)
            logFamilyLineAt(DUzEre::CallSite(), DUzEre::priorityTrace, trace, static_cast<unsigned long long>(value));
        else
            logFamilyLineAt(DUzEre::CallSite(), DUzEre::priorityTrace, trace, static_cast<unsigned>(value));
        return value;
    };
    SFrameInfo info;
    bool idKnown = false;
    info.timeStamp = query(GenTL::BUFFER_INFO_TIMESTAMP_NS, "BUFFER_INFO_TIMESTAMP_NS:[%llu]", true);
    info.blockId = query(GenTL::BUFFER_INFO_FRAMEID, "BUFFER_INFO_FRAMEID:[%llu]", true, &idKnown);
    info.payloadType =
        static_cast<uint32_t>(query(GenTL::BUFFER_INFO_PAYLOADTYPE, "BUFFER_INFO_PAYLOADTYPE:[%0x]", false));
    const uint64_t filled = query(GenTL::BUFFER_INFO_SIZE_FILLED, "BUFFER_INFO_SIZE_FILLED:[%u]", false);
    info.width = static_cast<uint32_t>(query(GenTL::BUFFER_INFO_WIDTH, "BUFFER_INFO_WIDTH:[%u]", false));
    info.height = static_cast<uint32_t>(query(GenTL::BUFFER_INFO_HEIGHT, "BUFFER_INFO_HEIGHT:[%u]", false));
    info.paddingX = static_cast<uint32_t>(query(GenTL::BUFFER_INFO_XPADDING, "BUFFER_INFO_XPADDING:[%u]", false));
    info.paddingY = static_cast<uint32_t>(query(GenTL::BUFFER_INFO_YPADDING, "BUFFER_INFO_YPADDING:[%u]", false));
    info.pixelFormat =
        static_cast<uint32_t>(query(GenTL::BUFFER_INFO_PIXELFORMAT, "BUFFER_INFO_PIXELFORMAT:[%0x]", false));
    // Asked only for the trace, so the two SDK calls are spared when it is off.
    if (DUzEre::isTraceEnabled()) {
        query(GenTL::BUFFER_INFO_SIZE, "BUFFER_INFO_SIZE:[%u]", false);
        query(GenTL::BUFFER_INFO_DATA_SIZE, "BUFFER_INFO_DATA_SIZE:[%u]", false);
    }
    const bool incomplete =
        (query(GenTL::BUFFER_INFO_IS_INCOMPLETE, "BUFFER_INFO_IS_INCOMPLETE:[%u]", false) & 0xFFu) != 0;
    // Without its frame id a frame cannot be told for what it is.
    if (!idKnown)
        return std::nullopt;
    const std::optional<SFrameInfo> settled = settleGeometry(info, portKey);
    if (!settled)
        return std::nullopt;
    info = *settled;
    const uint64_t expected = pictureBytes(info);
    uint64_t size = filled;
    // A fill of 0 is taken as not told. A Mono8 picture of 1000x10 without padding is then given
    // 10000 bytes.
    if (filled == 0) {
        QX_LOG_TRACE("[%llu] < [%llu]", static_cast<unsigned long long>(filled),
                     static_cast<unsigned long long>(expected));
        // Without a fill the frame holds its picture, with the padding of its lines.
        size = expected;
    } else if (filled < expected) {
        // Only logged here. The size stays at the fill, and holdOnlyItsBytes later cuts the frame
        // to its whole lines and marks it incomplete.
        QX_LOG_ERROR("[%llu] < [%llu]", static_cast<unsigned long long>(filled),
                     static_cast<unsigned long long>(expected));
    }
    if (incomplete)
        info.status = FrameIncomplete;
    // Stops at the largest 32-bit value instead of wrapping: 0x100000010 bytes would become 16 and
    // pass the later check against the payload size.
    info.imageSize = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
    return info;
}

// Tries the SDK's numbers with gaps filled from the camera, then the camera's alone, and gives
// nothing when neither fits. With 1000000 bytes and a Mono8 camera of 1000x1000, an SDK width of 0
// is filled in and fits; a width of 2000 needs 2000000 bytes, so the camera's numbers replace all
// three.
std::optional<SFrameInfo> CXPCaptureCardStream::settleGeometry(SFrameInfo info, const std::string& portKey) const
{
    Geometry camera;
    {
        const std::lock_guard lock(m_geometryMutex);
        // Copied out, since a start may be writing it at the same time.
        camera = m_geometry;
    }
    // A picture fits when width, height and pixel size are all known and its bytes, as
    // pictureBytes counts them, are no more than a buffer has.
    const auto fits = [&](const SFrameInfo& frame) {
        return frame.width != 0 && frame.height != 0 && bitsPerPixel(frame.pixelFormat) != 0 &&
               pictureBytes(frame) <= m_payloadSize;
    };
    // Changes only width, height and pixel format; the padding stays as the SDK told it.
    const auto withCameras = [&](SFrameInfo frame, bool always) {
        frame.width = always || frame.width == 0 ? camera.width : frame.width;
        frame.height = always || frame.height == 0 ? camera.height : frame.height;
        frame.pixelFormat = always || bitsPerPixel(frame.pixelFormat) == 0 ? camera.pixelFormat : frame.pixelFormat;
        return frame;
    };
    // The SDK's numbers stand where they say something; the camera's fill in what they leave 0.
    if (const SFrameInfo own = withCameras(info, false); fits(own))
        return own;
    // Numbers that picture more than the buffer holds are not believed, where the camera's fit.
    if (const SFrameInfo cameras = withCameras(info, true); fits(cameras)) {
        // The frame is still delivered, with the camera's numbers from the last start.
        QX_LOG_WARN("BlockID=[%llu]: the SDK's geometry %ux%u (0x%x) does not fit the buffer of %llu bytes; the "
                    "camera's %ux%u stands. card key=[%s]",
                    static_cast<unsigned long long>(info.blockId), info.width, info.height, info.pixelFormat,
                    static_cast<unsigned long long>(m_payloadSize.load()), cameras.width, cameras.height,
                    portKey.c_str());
        return cameras;
    }
    QX_LOG_WARN("A frame is not delivered: its geometry of %ux%u (0x%x) does not fit its buffer of %llu bytes, and the "
                "camera's is not known. card key=[%s]",
                info.width, info.height, info.pixelFormat, static_cast<unsigned long long>(m_payloadSize.load()),
                portKey.c_str());
    return std::nullopt;
}

// Stores the camera's geometry for settleGeometry. A number that cannot be read stays 0, which
// stands for not known, and does not stop the start.
void CXPCaptureCardStream::readGeometry(CXPCaptureCardDevice& device, const std::string& portKey)
{
    int64_t width = 0, height = 0, pixelFormat = 0;
    {
        const std::lock_guard lock(device.commandMutex());
        CXPCaptureCardProtocol& protocol = device.protocol();
        protocol.getCameraIntegerParamValue(portKey, "Width", width);
        protocol.getCameraIntegerParamValue(portKey, "Height", height);
        protocol.getCameraIntegerParamValue(portKey, "PixelFormat", pixelFormat);
    }
    // Values that are negative or do not fit 32 bits become 0, not known, rather than being cut to
    // a wrong but plausible size.
    const auto counted = [](int64_t value) {
        return value > 0 && value <= INT64_C(0xFFFFFFFF) ? static_cast<uint32_t>(value) : 0u;
    };
    // Held only for the store, not during the camera reads, so that a frame being parsed does not
    // wait for them.
    const std::lock_guard lock(m_geometryMutex);
    m_geometry = {counted(width), counted(height), counted(pixelFormat)};
}

// Brings a frame back to the ring for another picture. Its bytes are no longer the caller's to
// read afterwards, because the SDK buffer behind them goes back.
bool CXPCaptureCardStream::queueBuffer(const TLFrameBufferPtr& frame)
{
    const std::lock_guard lock(m_mutex);
    auto* target = dynamic_cast<CXPCaptureCardFrameBuffer*>(frame.get());
    // Refused before anything is given back, so that a frame turned away keeps its picture.
    if (m_frameQueue.full() || !target)
        return false;
    // A frame queued for the first time holds no buffer and is not counted as released. Giving
    // back before the push keeps frames in the ring free of SDK buffers.
    if (target->holdsBuffer()) {
        ++m_releaseFrameTimes;
        target->giveBack();
    }
    return m_frameQueue.push(frame);
}

// Reads the link counters, then stops the camera and the stream and empties the ring. Failed stop
// calls are logged, and the rest is carried out all the same.
bool CXPCaptureCardStream::acquisitionStop()
{
    const Binding bound = binding();
    if (!bound.device) {
        QX_LOG_ERROR("m_pDevice is null, Device lost!");
        return false;
    }
    // Comes first for two reasons: it logs the counts that are set to 0 next, and its register
    // calls take the port's guard, which this thread must not hold yet.
    readCrcErrors();
    m_deliveredCount = 0;
    m_releaseFrameTimes = 0;
    m_bAcquiring = false;
    const std::string& portKey = bound.key;
    const auto use = usePort(bound);
    void* hIF = nullptr;
    const std::optional<CXPPortHandles> handles = CXPPort::handlesOf(portKey, &hIF);
    if (!hIF) {
        QX_LOG_ERROR("t_hIF is null, Device lost!");
        return false;
    }
    if (!handles) {
        QX_LOG_ERROR("devHandleInfo is null, Device lost!");
        return false;
    }
    // The camera stops before the stream, in the reverse order of the start.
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
    // The next start counts the frames in the ring, so they have to be queued again before it.
    m_frameQueue.clear();
    return true;
}

void CXPCaptureCardStream::readCrcErrors()
{
    const auto [device, portKey, guard] = binding();
    if (!device)
        return;
    CXPCaptureCardProtocol& protocol = device->protocol();
    const uint32_t prepare = CardRegister::AllLinks;
    // The card wants this write before the counters are read, so it stays ahead of the loop.
    protocol.writeReg(portKey, CardRegister::PrepareCounters, &prepare, sizeof prepare);
    for (size_t link = 0; link < m_crcError.size(); ++link) {
        uint32_t count = 0;
        // Link C, index 2, is read at 0x002E0000FFFE1030. A read that fails leaves the count of an
        // earlier stop in place.
        if (protocol.readReg(portKey, CardRegister::CrcErrorLinkA + link * CardRegister::CrcErrorStep, &count,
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

// The four are loaded one by one, so a call made during a stop may mix old and new counts.
std::array<uint64_t, 4> CXPCaptureCardStream::crcErrors() const
{
    return {m_crcError[0], m_crcError[1], m_crcError[2], m_crcError[3]};
}

// The check on incoming frames uses the new size at once, while buffers already announced keep
// theirs until the next start.
bool CXPCaptureCardStream::setPayLoadSize(uint32_t bytes)
{
    m_payloadSize = bytes;
    return true;
}

uint64_t CXPCaptureCardStream::getPayLoadSize()
{
    const Binding bound = binding();
    const std::string& portKey = bound.key;
    const auto use = usePort(bound);
    void* hIF = nullptr;
    const std::optional<CXPPortHandles> handles = CXPPort::handlesOf(portKey, &hIF);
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
    // The stream's answer also becomes the size for the next start. When it cannot be asked, 0 is
    // returned and the stored size stays.
    m_payloadSize = size;
    return size;
}

bool CXPCaptureCardStream::getRecommendBufferCount(uint32_t& count)
{
    count = CXPMaximumBuffers;
    const std::lock_guard lock(m_mutex);
    // Asking for the count also empties the ring, so frames are to be queued after this call, not
    // before it.
    m_frameQueue.clear();
    return true;
}

// No count is kept, so it reports failure and leaves the argument alone.
bool CXPCaptureCardStream::getLostFrameCount(uint32_t&)
{
    return false;
}

// Concerns the ring alone. How many SDK buffers there are is decided at a start, by the frames
// queued then.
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
    // Counts are cut to 32 bits here. A stop sets the delivered count to 0, so it is to be read
    // during the acquisition, while the CRC counts below are of use after it.
    compact.imageReceived = static_cast<uint32_t>(m_deliveredCount.load());
    compact.overrideImage = 0;
    compact.missingBlockID = 0;
    // The card's counters: the link CRC errors of the last stop, links A to D.
    for (size_t link = 0; link < m_crcError.size(); ++link)
        compact.driverCounters[link] = static_cast<uint32_t>(m_crcError[link].load());
    return true;
}

// Accepts the call and leaves the counters as they are: the delivered and released counts go back
// to 0 at each start and stop.
bool CXPCaptureCardStream::resetStatisticsInfo()
{
    return true;
}

bool CXPCaptureCardStream::clearFrameBuffer()
{
    return true;
}

} // namespace Korva::KRGenTL
