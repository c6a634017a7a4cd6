/*
 * Opens a camera through a GenTL producer, watches that it still answers, and gives access to its
 * registers, memory, XML description and streams. connect() takes a hold on the interface, makes
 * the adapter, checks the device and only then starts the threads; close() ends the threads before
 * it takes the rest down. The adapter and the producer's handle live in m_link, which streams
 * share, and its mutex guards them. m_bConnected means that the device is open, m_bOnline that it
 * has not been lost since; the heartbeat thread clears the latter.
 */
#include "transport/gentl/GenTLDevice.h"

#include "qxsdk/infra/Time.h"
#include "transport/common/Failure.h"
#include "transport/gentl/GenTLInterface.h"
#include "transport/gentl/GenTLLists.h"
#include "transport/gentl/GenTLStream.h"
#include "transport/gentl/GenTLTools.h"

#include <cstring>
#include <thread>

namespace Korva::KRGenTL {

using namespace std::chrono_literals;

namespace {

/// The technology number of the bridge.
constexpr uint32_t TechnologyGenTL = 5;
// close() writes a 32-bit zero here before it stops the log thread.
constexpr uint64_t LogControlAddress = 0xD4000900;
// The size of the uint64_t that carries a register value.
constexpr uint32_t MaxRegisterLength = 8;
// The wait between failed reads within one probe; m_heartbeatInterval is the wait between probes.
constexpr auto ProbeRetry = 500ms;

std::string interfaceDeviceIdOf(const CTLInfo& info)
{
    const std::string* id = info.find(GenTLKey::InterfaceDeviceId);
    return id ? *id : std::string();
}

} // namespace

GenTLDeviceLink::GenTLDeviceLink(std::shared_ptr<DeviceSignals> deviceSignals)
    : signals(deviceSignals), streamEvents("StreamEvent", "streamEventThread",
                                           [signals = std::move(signals)](const structStreamEventInfo& event) {
                                               // The kinds are bits and the mask is 4 | 8 = 12, so
                                               // kinds 4 and 8 are passed on, while a kind of 2 is
                                               // dropped.
                                               if ((event.kind & (structStreamEventInfo::kindFrameError |
                                                                  structStreamEventInfo::kindFrameDelivered)) != 0)
                                                   signals->streamEvent.emit(event);
                                           })
{}

CGenTLDevice::CGenTLDevice(const CTLInfo& info, TLInterfacePtr parent)
    : CDeviceBase("GenTLVisionDevice", info), m_pInterface(std::move(parent)),
      m_link(std::make_shared<GenTLDeviceLink>(signals()))
{}

CGenTLDevice::~CGenTLDevice()
{
    // Ends the threads first, so that the heartbeat emits nothing while the handlers are being
    // detached.
    if (m_bConnected)
        disConnect();
    signals()->state.detachAll(true);
    signals()->streamEvent.detachAll(true);
}

// True for a device whose record names a type other than GEV; without a type in the record there
// is no log. connect() and close() both ask this, so the type has to stay the same while the
// device is open.
bool CGenTLDevice::hasDeviceLog() const
{
    const CTLInfo info = information();
    const std::string* type = info.find(GenTLKey::TLType);
    return type != nullptr && *type != "GEV";
}

bool CGenTLDevice::getType(uint32_t& type)
{
    type = TechnologyGenTL;
    return true;
}

bool CGenTLDevice::isConnected(bool live)
{
    // With `live` false a lost device still counts as connected, since its handle stays open until
    // disConnect() or the next connect().
    return m_bConnected && (!live || m_bOnline);
}

// Succeeds at once for a device that is open and online. Otherwise it opens the device, loads its
// XML and takes a Width above 0 as proof that the camera answers. No thread runs before that
// proof, so a failure only has to close the device, clear the description and drop the hold.
bool CGenTLDevice::connect()
{
    if (m_bConnected && m_bOnline)
        return true;
    // A device lost while open still holds the producer's handle, which must be closed before it is opened again; it
    // is then closed as any other, so that a reopening that fails leaves nothing of it behind.
    if (m_bConnected)
        disConnect();

    const CTLInfo info = information();
    std::string deviceId;
    if (!info.getMetaValue(GenTLKey::DeviceId, deviceId)) {
        QX_LOG_ERROR("get device id error");
        return false;
    }
    // A record without a path is only logged; the open goes on, and getXMLDescription() is given
    // an empty path.
    std::string producerPath;
    if (const std::string* path = info.find(GenTLKey::CtiPath))
        producerPath = *path;
    else
        QX_LOG_ERROR("get gentlPath error");
    auto* interface = dynamic_cast<CGenTLInterface*>(m_pInterface.get());
    if (interface == nullptr) {
        QX_LOG_ERROR("GenTLInterface is null");
        return false;
    }

    // Counted in before the interface's handle is read, which then stays open for it.
    // An open waits while a discovery has the device open for a moment to describe it.
    m_hold.emplace(*interface, info, HoldFor::opening);
    {
        const std::lock_guard lock(m_link->mutex);
        // Each connect makes a new adapter, so the answer timeout kept in m_answerTimeout has to
        // be applied again.
        m_link->adapter = std::make_unique<CGenTLProtocolAdapter>("Device");
        m_link->adapter->setAnswerTimeout(m_answerTimeout);
        GenTL::DEV_HANDLE device = nullptr;
        GenTL::PORT_HANDLE port = nullptr;
        if (!m_link->adapter->connectDevice(m_hold->interfaceHandle(), deviceId, device, port)) {
            m_link->handle = nullptr;
            m_hold.reset();
            QX_LOG_ERROR("connect to device[%s]", deviceId.c_str());
            return false;
        }
        m_link->handle = device;
        int64_t width = 0;
        const bool described = m_link->adapter->getXMLDescription(port, m_XmlFileInfo, producerPath);
        if (!described)
            QX_LOG_ERROR("get XML Description fail");
        // The description must be loaded before a feature can be read by name, so Width is not
        // asked for without it.
        const bool online = described && m_link->adapter->getIntegerParamValue("Width", width) && width > 0;
        if (described && !online)
            QX_LOG_ERROR("device is not online. nWidth:[%lld]", static_cast<long long>(width));
        if (!online) {
            // The device is closed before m_hold lets go of the interface under which it was
            // opened.
            m_link->adapter->disconnectDevice(device);
            m_link->handle = nullptr;
            m_XmlFileInfo.clear();
            m_hold.reset();
            return false;
        }
    }

    // These flags are set before the heartbeat starts: its thread returns as soon as it sees
    // m_bDisconnecting, and it reports a loss only while m_bOnline is set.
    m_bDisconnecting = false;
    m_bConnected = true;
    m_bOnline = true;
    m_heartbeatThread.start([this](const std::stop_token& stop) { runHeartbeat(stop); });
    if (hasDeviceLog())
        m_deviceLog.start();
    // Listed only now, so that a device that failed to open never appears among the connected
    // ones.
    registerConnected();
    QX_LOG_INFO("connect to cameraLink device[%s] success", deviceId.c_str());
    // A device of type CL keeps the caller here one second longer, with the heartbeat already
    // running.
    if (const std::string* type = info.find(GenTLKey::TLType); type && *type == "CL")
        std::this_thread::sleep_for(1000ms);
    return true;
}

void CGenTLDevice::registerConnected()
{
    const CTLInfo info = information();
    const std::string id = interfaceDeviceIdOf(info);
    ConnectedGenTLDevices& connected = connectedGenTLDevices();
    const std::lock_guard lock(connected.mutex);
    // Removing an entry with the same id first keeps one record per device, with the newest
    // information.
    std::erase_if(connected.records, [&](const CTLInfo& record) { return interfaceDeviceIdOf(record) == id; });
    connected.records.push_back(info);
}

void CGenTLDevice::unregisterConnected()
{
    const std::string id = interfaceDeviceIdOf(information());
    ConnectedGenTLDevices& connected = connectedGenTLDevices();
    const std::lock_guard lock(connected.mutex);
    const auto entry = std::ranges::find_if(connected.records,
                                            [&](const CTLInfo& record) { return interfaceDeviceIdOf(record) == id; });
    // An entry that is already gone is no error.
    if (entry != connected.records.end())
        connected.records.erase(entry);
}

bool CGenTLDevice::disConnect()
{
    if (!m_bConnected)
        return false;
    // The record stays in the shared list until the producer's device is closed, so the list
    // covers the whole time it is open.
    close();
    unregisterConnected();
    return true;
}

/// Ends the threads and closes the producer's device; the device counts as connected until this has ended.
void CGenTLDevice::close()
{
    // Set before the notification, because the predicate in pause() looks at this flag and would
    // otherwise go back to sleep.
    m_bDisconnecting = true;
    m_pauseChanged.notify_all();
    if (hasDeviceLog()) {
        uint32_t off = 0;
        uint32_t length = sizeof off;
        // Has to come while the adapter still exists, and outside the lock, because writeMemory()
        // takes m_link->mutex itself. A failure is only logged, since the device is closed anyway.
        if (!writeMemory(reinterpret_cast<const uint8_t*>(&off), LogControlAddress, length))
            QX_LOG_INFO("Failed to close deviceLogControl.");
    }
    // The threads end before the adapter is destroyed and before the mutex is taken below; a
    // heartbeat waiting for that mutex could not finish while close() held it and waited for the
    // thread.
    m_heartbeatThread.stop();
    m_link->streamEvents.stop();
    if (hasDeviceLog()) {
        if (m_deviceLog.isRunning())
            QX_LOG_INFO("deviceLog thread is destroy!");
        else
            QX_LOG_INFO("deviceLog thread is over!");
        m_deviceLog.stop();
    }
    // Ends the life of the memory that downLoadXML() handed out.
    m_XmlFileInfo.clear();
    {
        const std::lock_guard lock(m_link->mutex);
        if (m_link->adapter)
            m_link->adapter->disconnectDevice(m_link->handle);
        m_link->handle = nullptr;
        m_link->adapter.reset();
    }
    // Comes after the device is closed, as the hold keeps the interface's handle open for it.
    m_hold.reset();
    m_bOnline = false;
    m_bConnected = false;
    m_bDisconnecting = false;
}

// True when the time ran out, false when a disconnect cut the wait short. A stop request also ends
// the wait but can still give true, so callers check the token themselves.
bool CGenTLDevice::pause(const std::stop_token& stop, std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_pauseMutex);
    return !m_pauseChanged.wait_for(lock, stop, duration, [&] { return m_bDisconnecting.load(); });
}

