#include "transport/clcard/camera/CardCamDevice.h"

#include "log/Log.h"
#include "transport/clcard/camera/CardCamStack.h"
#include "transport/clcard/camera/CardCamTools.h"
#include "transport/common/Failure.h"

namespace Korva::KRGenTL {
namespace {

constexpr uint32_t technologyNumber = 7;
constexpr size_t largestRegister = sizeof(uint64_t);
constexpr uint32_t noDescription = 0x10000004;

enum class Link { unknown, lost, back };

} // namespace

CCLCardCamDevice::CCLCardCamDevice(const CTLInfo& info, TLInterfacePtr parent)
    : TStoredTimeouts(8000, 1000, "CLCardCameraVisionDevice", info, defaultEventSlots, "m_pStatusSignal is NULL!"),
      m_parent(std::move(parent))
{}

void CCLCardCamDevice::answerTimeoutChanged(uint16_t milliseconds)
{
    const std::lock_guard lock(m_protocolMutex);
    m_protocol.setSerialTimeOut(milliseconds);
}

CCLCardCamDevice::~CCLCardCamDevice()
{
    disConnect();
    m_heartbeat.stop();
    m_deviceLog.stop();
}

bool CCLCardCamDevice::connect()
{
    if (m_connected && m_opened)
        return true;
    const CTLInfo info = information();
    const std::string* portId = info.find("Port ID");
    const std::string* deviceId = info.find("Device ID");
    const std::string* vendor = info.find(InfoKey::Vendor);
    if (portId == nullptr) {
        QX_LOG_ERROR("get port id error");
        return false;
    }
    if (deviceId == nullptr) {
        QX_LOG_ERROR("get device id error");
        return false;
    }
    if (vendor == nullptr) {
        QX_LOG_ERROR("get vendorName id error");
        return false;
    }
    QX_LOG_INFO("PortId=[%s], DeviceID=[%s]", portId->c_str(), deviceId->c_str());
    // Until the port is listed as connected, which a discovery then reports without probing it.
    auto claim = CCLCardCamTools::getInstance().claimPort(*deviceId);
    {
        const std::lock_guard lock(m_protocolMutex);
        m_protocol.setSerialTimeOut(m_answerTimeoutMs);
        if (!m_protocol.connectDevice(*portId, *deviceId)) {
            QX_LOG_ERROR("connect to device[%s] error at port [%s]", deviceId->c_str(), portId->c_str());
            m_protocol.disConnectDevice();
            return false;
        }
        m_opened = true;
        if (!m_protocol.getXMLDescription(m_xml, *vendor)) {
            QX_LOG_ERROR("get XML Description fail");
            // The protocol has closed the port.
            m_opened = false;
            return false;
        }
    }
    m_connected = true;
    m_disconnecting = false;
    m_heartbeat.start([this](const std::stop_token& stop) { heartBeatThread(stop); });
    CCLCardCamTools::getInstance().cameraMapInsert(*deviceId, information());
    claim.unlock();
    QX_LOG_INFO("connect to cameraLink device[%s] success", deviceId->c_str());
    m_deviceLog.start();
    pause(m_timing.afterConnect);
    return true;
}

bool CCLCardCamDevice::disConnect()
{
    // A connection that is still searching for the camera's rate gives up after its current attempt.
    m_protocol.interrupt();
    if (!m_connected)
        return false;
    m_disconnecting = true;
    m_wake.notify_all();
    m_heartbeat.stop();
    {
        const std::lock_guard lock(m_protocolMutex);
        m_xml = {};
        m_protocol.disConnectDevice();
    }
    m_connected = false;
    m_opened = false;
    CCLCardCamTools::getInstance().cameraMapRemove(information().value("Device ID"));
    QX_LOG_INFO(m_deviceLog.isRunning() ? "deviceLog thread is destroy!" : "deviceLog thread is over!");
    m_deviceLog.stop();
    return true;
}

bool CCLCardCamDevice::pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_waitMutex);
    return !m_wake.wait_for(lock, duration, [&] { return m_disconnecting.load(); });
}

bool CCLCardCamDevice::probe(uint32_t& value)
{
    const std::lock_guard lock(m_protocolMutex);
    const uint32_t length = sizeof value;
    std::array<uint8_t, 4> word{};
    if (!m_protocol.readRegister(CCLCardCamProtocol::ProbeAddress, word.data(), &length))
        return false;
    value = ByteReader(word).be32();
    return true;
}

