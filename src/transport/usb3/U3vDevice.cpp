/*
 * Opens a USB3 Vision camera through the driver and serves its registers, description file, user
 * data, event channel and stream channel. connect() opens the handle and reads the bootstrap
 * registers that tell where the stream registers lie; register calls are cut into pieces, which
 * readPiece() and writePiece() pass to the CControlExchange. Handle and exchange are copied under
 * m_handleMutex, and the driver calls run outside it. m_opened follows the camera's presence,
 * while m_connected is raised once the description is loaded. The driver's status callback clears
 * m_opened but keeps the handle, on which openDevice() relies.
 */
#include "transport/usb3/U3vDevice.h"

#include "foundation/utils/Contain.h"
#include "transport/common/Failure.h"
#include "transport/common/driver/DeviceRequest.h"
#include "transport/gev/Gvcp.h"
#include "transport/usb3/StreamPacket.h"
#include "transport/usb3/U3vInterface.h"
#include "transport/usb3/U3vStream.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace Korva::KRGenTL {
namespace {

using namespace std::chrono_literals;

namespace Abrm {
// These are absolute addresses; those of Sbrm and Manifest are offsets from an address that the
// camera itself reports.
inline constexpr uint64_t DeviceCapability = 0x1C4;
inline constexpr uint64_t MaxDeviceResponseTime = 0x1CC;
inline constexpr uint64_t ManifestTableAddress = 0x1D0;
inline constexpr uint64_t SbrmAddress = 0x1D8;
} // namespace Abrm

namespace Sbrm {
inline constexpr uint64_t Capability = 0x04;
inline constexpr uint64_t StreamChannelCount = 0x1C;
inline constexpr uint64_t SirmAddress = 0x20;
inline constexpr uint64_t SirmLength = 0x28;
inline constexpr uint64_t EirmAddress = 0x2C;
// This and the next are bits of the capability word, not offsets.
inline constexpr uint64_t SirmPresent = 1;
inline constexpr uint64_t EirmPresent = 2;
} // namespace Sbrm

namespace Manifest {
// Counted from the start of the table, whose first 8 bytes are the number of entries, so these
// reach the first entry only.
inline constexpr uint64_t FileType = 0x0C;
inline constexpr uint64_t FileAddress = 0x10;
inline constexpr uint64_t FileSize = 0x18;
// A bit of the file type: set for a zip archive, clear for plain XML.
inline constexpr uint32_t Zipped = 0x400;
} // namespace Manifest

inline constexpr uint64_t UserData = 0xEFFF4000;
inline constexpr uint64_t UserDataCommit = 0xEFFFFC8C;
// Longer writes are cut to this by writeUserPrivateData().
inline constexpr uint32_t UserDataSize = 32768;
// A write to one of these is sent without waiting for an answer and is counted in the open stream;
// see writePiece().
inline constexpr uint64_t SoftwareTriggers[] = {0x4E05C188, 0x4E05C18C};

// Bounds the channel count that the camera reports, and with it the size of m_sirm.
inline constexpr uint16_t maxStreamChannels = 16;
// The most bytes in one control exchange. 2500 bytes go as 1000, 1000 and 500 at Super speed, and
// as five pieces of 480 and one of 100 otherwise.
inline constexpr uint32_t superSpeedPiece = 1000;
inline constexpr uint32_t otherPiece = 480;
/// The largest description file taken from a camera.
inline constexpr uint64_t maxDescriptionSize = 32 << 20;
inline constexpr uint32_t registerBytes = 8;
inline constexpr uint32_t defaultOpenReports = 3;
inline constexpr uint32_t usb3VisionType = 1;
constexpr auto useWait = 1ms;
inline constexpr uint32_t messageBuffers = 128;
inline constexpr uint32_t messageBufferSize = 1024;
// nextMessagePacket() cuts a longer packet to this size.
inline constexpr size_t messagePacketSize = 1048;
inline constexpr uint32_t messageWaitMs = 500;
inline constexpr uint16_t messageChannelId = 2;

// Marks, within the model name, an entry that connect() refuses.
constexpr char Aux[] = "#Aux";

// The driver hands back the pointer that openDevice() registered. closeHandle() withdraws it
// before the handle closes, so the device must close its handle before it goes away.
void onStatus(uint64_t, const U3VStatusEvent* event, void* user)
{
    if (!user || !event) {
        QX_LOG_ERROR("pUserData is NULL!");
        return;
    }
    static_cast<CU3VDevice*>(user)->deviceStatus(*event);
}

// Shared by the devices of the whole process and used for the log texts; atomic because the
// notices of several cameras may come on different threads.
std::atomic<uint32_t> offlineNotices;
std::atomic<uint32_t> onlineNotices;

/// The text of an error from a device status. Over USB the generic status, and any status unknown, reads so.
const char* statusErrorText(int code)
{
    return code == TLError::Status ? "Generic Error" : Gvcp::errorText(code);
}

} // namespace

