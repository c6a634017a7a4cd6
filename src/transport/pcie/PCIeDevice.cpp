/*
 * Opens one PCIe camera through a protocol adapter, serves register and memory accesses on it, and
 * watches from a heartbeat thread whether it still answers. A connect closes the old adapter,
 * opens a new one, reads the bootstrap registers and only then starts the heartbeat and log
 * threads; a disconnect undoes this. Two flags carry the state: m_connected lasts until a
 * disconnect, while m_alive falls as soon as the heartbeat gives the camera up. Accesses take a
 * reference to the adapter under m_adapterMutex and run without that lock, so closing the device
 * and a running access don't wait for each other here.
 */
#include "transport/pcie/PCIeDevice.h"

#include "log/Log.h"
#include "transport/common/Failure.h"
#include "transport/common/PathTurns.h"
#include "transport/pcie/PCIeStream.h"

#include <cstring>

namespace Korva::KRGenTL {

namespace {

constexpr char DeviceIdKey[] = "Device ID";
constexpr uint32_t TechnologyNumber = 3;
constexpr uint32_t ForwardedKinds = structStreamEventInfo::kindFrameError | structStreamEventInfo::kindFrameDelivered;

namespace Register {
inline constexpr uint64_t Probe = 0x0000;
inline constexpr uint64_t ResponseTime = 0x01CC; ///< u32, ms
inline constexpr uint64_t Sbrm = 0x01D8;         ///< u64
inline constexpr uint64_t Capability = 0x04;     ///< in the SBRM, u64
inline constexpr uint64_t StreamChannel = 0x20;  ///< in the SBRM, u64
inline constexpr uint64_t StreamBlockLength = 0x28;
inline constexpr uint64_t EventChannel = 0x2C;
inline constexpr uint64_t LogControl = 0xD4000900;
inline constexpr uint64_t UserData = 0xEFFF4000;
inline constexpr uint64_t FlashCommit = 0xEFFFFC8C;
} // namespace Register

// Bit 1 of the capability word, so a mask of 2. The event channel's base is read only when it is
// set.
constexpr uint64_t EventChannelCapability = 1u << 1;
constexpr uint32_t UserDataPiece = 1000;
constexpr uint32_t UserDataSize = 32768;

} // namespace

// The event handler captures what signals() returns and not the device itself. Events of other
// kinds than ForwardedKinds are taken from the queue and dropped.
PCIeDevice::PCIeDevice(const CTLInfo& info, TLInterfacePtr parent)
    : CDeviceBase("PCIeVisionDevice", info), m_interface(std::move(parent)),
      m_streamEvents(
          "StreamEvent", "streamEventThread",
          [signals = signals()](const structStreamEventInfo& event) {
              if ((event.kind & ForwardedKinds) != 0)
                  signals->streamEvent.emit(event);
          },
          " !")
{}

// The heartbeat runs on this object, so its thread has to be stopped before the members go. The
// stops after disConnect also cover a device that isn't connected, for which disConnect isn't
// called.
PCIeDevice::~PCIeDevice()
{
    {
        const std::lock_guard lock(m_adapterMutex);
        m_stream = nullptr;
    }
    if (m_connected)
        disConnect();
    m_deviceLog.stop();
    m_heartbeat.stop();
    m_streamEvents.stop();
}

bool PCIeDevice::openMessageChannel(uint16_t)
{
    QX_LOG_INFO("The device not support messageChannel.");
    return true;
}

bool PCIeDevice::closeMessageChannel(uint16_t)
{
    QX_LOG_INFO("The device not support messageChannel.");
    return true;
}

std::string PCIeDevice::devicePath() const
{
    const CTLInfo info = information();
    const std::string* path = info.find(DeviceIdKey);
    return path != nullptr ? *path : std::string();
}

// Returns at once for a live connection. After a loss m_connected is still true but m_alive is
// false, so the call goes on and opens the camera anew.
bool PCIeDevice::connect()
{
    if (m_connected && m_alive)
        return true;
    const CTLInfo info = information();
    const std::string* path = info.find(DeviceIdKey);
    if (path == nullptr) {
        QX_LOG_ERROR("get device id error");
        return false;
    }
    // A lost camera's threads end at their next look; they are joined before the camera is opened again.
    m_heartbeat.stop();
    m_deviceLog.stop();
    // A discovery meanwhile waits, and then lists the camera from its record.
    std::unique_lock opening = takeTurnAt(*path);
    {
        // Closed before it is opened again, as a driver may take one opener at a time.
        const std::lock_guard lock(m_adapterMutex);
        m_xml = {};
        m_adapter = nullptr;
    }
    if (!open(*path))
        return false;
    // Both flags must be set before the bootstrap is read: readMemory refuses every access while
    // isConnected(true) is false.
    m_connected = true;
    m_alive = true;
    readBootstrap();
    // Entered before the turn at this path is given up, so whoever waits for the turn finds the
    // record in place.
    ConnectedPCIeDevices::enter(*path, info);
    opening.unlock();
    m_heartbeat.start([this](const std::stop_token& stop) { heartBeatThread(stop); });
    m_deviceLog.start();
    QX_LOG_INFO("connect to PCIe device[%s] success.", path->c_str());
    return true;
}

/// Opens the camera and takes its description; a failure leaves it closed.
bool PCIeDevice::open(const std::string& path)
{
    // The adapter stays local until the camera is open and its description is read. An early
    // return therefore drops it and leaves m_adapter null, and m_adapterMutex isn't held during
    // the slow steps.
    auto adapter = std::make_shared<CPCIeProtocolAdapter>();
    if (!adapter->connectDevice(path)) {
        QX_LOG_ERROR("connect to device[%s] error.", path.c_str());
        return false;
    }
    XmlFileInfo description;
    if (!adapter->getXMLDescription(description)) {
        QX_LOG_ERROR("get XML Description fail.");
        return false;
    }
    const std::lock_guard lock(m_adapterMutex);
    m_adapter = std::move(adapter);
    m_xml = std::move(description);
    return true;
}

// The SBRM address comes first because the other addresses are offsets from it: with an SBRM at
// 0x10000 the capability is read at 0x10004 and the stream channel's base at 0x10020. Only the low
// 16 bits of the response time count, so 0x00010000 is taken as zero and gives the default.
void PCIeDevice::readBootstrap()
{
    // A camera that cannot tell its response time keeps the default.
    if (uint32_t responseTime = 0; readU32(Register::ResponseTime, responseTime) && (responseTime & 0xFFFF) != 0)
        setAnswerTimeout(static_cast<uint16_t>(responseTime & 0xFFFF));
    else
        setAnswerTimeout(static_cast<uint16_t>(CPCIeProtocolAdapter::DefaultTimeout));
    uint32_t blockLength = 0;
    readU64(Register::Sbrm, m_sbrm);
    readU64(m_sbrm + Register::Capability, m_capability);
    readU64(m_sbrm + Register::StreamChannel, m_streamChannelBase);
    readU32(m_sbrm + Register::StreamBlockLength, blockLength);
    if ((m_capability & EventChannelCapability) != 0)
        readU64(m_sbrm + Register::EventChannel, m_eventChannelBase);
}

// Reads four bytes and takes them as big-endian: 00 00 01 2C gives 300. When the read fails, value
// keeps what the caller put there.
bool PCIeDevice::readU32(uint64_t address, uint32_t& value)
{
    uint8_t bytes[4] = {};
    uint32_t length = sizeof bytes;
    if (!readMemory(bytes, address, length))
        return false;
    value = ByteReader(bytes).be32();
    return true;
}

bool PCIeDevice::readU64(uint64_t address, uint64_t& value)
{
    uint8_t bytes[8] = {};
    uint32_t length = sizeof bytes;
    if (!readMemory(bytes, address, length))
        return false;
    value = ByteReader(bytes).be64();
    return true;
}

bool PCIeDevice::disConnect()
{
    if (!m_connected)
        return false;
    // The log is switched off while both flags are still set, as writeMemory would refuse it
    // afterwards. With a lost camera the write fails, which is only logged, and the disconnect
    // goes on.
    const uint8_t off[4] = {};
    uint32_t length = sizeof off;
    if (!writeMemory(off, Register::LogControl, length))
        QX_LOG_INFO("Failed to close deviceLogControl.");
    m_connected = false;
    m_alive = false;
    m_wake.notify_all();
    m_streamEvents.stop();
    if (!m_heartbeat.stop())
        QX_LOG_WARN("heartbeat thread is over!");
    if (m_deviceLog.isRunning())
        QX_LOG_INFO("deviceLog thread is destroy!");
    else
        QX_LOG_INFO("deviceLog thread is over!");
    m_deviceLog.stop();
    {
        // The adapter is released only after the threads have been stopped. An access that still
        // holds its own reference keeps the adapter alive until it returns.
        const std::lock_guard lock(m_adapterMutex);
        m_xml = {};
        m_adapter = nullptr;
    }
    ConnectedPCIeDevices::leave(devicePath());
    return true;
}

// With live false this stays true after a loss until disConnect, which is why a lost camera can
// still be disconnected properly.
bool PCIeDevice::isConnected(bool live)
{
    return m_connected && (!live || m_alive);
}

bool PCIeDevice::setHeartbeatIntervel(uint16_t milliseconds)
{
    // The heartbeat reads the interval anew before each pause, so a change takes effect from the
    // next pause and not in one that already runs.
    m_heartbeatInterval = milliseconds;
    QX_LOG_INFO("setHeartbeatIntervel %u ms", milliseconds);
    return true;
}

bool PCIeDevice::getHeartbeatIntervel(uint16_t& milliseconds)
{
    milliseconds = static_cast<uint16_t>(m_heartbeatInterval.load());
    return true;
}

bool PCIeDevice::setAnswerTimeout(uint16_t milliseconds)
{
    // Stored even when there is no adapter and the call returns false. A connect replaces the
    // value with the camera's response time or the default.
    m_answerTimeout = milliseconds;
    const std::lock_guard lock(m_adapterMutex);
    if (!m_adapter) {
        QX_LOG_INFO("m_pCmdProtocol is NULL");
        return false;
    }
    m_adapter->setTimeout(milliseconds);
    QX_LOG_INFO("setAnswerTimeout %u ms", milliseconds);
    return true;
}

bool PCIeDevice::getAnswerTimeout(uint16_t& milliseconds)
{
    milliseconds = static_cast<uint16_t>(m_answerTimeout.load());
    return true;
}

/// Runs the access on the adapter of the connection, which it holds meanwhile.
bool PCIeDevice::adapterAccess(const std::function<bool(CPCIeProtocolAdapter&)>& access)
{
    std::shared_ptr<CPCIeProtocolAdapter> adapter;
    {
        const std::lock_guard lock(m_adapterMutex);
        // The copied reference keeps the adapter alive during the access, even if a disconnect
        // clears m_adapter meanwhile. The access runs after the lock is released, so a slow camera
        // doesn't block the other users of the mutex.
        adapter = m_adapter;
    }
    if (!adapter) {
        QX_LOG_INFO("m_pCmdProtocol is NULL");
        return false;
    }
    return access(*adapter);
}

bool PCIeDevice::setRegister(uint64_t address, uint64_t value, uint32_t& length, bool)
{
    // The value is a u64: a longer register would be written from beyond it.
    if (length > sizeof value)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param length %u", length);
    if (address == TriggerCommand::Software0 || address == TriggerCommand::Software1) {
        // This lock must end before adapterAccess below, which takes the same non-recursive mutex.
        // The trigger is counted before it is written, so the count is already up when the camera
        // can react.
        const std::lock_guard lock(m_adapterMutex);
        if (auto* stream = dynamic_cast<CPCIeStream*>(m_stream.get()))
            stream->countSoftwareTrigger();
    }
    uint8_t bytes[sizeof value];
    // The bytes go out in the host's order, without the big-endian conversion of readU32. On a
    // little-endian host a value of 1 with length 4 is sent as 01 00 00 00.
    std::memcpy(bytes, &value, sizeof value);
    return adapterAccess([&](CPCIeProtocolAdapter& adapter) { return adapter.writeMemory(address, bytes, length); });
}

// The register's bytes land in value as the adapter delivers them, with no change of byte order
// here. Unlike readMemory, this doesn't ask whether the camera is alive, only whether there is an
// adapter.
bool PCIeDevice::getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool)
{
    if (value == nullptr)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param regValue %p", static_cast<void*>(value));
    if (length > sizeof *value)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param length %u", length);
    return adapterAccess([&](CPCIeProtocolAdapter& adapter) {
        return adapter.readMemory(address, reinterpret_cast<uint8_t*>(value), length);
    });
}