// True when the camera answered with a Width above 0, false when it is held to be lost, and empty
// when a disconnect or stop came in between. While online it retries until m_heartbeatTimeout has
// passed: with 3000 ms and reads that fail at once, it tries about six times, 500 ms apart.
std::optional<bool> CGenTLDevice::probe(const std::stop_token& stop)
{
    const uint64_t start = Infra::CTime::getCurrentMicroSecond();
    m_lastWidth = 0;
    // The timeout is in milliseconds and the elapsed time in microseconds, so 3000 becomes
    // 3000000; widening to 64 bits first keeps the product from overflowing.
    while (getElapsedMicroseconds(start) < uint64_t{m_heartbeatTimeout} * 1000) {
        if (m_bDisconnecting || stop.stop_requested()) {
            QX_LOG_INFO("disconnect called! break inner cycle");
            return std::nullopt;
        }
        int64_t width = 0;
        // The read goes past every cache to the port, or a cached value would hide a lost camera.
        if (m_link->withAdapter(
                [&](CGenTLProtocolAdapter& adapter) { return adapter.getIntegerParamValue("Width", width); })) {
            m_lastWidth = width;
            if (width > 0)
                return true;
        }
        QX_LOG_INFO("Width:[%lld]", static_cast<long long>(m_lastWidth));
        // A device already known as lost gets one try per probe, as there is no loss left to
        // confirm.
        if (!m_bOnline)
            return false;
        if (m_bDisconnecting || stop.stop_requested()) {
            QX_LOG_INFO("disconnect called! break inner cycle 2");
            return std::nullopt;
        }
        // A disconnect ends the pause; the next round tells of it.
        pause(stop, ProbeRetry);
    }
    QX_LOG_ERROR("device heartbeat timeout");
    return false;
}

