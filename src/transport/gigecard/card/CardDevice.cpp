#include "transport/gigecard/card/CardDevice.h"

#include "transport/common/BoardRegisters.h"
#include "transport/common/Failure.h"
#include "transport/gev/IpText.h"
#include "transport/gigecard/card/CardTools.h"

#include <charconv>

namespace Korva::KRGenTL {
namespace {

constexpr uint32_t technologyNumber = 10;
constexpr uint32_t zippedFlag = 1u << 10;

using namespace BoardRegisters;

} // namespace

GigECaptureCardDevice::GigECaptureCardDevice(const CTLInfo& info, TLInterfacePtr parent)
    : CDeviceBase("GigECaptureCardVisionDevice", info), m_parent(std::move(parent))
{}

GigECaptureCardDevice::~GigECaptureCardDevice()
{
    disConnect();
}

/// The port is what stands after the first "t" of "Port_STR", or the whole text.
std::optional<GigECaptureCardDevice::PortName> GigECaptureCardDevice::portName() const
{
    const CTLInfo info = information();
    const std::string* path = info.find("Device ID");
    const std::string* port = info.find("Port_STR");
    if (!path) {
        QX_LOG_ERROR("get device id error");
        return std::nullopt;
    }
    if (!port) {
        QX_LOG_ERROR("get capture board port id error");
        return std::nullopt;
    }
    const size_t t = port->find('t');
    return PortName{*path, t == std::string::npos ? *port : port->substr(t + 1)};
}

bool GigECaptureCardDevice::connect(uint32_t)
{
    return connect();
}

bool GigECaptureCardDevice::connect()
{
    if (m_connected && m_opened) {
        if (!*m_lost)
            return true;
        // The handle of a card that was pulled out fails for good: the port is connected anew.
        disConnect();
    }
    const std::optional<PortName> port = portName();
    if (!port)
        return false;
    uint32_t number = 0;
    const auto [end, error] = std::from_chars(port->digits.data(), port->digits.data() + port->digits.size(), number);
    if (error != std::errc() || !m_protocol.connectDevice(port->devicePath, number)) {
        QX_LOG_ERROR("connect to device[%s] error.", port->devicePath.c_str());
        return false;
    }
    m_lost->store(false);
    m_opened = true;
    if (!loadDescription()) {
        m_protocol.disConnectDevice();
        m_opened = false;
        QX_LOG_ERROR("get XML Description fail.");
        return false;
    }
    m_connected = true;
    GigECaptureCardTools::getInstance().insert(port->devicePath + port->digits, information(), m_lost);
    return true;
}

bool GigECaptureCardDevice::loadDescription()
{
    std::array<uint8_t, 8> table{};
    if (m_protocol.readMemory(ManifestTableAddress, table) != GenCp::Code::Ok)
        return QX_FAIL(TLError::DescriptionUrl, "read XML info. board minifest table addr fail.");
    std::array<uint8_t, 24> raw{};
    if (m_protocol.readMemory(ByteReader(table).be64() + 8, raw) != GenCp::Code::Ok)
        return QX_FAIL(TLError::DescriptionUrl, "read XML info. board XML addr struct(CLPManifestEntry) fail.");
    const ManifestEntry entry = parseManifestEntry(ByteReader(raw));
    QX_LOG_TRACE("board XML addr struct(CLPManifestEntry).iFileAddr[0x%" PRIx64 "]. FileSize[0x%" PRIx64 "].",
                 entry.address, entry.size);

    if (entry.size == 0 || entry.size > LargestDescription)
        return QX_FAIL(TLError::Memory, "Error allocating memory");
    std::vector<uint8_t> content(entry.size + 4);
    if (m_protocol.readRegister(entry.address, MutableBytes(content).first(entry.size)) != GenCp::Code::Ok)
        return QX_FAIL(TLError::Memory, "read XML content Falied.");
    content.resize(entry.size);
    m_description = {std::move(content),
                     descriptionName(entry, "10GigEBoard", (entry.schema & zippedFlag) != 0 ? ".zip" : ".xml")};
    QX_LOG_TRACE("xml file name [%s] t_stManifestEntry.iFileType[0x%x].", m_description.name.c_str(), entry.schema);
    return true;
}

bool GigECaptureCardDevice::disConnect()
{
    if (!m_connected.exchange(false))
        return false;
    m_opened = false;
    m_description = {};
    m_protocol.disConnectDevice();
    if (const std::optional<PortName> port = portName())
        GigECaptureCardTools::getInstance().erase(port->devicePath + port->digits);
    const std::lock_guard lock(m_mutex);
    if (!m_cameraAddress.empty())
        GigECaptureCardTools::getInstance().releaseIp(std::exchange(m_cameraAddress, {}));
    return true;
}

bool GigECaptureCardDevice::isConnected(bool live)
{
    return m_connected && (!live || (m_opened && !*m_lost));
}

bool GigECaptureCardDevice::getType(uint32_t& type)
{
    type = technologyNumber;
    return true;
}

bool GigECaptureCardDevice::setHeartbeatIntervel(uint16_t milliseconds)
{
    m_heartbeatIntervalMs = milliseconds;
    QX_LOG_INFO("setHeartbeatIntervel %u ms", milliseconds);
    return true;
}

bool GigECaptureCardDevice::getHeartbeatIntervel(uint16_t& milliseconds)
{
    milliseconds = m_heartbeatIntervalMs;
    return true;
}

bool GigECaptureCardDevice::setAnswerTimeout(uint16_t milliseconds)
{
    m_answerTimeoutMs = milliseconds;
    m_protocol.setAnswerTimeout(milliseconds);
    QX_LOG_INFO("setAnswerTimeout %u ms", milliseconds);
    return true;
}

bool GigECaptureCardDevice::getAnswerTimeout(uint16_t& milliseconds)
{
    milliseconds = m_answerTimeoutMs;
    return true;
}

bool GigECaptureCardDevice::getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool)
{
    if (value == nullptr)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param regValue %p", static_cast<void*>(value));
    return read(m_protocol, m_opened, address, *value, length);
}