// The filter that a stream's events pass before they reach the event thread; openStreamChannel()
// puts it into the stream's binding.
bool handsOnStreamEvent(const structStreamEventInfo& event)
{
    constexpr uint32_t kinds = structStreamEventInfo::kindFrameError | structStreamEventInfo::kindFrameDelivered;
    // The driver's notice that it restarted the stream (5) has a low bit set, but the main interface's re-grab of a
    // USB3 Vision camera waits for it, so it is handed on too.
    constexpr uint32_t restarted = 5;
    const bool restart = event.kind == structStreamEventInfo::kindFrameError && event.streamEvent == restarted;
    // An event of 4 passes, as its two low bits are clear, and one of 6 is dropped. 5 passes as a
    // frame error but not as a delivered frame.
    return (event.kind & kinds) != 0 && ((event.streamEvent & 3) == 0 || restart);
}

// The stream event handler captures the result of signals() rather than `this`, so the event
// thread does not reach through the device to emit.
CU3VDevice::CU3VDevice(const CTLInfo& info, TLInterfacePtr parent)
    : CDeviceBase("USB3VisionDevice", info), m_parent(std::move(parent)), m_serialNumber(info.value("Serial Number")),
      m_streamEvents(
          "StreamEvent", "streamEventThread",
          [signals = signals()](const structStreamEventInfo& event) { signals->streamEvent.emit(event); }, " !"),
      m_deviceLog(std::make_unique<CDeviceLog>(m_logPort, DeviceLogRows::usb3Vision)),
      m_recordLog(std::make_unique<CRecordLog>(m_logPort))
{}

// The order matters: the stream is stopped at the camera while register writes still work, then
// the connection is taken down, then the handle goes.
CU3VDevice::~CU3VDevice()
{
    // The stream's binding reaches back into this device.
    std::unique_lock streamLock(m_streamMutex);
    // Copied so that the lock can be released first: closeStreamChannel() takes the same mutex and
    // would block forever.
    const TLStreamPtr stream = m_stream;
    streamLock.unlock();
    if (stream)
        closeStreamChannel(stream);
    if (m_connected)
        disConnect();
    m_deviceLog->stop();
    // Needed for a device that was opened but never loaded its description, for which disConnect()
    // was skipped. After a disConnect() the handle is already 0 and this does nothing.
    closeHandle();
}

// Raises m_opened, but leaves m_connected to downLoadXML(). A call that finds only one of the two
// set goes through the whole opening again, as after a loss of the camera, which clears m_opened
// alone.
bool CU3VDevice::connect()
{
    if (m_connected && m_opened)
        return true;
    const CTLInfo info = information();
    if (info.value("Model").find(Aux) != std::string::npos) {
        QX_LOG_INFO("slave is not support connect");
        return false;
    }
    if (!checkSpeed(info) || !openDevice())
        return false;
    // Set before the first register is read, because readMemory() refuses while it is false.
    m_opened = true;

    // Comes first so that the reads below already wait as long as the camera asks. A failed read
    // is no reason to give up: the earlier timeout stays.
    if (const auto responseTime = read32(Abrm::MaxDeviceResponseTime))
        setAnswerTimeout(static_cast<uint16_t>(*responseTime));
    const auto sbrm = read64(Abrm::SbrmAddress);
    // Without this address neither stream nor event registers can be found, so the opening is
    // undone.
    if (!sbrm) {
        QX_FAIL(TLError::AccessDenied, "connect fail, fail to read ABRM_ADDR_SBRM[0x001D8].");
        QX_LOG_INFO("U3V closeDevice");
        closeHandle();
        m_connected = m_opened = false;
        return false;
    }
    m_sbrm = *sbrm;
    readBootstrap();
    m_deviceLog->start();
    return true;
}

// An empty speed passes, as does a known one unless its support entry reads "False". For "High"
// the entry is "High Speed Support"; a missing entry counts as supported. A speed outside the list
// is refused.
bool CU3VDevice::checkSpeed(const CTLInfo& info) const
{
    const std::string speed = info.value("Speed");
    QX_LOG_INFO("Speed[%s]", speed.c_str());
    if (speed.empty())
        return true;
    static constexpr const char* speeds[] = {"Super", "High", "Full", "Low"};
    const auto known = std::ranges::find(speeds, speed);
    if (known == std::end(speeds)) {
        QX_LOG_WARN("connect fail, unknow speed ! Device is not support connect");
    } else {
        const std::string* support = info.find(std::string(*known) + " Speed Support");
        if (!support || *support != "False")
            return true;
        QX_LOG_WARN("connect fail, Device is not support %s Speed connect", *known);
    }
    return QX_FAIL(0x10000005,
                   "connect fail, Device is not support connect with the [%s] Speed!  you must plug in the device into "
                   "suitable PC usb Port!",
                   speed.c_str());
}