// Emits Disconnected once when an online device is lost, and Connected once when it first answers
// again. Both run on this thread.
void CGenTLDevice::runHeartbeat(const std::stop_token& stop)
{
    // Starts as true because connect() has just succeeded, so the first good probe gives no
    // Connected event.
    bool noticeGiven = true;
    while (!stop.stop_requested()) {
        const std::optional<bool> alive = probe(stop);
        if (!alive || m_bDisconnecting) {
            QX_LOG_INFO("disconnect called! break outer cycle");
            return;
        }
        // m_bOnline stays false although the camera answers again: isConnected(true) keeps saying
        // no, and the next connect() closes the old handle and opens the device anew.
        if (*alive && !m_bOnline && !noticeGiven) {
            QX_LOG_INFO("notify device online info");
            noticeGiven = true;
            signals()->state.emit(DeviceState::Connected);
        } else if (!*alive && m_bOnline) {
            QX_LOG_ERROR("device lost control CCP Register Value %u", static_cast<unsigned>(m_lastWidth));
            // Cleared before the event goes out, so that a handler that asks isConnected(true)
            // already gets false.
            m_bOnline = false;
            noticeGiven = false;
            signals()->state.emit(DeviceState::Disconnected);
            QX_LOG_INFO("notify device offline info");
        }
        if (stop.stop_requested() || !pause(stop, std::chrono::milliseconds(m_heartbeatInterval.load())))
            return;
    }
}

