/*
 * Runs the connection to a camera behind a serial port. connect builds the protocol adapter, loads
 * the XML description, starts the heartbeat and log workers and enters the device in a
 * process-wide list; disConnect undoes this, dropping the adapter after it has told the workers to
 * stop. Register and memory calls share the adapter with the heartbeat's width reads under
 * m_cmdMutex. Stream events take a separate path: the stream posts them to a pump, whose handler
 * filters them and emits the rest to subscribers.
 */
#include "transport/cameralink/CLDevice.h"

#include "foundation/utils/NeverDestroyed.h"
#include "log/Log.h"
#include "transport/cameralink/CLStream.h"
#include "transport/common/Failure.h"

#include <cstring>

namespace Korva::KRGenTL {

namespace {

constexpr char PortIdKey[] = "Port ID";
constexpr char DeviceIdKey[] = "Device ID";
constexpr uint32_t TechnologyNumber = 2;
/// The camera's own log is switched off through this register at every close.
constexpr uint64_t LogControlRegister = 0xD4000900;
/// Stream events of these kinds reach the subscribers; the others are dropped.
constexpr uint32_t ForwardedKinds = structStreamEventInfo::kindFrameError | structStreamEventInfo::kindFrameDelivered;

struct ConnectedList {
    std::mutex mutex;
    std::vector<CTLInfo> records;
};

// The one list is built on the first call. The reference comes back unlocked, so each user takes
// the list's mutex before touching the records.
ConnectedList& connectedList()
{
    static NeverDestroyed<ConnectedList> list;
    return *list;
}

// A record without a port ID matches no port, not even an empty one.
bool isOfPort(const CTLInfo& record, const std::string& portId)
{
    const std::string* port = record.find(PortIdKey);
    return port != nullptr && *port == portId;
}

} // namespace

namespace ConnectedCLDevices {

void enter(const CTLInfo& info)
{
    const std::string* port = info.find(PortIdKey);
    ConnectedList& list = connectedList();
    const std::lock_guard lock(list.mutex);
    // Dropping the port's old records first keeps one record per port when a device connects again
    // without a disConnect between.
    if (port != nullptr)
        std::erase_if(list.records, [&](const CTLInfo& record) { return isOfPort(record, *port); });
    list.records.push_back(info);
}

void leave(const std::string& portId)
{
    ConnectedList& list = connectedList();
    const std::lock_guard lock(list.mutex);
    const auto found = std::ranges::find_if(list.records, [&](const CTLInfo& r) { return isOfPort(r, portId); });
    if (found != list.records.end())
        list.records.erase(found);
}

std::optional<CTLInfo> find(const std::string& portId)
{
    ConnectedList& list = connectedList();
    const std::lock_guard lock(list.mutex);
    const auto found = std::ranges::find_if(list.records, [&](const CTLInfo& r) { return isOfPort(r, portId); });
    // Hands out a copy, made while the lock is held, so the caller's record does not change or
    // vanish when another device enters or leaves.
    return found != list.records.end() ? std::optional(*found) : std::nullopt;
}

} // namespace ConnectedCLDevices

// The event handler captures the result of signals() and not the device, so it does not reach back
// into the device's members.
CCLDevice::CCLDevice(const CTLInfo& info, TLInterfacePtr parent)
    : CDeviceBase("CLVisionDevice", info), m_pInterface(std::move(parent)),
      m_streamEvents("StreamEvent", "streamEventThread", [signals = signals()](const structStreamEventInfo& event) {
          if ((event.kind & ForwardedKinds) != 0)
              signals->streamEvent.emit(event);
      })
{}

CCLDevice::~CCLDevice()
{
    // The stops below are needed even after this: startStreamEvents can start the pump on a device
    // that was not connected.
    if (m_bConnected)
        disConnect();
    m_deviceLog.stop();
    m_heartbeat.stop();
    m_streamEvents.stop();
}

bool CCLDevice::closeMessageChannel(uint16_t)
{
    QX_LOG_INFO("m_messageEventThread destroyThead Success");
    return true;
}

std::string CCLDevice::portId() const
{
    const CTLInfo info = information();
    const std::string* port = info.find(PortIdKey);
    return port != nullptr ? *port : std::string();
}

// Returns early just when the device is both connected and online. After a lost camera
// m_bConnected is still true but m_bOnline is false, so a new call goes through the whole set-up
// with a fresh adapter.
bool CCLDevice::connect()
{
    if (m_bConnected && m_bOnline)
        return true;
    const CTLInfo info = information();
    {
        const std::lock_guard lock(m_cmdMutex);
        m_pCmdProtocol = std::make_unique<CCLProtocolAdapter>();
        // A new adapter knows nothing of an earlier setAnswerTimeout, so the remembered value is
        // applied before the port is opened.
        m_pCmdProtocol->setSerialTimeout(m_answerTimeout);
    }
    const std::string* port = info.find(PortIdKey);
    if (port == nullptr) {
        QX_LOG_ERROR("get port id error");
        return false;
    }
    const std::string* deviceId = info.find(DeviceIdKey);
    if (deviceId == nullptr) {
        QX_LOG_ERROR("get device id error");
        return false;
    }
    {
        // Held over both steps, so that no register call gets in between opening the device and
        // reading its description.
        const std::lock_guard lock(m_cmdMutex);
        if (!m_pCmdProtocol->connectDevice(*port, *deviceId)) {
            QX_LOG_ERROR("connect to device[%s] error at port [%s]", deviceId->c_str(), port->c_str());
            return false;
        }
        SXmlFileInfo description;
        if (!m_pCmdProtocol->getXMLDescription(description)) {
            QX_LOG_ERROR("get XML Description fail");
            return false;
        }
        m_XmlFileInfo = std::move(description);
    }
    // The flags are set before the workers start: a heartbeat cycle that finds m_bOnline false
    // after an unanswered read gives up without a verdict, and the log's port asks the same flag.
    m_closing = false;
    m_bConnected = true;
    m_bOnline = true;
    m_heartbeat.start([this](const std::stop_token& stop) { heartBeatThread(stop); });
    m_deviceLog.start();
    ConnectedCLDevices::enter(info);
    QX_LOG_INFO("connect to cameraLink device[%s] success", deviceId->c_str());
    // The camera is given a second to settle; a close ends the wait.
    std::unique_lock lock(m_waitMutex);
    m_wake.wait_for(lock, m_timing.afterConnect, [&] { return m_closing.load(); });
    return true;
}

// The order matters. The log register is written while the adapter still exists, the workers are
// stopped next, and the adapter goes last. m_cmdMutex is not held around the stops, because the
// heartbeat thread takes it in readWidth. A second call finds m_bConnected false and returns
// false.
bool CCLDevice::disConnect()
{
    if (!m_bConnected)
        return false;
    {
        // Setting the flag under the mutex of the waiting connect closes the gap between its test
        // of the flag and its sleep, in which the notification would be lost.
        const std::lock_guard lock(m_waitMutex);
        m_closing = true;
    }
    m_wake.notify_all();
    uint32_t length = 4;
    const uint8_t off[4] = {};
    if (!writeMemory(off, LogControlRegister, length))
        QX_LOG_INFO("Failed to close deviceLogControl.");
    m_heartbeat.stop();
    m_streamEvents.stop();
    if (!m_deviceLog.isRunning())
        QX_LOG_INFO("deviceLog thread is over!");
    else
        QX_LOG_INFO("deviceLog thread is destroy!");
    m_deviceLog.stop();
    {
        // From here register and memory calls find no adapter and return false. The description's
        // bytes go too, so a pointer from downLoadXML must not be used after this.
        const std::lock_guard lock(m_cmdMutex);
        m_XmlFileInfo = {};
        m_pCmdProtocol.reset();
    }
    m_bOnline = false;
    m_bConnected = false;
    ConnectedCLDevices::leave(portId());
    return true;
}

// With `live` false, a camera that the heartbeat has reported lost still counts as connected until
// disConnect.
bool CCLDevice::isConnected(bool live)
{
    return m_bConnected && (!live || m_bOnline);
}

bool CCLDevice::setHeartbeatIntervel(uint16_t milliseconds)
{
    m_heartbeatInterval = milliseconds;
    QX_LOG_INFO("setHeartbeatIntervel %u ms", milliseconds);
    return true;
}

bool CCLDevice::getHeartbeatIntervel(uint16_t& milliseconds)
{
    // The cast loses nothing: the interval starts at 1500 and is otherwise set from a 16-bit
    // value.
    milliseconds = static_cast<uint16_t>(m_heartbeatInterval.load());
    return true;
}

bool CCLDevice::setAnswerTimeout(uint16_t milliseconds)
{
    const std::lock_guard lock(m_cmdMutex);
    // Stored before the adapter is looked for: without a connection the call returns false, yet
    // the next connect uses the new value.
    m_answerTimeout = milliseconds;
    if (!m_pCmdProtocol) {
        QX_LOG_INFO("m_pCmdProtocol is NULL");
        return false;
    }
    m_pCmdProtocol->setSerialTimeout(milliseconds);
    QX_LOG_INFO("setAnswerTimeout %u ms", milliseconds);
    return true;
}

bool CCLDevice::getAnswerTimeout(uint16_t& milliseconds)
{
    const std::lock_guard lock(m_cmdMutex);
    milliseconds = m_answerTimeout;
    return true;
}

bool CCLDevice::setRegister(uint64_t address, uint64_t value, uint32_t& length, bool)
{
    // The value is a u64: a longer register would be written from beyond it.
    if (length > sizeof value)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param length %u", length);
    const std::lock_guard lock(m_cmdMutex);
    if (!m_pCmdProtocol) {
        QX_LOG_INFO("m_pCmdProtocol is NULL");
        return false;
    }
    // Passes the first `length` bytes of the value as they lie in memory; on a little-endian host
    // a length of 4 means the low four bytes.
    return m_pCmdProtocol->writeReg(address, &value, length);
}

bool CCLDevice::getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool)
{
    if (value == nullptr)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param regValue %p", static_cast<void*>(value));
    // Refused because the caller's storage is one 64-bit value, and a longer read would run past
    // it.
    if (length > sizeof *value)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param length %u", length);
    const std::lock_guard lock(m_cmdMutex);
    if (!m_pCmdProtocol) {
        QX_LOG_INFO("m_pCmdProtocol is NULL");
        return false;
    }
    return m_pCmdProtocol->readReg(address, value, length);
}