bool PCIeDevice::readMemory(uint8_t* buffer, uint64_t address, uint32_t& length)
{
    if (!isConnected(true))
        return false;
    return adapterAccess([&](CPCIeProtocolAdapter& adapter) { return adapter.readMemory(address, buffer, length); });
}

bool PCIeDevice::writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length)
{
    if (!isConnected(true))
        return false;
    return adapterAccess([&](CPCIeProtocolAdapter& adapter) { return adapter.writeMemory(address, buffer, length); });
}

bool PCIeDevice::openStreamChannel(const TLStreamPtr& stream, uint16_t channel)
{
    if (channel > 0)
        return QX_FAIL(TLError::OpenStreamChannel, "not support streamIdx=%d", channel);
    // A null stream also ends up as a null pcieStream, so one check below covers both that and a
    // stream of another type.
    auto* pcieStream = dynamic_cast<CPCIeStream*>(stream.get());
    const std::lock_guard lock(m_adapterMutex);
    if (!m_adapter) {
        QX_LOG_INFO("m_pCmdProtocol is NULL");
        return false;
    }
    if (pcieStream == nullptr) {
        QX_LOG_ERROR("pStream is null.");
        return false;
    }
    m_stream = stream;
    // Runs under m_adapterMutex, so attach must not call back into a method that takes it, such as
    // readMemory. The stream gets a bare pointer to this device and the channel base that
    // readBootstrap found.
    pcieStream->attach(this, m_streamChannelBase, m_adapter->handle());
    return true;
}