// Looks up the driver's record by serial number in the parent interface's list, where the first
// match counts, and opens the camera by the record's instance id. The handle, link and exchange
// are stored only once the driver has given a new handle, so a failed open leaves the old link and
// exchange in place.
bool CU3VDevice::openDevice()
{
    auto* parent = dynamic_cast<CU3VInterface*>(m_parent.get());
    std::optional<U3VDeviceInfo> record;
    if (parent)
        for (const U3VDeviceInfo& device : parent->getDeviceDetailList())
            if (device.serialNumber == m_serialNumber && !record)
                record = device;
    if (!record)
        return QX_FAIL(0x20000014, "connect fail, Get devNum and busNum failed");
    if (information().value("Driver Installed") == "False") {
        // The system let this user see the camera, but not open it.
        QX_LOG_ERROR("open USB device(%s) fail, no permission: install the udev rule of docs/usb3-vision.md",
                     m_serialNumber.c_str());
        return false;
    }

    // The handle of a lost camera is the only one that the driver tells of the camera's return: it is given up only
    // for a new one, so that an open that fails while the camera is away leaves the return told to whoever waits.
    bool lostHandle = false;
    // The lock covers only the look at m_handle. It must be released before closeHandle() below,
    // which locks the same mutex.
    if (std::unique_lock lock(m_handleMutex); m_handle) {
        lock.unlock();
        QX_LOG_WARN("m_devHandle is not NULL! SerialNumber=[%s]", m_serialNumber.c_str());
        if (!m_deviceLog->isRunning())
            QX_LOG_INFO("m_devHandle is not NULL! deviceLog thread is over! SerialNumber=[%s]", m_serialNumber.c_str());
        else
            QX_LOG_INFO("m_devHandle is not NULL! deviceLog thread is destroy!SerialNumber=[%s]",
                        m_serialNumber.c_str());
        // An ended thread is joined as well, so that the next connect starts a fresh one.
        m_deviceLog->stop();
        // A handle of a camera that is there holds its interface, which a new one could not claim.
        lostHandle = !m_opened;
        if (!lostHandle)
            closeHandle();
    }
    const U3VOpenParam param{{0, 0}, record->instanceId.c_str()};
    const uint64_t handle = U3V_openDevice(&param);
    // Must run before the new handle is stored, since closeHandle() closes whatever m_handle holds
    // at that moment.
    if (handle && lostHandle)
        closeHandle();
    if (!handle) {
        // A camera that stays away is reported three times, then only at trace level.
        const bool report = m_openFailureReports > 0;
        // disConnect() sets the count back to 3, so a later loss is reported at error level again.
        if (report)
            --m_openFailureReports;
        return reportFailure(DUzEre::CallSite(), report ? DUzEre::priorityError : DUzEre::priorityTrace,
                             TLError::LostControl,
                             "connect fail, fail to open control channel. the device may be already in lost");
    }
    // The exchange is given the link itself, not the shared pointer, so m_link has to keep the
    // link alive as long as the exchange is used.
    auto link = std::make_shared<CDriverControlLink>(handle);
    auto exchange = std::make_shared<CControlExchange>(*link);
    exchange->setTimeout(std::chrono::milliseconds(m_answerTimeout.load()));
    {
        // Stored under one lock, so that whoever takes the mutex finds a handle and an exchange of
        // the same opening.
        const std::lock_guard lock(m_handleMutex);
        m_handle = handle;
        m_link = std::move(link);
        m_exchange = std::move(exchange);
    }
    U3V_setDeviceStatusCallback(handle, onStatus, this);
    return true;
}

// Takes the handle out and leaves 0 under the lock, so that of two callers at once only one closes
// it and a repeated call does nothing.
void CU3VDevice::closeHandle()
{
    std::unique_lock lock(m_handleMutex);
    const uint64_t handle = std::exchange(m_handle, 0);
    lock.unlock();
    if (!handle)
        return;
    // The callback is withdrawn first, as it carries a pointer to this device.
    U3V_setDeviceStatusCallback(handle, nullptr, nullptr);
    U3V_closeDevice(handle);
}

// Registers that cannot be read do not fail the connect. An unread capability word counts as 0,
// which leaves the camera without stream and event channels; an unread channel count is taken as
// 1.
void CU3VDevice::readBootstrap()
{
    m_capability = read64(m_sbrm + Sbrm::Capability).value_or(0);
    m_streamChannels = static_cast<uint16_t>(
        std::min<uint32_t>(read32(m_sbrm + Sbrm::StreamChannelCount).value_or(1), maxStreamChannels));
    // Emptied first, so that a reconnect does not add to the old addresses. It stays empty for a
    // camera without streams, and openStreamChannel() then refuses every channel.
    m_sirm.clear();
    if (m_capability & Sbrm::SirmPresent && m_streamChannels > 0) {
        const uint64_t first = read64(m_sbrm + Sbrm::SirmAddress).value_or(0);
        const uint32_t length = read32(m_sbrm + Sbrm::SirmLength).value_or(0);
        // The register blocks lie one after another: a first address of 0x1000 and a length of
        // 0x40 put channel 1 at 0x1040.
        for (uint16_t channel = 0; channel < m_streamChannels; ++channel)
            m_sirm.push_back(first + uint64_t{length} * channel);
    }
    if (m_capability & Sbrm::EirmPresent)
        m_eirm = read64(m_sbrm + Sbrm::EirmAddress).value_or(0);
    static_cast<void>(read64(Abrm::DeviceCapability));
}

