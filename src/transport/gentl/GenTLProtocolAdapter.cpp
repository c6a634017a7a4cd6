#include "transport/gentl/GenTLProtocolAdapter.h"

#include "genapi/GenApi.h"
#include "log/Log.h"
#include "transport/common/Failure.h"
#include "transport/gentl/GenTLLists.h"
#include "transport/gentl/GenTLProxy.h"
#include "transport/gentl/GenTLTools.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cinttypes>
#include <cstring>

namespace Korva::KRGenTL {

using namespace GenTL;

namespace {

constexpr uint64_t UpdateTimeoutMs = 500;
constexpr size_t UrlBufferSize = 576;
constexpr size_t LargestUrl = 64 * 1024;
/// No description file comes near this; a larger size is a fault of the producer.
constexpr uint32_t LargestDescription = 64u * 1024 * 1024;

GenTLProxy& producer()
{
    return GenTLProxy::getInstance();
}

// ---------------------------------------------------------------- device records of a discovery

struct TextQuery {
    DEVICE_INFO_CMD command;
    const char* name;
    std::array<const char*, 2> keys;
};

/// In the order of the queries; after the first three a CameraLink or CoaXPress device is left to its own description.
constexpr TextQuery DeviceQueries[] = {
    {DEVICE_INFO_TLTYPE, "DEVICE_INFO_TLTYPE", {GenTLKey::TLType, nullptr}},
    {DEVICE_INFO_DISPLAYNAME, "DEVICE_INFO_DISPLAYNAME", {GenTLKey::DisplayName, nullptr}},
    {DEVICE_INFO_ACCESS_STATUS, "DEVICE_INFO_ACCESS_STATUS", {GenTLKey::AccessStatus, nullptr}},
    {DEVICE_INFO_VENDOR, "DEVICE_INFO_VENDOR", {InfoKey::Vendor, InfoKey::ManufactureInfo}},
    {DEVICE_INFO_SERIAL_NUMBER, "DEVICE_INFO_SERIAL_NUMBER", {InfoKey::SerialNumber, nullptr}},
    {DEVICE_INFO_ID, "DEVICE_INFO_ID", {nullptr, nullptr}},
    {DEVICE_INFO_MODEL, "DEVICE_INFO_MODEL", {InfoKey::Model, nullptr}},
    {DEVICE_INFO_USER_DEFINED_NAME, "DEVICE_INFO_USER_DEFINED_NAME", {InfoKey::UserDefinedName, nullptr}},
    {DEVICE_INFO_VERSION, "DEVICE_INFO_VERSION", {InfoKey::Version, nullptr}},
    {DEVICE_INFO_TIMESTAMP_FREQUENCY, "DEVICE_INFO_TIMESTAMP_FREQUENCY", {nullptr, nullptr}},
};

bool isLinkDevice(const std::string& tlType)
{
    return tlType == "CL" || tlType == "CXP";
}

/// The value as text, or empty when the query failed.
std::optional<std::string> queryDevice(IF_HANDLE interface, const std::string& deviceId, const TextQuery& query)
{
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    if (query.command == DEVICE_INFO_ACCESS_STATUS || query.command == DEVICE_INFO_TIMESTAMP_FREQUENCY) {
        uint64_t number = 0;
        size_t size = query.command == DEVICE_INFO_ACCESS_STATUS ? sizeof(int32_t) : sizeof(uint64_t);
        const GC_ERROR result =
            producer().IFGetDeviceInfo(interface, deviceId.c_str(), query.command, &type, &number, &size);
        if (result != GC_ERR_SUCCESS) {
            QX_LOG_TRACE("IFGetDeviceInfo %s fail. eRet:[%d]", query.name, result);
            return std::nullopt;
        }
        if (query.command == DEVICE_INFO_ACCESS_STATUS) {
            int32_t status = 0;
            std::memcpy(&status, &number, sizeof status);
            QX_LOG_TRACE("%s:[%d] dataType:[%d]", query.name, status, type);
            return std::to_string(status);
        }
        QX_LOG_TRACE("%s:[%" PRIu64 "] dataType:[%d]", query.name, number, type);
        return std::to_string(number);
    }
    char text[256] = {};
    size_t size = sizeof text;
    const GC_ERROR result = producer().IFGetDeviceInfo(interface, deviceId.c_str(), query.command, &type, text, &size);
    if (result != GC_ERR_SUCCESS) {
        QX_LOG_TRACE("IFGetDeviceInfo %s fail. eRet:[%d]", query.name, result);
        return std::nullopt;
    }
    text[sizeof text - 1] = '\0';
    QX_LOG_TRACE("%s:[%s] dataType:[%d]", query.name, text, type);
    return std::string(text);
}

CTLInfo describeDevice(IF_HANDLE interface, const std::string& interfaceId, const std::string& deviceId)
{
    CTLInfo device;
    device.addMeta(GenTLKey::InterfaceId, interfaceId);
    device.addMeta(GenTLKey::DeviceId, deviceId);
    device.addMeta(GenTLKey::InterfaceDeviceId, interfaceId + "_" + deviceId);
    std::string tlType;
    for (size_t index = 0; index < std::size(DeviceQueries); ++index) {
        const TextQuery& query = DeviceQueries[index];
        const std::optional<std::string> value = queryDevice(interface, deviceId, query);
        if (value) {
            for (const char* key : query.keys) {
                if (key != nullptr)
                    device.addMeta(key, *value);
            }
            if (query.command == DEVICE_INFO_TLTYPE)
                tlType = *value;
        }
        if (index == 2 && isLinkDevice(tlType))
            break;
    }
    return device;
}

/// Counts the devices that discoveries of the interfaces listed before this one have found.
size_t devicesFoundBefore(const std::string& interfaceId)
{
    GenTLInterfaceList& list = genTLInterfaceList();
    const std::lock_guard lock(list.mutex);
    size_t count = 0;
    for (const SGenTLInterfaceEntry& entry : list.entries) {
        const std::string* id = entry.interface.find(GenTLKey::InterfaceId);
        if ((id ? *id : std::string()) == interfaceId)
            break;
        count += entry.devices.size();
    }
    return count;
}

void storeDevices(const std::string& interfaceId, const std::vector<CTLInfo>& devices)
{
    GenTLInterfaceList& list = genTLInterfaceList();
    const std::lock_guard lock(list.mutex);
    for (SGenTLInterfaceEntry& entry : list.entries) {
        const std::string* id = entry.interface.find(GenTLKey::InterfaceId);
        if ((id ? *id : std::string()) == interfaceId) {
            entry.devices = devices;
            QX_LOG_INFO("Interface [%s] has [%zu] devices", interfaceId.c_str(), entry.devices.size());
            return;
        }
    }
}

bool anyDeviceConnected()
{
    ConnectedGenTLDevices& connected = connectedGenTLDevices();
    const std::lock_guard lock(connected.mutex);
    return !connected.records.empty();
}

/// Closes the producer's library and opens it again, with a new system module. Every interface handle of the old
/// system is closed first, as none may be used with the new one. The caller holds the mutex of the open devices, and
/// has seen that none is open.
void reopenProducer(std::atomic<TL_HANDLE>& systemHandle, std::atomic<IF_HANDLE>& interfaceHandle)
{
    if (IF_HANDLE interface = interfaceHandle; interface != nullptr) {
        if (const GC_ERROR result = producer().IFClose(interface); result == GC_ERR_SUCCESS) {
            interfaceHandle = nullptr;
            QX_LOG_TRACE("IFClose success");
        } else {
            QX_LOG_ERROR("IFClose fail. eRet:[%d]", result);
        }
    }
    closeEveryInterfaceHandle();
    TL_HANDLE system = systemHandle;
    if (system != nullptr) {
        QX_LOG_INFO("TLClose hTL:%lld", handleNumber(system));
        if (const GC_ERROR result = producer().TLClose(system); result == GC_ERR_SUCCESS)
            QX_LOG_TRACE("TLClose success");
        else
            QX_LOG_TRACE("TLClose fail. eRet:[%d]", result);
        if (const GC_ERROR result = producer().GCCloseLib(); result != GC_ERR_SUCCESS)
            QX_LOG_ERROR("GCCloseLib fail. eRet:[%d]", result);
        else
            QX_LOG_TRACE("GCCloseLib success");
        // A library that closed keeps no handle of its old system module.
        system = nullptr;
    }
    if (const GC_ERROR result = producer().GCInitLib(); result != GC_ERR_SUCCESS)
        QX_LOG_ERROR("GCInitLib fail. eRet:[%d]", result);
    else
        QX_LOG_TRACE("GCInitLib success");
    const GC_ERROR result = producer().TLOpen(&system);
    QX_LOG_INFO("TLOpen hTL:%lld", handleNumber(system));
    if (result != GC_ERR_SUCCESS) {
        QX_LOG_ERROR("TLOpen fail. eRet:[%d]", result);
        system = nullptr;
    } else {
        QX_LOG_TRACE("TLOpen success");
    }
    systemHandle = system;
}

/// After a failed listing. An interface that a device stands on, or is opening on, stays open. The caller holds the
/// mutex of the open devices.
void closeUnusedInterface(std::atomic<IF_HANDLE>& interfaceHandle)
{
    if (openGenTLDevices().count != 0)
        return;
    if (IF_HANDLE interface = interfaceHandle.exchange(nullptr); interface != nullptr)
        producer().IFClose(interface);
}

void closeInterface(std::atomic<IF_HANDLE>& interfaceHandle)
{
    const std::lock_guard lock(openGenTLDevices().mutex);
    closeUnusedInterface(interfaceHandle);
}

// ---------------------------------------------------------------- description files

std::string upperPrefix(const std::string& url, size_t length)
{
    std::string prefix = url.substr(0, length);
    for (char& character : prefix)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    return prefix;
}

/// Reads URL 0 of the port, asking again with a larger buffer when the producer needs one.
std::optional<std::string> readUrl(PORT_HANDLE port)
{
    uint32_t count = 0;
    if (const GC_ERROR result = producer().GCGetNumPortURLs(port, &count); result != GC_ERR_SUCCESS || count == 0) {
        QX_LOG_ERROR("GCGetNumPortURLs fail eRet:[%d] numURLs:[%u]", result, count);
        return std::nullopt;
    }
    std::vector<char> buffer(UrlBufferSize, '\0');
    INFO_DATATYPE type = INFO_DATATYPE_STRING;
    size_t size = buffer.size();
    GC_ERROR result = producer().GCGetPortURLInfo(port, 0, URL_INFO_URL, &type, buffer.data(), &size);
    if (result == GC_ERR_BUFFER_TOO_SMALL || size > buffer.size()) {
        if (size > LargestUrl) {
            QX_LOG_ERROR("GCGetPortURLInfo failed. url size:[%zu]", size);
            return std::nullopt;
        }
        buffer.assign(size, '\0');
        type = INFO_DATATYPE_STRING;
        result = producer().GCGetPortURLInfo(port, 0, URL_INFO_URL, &type, buffer.data(), &size);
    }
    buffer.push_back('\0'); // a producer may fill the buffer to its end
    QX_LOG_TRACE("bufUrl: %s", buffer.data());
    if (result != GC_ERR_SUCCESS) {
        QX_LOG_ERROR("GCGetPortURLInfo failed. eRet:[%d]", result);
        return std::nullopt;
    }
    return std::string(buffer.data());
}

// ---------------------------------------------------------------- CameraLink link speed

namespace BaudRate {
constexpr uint64_t BlockAddressRegister = 0x1D8; ///< the address of the camera's baud-rate block
constexpr uint32_t Current = 4;                  ///< offset of the current rate in the block
/// Tried in this order: the fastest but one first, and the fastest last.
constexpr uint32_t Candidates[] = {0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x80};
} // namespace BaudRate

/// The camera's registers are big-endian.
uint64_t fromBigEndian(uint64_t value)
{
    return ByteOrder::instance().toBigEndian64(value);
}

uint32_t fromBigEndian(uint32_t value)
{
    return ByteOrder::instance().toBigEndian32(value);
}

template <class Value>
bool readValue(PORT_HANDLE port, uint64_t address, Value& value)
{
    size_t size = sizeof value;
    return producer().GCReadPort(port, address, &value, &size) == GC_ERR_SUCCESS && size == sizeof value;
}

bool writeWord(PORT_HANDLE port, uint64_t address, uint32_t value)
{
    size_t size = sizeof value;
    return producer().GCWritePort(port, address, &value, &size) == GC_ERR_SUCCESS && size == sizeof value;
}

/// Switches the camera to the fastest rate that both sides support. The former rate word, as read, for the restore.
std::optional<std::pair<uint64_t, uint32_t>> raiseLinkSpeed(PORT_HANDLE port)
{
    uint64_t blockAddress = 0;
    if (!readValue(port, BaudRate::BlockAddressRegister, blockAddress)) {
        QX_LOG_ERROR("read cameraBaudRateAddr failed.[%d]", GC_ERR_ERROR);
        return std::nullopt;
    }
    blockAddress = fromBigEndian(blockAddress);
    uint32_t supported = 0;
    if (!readValue(port, blockAddress, supported)) {
        QX_PRINT_FAIL(0x10000004, "camera cameraBaudRateAddr addr fail.");
        return std::nullopt;
    }
    supported = fromBigEndian(supported);
    QX_LOG_INFO("camera supportedBaudRate value = [0x%x].", supported);
    const uint64_t currentAddress = blockAddress + BaudRate::Current;
    uint32_t former = 0;
    if (!readValue(port, currentAddress, former)) {
        QX_PRINT_FAIL(0x10000004, "camera cameraBaudRateAddr addr fail.");
        return std::nullopt;
    }
    QX_LOG_INFO("camera baudrate addr[0x%" PRIx64 "] value = [0x%x].", currentAddress, former);
    for (size_t index = 0; index < std::size(BaudRate::Candidates); ++index) {
        const uint32_t candidate = BaudRate::Candidates[index];
        QX_LOG_INFO("setBaudRateArray[%zu]:0x%x", index, candidate);
        if ((supported & candidate) != 0 && writeWord(port, currentAddress, fromBigEndian(candidate))) {
            QX_LOG_INFO("current set camera baudrate value = [0x%x].", fromBigEndian(candidate));
            return std::pair(currentAddress, former);
        }
    }
    QX_LOG_ERROR("set baudrate value failed. disconnect device.");
    return std::nullopt;
}

/// The text after the enumeration's own name and the one character after it, in an entry node's name.
std::string symbolOf(const std::string& entryName, const std::string& enumerationName)
{
    const size_t at = entryName.find(enumerationName);
    if (at == std::string::npos || at + enumerationName.size() + 1 > entryName.size())
        return {};
    return entryName.substr(at + enumerationName.size() + 1);
}

} // namespace

std::optional<DescriptionLocation> parseDescriptionUrl(const std::string& url)
{
    QX_LOG_TRACE("url: %s", url.c_str());
    if (const std::string scheme = upperPrefix(url, 6); scheme != "LOCAL:") {
        QX_LOG_ERROR("GCGetPortURLInfo failed. strLocation:[%s]", scheme.c_str());
        return std::nullopt;
    }
    const size_t nameEnd = url.find(';', 6);
    if (nameEnd == std::string::npos || nameEnd == 6) {
        QX_LOG_ERROR("sscanf failed.");
        return std::nullopt;
    }
    DescriptionLocation location;
    location.fileName = url.substr(6, nameEnd - 6);
    if (location.fileName.size() >= UrlBufferSize) {
        QX_LOG_ERROR("description file name of %zu characters is too long", location.fileName.size());
        return std::nullopt;
    }
    const char* text = url.c_str() + nameEnd + 1;
    char* end = nullptr;
    errno = 0;
    location.address = std::strtoull(text, &end, 16);
    if (end == text || *end != ';' || errno != 0) {
        QX_LOG_ERROR("sscanf failed.");
        return std::nullopt;
    }
    text = end + 1;
    const unsigned long long size = std::strtoull(text, &end, 16);
    if (end == text || errno != 0 || size > UINT32_MAX) {
        QX_LOG_ERROR("sscanf failed.");
        return std::nullopt;
    }
    location.size = static_cast<uint32_t>(size);
    location.zipped = url.find(".zip") != std::string::npos;
    QX_LOG_TRACE("ignor:%s addr:%" PRIu64 ", xmlsize: %u", location.fileName.c_str(), location.address, location.size);
    return location;
}

CGenTLProtocolAdapter::CGenTLProtocolAdapter(std::string portName) : m_strPortName(std::move(portName)) {}

CGenTLProtocolAdapter::~CGenTLProtocolAdapter()
{
    const std::lock_guard lock(m_mutex);
    dropDeviceNodeMap();
    if (m_pInterfacePortNodeMap)
        m_pInterfacePortNodeMap->_Connect(nullptr, m_strPortName);
}

void CGenTLProtocolAdapter::dropDeviceNodeMap()
{
    if (!m_pDeviceNodeMap)
        return;
    m_ctiPort.clearPortHandle();
    m_pDeviceNodeMap->_Connect(nullptr, m_strPortName);
    m_pDeviceNodeMap.reset();
}

bool CGenTLProtocolAdapter::discoveryDevice(std::atomic<TL_HANDLE>& system, const std::string& interfaceId,
                                            std::atomic<IF_HANDLE>& interfaceHandle, std::vector<CTLInfo>& devices,
                                            std::string producerPath)
{
    const size_t foundBefore = devicesFoundBefore(interfaceId);
    {
        OpenGenTLDevices& open = openGenTLDevices();
        const std::lock_guard lock(open.mutex);
        if (!isOwnProducer(producerFileName(producerPath)) && !anyDeviceConnected() && foundBefore == 0 &&
            open.count == 0)
            reopenProducer(system, interfaceHandle);
        if (!openInterface(system, interfaceId, interfaceHandle))
            return false;
        // A device opening meanwhile waits for the list, as the producer knows its id only from it.
        if (const GC_ERROR result = producer().IFUpdateDeviceList(interfaceHandle, nullptr, UpdateTimeoutMs);
            result != GC_ERR_SUCCESS) {
            QX_LOG_ERROR("IFUpdateDeviceList failed. eRet:[%d]", result);
            closeUnusedInterface(interfaceHandle);
            return false;
        }
    }
    // Only discovery closes an interface, and one discovery runs at a time: the handle stays as it is now.
    IF_HANDLE interface = interfaceHandle;
    uint32_t count = 0;
    if (const GC_ERROR result = producer().IFGetNumDevices(interface, &count); result != GC_ERR_SUCCESS) {
        QX_LOG_ERROR("IFGetNumDevices failed. eRet:[%d]", result);
        closeInterface(interfaceHandle);
        return false;
    }
    if (count < 1) {
        QX_LOG_TRACE("IFGetNumDevices numDevs < 1");
        closeInterface(interfaceHandle);
        return false;
    }
    QX_LOG_TRACE("Get %u device.", count);

    for (uint32_t index = 0; index < count; ++index) {
        char id[512] = {};
        size_t size = sizeof id;
        if (const GC_ERROR result = producer().IFGetDeviceID(interface, index, id, &size); result != GC_ERR_SUCCESS) {
            QX_LOG_ERROR("IFGetDeviceID failed. eRet:[%d]", result);
            continue;
        }
        id[sizeof id - 1] = '\0';
        QX_LOG_TRACE("Device ID:%s.", id);
        devices.push_back(describeDevice(interface, interfaceId, id));
    }
    storeDevices(interfaceId, devices);
    return true;
}

bool openInterface(const std::atomic<TL_HANDLE>& systemHandle, const std::string& interfaceId,
                   std::atomic<IF_HANDLE>& interfaceHandle)
{
    if (IF_HANDLE interface = interfaceHandle; interface != nullptr) {
        QX_LOG_TRACE("Interface is already opened. hIF:[%lld]", handleNumber(interface));
        return true;
    }
    TL_HANDLE system = systemHandle;
    if (system == nullptr) {
        QX_LOG_ERROR("TLOpenInterface failed. the system module is not open");
        return false;
    }
    IF_HANDLE interface = nullptr;
    if (const GC_ERROR result = producer().TLOpenInterface(system, interfaceId.c_str(), &interface);
        result != GC_ERR_SUCCESS) {
        QX_LOG_ERROR("TLOpenInterface failed. eRet:[%d]", result);
        return false;
    }
    QX_LOG_TRACE("TLOpenInterface success hIF:[%lld]", handleNumber(interface));
    interfaceHandle = interface;
    // The producer knows a device's id only from a listing of the interface.
    if (const GC_ERROR result = producer().IFUpdateDeviceList(interface, nullptr, UpdateTimeoutMs);
        result != GC_ERR_SUCCESS)
        QX_LOG_ERROR("IFUpdateDeviceList failed. eRet:[%d]", result);
    return true;
}

bool CGenTLProtocolAdapter::connectDevice(IF_HANDLE interfaceHandle, const std::string& deviceId, DEV_HANDLE& device,
                                          PORT_HANDLE& port)
{
    QX_LOG_TRACE("connectDevice hIF:[%lld]", handleNumber(interfaceHandle));
    if (interfaceHandle == nullptr) {
        QX_LOG_ERROR("hIF is NULL");
        m_openResult = GC_ERR_INVALID_HANDLE;
        return false;
    }
    device = nullptr;
    m_openResult = producer().IFOpenDevice(interfaceHandle, deviceId.c_str(), DEVICE_ACCESS_CONTROL, &device);
    if (const GC_ERROR result = m_openResult; result != GC_ERR_SUCCESS) {
        QX_LOG_ERROR("IFOpenDevice failed. eRet:[%d]", result);
        device = nullptr;
        return false;
    }
    QX_LOG_TRACE("IFOpenDevice success. hDev:[%lld]", handleNumber(device));
    port = nullptr;
    if (const GC_ERROR result = producer().DevGetPort(device, &port); result != GC_ERR_SUCCESS) {
        QX_LOG_ERROR("DevGetPort failed. eRet:[%d]", result);
        producer().DevClose(device);
        device = nullptr;
        return false;
    }
    QX_LOG_TRACE("DevGetPort success hPort:[%lld]", handleNumber(port));
    return true;
}

void CGenTLProtocolAdapter::disconnectDevice(DEV_HANDLE device)
{
    GC_ERROR result = producer().DevClose(device);
    // The handle is forgotten afterwards, so a device left open could not be opened again: one more try.
    if (result != GC_ERR_SUCCESS && result != GC_ERR_INVALID_HANDLE)
        result = producer().DevClose(device);
    if (result != GC_ERR_SUCCESS)
        QX_LOG_ERROR("DevClose failed. eRet:[%d]", result);
    else
        QX_LOG_TRACE("DevClose success. hDev:[%lld]", handleNumber(device));
    const std::lock_guard lock(m_mutex);
    dropDeviceNodeMap();
}

bool CGenTLProtocolAdapter::readDescription(PORT_HANDLE port, XmlFileInfo& info, const std::string& producerPath)
{
    if (port == nullptr) {
        QX_LOG_ERROR("hPort is NULL");
        return false;
    }
    const std::optional<std::string> url = readUrl(port);
    if (!url)
        return false;
    const std::optional<DescriptionLocation> location = parseDescriptionUrl(*url);
    if (!location)
        return false;
    if (location->size == 0 || location->size > LargestDescription) {
        QX_LOG_ERROR("description size %u is out of range", location->size);
        return false;
    }
    info.strFileName = location->fileName;
    info.zipped = location->zipped;
    info.pData.assign(size_t{location->size} + 1, 0);
    info.iDataSize = location->size;

    const bool cameraLink = !producerPath.empty() && producerFileName(producerPath) == CameraLinkProducer;
    std::optional<std::pair<uint64_t, uint32_t>> formerRate;
    if (cameraLink && !(formerRate = raiseLinkSpeed(port)))
        return false;

    size_t size = location->size;
    if (const GC_ERROR result = producer().GCReadPort(port, location->address, info.pData.data(), &size);
        result != GC_ERR_SUCCESS || size != location->size) {
        QX_LOG_ERROR("GCReadPort failed. eRet:[%d]", result);
        return false;
    }
    // A plain description may count the text's terminating zero; only a zero is dropped, so that a file sized
    // without one keeps its last byte.
    if (!info.zipped && info.pData[info.iDataSize - 1] == 0)
        --info.iDataSize;

    if (cameraLink) {
        QX_LOG_INFO("restore baudrate[0x%x].", formerRate->second);
        if (!writeWord(port, formerRate->first, formerRate->second)) {
            QX_LOG_ERROR("set cameraBaudRate failed.");
            return false;
        }
    }
    return true;
}

bool CGenTLProtocolAdapter::buildNodeMap(PORT_HANDLE port, const XmlFileInfo& info, NodeMap& map)
{
    const std::lock_guard lock(m_mutex);
    try {
        if (map)
            map->_Connect(nullptr, m_strPortName);
        map = std::make_shared<GenApi::CNodeMapRef>(m_strPortName);
        if (info.zipped)
            map->_LoadXMLFromZIPData(info.pData.data(), info.iDataSize);
        else
            map->_LoadXMLFromString(std::string_view(reinterpret_cast<const char*>(info.pData.data()), info.iDataSize));
        m_ctiPort.setPortHandle(port);
        const bool connected = map->_Connect(&m_ctiPort, m_strPortName) || connectOnlyPort(*map);
        QX_LOG_TRACE("bConnect:%d", connected);
        if (!connected) {
            QX_LOG_ERROR("Load XML fail");
            return false;
        }
        return true;
    } catch (const GenApi::GenericException& exception) {
        QX_LOG_ERROR("Failed to create node map from device module XML: %s", exception.GetDescription());
        return false;
    }
}

bool CGenTLProtocolAdapter::connectOnlyPort(GenApi::CNodeMapRef& map)
{
    GenApi::node_vector nodes;
    map._GetNodes(nodes);
    GenApi::INode* only = nullptr;
    for (GenApi::INode* node : nodes) {
        if (node->GetPrincipalInterfaceType() != GenApi::intfIPort)
            continue;
        if (only != nullptr)
            return false;
        only = node;
    }
    return only != nullptr && map._Connect(&m_ctiPort, only->GetName());
}

bool CGenTLProtocolAdapter::getXMLDescription(PORT_HANDLE port, XmlFileInfo& info, std::string producerPath)
{
    if (!readDescription(port, info, producerPath))
        return false;
    QX_LOG_TRACE("xmlInfo.iDataSize:[%u]", info.iDataSize);
    return buildNodeMap(port, info, m_pDeviceNodeMap);
}

bool CGenTLProtocolAdapter::getInterfacePortXMLDescription(PORT_HANDLE port, XmlFileInfo& info)
{
    if (!readDescription(port, info, {}))
        return false;
    QX_LOG_TRACE("xmlInfo.iDataSize:[%u] m_strPortName:%s", info.iDataSize, m_strPortName.c_str());
    return buildNodeMap(port, info, m_pInterfacePortNodeMap);
}

template <class Node>
Node* CGenTLProtocolAdapter::findNode(const NodeMap& map, const std::string& name) const
{
    return map ? dynamic_cast<Node*>(map->_GetNode(name)) : nullptr;
}

namespace {

template <class Node>
constexpr const char* missingText()
{
    if constexpr (std::is_same_v<Node, GenApi::IInteger>)
        return "!intPtr";
    else if constexpr (std::is_same_v<Node, GenApi::IEnumeration>)
        return "!enumPtr";
    else
        return "!strPtr";
}

} // namespace

template <class Node, class Action>
bool CGenTLProtocolAdapter::onNode(const NodeMap& map, const std::string& name, Action&& action)
{
    const std::lock_guard lock(m_mutex);
    try {
        Node* node = findNode<Node>(map, name);
        if (node == nullptr) {
            QX_LOG_ERROR("%s", missingText<Node>());
            return false;
        }
        return action(*node);
    } catch (const GenApi::GenericException& exception) {
        QX_LOG_ERROR("[%s] ERROR : [%s]", name.c_str(), exception.GetDescription());
    } catch (const std::exception& exception) {
        QX_LOG_ERROR("[%s] ERROR : [%s]", name.c_str(), exception.what());
    }
    return false;
}

template <class Node, class Action>
bool CGenTLProtocolAdapter::onInterfaceNode(const std::string& name, const char* missing, Action&& action)
{
    const std::lock_guard lock(m_mutex);
    try {
        Node* node = findNode<Node>(m_pInterfacePortNodeMap, name);
        if (node == nullptr) {
            QX_LOG_ERROR("%s name=[%s]", missing, name.c_str());
            return false;
        }
        action(*node);
        return true;
    } catch (const std::exception& exception) {
        // These also become the thread's last error.
        return QX_PRINT_FAIL(8, "exception:[%s]", exception.what());
    }
}

bool CGenTLProtocolAdapter::getIntegerParamValue(const std::string& name, int64_t& value)
{
    return onNode<GenApi::IInteger>(m_pDeviceNodeMap, name, [&](GenApi::IInteger& node) {
        value = node.GetValue(false, true);
        return true;
    });
}

bool CGenTLProtocolAdapter::setIntegerParamValue(const std::string& name, int64_t value)
{
    return onNode<GenApi::IInteger>(m_pDeviceNodeMap, name, [&](GenApi::IInteger& node) {
        node.SetValue(value, true);
        return true;
    });
}

bool CGenTLProtocolAdapter::getEnumParamValue(const std::string& name, int64_t& value)
{
    return onNode<GenApi::IEnumeration>(m_pDeviceNodeMap, name, [&](GenApi::IEnumeration& node) {
        value = node.GetIntValue(false, true);
        return true;
    });
}

bool CGenTLProtocolAdapter::setEnumParamValue(const std::string& name, int64_t value)
{
    return onNode<GenApi::IEnumeration>(m_pDeviceNodeMap, name, [&](GenApi::IEnumeration& node) {
        node.SetIntValue(value, true);
        return true;
    });
}

bool CGenTLProtocolAdapter::getEnumParamValueSymbol(const std::string& name, std::string& symbol)
{
    return onNode<GenApi::IEnumeration>(m_pDeviceNodeMap, name, [&](GenApi::IEnumeration& node) {
        const int64_t current = node.GetIntValue(false, false);
        GenApi::node_vector entries;
        node.GetEntries(entries);
        for (GenApi::INode* entry : entries) {
            auto* value = dynamic_cast<GenApi::IEnumEntry*>(entry);
            if (value == nullptr || value->GetValue() != current)
                continue;
            if (std::string text = symbolOf(entry->GetName(), name); !text.empty())
                symbol = std::move(text);
            return true;
        }
        return false;
    });
}

bool CGenTLProtocolAdapter::setEnumParamValueBySymbol(const std::string& name, const std::string& symbol)
{
    const std::lock_guard lock(m_mutex);
    std::optional<int64_t> wanted;
    onNode<GenApi::IEnumeration>(m_pDeviceNodeMap, name, [&](GenApi::IEnumeration& node) {
        GenApi::node_vector entries;
        node.GetEntries(entries);
        for (GenApi::INode* entry : entries) {
            auto* value = dynamic_cast<GenApi::IEnumEntry*>(entry);
            if (value != nullptr && symbolOf(entry->GetName(), name) == symbol) {
                wanted = value->GetValue();
                return true;
            }
        }
        return false;
    });
    return wanted && setEnumParamValue(name, *wanted);
}

bool CGenTLProtocolAdapter::getStringParamValue(const std::string& name, std::string& value)
{
    return onNode<GenApi::IString>(m_pDeviceNodeMap, name, [&](GenApi::IString& node) {
        value = node.GetValue(false, true);
        return true;
    });
}

bool CGenTLProtocolAdapter::getFloatParamValue(const std::string& name, double& value)
{
    return onInterfaceNode<GenApi::IFloat>(name, "!CFloatPtr",
                                           [&](GenApi::IFloat& node) { value = node.GetValue(false, false); });
}

bool CGenTLProtocolAdapter::execute(const std::string& name)
{
    return onInterfaceNode<GenApi::ICommand>(name, "!CCommandPtr", [&](GenApi::ICommand& node) { node.Execute(true); });
}

bool CGenTLProtocolAdapter::getInterfaceEnumParamValue(const std::string& name, int64_t& value)
{
    return onNode<GenApi::IEnumeration>(m_pInterfacePortNodeMap, name, [&](GenApi::IEnumeration& node) {
        value = node.GetIntValue(false, true);
        return true;
    });
}

bool CGenTLProtocolAdapter::setInterfaceEnumParamValue(const std::string& name, int64_t value)
{
    return onNode<GenApi::IEnumeration>(m_pInterfacePortNodeMap, name, [&](GenApi::IEnumeration& node) {
        node.SetIntValue(value, true);
        return true;
    });
}

bool CGenTLProtocolAdapter::readReg(uint64_t address, void* buffer, int64_t length)
{
    const std::lock_guard lock(m_mutex);
    try {
        m_ctiPort.Read(buffer, static_cast<int64_t>(address), length);
        return true;
    } catch (const GenApi::GenericException& exception) {
        QX_LOG_ERROR("readReg : [%s]", exception.GetDescription());
        return false;
    }
}

bool CGenTLProtocolAdapter::writeReg(uint64_t address, const void* buffer, int64_t length)
{
    const std::lock_guard lock(m_mutex);
    try {
        m_ctiPort.Write(buffer, static_cast<int64_t>(address), length);
        return true;
    } catch (const GenApi::GenericException& exception) {
        QX_LOG_ERROR("writeReg address(%p) : [%s]", reinterpret_cast<void*>(address), exception.GetDescription());
        return false;
    }
}

} // namespace Korva::KRGenTL