bool PCIeDevice::closeStreamChannel(const TLStreamPtr&)
{
    const std::lock_guard lock(m_adapterMutex);
    m_stream = nullptr;
    return true;
}

bool PCIeDevice::downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName)
{
    const std::lock_guard lock(m_adapterMutex);
    if (m_xml.data.empty())
        return QX_FAIL(TLError::DescriptionUrl, "m_XmlFileInfo.pData NULL.");
    // The caller gets a pointer into m_xml, which the device keeps owning. It is valid only until
    // a disconnect or a new connect replaces the description.
    data = m_xml.data.data();
    length = static_cast<uint32_t>(m_xml.data.size());
    fileName = m_xml.fileName.c_str();
    return true;
}

bool PCIeDevice::getType(uint32_t& type)
{
    type = TechnologyNumber;
    return true;
}

uint32_t PCIeDevice::readUserPrivateData(uint8_t* buffer, uint32_t length)
{
    if (buffer == nullptr) {
        QX_LOG_ERROR("pBuffer is NULL.");
        return 0;
    }
    // Goes in pieces of at most 1000 bytes: a length of 2500 is read as 1000, 1000 and 500. A
    // failed piece ends the loop, and the result is the number of bytes read before it.
    for (uint32_t done = 0; done < length;) {
        uint32_t piece = std::min(UserDataPiece, length - done);
        if (!readMemory(buffer + done, Register::UserData + done, piece)) {
            QX_LOG_ERROR("read memory(0x%" PRIX64 ") failed.", Register::UserData);
            return done;
        }
        done += piece;
    }
    return length;
}