// Returns false only when neither flag is set. The steps run from the camera inwards: switch its
// log off, refuse new calls, stop the threads, wait for running exchanges, close the handle.
bool CU3VDevice::disConnect()
{
    m_openFailureReports = defaultOpenReports;
    // Ends the life of the pointer that downLoadXML() gave out, even when the device turns out not
    // to be connected.
    m_description.clear();
    if (!m_connected && !m_opened)
        return false;
    const uint32_t off = 0;
    uint32_t length = sizeof off;
    // Has to come before m_opened is cleared, or writeMemory() would refuse it. A failure is only
    // logged, since a lost camera cannot answer and must still be closed.
    if (!writeMemory(reinterpret_cast<const uint8_t*>(&off), DeviceLogRows::usb3Vision.controlAddress, length))
        QX_LOG_INFO("Failed to close deviceLogControl.");
    // From here on readMemory() and writeMemory() refuse new calls, while the workers are still
    // being stopped.
    m_connected = m_opened = false;
    m_messageWorker.stop();
    if (m_deviceLog->isRunning())
        QX_LOG_INFO("deviceLog thread is destroy!");
    else
        QX_LOG_INFO("deviceLog thread is over!");
    m_deviceLog->stop();
    // An exchange in progress holds its exchange object; the handle closes after it.
    std::unique_lock lock(m_handleMutex);
    // A weak pointer, because a shared one held here would keep the exchange alive and the wait
    // below would never end.
    const std::weak_ptr<CControlExchange> exchange = m_exchange;
    m_exchange.reset();
    lock.unlock();
    // Ends when the last readPiece() or writePiece() drops its copy. There is no time limit, so
    // disConnect() must not be called by code that holds the exchange itself.
    while (!exchange.expired())
        std::this_thread::sleep_for(useWait);
    closeHandle();
    return true;
}

// After a loss of the camera the live question gives false, while the plain one stays true until
// disConnect().
bool CU3VDevice::isConnected(bool live)
{
    return live ? m_connected && m_opened : m_connected.load();
}

bool CU3VDevice::getType(uint32_t& type)
{
    type = usb3VisionType;
    return true;
}

// The value is kept for getHeartbeatIntervel(); nothing is sent to the camera.
bool CU3VDevice::setHeartbeatIntervel(uint16_t milliseconds)
{
    m_heartbeatInterval = milliseconds;
    return true;
}

bool CU3VDevice::getHeartbeatIntervel(uint16_t& milliseconds)
{
    milliseconds = m_heartbeatInterval;
    return true;
}

// Takes effect on the current exchange, if there is one, and is kept for the one that the next
// openDevice() builds.
bool CU3VDevice::setAnswerTimeout(uint16_t milliseconds)
{
    m_answerTimeout = milliseconds;
    const std::lock_guard lock(m_handleMutex);
    if (m_exchange)
        m_exchange->setTimeout(std::chrono::milliseconds(milliseconds));
    return true;
}

bool CU3VDevice::getAnswerTimeout(uint16_t& milliseconds)
{
    milliseconds = m_answerTimeout;
    return true;
}

uint32_t CU3VDevice::pieceSize() const
{
    return information().value("Speed") == "Super" ? superSpeedPiece : otherPiece;
}

// One exchange of at most pieceSize() bytes, so the length fits 16 bits. It does not look at
// m_opened; that is left to readMemory(), and the user data calls come here directly.
bool CU3VDevice::readPiece(uint8_t* buffer, uint64_t address, uint32_t length)
{
    std::unique_lock lock(m_handleMutex);
    // The copy keeps the exchange alive during the transfer without holding the lock, and it is
    // what disConnect() waits for.
    const std::shared_ptr<CControlExchange> exchange = m_exchange;
    lock.unlock();
    if (!exchange)
        return false;
    const auto answer = exchange->readMemory(address, static_cast<uint16_t>(length));
    if (!answer.ok()) {
        const int code = Gvcp::errorFromStatus(static_cast<Gvcp::Status>(answer.status));
        return QX_FAIL(code, "readMemory(0x%" PRIx64 ") fail, [%s]", address, statusErrorText(code));
    }
    // An answer that holds less than was asked for would leave a gap in the caller's buffer.
    if (answer.data.size() != length)
        return QX_FAIL(TLError::Status, "readMemory(0x%" PRIx64 ") fail, [%zu of %u bytes answered]", address,
                       answer.data.size(), length);
    std::memcpy(buffer, answer.data.data(), length);
    return true;
}

// Like readPiece(), but a write to a software trigger register does not wait for an answer: true
// then means no more than that writeWithoutAnswer() succeeded.
bool CU3VDevice::writePiece(const uint8_t* buffer, uint64_t address, uint32_t length)
{
    std::unique_lock lock(m_handleMutex);
    const std::shared_ptr<CControlExchange> exchange = m_exchange;
    lock.unlock();
    if (!exchange)
        return false;
    const Bytes data(buffer, length);
    if (std::ranges::find(SoftwareTriggers, address) != std::end(SoftwareTriggers)) {
        // The stream learns of the trigger before the write goes out, so the resulting frame
        // cannot come ahead of the count. The copy keeps the stream alive after the lock is
        // released; with no stream open nothing is counted.
        std::unique_lock streamLock(m_streamMutex);
        const TLStreamPtr stream = m_stream;
        streamLock.unlock();
        if (auto* usbStream = dynamic_cast<CU3VStream*>(stream.get()))
            usbStream->addSoftwareTrigger();
        return exchange->writeWithoutAnswer(address, data);
    }
    const auto answer = exchange->writeMemory(address, data);
    if (!answer.ok()) {
        const int code = Gvcp::errorFromStatus(static_cast<Gvcp::Status>(answer.status));
        return QX_FAIL(code, "writeMemory(0x%" PRIx64 ") fail, [%s]", address, statusErrorText(code));
    }
    return true;
}