// Unlike getRegister, this sets no upper bound: the buffer has to hold `length` bytes as passed
// in.
bool CCLDevice::readMemory(uint8_t* buffer, uint64_t address, uint32_t& length)
{
    const std::lock_guard lock(m_cmdMutex);
    if (!m_pCmdProtocol) {
        QX_LOG_INFO("m_pCmdProtocol is NULL");
        return false;
    }
    return buffer != nullptr && m_pCmdProtocol->readReg(address, buffer, length);
}

bool CCLDevice::writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length)
{
    const std::lock_guard lock(m_cmdMutex);
    if (!m_pCmdProtocol) {
        QX_LOG_INFO("m_pCmdProtocol is NULL");
        return false;
    }
    return buffer != nullptr && m_pCmdProtocol->writeReg(address, buffer, length);
}

bool CCLDevice::openStreamChannel(const TLStreamPtr& stream, uint16_t)
{
    // The cast gives null both for an empty pointer and for a stream of another kind, so both end
    // in the same failure.
    auto* clStream = dynamic_cast<CCLStream*>(stream.get());
    if (clStream == nullptr) {
        QX_LOG_ERROR("pStream is null.");
        return false;
    }
    // Must come before init, which is called without arguments and so relies on the device and
    // interface given here.
    clStream->setDevice(this, m_pInterface);
    return clStream->init();
}