uint32_t PCIeDevice::writeUserPrivateData(const uint8_t* buffer, uint32_t length)
{
    if (buffer == nullptr) {
        QX_LOG_ERROR("pBuffer is NULL.");
        return 0;
    }
    // A longer request is cut to 32768 bytes, that is 32 full pieces and one of 768, and the
    // result tells the caller the shortened length.
    length = std::min(length, UserDataSize);
    // Held over all pieces and the commit, so that two writers can't mix their data or commit each
    // other's half-written block.
    const std::lock_guard lock(m_userDataMutex);
    for (uint32_t done = 0; done < length;) {
        uint32_t piece = std::min(UserDataPiece, length - done);
        if (!writeMemory(buffer + done, Register::UserData + done, piece)) {
            QX_LOG_ERROR("write memory(0x%" PRIX64 ") failed.", Register::UserData);
            return done;
        }
        done += piece;
    }
    // The commit is sent only after the last piece has been written. If it fails the result is 0,
    // although the pieces themselves were accepted.
    uint32_t commitLength = 4;
    if (!setRegister(Register::FlashCommit, 1, commitLength, true)) {
        QX_LOG_ERROR("write flashRom(0x%" PRIX64 ") failed.", Register::FlashCommit);
        return 0;
    }
    return length;
}