// Stops at the first piece that fails, with the earlier pieces already in the buffer and `length`
// unchanged. A length of 0 succeeds without any exchange.
bool CU3VDevice::readMemory(uint8_t* buffer, uint64_t address, uint32_t& length)
{
    if (!m_opened || !buffer)
        return false;
    const uint32_t piece = pieceSize();
    for (uint32_t offset = 0; offset < length; offset += piece)
        if (!readPiece(buffer + offset, address + offset, std::min(piece, length - offset)))
            return false;
    return true;
}

// Not atomic: when a piece fails, the pieces before it have already been written to the camera.
bool CU3VDevice::writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length)
{
    if (!m_opened || !buffer)
        return false;
    const uint32_t piece = pieceSize();
    // A trigger is sent as one piece only, with no second piece for the address after it.
    if (std::ranges::find(SoftwareTriggers, address) != std::end(SoftwareTriggers))
        return writePiece(buffer, address, std::min(piece, length));
    for (uint32_t offset = 0; offset < length; offset += piece)
        if (!writePiece(buffer + offset, address + offset, std::min(piece, length - offset)))
            return false;
    return true;
}

bool CU3VDevice::setRegister(uint64_t address, uint64_t value, uint32_t& length, bool)
{
    if (length > registerBytes)
        return QX_FAIL(TLError::InvalidParameter, "register length(%u) above 8", length);
    // The bytes go out in the order in which the host holds them. On a little-endian host, a
    // length of 4 sends the low half: 0x1122334455667788 goes as 88 77 66 55.
    return writeMemory(reinterpret_cast<const uint8_t*>(&value), address, length);
}

// The shared precondition of both multi-register calls, checked before the base class walks the
// list.
bool CU3VDevice::mayAccessMulti(const uint64_t* addresses) const
{
    if (!m_opened)
        return false;
    if (addresses == nullptr)
        return QX_FAIL(TLError::InvalidParameter, "!regAddress(%p)", static_cast<const void*>(addresses));
    return true;
}

bool CU3VDevice::setRegisterMulti(uint16_t count, const uint64_t* addresses, const uint64_t* values, uint32_t& length,
                                  uint16_t& index, bool acknowledge)
{
    return mayAccessMulti(addresses) &&
           CDeviceBase::setRegisterMulti(count, addresses, values, length, index, acknowledge);
}

bool CU3VDevice::getRegisterMulti(uint16_t count, const uint64_t* addresses, uint64_t* values, uint32_t& length,
                                  uint16_t& index, bool acknowledge)
{
    return mayAccessMulti(addresses) &&
           CDeviceBase::getRegisterMulti(count, addresses, values, length, index, acknowledge);
}

bool CU3VDevice::getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool)
{
    if (!value || length > registerBytes)
        return QX_FAIL(TLError::InvalidParameter, "register length(%u) above 8", length);
    // Fills only the first `length` bytes: with a length of 4, the other half of the value stays
    // as the caller left it.
    return readMemory(reinterpret_cast<uint8_t*>(value), address, length);
}

// Decoded as little-endian whatever the host's order. Nothing comes back while the device is not
// open or when the exchange fails, so callers can tell that from a register that holds 0.
std::optional<uint64_t> CU3VDevice::read64(uint64_t address)
{
    uint8_t bytes[8] = {};
    uint32_t length = sizeof bytes;
    if (!readMemory(bytes, address, length))
        return std::nullopt;
    return ByteReader(bytes, sizeof bytes).le64();
}

std::optional<uint32_t> CU3VDevice::read32(uint64_t address)
{
    uint8_t bytes[4] = {};
    uint32_t length = sizeof bytes;
    if (!readMemory(bytes, address, length))
        return std::nullopt;
    return ByteReader(bytes, sizeof bytes).le32();
}

// Looks the address up in the camera each time instead of taking m_eirm. The control register is
// the first of its block, so no offset is added; a failure of any read skips the write.
bool CU3VDevice::writeEirmControl(uint32_t value)
{
    const auto sbrm = read64(Abrm::SbrmAddress);
    const auto eirm = sbrm ? read64(*sbrm + Sbrm::EirmAddress) : std::nullopt;
    uint32_t length = sizeof value;
    return eirm && writeMemory(reinterpret_cast<const uint8_t*>(&value), *eirm, length);
}

// Enables events at the camera, then the driver's message buffers, then the thread that empties
// them. A thread that already runs is kept, and the call still succeeds.
bool CU3VDevice::openMessageChannel(uint16_t channel)
{
    if (!m_connected) {
        QX_LOG_ERROR("device is disconnected, open message channel(%u) fail!", channel);
        return false;
    }
    if (!(m_capability & Sbrm::EirmPresent)) {
        QX_LOG_WARN("The device not support EIRM!");
        return false;
    }
    // writeEirmControl() goes through writeMemory(), so this needs m_opened as well as the
    // m_connected checked above.
    if (!writeEirmControl(1))
        return QX_FAIL(TLError::OpenMessageChannel, "Open Message Channel failed");
    std::unique_lock lock(m_handleMutex);
    const uint64_t handle = m_handle;
    lock.unlock();
    U3VMsgConfig config{messageBuffers, messageBufferSize};
    if (U3V_startMsgEvent(handle, &config) != 0)
        return QX_FAIL(TLError::OpenMessageChannel, "Open Message Driver failed");
    if (m_messageWorker.start([this](const std::stop_token& stop) { messageEventThread(stop); }) ==
        CWorker::Start::alreadyRunning)
        QX_LOG_WARN("messageEvent thread exists, do not create new thread!");
    return true;
}