bool CCLDevice::closeStreamChannel(const TLStreamPtr& stream)
{
    auto* clStream = dynamic_cast<CCLStream*>(stream.get());
    if (clStream == nullptr) {
        QX_LOG_ERROR("pStream is null.");
        return false;
    }
    return clStream->uninit();
}

bool CCLDevice::downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName)
{
    const std::lock_guard lock(m_cmdMutex);
    if (m_XmlFileInfo.data.empty())
        return QX_FAIL(TLError::DescriptionUrl, "m_XmlFileInfo.pData NULL.");
    // Points into m_XmlFileInfo and copies nothing. The lock ends with this call, so the bytes
    // stay valid only until disConnect clears the description or a new connect replaces it.
    data = m_XmlFileInfo.data.data();
    length = static_cast<uint32_t>(m_XmlFileInfo.data.size());
    fileName = m_XmlFileInfo.fileName.c_str();
    return true;
}

bool CCLDevice::getType(uint32_t& type)
{
    type = TechnologyNumber;
    return true;
}

void CCLDevice::postStreamEvent(const structStreamEventInfo& event)
{
    m_streamEvents.push(event);
}

void CCLDevice::startStreamEvents()
{
    m_streamEvents.start();
}

bool CCLDevice::readWidth(int64_t& width)
{
    const std::lock_guard lock(m_cmdMutex);
    return m_pCmdProtocol && m_pCmdProtocol->getIntegerParamValue("Width", width);
}