void PCIeDevice::postStreamEvent(const structStreamEventInfo& event)
{
    m_streamEvents.push(event);
}

void PCIeDevice::startStreamEvents()
{
    m_streamEvents.start();
}

void PCIeDevice::stopStreamEvents()
{
    m_streamEvents.stop();
}

bool PCIeDevice::pause(const std::stop_token& stop, std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_waitMutex);
    // The predicate is constantly false, so a notification alone doesn't end the wait; only a stop
    // request or the end of the duration does. The result is false when a stop was requested.
    m_wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

// Repeats a four-byte read, of which only the success matters, until it works or the time-out has
// passed. With the defaults of 500 and 3000 ms and reads that fail at once, it gives up after
// about six tries. If m_alive is already false it returns true, so a known loss isn't reported
// again.
std::optional<bool> PCIeDevice::probe(const std::stop_token& stop)
{
    const auto start = std::chrono::steady_clock::now();
    while (m_alive) {
        if (stop.stop_requested()) {
            QX_LOG_INFO("disconnect called! break inner cycle");
            return std::nullopt;
        }
        uint8_t bytes[4] = {};
        uint32_t length = sizeof bytes;
        if (readMemory(bytes, Register::Probe, length))
            return true;
        if (stop.stop_requested()) {
            QX_LOG_INFO("disconnect called! break inner cycle 2");
            return std::nullopt;
        }
        // An interrupted pause goes back to the loop's head, where the stop request is noticed,
        // instead of being judged against the time-out.
        if (!pause(stop, m_timing.retry))
            continue;
        if (std::chrono::steady_clock::now() - start >= m_timing.timeout) {
            QX_LOG_ERROR("device heartbeat timeout:%lld ms", static_cast<long long>(m_timing.timeout.count()));
            return false;
        }
    }
    return true;
}

void PCIeDevice::heartBeatThread(const std::stop_token& stop)
{
    QX_LOG_INFO("create heartBeatThread begin.");
    // Static, so the number in the log counts the losses of all devices in the process, not just
    // this one's.
    static std::atomic<uint32_t> offlineCount = 0;
    while (!stop.stop_requested()) {
        // A disconnect that comes while the camera answers ends the cycle here, before its pause.
        const std::optional<bool> answered = probe(stop);
        if (!answered || stop.stop_requested()) {
            QX_LOG_INFO("disconnect called! break outer cycle");
            break;
        }
        // The exchange lets only the change from alive to lost through, so subscribers hear of a
        // loss once. With the default timing, a camera that fails just after a good probe is
        // reported after 4500 ms at the earliest: 1500 of pause and 3000 of retries.
        if (!*answered && m_alive.exchange(false)) {
            QX_LOG_INFO("device lost control");
            signals()->state.emit(DeviceState::Disconnected);
            QX_LOG_INFO("notify device offline info, frequency=[%u]", ++offlineCount);
        }
        if (!pause(stop, std::chrono::milliseconds(m_heartbeatInterval.load()))) {
            QX_LOG_INFO("pend semaphore success!");
            break;
        }
    }
    QX_LOG_INFO("heartbeat thread has been destroyed !");
}

} // namespace Korva::KRGenTL