bool CGenTLDevice::setHeartbeatIntervel(uint16_t milliseconds)
{
    // Read at the start of each pause, so a pause already running keeps its old length.
    m_heartbeatInterval = milliseconds;
    QX_LOG_INFO("setHeartbeatIntervel %u ms", milliseconds);
    return true;
}

bool CGenTLDevice::getHeartbeatIntervel(uint16_t& milliseconds)
{
    milliseconds = static_cast<uint16_t>(m_heartbeatInterval.load());
    return true;
}

bool CGenTLDevice::setAnswerTimeout(uint16_t milliseconds)
{
    const std::lock_guard lock(m_link->mutex);
    // Stored even when there is no adapter and the call returns false; the next connect() then
    // applies it.
    m_answerTimeout = milliseconds;
    if (!m_link->adapter) {
        QX_LOG_INFO("m_pCmdProtocol is NULL");
        return false;
    }
    m_link->adapter->setAnswerTimeout(milliseconds);
    QX_LOG_INFO("setAnswerTimeout %u ms", milliseconds);
    return true;
}

bool CGenTLDevice::getAnswerTimeout(uint16_t& milliseconds)
{
    milliseconds = m_answerTimeout;
    return true;
}

namespace {

// Holds the mutex for the whole access, so the adapter cannot be replaced or destroyed during it.
// `access` must not take the same mutex again.
bool withAdapterLogged(GenTLDeviceLink& link, const std::function<bool(CGenTLProtocolAdapter&)>& access)
{
    const std::lock_guard lock(link.mutex);
    if (!link.adapter) {
        QX_LOG_INFO("m_pCmdProtocol is NULL");
        return false;
    }
    return access(*link.adapter);
}

bool validLength(uint32_t length)
{
    // A longer transfer would run past the uint64_t that holds the value: 8 bytes fit, 9 do not.
    return length <= MaxRegisterLength ||
           QX_FAIL(1, "Invalid param length %u, a register has at most %u bytes", length, MaxRegisterLength);
}

} // namespace

bool CGenTLDevice::setRegister(uint64_t address, uint64_t value, uint32_t& length, bool)
{
    return validLength(length) && withAdapterLogged(*m_link, [&](CGenTLProtocolAdapter& adapter) {
               return adapter.writeReg(address, &value, length);
           });
}

bool CGenTLDevice::getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool)
{
    if (value == nullptr)
        return QX_FAIL(1, "Invalid param regValue %p", static_cast<void*>(value));
    return validLength(length) && withAdapterLogged(*m_link, [&](CGenTLProtocolAdapter& adapter) {
               return adapter.readReg(address, value, length);
           });
}

bool CGenTLDevice::setRegisterMulti(uint16_t count, const uint64_t* addresses, const uint64_t* values, uint32_t& length,
                                    uint16_t& index, bool)
{
    if (addresses == nullptr || values == nullptr)
        return QX_FAIL(1, "Invalid param regAddress %p regValue %p", static_cast<const void*>(addresses),
                       static_cast<const void*>(values));
    if (!validLength(length))
        return false;
    // One lock covers all entries, so no other access through this mutex falls between them.
    return withAdapterLogged(*m_link, [&](CGenTLProtocolAdapter& adapter) {
        for (uint16_t entry = 0; entry < count; ++entry) {
            if (!adapter.writeReg(addresses[entry], &values[entry], length)) {
                // If the second of three writes fails, `index` becomes 1, the first stays written
                // and the third is not tried. On success `index` is left alone.
                index = entry;
                return false;
            }
        }
        return true;
    });
}