bool CU3VDevice::closeMessageChannel(uint16_t)
{
    // Stopped before anything else, even for a camera without event support, so that the thread no
    // longer waits on the driver when its message events are stopped below.
    if (!m_messageWorker.stop())
        QX_LOG_WARN("messageEvent thread is over!");
    if (!(m_capability & Sbrm::EirmPresent)) {
        QX_LOG_INFO("The device not support EIRM!");
        return false;
    }
    std::unique_lock lock(m_handleMutex);
    const uint64_t handle = m_handle;
    lock.unlock();
    // Read before the stop, while message events are still running; they are only logged, so a
    // failure here does not matter.
    U3VMsgStats statistics{};
    if (U3V_getMsgEventStatistics(handle, &statistics) == 0)
        QX_LOG_INFO("U3V event statistics info:eventReceived=[%u],lostPacketIEvent=[%u], overrideEvent=[%u], "
                    "missingBlock=[%u],SerialNumber=[%s]",
                    statistics.eventReceived, statistics.lostPacketEvent, statistics.overrideEvent,
                    statistics.missingBlock, m_serialNumber.c_str());
    else
        QX_LOG_TRACE("U3V_getMsgEventStatistics error, handle:%" PRIx64 ".", handle);
    if (handle)
        U3V_stopMsgEvent(handle);
    // USB3 Vision tells a failed close with the code of a failed open.
    if (!writeEirmControl(0))
        return QX_FAIL(TLError::OpenMessageChannel, "Close Message Channel failed");
    return true;
}

/// One event packet, copied out of the driver's message buffer, which goes back at once; nothing when none came.
std::optional<uint32_t> CU3VDevice::nextMessagePacket(uint64_t handle, std::span<uint8_t> packet)
{
    uint64_t address = 0;
    if (!handle || U3V_getMsgEventBuffer(handle, &address, messageWaitMs) != 0)
        return std::nullopt;
    const auto* record = pointerAt<const U3VMsgRecord>(address);
    // A packet of 1500 bytes is cut to the 1048 that the caller's buffer has.
    const auto length = static_cast<uint32_t>(std::min<size_t>(record->packetLength, packet.size()));
    // The packet's offset counts from the start of the record, not from its end.
    std::memcpy(packet.data(), reinterpret_cast<const uint8_t*>(record) + record->packetOffset, length);
    // Given back only after the copy, because the driver may fill the buffer again from then on.
    U3V_queueMsgEventBuffer(handle, address);
    return length;
}

/// The driver's wait ends every 500 ms, so that a stop is seen.
void CU3VDevice::messageEventThread(const std::stop_token& stop)
{
    QX_LOG_INFO("create messageEventThread begin.");
    std::vector<uint8_t> packet(messagePacketSize);
    std::mutex pauseMutex;
    std::condition_variable_any pause;
    while (!stop.stop_requested()) {
        // Read anew in each round, so that a closed device gives 0, on which nextMessagePacket()
        // returns at once, and a reopened one gives its new handle.
        std::unique_lock lock(m_handleMutex);
        const uint64_t handle = m_handle;
        lock.unlock();
        // Taken before the wait, so that the pause below fills up the same 500 ms instead of
        // adding to them.
        const auto asked = std::chrono::steady_clock::now();
        const std::optional<uint32_t> length = nextMessagePacket(handle, packet);
        if (!length) {
            // A driver that fails at once, as after a close, must not be asked again in a loop.
            std::unique_lock pauseLock(pauseMutex);
            // A failure after 10 ms pauses for the other 490; a wait that took its full time goes
            // on at once. The condition never holds, so only the deadline or a stop ends the
            // pause.
            pause.wait_until(pauseLock, stop, asked + std::chrono::milliseconds(messageWaitMs), [] { return false; });
            continue;
        }
        // A packet that does not parse is dropped without a notice.
        const auto event = U3vcp::parseEvent(Bytes(packet).first(*length));
        if (!event)
            continue;
        SEventParam param;
        param.eventId = event->eventId;
        param.channelId = messageChannelId;
        // Bytes 10 and 11 of the packet, low byte first: 0x34 0x12 gives 0x1234. The log below
        // shows it as the request id.
        param.blockId = ByteReader(Bytes(packet).subspan(10)).le16();
        param.timeStamp = event->timestamp;
        // Borrowed from the event parsed in this round, so a handler that needs the data after it
        // returns must copy it.
        param.data = event->data.data();
        param.eventSize = static_cast<uint32_t>(event->data.size());
        // An exception from a handler must not end this thread, or later events would be lost.
        containExceptions("event callback", [&] { signals()->event.emit(param); });
        QX_LOG_TRACE("Message SerialNumber=[%s],ReqID=[%u] eventID=[%u],  dataSize=[%zu], timestamp=[%" PRIu64 "]ms",
                     m_serialNumber.c_str(), static_cast<unsigned>(param.blockId), param.eventId, event->data.size(),
                     param.timeStamp);
    }
    QX_LOG_INFO("create messageEventThread end.");
}

