/*
 * Opens one camera through the protocol port and reads it in two ways: by feature name through the
 * node map, and by address through the port. connectDevice() has to succeed first, since it
 * probes, connects and then loads the description that the names come from; discoveryDevice()
 * builds on it and collects the identity. GenApi exceptions from the connection, the reads and the
 * writes end here as a log line and a false result.
 */
#include "transport/cameralink/CLProtocolAdapter.h"

#include "log/Log.h"
#include "qxsdk/infra/PrintLog.h"

namespace Korva::KRGenTL {

namespace {

// The wait for one answer during a probe. A probe may try several baud rates and then reads
// several fields, so as a whole it can last longer.
constexpr int ProbeTimeoutMs = 300;

/// The camera's features that identify it, and the keys of its record.
constexpr std::pair<const char*, const char*> IdentityFeatures[] = {
    {"DeviceVendorName", InfoKey::Vendor},         {"DeviceModelName", InfoKey::Model},
    {"DeviceVersion", InfoKey::Version},           {"DeviceManufacturerInfo", InfoKey::ManufactureInfo},
    {"DeviceSerialNumber", InfoKey::SerialNumber}, {"DeviceUserID", InfoKey::UserDefinedName},
};

// Written when the camera gives no serial number, so that the record has the key in either case.
constexpr char UnknownSerialNumber[] = "111111111111";

} // namespace

CCLProtocolAdapter::~CCLProtocolAdapter()
{
    // The node map must let go of the port before the port goes.
    if (m_nodeMap.isLoaded())
        m_nodeMap._Connect(nullptr);
}

bool CCLProtocolAdapter::connectDevice(const std::string& portId, const std::string& deviceIdTemplate)
{
    try {
        // The probe drops its own line before it returns. The full ID that it yields, not the
        // template, is what Connect() then looks for. An empty ID means that nothing matched,
        // which is an ordinary outcome and is not logged as an error.
        const std::string deviceId = CLProtocol::CCLPort::ProbeDevice(portId, deviceIdTemplate, ProbeTimeoutMs);
        if (deviceId.empty())
            return false;
        QX_LOG_INFO("port id %s device id %s\n", portId.c_str(), deviceId.c_str());
        m_port.Connect(portId, deviceId);
        // Connect() opens the line with the time-out that the port holds, so the adapter's value
        // is set on it before the description is read.
        m_port.SetSerialTimeOut(m_serialTimeout);
        m_nodeMap._LoadXMLFromString(m_port.GetXML(true));
        // From here on the nodes reach the registers through m_port, so the description must be
        // loaded already and the port must stay in place while the map is connected.
        m_nodeMap._Connect(&m_port, "Device");
        return true;
    } catch (const GenApi::GenericException& e) {
        QX_LOG_ERROR("GenericException=[%s]", e.GetDescription());
        return false;
    }
}

bool CCLProtocolAdapter::discoveryDevice(CTLInfo& info, std::string portId, std::string deviceIdTemplate)
{
    if (!connectDevice(portId, deviceIdTemplate))
        return false;
    QX_LOG_INFO("port id [%s] device tempname [%s]", portId.c_str(), deviceIdTemplate.c_str());
    // A feature that cannot be read is left out of the record; the serial number alone gets a
    // substitute.
    for (const auto& [feature, key] : IdentityFeatures) {
        std::string value;
        if (getStringParamValue(feature, value)) {
            info.addMeta(key, value);
            QX_LOG_TRACE("get [%s] value [%s]", feature, value.c_str());
        } else if (key == InfoKey::SerialNumber) {
            info.addMeta(key, UnknownSerialNumber);
        }
    }
    info.addMeta("Device ID", deviceIdTemplate);
    return true;
}

bool CCLProtocolAdapter::getXMLDescription(SXmlFileInfo& file)
{
    try {
        CLProtocol::GenICam_StringVector ids;
        m_port.GetXMLIDs(ids);
        // The IDs come in the order of the camera's manifest. When each text is empty, the result
        // is false without a log line, and `file` is untouched.
        for (const std::string& id : ids) {
            const std::string text = m_port.GetXML(id, true);
            if (text.empty())
                continue;
            file.data.assign(text.begin(), text.end());
            file.fileName = id + ".xml";
            return true;
        }
        return false;
    } catch (const GenApi::GenericException& e) {
        QX_LOG_ERROR("getXMLDescription ERROR : [%s]", e.GetDescription());
        return false;
    }
}

bool CCLProtocolAdapter::getIntegerParamValue(std::string name, int64_t& value)
{
    const std::lock_guard lock(m_mutex);
    try {
        // dynamic_cast passes a null pointer through, so an unloaded map, an unknown name and a
        // feature of another type all end in the same quiet false.
        auto* node = dynamic_cast<GenApi::IInteger*>(m_nodeMap.isLoaded() ? m_nodeMap._GetNode(name) : nullptr);
        if (node == nullptr)
            return false;
        // GenApi's arguments are Verify and IgnoreCache: no extra check, and a value read from the
        // camera.
        value = node->GetValue(false, true);
        return true;
    } catch (const GenApi::GenericException& e) {
        QX_LOG_ERROR("getIntegerParamValue [%s] ERROR : [%s]", name.c_str(), e.GetDescription());
        return false;
    }
}

bool CCLProtocolAdapter::getStringParamValue(std::string name, std::string& value)
{
    const std::lock_guard lock(m_mutex);
    try {
        auto* node = dynamic_cast<GenApi::IString*>(m_nodeMap.isLoaded() ? m_nodeMap._GetNode(name) : nullptr);
        if (node == nullptr)
            return false;
        const std::string text = node->GetValue(false, true);
        // The text may come with the zeros that fill its register. "AB" and two zeros become "AB";
        // without a zero, find() gives npos and substr() keeps the whole text.
        value = text.substr(0, text.find('\0'));
        return true;
    } catch (const GenApi::GenericException& e) {
        QX_LOG_ERROR("getStringParamValue [%s] ERROR : [%s]", name.c_str(), e.GetDescription());
        return false;
    }
}

bool CCLProtocolAdapter::readReg(uint64_t address, void* buffer, uint64_t length)
{
    const std::lock_guard lock(m_mutex);
    try {
        // The buffer must hold `length` bytes. A length of zero reads nothing and succeeds, even
        // before a connection.
        m_port.Read(buffer, static_cast<int64_t>(address), static_cast<int64_t>(length));
        return true;
    } catch (const GenApi::GenericException& e) {
        QX_LOG_ERROR("readReg : [%s]", e.GetDescription());
        return false;
    }
}

bool CCLProtocolAdapter::writeReg(uint64_t address, const void* buffer, uint64_t length)
{
    const std::lock_guard lock(m_mutex);
    try {
        // A write to the camera's current baud rate has a second effect: the port sees the address
        // and moves its own end of the line to the new rate.
        m_port.Write(buffer, static_cast<int64_t>(address), static_cast<int64_t>(length));
        return true;
    } catch (const GenApi::GenericException& e) {
        QX_LOG_ERROR("writeReg address(%p) : [%s]", reinterpret_cast<void*>(address), e.GetDescription());
        return false;
    }
}

void CCLProtocolAdapter::setSerialTimeout(uint32_t milliseconds)
{
    // The field serves a later connectDevice(), while the call below also changes a line that is
    // open now.
    m_serialTimeout = milliseconds;
    m_port.SetSerialTimeOut(milliseconds);
}

void CCLProtocolAdapter::cLProtocolDllLog(uint32_t level, const char* format, const char* argument)
{
    int printLevel = 0;
    // Only these exact levels pass. A value between them, such as 500, is dropped and not rounded
    // to a neighbour.
    switch (level) {
    case 0: printLevel = 1; break;
    case 300: printLevel = 2; break;
    case 400: printLevel = 3; break;
    case 600: printLevel = 4; break;
    case 700: printLevel = 6; break;
    default: return;
    }
    // The driver's text is printed, never used as a format.
    Infra::logFilter(printLevel, "Unknown", "transport/cameralink/CLProtocolAdapter", "cLProtocolDllLog", 0, "Unknown",
                     "%s %s", format != nullptr ? format : "", argument != nullptr ? argument : "");
}

} // namespace Korva::KRGenTL