/// Reads register 0: a good read other than 0 means the camera is there and under control.
void CCLCardCamDevice::heartBeatThread(const std::stop_token& stop)
{
    QX_LOG_INFO("create heartBeatThread begin.");
    const std::shared_ptr<DeviceSignals> subscribers = signals();
    Link link = Link::unknown;
    while (!stop.stop_requested()) {
        const auto start = std::chrono::steady_clock::now();
        bool answered = false;
        uint32_t value = 0;
        while (true) {
            if (m_disconnecting) {
                QX_LOG_INFO("disconnect called! break inner cycle");
                break;
            }
            answered = probe(value);
            if (answered || (!m_opened && link != Link::back))
                break;
            if (m_opened && m_disconnecting) {
                QX_LOG_INFO("disconnect called! break inner cycle 2");
                break;
            }
            // A disconnect ends the pause; the next round tells of it.
            pause(m_opened ? m_timing.pause : m_timing.retry);
            if (std::chrono::steady_clock::now() - start >= m_timing.timeout) {
                QX_LOG_ERROR("device heartbeat timeout");
                break;
            }
        }
        if (m_disconnecting) {
            QX_LOG_INFO("disconnect called! break outer cycle");
            break;
        }
        if (link == Link::back && !m_opened && !answered) {
            QX_LOG_ERROR("device lost link CCP Register Value");
            link = Link::lost;
            subscribers->state.emit("disconnected");
            QX_LOG_INFO("notify device offline info");
        } else if (m_opened && (!answered || value == 0)) {
            QX_LOG_ERROR("device lost control CCP Register Value");
            m_opened = false;
            link = Link::lost;
            subscribers->state.emit("disconnected");
            QX_LOG_INFO("notify device offline info");
        } else if (answered && !m_opened && link == Link::lost) {
            QX_LOG_INFO("notify device online info");
            subscribers->state.emit("connected");
            link = Link::back;
        }
        if (stop.stop_requested())
            break;
        if (!pause(std::chrono::milliseconds(m_heartbeatIntervalMs.load())))
            QX_LOG_INFO("pend semaphore success!");
    }
    QX_LOG_INFO("heartbeat thread has been destroyed! ");
}

bool CCLCardCamDevice::isConnected(bool strict)
{
    return m_connected && (!strict || m_opened);
}

bool CCLCardCamDevice::getType(uint32_t& type)
{
    type = technologyNumber;
    return true;
}

bool CCLCardCamDevice::getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool)
{
    if (!m_opened)
        return false;
    if (value == nullptr)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param regValue %p", static_cast<void*>(value));
    // A register fills at most the value that holds it.
    if (length > largestRegister)
        return false;
    *value = 0;
    const std::lock_guard lock(m_protocolMutex);
    return m_protocol.readRegister(address, reinterpret_cast<uint8_t*>(value), &length);
}

bool CCLCardCamDevice::setRegister(uint64_t address, uint64_t value, uint32_t& length, bool)
{
    if (!m_opened || length > largestRegister)
        return false;
    const std::lock_guard lock(m_protocolMutex);
    return m_protocol.writeRegister(address, reinterpret_cast<const uint8_t*>(&value), &length);
}

bool CCLCardCamDevice::readMemory(uint8_t* buffer, uint64_t address, uint32_t& length)
{
    const std::lock_guard lock(m_protocolMutex);
    return m_protocol.readRegister(address, buffer, &length);
}

bool CCLCardCamDevice::writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length)
{
    if (!m_opened)
        return false;
    const std::lock_guard lock(m_protocolMutex);
    return m_protocol.writeRegister(address, buffer, &length);
}

bool CCLCardCamDevice::downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName)
{
    const std::lock_guard lock(m_protocolMutex);
    if (m_xml.data.empty())
        return QX_FAIL(noDescription, "m_XmlFileInfo.pData NULL.");
    data = m_xml.data.data();
    length = m_xml.size;
    fileName = m_xml.name.c_str();
    return true;
}

bool CCLCardCamDevice::openMessageChannel(uint16_t)
{
    QX_LOG_INFO("The device not support messageChannel.");
    return true;
}

bool CCLCardCamDevice::closeMessageChannel(uint16_t)
{
    QX_LOG_INFO("The device not support messageChannel.");
    return true;
}

bool CCLCardCamDevice::openStreamChannel(const TLStreamPtr& stream, uint16_t)
{
    if (auto* cardStream = dynamic_cast<CCLCardCamStream*>(stream.get())) {
        void* handle = nullptr;
        m_protocol.getDeviceHandle(handle);
        cardStream->setDevice(this);
        cardStream->setHandle(reinterpret_cast<uintptr_t>(handle));
    }
    const std::lock_guard lock(m_streamMutex);
    m_stream = stream;
    return true;
}

bool CCLCardCamDevice::closeStreamChannel(const TLStreamPtr&)
{
    const std::lock_guard lock(m_streamMutex);
    m_stream.reset();
    return true;
}

} // namespace Korva::KRGenTL