bool GigECaptureCardDevice::getRegisterMulti(uint16_t count, const uint64_t* addresses, uint64_t* values,
                                             uint32_t& length, uint16_t&, bool acknowledge)
{
    if (addresses == nullptr || values == nullptr)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param regAddress %p regValue %p",
                       static_cast<const void*>(addresses), static_cast<void*>(values));
    for (uint16_t i = 0; i < count; ++i) {
        if (!getRegister(addresses[i], &values[i], length, acknowledge))
            return false;
    }
    return true;
}

bool GigECaptureCardDevice::setRegister(uint64_t address, uint64_t value, uint32_t& length, bool)
{
    return write(m_protocol, m_opened, address, value, length);
}

bool GigECaptureCardDevice::readMemory(uint8_t* buffer, uint64_t address, uint32_t& length)
{
    return BoardRegisters::readMemory(m_protocol, m_opened, buffer, address, length);
}

bool GigECaptureCardDevice::writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length)
{
    return BoardRegisters::writeMemory(m_protocol, m_opened, buffer, address, length);
}

bool GigECaptureCardDevice::downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName)
{
    return m_description.handOut(data, length, fileName);
}

bool GigECaptureCardDevice::attachState(StateProc)
{
    return false;
}

bool GigECaptureCardDevice::attachEvent(EventProc)
{
    return false;
}

bool GigECaptureCardDevice::attachStreamEvent(StreamEventProc)
{
    return false;
}

bool GigECaptureCardDevice::getDeviceNetInfo(uint32_t& ipAddress, uint32_t& subnetMask, uint32_t& gateway)
{
    return m_protocol.getDeviceNetInfo(ipAddress, subnetMask, gateway);
}

bool GigECaptureCardDevice::syncCaptureCardNetInfo(uint32_t& cameraIp, uint32_t& cardIp, uint32_t& gvcpPort,
                                                   uint32_t& gvspPort)
{
    if (!m_protocol.syncCaptureCardNetInfo(cameraIp, cardIp, gvcpPort, gvspPort))
        return false;
    // The address is the camera's: it names the allocation, which the disconnection releases.
    const std::string camera = ipHostToText(cameraIp);
    {
        const std::lock_guard lock(m_mutex);
        m_cameraAddress = camera;
    }
    CTLInfo info = information();
    for (const auto& [name, value] : {std::pair{InfoKey::IpAddress, camera.c_str()},
                                      std::pair{InfoKey::IpConfiguration, IpConfigurationText::Valid}}) {
        if (info.find(name) != nullptr)
            info.updateMetaValue(name, value);
        else
            info.addMeta(name, value);
    }
    setInformation(info);
    return true;
}

} // namespace Korva::KRGenTL