bool CCLDevice::pause(const std::stop_token& stop, std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_waitMutex);
    // The predicate is constantly false, so the notification from disConnect does not cut the
    // pause short; a stop request or the end of the duration does.
    m_wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

// Gives true for a width above 0, false when the time-out passes without one, and nothing when a
// stop or an offline device ends the cycle without a verdict. With the default timing and reads
// that fail at once, it tries at about 0, 500, 1000, 1500, 2000 and 2500 ms and returns false at
// 3000.
std::optional<bool> CCLDevice::heartbeatCycle(const std::stop_token& stop)
{
    const auto start = std::chrono::steady_clock::now();
    int64_t width = 0;
    // Reset so that the message about a lost device shows this cycle's width and not one from an
    // earlier cycle.
    m_lastWidth = 0;
    for (;;) {
        if (std::chrono::steady_clock::now() - start >= m_timing.cycle) {
            QX_LOG_ERROR("device heartbeat timeout");
            return false;
        }
        if (stop.stop_requested()) {
            QX_LOG_INFO("disconnect called! break inner cycle");
            return std::nullopt;
        }
        // A read that succeeds with width 0 is not an answer: it is noted for the log, and the
        // cycle goes on trying.
        if (int64_t value = 0; readWidth(value)) {
            width = value;
            m_lastWidth = value;
            if (value > 0)
                return true;
        }
        QX_LOG_INFO("Width:[%lld]", static_cast<long long>(width));
        // A lost camera's cycle ends at once: its return is reported once, and a new connect is needed after it.
        if (!m_bOnline)
            return std::nullopt;
        if (stop.stop_requested()) {
            QX_LOG_INFO("disconnect called! break inner cycle 2");
            return std::nullopt;
        }
        // A stop ends the pause; the next round tells of it.
        pause(stop, m_timing.retry);
    }
}

// Turns cycle results into state signals, one per change. A false result while online reports the
// loss; a later true result reports the return once, which reportedOnline remembers. m_bOnline
// stays false after that return, as connect is what sets it again.
void CCLDevice::heartBeatThread(const std::stop_token& stop)
{
    bool reportedOnline = true;
    while (!stop.stop_requested()) {
        const std::optional<bool> answered = heartbeatCycle(stop);
        // Tested before the result is used, so that a cycle cut short by a close does not emit a
        // state change.
        if (stop.stop_requested()) {
            QX_LOG_INFO("disconnect called! break outer cycle");
            break;
        }
        // An empty result equals neither true nor false, so a cycle without a verdict passes both
        // branches.
        if (answered == true && !m_bOnline && !reportedOnline) {
            QX_LOG_INFO("notify device online info");
            reportedOnline = true;
            signals()->state.emit(DeviceState::Connected);
        } else if (answered == false && m_bOnline) {
            QX_LOG_ERROR("device lost control CCP Register Value %u", static_cast<unsigned>(m_lastWidth.load()));
            // Cleared before the signal goes out, so that a subscriber that asks isConnected(true)
            // already gets false.
            m_bOnline = false;
            reportedOnline = false;
            signals()->state.emit(DeviceState::Disconnected);
            QX_LOG_INFO("notify device offline info");
        }
        // The interval is read anew each time, so a change through setHeartbeatIntervel applies
        // from the next pause.
        if (!pause(stop, std::chrono::milliseconds(m_heartbeatInterval.load())))
            break;
    }
}

} // namespace Korva::KRGenTL