bool CGenTLDevice::getRegisterMulti(uint16_t count, const uint64_t* addresses, uint64_t* values, uint32_t& length,
                                    uint16_t& index, bool)
{
    if (addresses == nullptr || values == nullptr)
        return QX_FAIL(1, "Invalid param regAddress %p regValue %p", static_cast<const void*>(addresses),
                       static_cast<void*>(values));
    if (!validLength(length))
        return false;
    return withAdapterLogged(*m_link, [&](CGenTLProtocolAdapter& adapter) {
        for (uint16_t entry = 0; entry < count; ++entry) {
            if (!adapter.readReg(addresses[entry], &values[entry], length)) {
                // Values before this entry have already been read into `values`; `index` is set
                // only on failure.
                index = entry;
                return false;
            }
        }
        return true;
    });
}

bool CGenTLDevice::readMemory(uint8_t* buffer, uint64_t address, uint32_t& length)
{
    // No register limit applies here: the caller's buffer must have room for `length` bytes.
    return withAdapterLogged(*m_link,
                             [&](CGenTLProtocolAdapter& adapter) { return adapter.readReg(address, buffer, length); });
}

bool CGenTLDevice::writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length)
{
    return withAdapterLogged(*m_link,
                             [&](CGenTLProtocolAdapter& adapter) { return adapter.writeReg(address, buffer, length); });
}

bool CGenTLDevice::readMemory(uint64_t address, std::span<uint8_t> data)
{
    // The other overload takes the length by reference, so it needs a variable; the caller of this
    // one learns only whether the call succeeded.
    uint32_t length = static_cast<uint32_t>(data.size());
    return readMemory(data.data(), address, length);
}

bool CGenTLDevice::writeMemory(uint64_t address, std::span<const uint8_t> data)
{
    uint32_t length = static_cast<uint32_t>(data.size());
    return writeMemory(data.data(), address, length);
}

DeviceLogIdentity CGenTLDevice::identity()
{
    const CTLInfo info = information();
    const auto text = [&](const char* key) {
        // A key that the record lacks gives an empty text rather than a failure.
        const std::string* value = info.find(key);
        return value ? *value : std::string();
    };
    return {text(InfoKey::Vendor), text(InfoKey::Model), text(InfoKey::SerialNumber)};
}

bool CGenTLDevice::openMessageChannel(uint16_t)
{
    // Messages are not offered by this kind of device, so opening the channel is always refused,
    // while closing it succeeds without doing anything.
    return false;
}

bool CGenTLDevice::closeMessageChannel(uint16_t)
{
    QX_LOG_INFO("m_messageEventThread destroyThead Success");
    return true;
}

bool CGenTLDevice::openStreamChannel(const TLStreamPtr& stream, uint16_t)
{
    // Gives null both for a missing stream and for one of another transport stack, so both are
    // refused here.
    auto* gentl = dynamic_cast<CGenTLStream*>(stream.get());
    if (gentl == nullptr) {
        QX_LOG_ERROR("pStream is null.");
        return false;
    }
    // Has to precede init(). The stream gets a share of m_link, which therefore stays alive even
    // if the device object goes first.
    gentl->setDevice(m_link, information(), m_pInterface);
    return gentl->init();
}

bool CGenTLDevice::closeStreamChannel(const TLStreamPtr& stream)
{
    auto* gentl = dynamic_cast<CGenTLStream*>(stream.get());
    if (gentl == nullptr) {
        QX_LOG_ERROR("pStream is null.");
        return false;
    }
    return gentl->close();
}

bool CGenTLDevice::downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName)
{
    if (m_XmlFileInfo.pData.empty())
        return QX_FAIL(0x10000004, "m_XmlFileInfo.pData NULL.");
    // Points into the device's own copy: the caller must not free it, and must copy what it needs
    // before the device is disconnected or connected anew.
    data = m_XmlFileInfo.pData.data();
    length = m_XmlFileInfo.iDataSize;
    fileName = m_XmlFileInfo.strFileName.c_str();
    return true;
}

} // namespace Korva::KRGenTL