// Gives the stream what it needs of this device as a set of functions. They capture `this`, so the
// stream has to be unbound before the device goes away, which the destructor sees to.
bool CU3VDevice::openStreamChannel(const TLStreamPtr& stream, uint16_t channel)
{
    auto* usbStream = dynamic_cast<CU3VStream*>(stream.get());
    std::unique_lock lock(m_handleMutex);
    const uint64_t handle = m_handle;
    lock.unlock();
    if (channel >= m_sirm.size())
        return QX_FAIL(TLError::OpenStreamChannel, "not support streamIdx=%u", channel);
    if (!usbStream || !handle)
        return QX_FAIL(TLError::OpenStreamChannel, "open stream channel(%u) fail", channel);
    U3VStreamBinding binding;
    binding.handle = handle;
    binding.sirm = m_sirm[channel];
    // Asked anew at each call, because deviceStatus() changes the entry while the stream is open.
    binding.twoCables = [this] { return information().value("Double Usb Connected") == "True"; };
    binding.serialNumber = m_serialNumber;
    binding.writeRegister = [this](uint64_t address, uint32_t value) {
        uint32_t length = sizeof value;
        return writeMemory(reinterpret_cast<const uint8_t*>(&value), address, length);
    };
    binding.readRegister = [this](uint64_t address) { return read32(address); };
    binding.streamEvents = [this](bool run) {
        if (run)
            m_streamEvents.start();
        else
            m_streamEvents.stop();
    };
    // Waking the thread delays the frame that is being handed out, so it is not done for nobody.
    binding.pushStreamEvent = [this](const structStreamEventInfo& event) {
        if (handsOnStreamEvent(event) && signals()->wantsStreamEvents())
            m_streamEvents.push(event);
    };
    // The stream is bound before it is stored, so writePiece() and closeStreamChannel() find only
    // a stream that already has its binding.
    usbStream->bind(std::move(binding));
    const std::lock_guard streamLock(m_streamMutex);
    m_stream = stream;
    m_streamChannel = channel;
    return true;
}

// Writes 0 to the channel's control register, which clears the stream enable bit, and then
// unbinds. The result of the write is ignored, so that a stream of a lost camera is still
// released.
bool CU3VDevice::closeStreamChannel(const TLStreamPtr& stream)
{
    if (auto* usbStream = dynamic_cast<CU3VStream*>(stream.get())) {
        std::unique_lock lock(m_streamMutex);
        const uint16_t channel = m_streamChannel;
        lock.unlock();
        uint32_t off = 0;
        uint32_t length = sizeof off;
        if (channel < m_sirm.size())
            writeMemory(reinterpret_cast<const uint8_t*>(&off), m_sirm[channel] + U3vStream::Sirm::Control, length);
        usbStream->unbind();
    }
    const std::lock_guard lock(m_streamMutex);
    m_stream = {};
    return true;
}

bool CU3VDevice::downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName)
{
    const auto manifest = read64(Abrm::ManifestTableAddress);
    if (!manifest)
        return QX_FAIL(0x10000001, "readMemory ManifestAddr failed.");
    // Only a test that the table can be read: the number of entries itself is not used.
    if (!read64(*manifest))
        return QX_FAIL(0x10000001, "readMemory ManifestNum failed.");
    const auto type = read32(*manifest + Manifest::FileType);
    if (!type)
        return QX_FAIL(0x10000001, "readMemory SchemaFileType failed.");
    const auto address = read64(*manifest + Manifest::FileAddress);
    if (!address)
        return QX_FAIL(0x10000001, "readMemory XmlFileAddr failed.");
    const auto size = read64(*manifest + Manifest::FileSize);
    if (!size)
        return QX_FAIL(0x10000001, "readMemory XmlFileSize failed.");
    // Checked before the buffer is made, because the size comes from the camera: 0 is refused, and
    // so is anything above 33,554,432 bytes.
    if (*size == 0 || *size > maxDescriptionSize)
        return QX_FAIL(TLError::Memory, "description size(%" PRIu64 ") refused", *size);

    const CTLInfo info = information();
    // Vendor "A", model "B" and a file type with bit 0x400 set give "AB.zip".
    const std::string name = info.value("Vendor") + info.value("Model") + (*type & Manifest::Zipped ? ".zip" : ".xml");
    fileName = name.c_str();
    length = 0;
    // The buffer belongs to the device. The pointer handed out below holds until the next download
    // or disConnect().
    m_description.assign(*size, 0);
    auto wanted = static_cast<uint32_t>(*size);
    if (!readMemory(m_description.data(), static_cast<uint32_t>(*address), wanted)) {
        m_description.clear();
        return QX_FAIL(TLError::Memory, "read XML content Falied.");
    }
    data = m_description.data();
    length = wanted;
    // The camera counts as connected only now. Until then isConnected() gives false and
    // openMessageChannel() refuses, though the registers can already be used.
    m_connected = true;
    return true;
}

