/*
 * Lists the CameraLink ports of the machine from two sources, both ending as name-and-value
 * records. getCLInterfaceInfo takes the ports of the protocol layer and drops those that the
 * stored switches turn off. getCLCardCameraInterfaceInfo asks the serial library for its ports by
 * index and keeps those whose identifier contains a fixed text. Both cut identifiers into two
 * parts with split. The switches are consulted for the first source alone.
 */
#include "core/registry/CameraLinkPorts.h"

#include "log/Log.h"
#include "transport/cameralink/ClProtocol.h"
#include "transport/common/StoredSettings.h"

#include <charconv>
#include <cstring>

namespace Korva::GenICam {

namespace {

constexpr char PortConfigKey[] = "Software/BQX/CameraLink/CLPortConfig/";
constexpr char CardPortFilter[] = "QX Virtual Serial";

/// A number of at most four bytes; any other value is unreadable.
std::optional<uint32_t> switchValue(const std::string& text)
{
    // from_chars takes no leading blank, no sign and no empty text, and the test of `end` refuses
    // trailing characters: "12x" stops at the x and yields nothing. The 64-bit intermediate lets
    // 4294967296 be read and then rejected by the range test.
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > UINT32_MAX)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

/// The text before the first `separator`, and the text after it; the whole text twice without one.
/// The record's text need not be terminated.
std::string printableIdentifier(const CInternalSystem::_IdentifierInfo& info)
{
    return {info.identifier, ::strnlen(info.identifier, sizeof info.identifier)};
}

// With '#', "abc#p1" gives "abc" and "p1", while "abc" gives "abc" twice. The first separator
// alone counts, so "a#b#c" gives "a" and "b#c".
std::pair<std::string, std::string> split(const std::string& text, char separator)
{
    const size_t at = text.find(separator);
    if (at == std::string::npos)
        return {text, text};
    return {text.substr(0, at), text.substr(at + 1)};
}

} // namespace

CCameraLinkConfig& CCameraLinkConfig::getInstance()
{
    static CCameraLinkConfig config;
    return config;
}

bool CCameraLinkConfig::isCameraLinkEnabled()
{
    const Platform::Settings settings = KRGenTL::readStoredSettings();
    if (!settings.hasKey(PortConfigKey))
        return false;
    const auto value = settings.value(PortConfigKey, "CameraLinkEnable");
    // Absent and unreadable text both fall back to 1, so it takes a readable 0 to switch
    // CameraLink off.
    return switchValue(value.value_or("")).value_or(1) != 0;
}

bool CCameraLinkConfig::isCLPortEnabled(bool& enabled, std::string portId)
{
    const auto value = KRGenTL::readStoredSettings().value(PortConfigKey + portId + "/", "PortEnable");
    enabled = switchValue(value.value_or("")).value_or(1) != 0;
    return true;
}

size_t getCLInterfaceInfo(std::vector<KRGenTL::CTLInfo>& interfaces)
{
    CCameraLinkConfig& config = CCameraLinkConfig::getInstance();
    if (!config.isCameraLinkEnabled()) {
        QX_LOG_TRACE("The function of cameralink is disabled.");
        return 0;
    }
    CLProtocol::GenICam_StringVector portIds;
    CLProtocol::CCLPort::GetPortIDs(portIds);
    for (const std::string& portId : portIds) {
        bool enabled = true;
        config.isCLPortEnabled(enabled, portId);
        if (!enabled)
            continue;
        const auto [vendor, port] = split(portId, '#');
        interfaces.push_back({{"Description", portId},
                              {"Port ID", portId},
                              {"Vendor Name", vendor},
                              {"Port Name", port},
                              {"board type", "CameraLink"},
                              {"euresys board topology", ""}});
    }
    // The list is not cleared here, so records that it held before are counted too.
    return interfaces.size();
}

size_t getCLCardCameraInterfaceInfo(std::vector<KRGenTL::CTLInfo>& interfaces,
                                    const CInternalSystem::_IdentifierInfo& identifierInfo)
{
    interfaces.clear();
    KRGenTL::ClserProxy& proxy = KRGenTL::ClserProxy::getInstance();
    if (!proxy.LoadDll()) {
        QX_LOG_ERROR("Load dll failed!");
        return 0;
    }
    unsigned int count = 0;
    if (const int error = proxy.clGetNumSerialPorts(&count)) {
        QX_LOG_ERROR("Get serial ports number failed! errorcode = [%d].", error);
        return 0;
    }
    QX_LOG_INFO("Find serial ports number = [%u].", count);
    for (unsigned int index = 0; index < count; ++index) {
        char buffer[256] = "0";
        // Set anew for each port, since the library gets a pointer to it and may change it.
        unsigned int size = sizeof buffer;
        if (const int error = proxy.clGetSerialPortIdentifier(index, buffer, &size)) {
            QX_LOG_ERROR("Get serial port by identifier failed! index=[%u]. errorcode=[%d].", index, error);
            return 0;
        }
        // Ends the text even when the library fills all 256 bytes, as the string below is read up
        // to the first null.
        buffer[sizeof buffer - 1] = '\0';
        const std::string identifier = buffer;
        QX_LOG_INFO("Get serial port info. port name=[%s]. port num=[%d].", identifier.c_str(),
                    static_cast<int>(index));
        QX_LOG_TRACE("Filtering identifier = [%s].", printableIdentifier(identifierInfo).c_str());
        if (identifier.find(CardPortFilter) == std::string::npos)
            continue;
        // For "QX Virtual Serial(P2)" the vendor is "QX Virtual Serial" and the description "P2)",
        // closing bracket included.
        const auto [vendor, description] = split(identifier, '(');
        // The library's index, not a position in the filtered list: if port 2 alone matches, its
        // record says "2".
        const std::string portId = std::to_string(index);
        QX_LOG_INFO("Matching filter identifier success. port name = [%s]. port num = [%s]", description.c_str(),
                    portId.c_str());
        interfaces.push_back(
            {{"Device ID", identifier}, {"Description", description}, {"Port ID", portId}, {"Vendor Name", vendor}});
    }
    return interfaces.size();
}

} // namespace Korva::GenICam