// Returns how many bytes were read before the first failure, so a result below `length` tells of
// an error.
uint32_t CU3VDevice::readUserPrivateData(uint8_t* buffer, uint32_t length)
{
    if (!buffer) {
        QX_LOG_ERROR("pBuffer is NULL.");
        return 0;
    }
    const uint32_t piece = pieceSize();
    uint32_t done = 0;
    // The step is the size of the piece just read, so that the count ends exactly at `length`:
    // 1000, 2000, 2500 and not 3000.
    for (; done < length; done += std::min(piece, length - done)) {
        if (!readPiece(buffer + done, UserData + done, std::min(piece, length - done))) {
            QX_LOG_ERROR("read memory(0x%X) failed.", static_cast<unsigned>(UserData));
            break;
        }
    }
    return done;
}

// Sends the data in pieces, then has the camera commit them. A failed piece returns the bytes
// written so far, without a commit.
uint32_t CU3VDevice::writeUserPrivateData(const uint8_t* buffer, uint32_t length)
{
    if (!buffer) {
        QX_LOG_ERROR("pBuffer is NULL.");
        return 0;
    }
    length = std::min(length, UserDataSize);
    // Held through the commit, so that the pieces of two callers do not mix.
    const std::lock_guard lock(m_userDataMutex);
    const uint32_t piece = pieceSize();
    for (uint32_t done = 0; done < length; done += std::min(piece, length - done)) {
        if (!writePiece(buffer + done, UserData + done, std::min(piece, length - done))) {
            QX_LOG_ERROR("write memory(0x%X) failed.", static_cast<unsigned>(UserData));
            return done;
        }
    }
    // Written last, when all the data is there. If this fails the result is 0, although every
    // piece was accepted.
    const uint32_t commit = 1;
    if (!writePiece(reinterpret_cast<const uint8_t*>(&commit), UserDataCommit, sizeof commit)) {
        QX_LOG_ERROR("write flashRom(0x%X) failed.", static_cast<unsigned>(UserDataCommit));
        return 0;
    }
    return length;
}

bool CU3VDevice::recordLogSwitch(uint64_t on)
{
    return m_recordLog->recordLogSwitch(on);
}

bool CU3VDevice::getRecordLogInfo(uint64_t wanted, uint8_t*& data, uint32_t& length)
{
    return m_recordLog->getRecordLogInfo(wanted, data, length);
}

bool CU3VDevice::recordLogCmd(const Infra::CString& command)
{
    return m_recordLog->recordLogCmd(command);
}

// Changes a CTLInfo taken from information() and hands it back through setInformation() only when
// the update worked.
bool CU3VDevice::updateInformation(const std::string& name, const std::string& value)
{
    CTLInfo info = information();
    if (!info.updateMetaValue(name, value)) {
        QX_LOG_ERROR("updateMetaValue error name=[%s], value=[%s]", name.c_str(), value.c_str());
        return false;
    }
    QX_LOG_TRACE("updateMetaValue: name=[%s], value=[%s]", name.c_str(), value.c_str());
    return setInformation(info);
}

// Called by the driver through onStatus(). Status 0 is a loss and 1 a return; `slave` marks a
// notice about the second connection, which by itself mostly changes no more than the "Double Usb
// Connected" entry.
void CU3VDevice::deviceStatus(const U3VStatusEvent& event)
{
    const auto announce = [this](const char* state) {
        containExceptions("state callback", [&] { signals()->state.emit(state); });
    };
    // A slave notice of mode 1 and status 0 sets the entry to "False" and leaves the connection
    // alone. With mode 2 or 3 and a flag other than 0 it goes on below, where status 0 counts as
    // the loss of the whole device.
    if (event.slave == 1 && ((event.mode != 2 && event.mode != 3) || event.flag == 0)) {
        updateInformation("Double Usb Connected", event.status == 1 ? "True" : "False");
        QX_LOG_INFO("notify slave device %s info, SerialNumber=[%s]", event.status == 1 ? "online" : "offline",
                    m_serialNumber.c_str());
        return;
    }
    if (event.status == 0) {
        if (event.slave == 1) {
            updateInformation("Double Usb Connected", "False");
            QX_LOG_INFO("notify slave device offline info, SerialNumber=[%s]", m_serialNumber.c_str());
        }
        // Cleared before the handlers run, so that one asking isConnected(true) already gets
        // false. The handle stays open, because the driver tells of the camera's return on it.
        m_opened = false;
        announce(DeviceState::Disconnected);
        QX_LOG_INFO("notify device offline info, oFrequency=[%u], sFrequency=[%u], SerialNumber=[%s]", ++offlineNotices,
                    u3vStreamNotices(), m_serialNumber.c_str());
    } else if (event.status == 1) {
        if (event.slave == 1) {
            QX_LOG_INFO("slave not support connect, SerialNumber=[%s]", m_serialNumber.c_str());
            return;
        }
        // Only announced: m_opened stays false until someone calls connect() again, which opens a
        // new handle and then closes the old one.
        announce(DeviceState::Connected);
        QX_LOG_INFO("notify device online info, oFrequency=[%u], SerialNumber=[%s]", ++onlineNotices,
                    m_serialNumber.c_str());
    } else {
        QX_LOG_INFO("status is not support, SerialNumber=[%s]", m_serialNumber.c_str());
    }
}

} // namespace Korva::KRGenTL
