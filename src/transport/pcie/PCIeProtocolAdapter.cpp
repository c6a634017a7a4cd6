#include "transport/pcie/PCIeProtocolAdapter.h"

#include "foundation/utils/NeverDestroyed.h"
#include "log/Log.h"
#include "transport/common/PathTurns.h"

#include <algorithm>
#include <map>

namespace Korva::KRGenTL {
namespace {

constexpr char DeviceIdKey[] = "Device ID";
constexpr uint32_t PathBufferSize = 256;

struct ConnectedMap {
    std::mutex mutex; ///< guards the map
    std::map<std::string, CTLInfo> records;
};

ConnectedMap& connectedMap()
{
    static NeverDestroyed<ConnectedMap> map;
    return *map;
}

std::vector<std::string> devicePaths()
{
    std::vector<std::string> paths;
    uint32_t count = 0;
    if (PCIE_getNumDevices(&count) != PCIE_OK)
        return paths;
    for (uint32_t index = 0; index < count; ++index) {
        char path[PathBufferSize] = {};
        uint32_t size = sizeof path;
        if (PCIE_getDeviceID(index, path, &size) == PCIE_OK)
            paths.emplace_back(path);
    }
    return paths;
}

} // namespace

namespace ConnectedPCIeDevices {

void enter(const std::string& path, const CTLInfo& info)
{
    ConnectedMap& map = connectedMap();
    const std::lock_guard lock(map.mutex);
    map.records.insert_or_assign(path, info);
}

void leave(const std::string& path)
{
    ConnectedMap& map = connectedMap();
    const std::lock_guard lock(map.mutex);
    map.records.erase(path);
}

std::optional<CTLInfo> find(const std::string& path)
{
    ConnectedMap& map = connectedMap();
    const std::lock_guard lock(map.mutex);
    const auto found = map.records.find(path);
    return found != map.records.end() ? std::optional(found->second) : std::nullopt;
}

} // namespace ConnectedPCIeDevices

CPCIeProtocolAdapter::~CPCIeProtocolAdapter()
{
    disconnectDevice();
}

bool CPCIeProtocolAdapter::connectDevice(const std::string& path)
{
    const std::lock_guard lock(m_mutex);
    QX_LOG_TRACE("enter PCIeConnect");
    m_timeout = DefaultTimeout;
    m_context = PCIeContext::open(path, m_timeout, m_lastResult);
    if (!m_context) {
        QX_LOG_ERROR("openDevice error.");
        m_lastResult = PCIeCode::OpenFailed;
        return false;
    }
    return true;
}

bool CPCIeProtocolAdapter::disconnectDevice()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_context, nullptr) != nullptr;
}

bool CPCIeProtocolAdapter::isOpen() const
{
    const std::lock_guard lock(m_mutex);
    return m_context != nullptr;
}

PCIE_HANDLE CPCIeProtocolAdapter::handle() const
{
    const std::lock_guard lock(m_mutex);
    return m_context ? m_context->handle() : 0;
}

void CPCIeProtocolAdapter::setTimeout(uint32_t milliseconds)
{
    const std::lock_guard lock(m_mutex);
    m_timeout = milliseconds;
    if (m_context)
        m_context->setTimeout(milliseconds);
}

bool CPCIeProtocolAdapter::readMemory(uint64_t address, uint8_t* buffer, uint32_t length)
{
    const std::lock_guard lock(m_mutex);
    QX_LOG_TRACE("read register address 0x%" PRIx64 " size %u", address, length);
    if (buffer == nullptr || length == 0)
        m_lastResult = PCIeCode::InvalidArgument;
    else if (!m_context)
        m_lastResult = PCIeCode::NotOpen;
    else
        m_lastResult = m_context->read(address, MutableBytes(buffer, length));
    return m_lastResult == PCIE_OK;
}

bool CPCIeProtocolAdapter::writeMemory(uint64_t address, const uint8_t* data, uint32_t length)
{
    const std::lock_guard lock(m_mutex);
    QX_LOG_TRACE("write register address 0x%" PRIx64 " size %u", address, length);
    if (!m_context)
        m_lastResult = PCIeCode::NotOpen;
    else if (address == TriggerCommand::Software0 || address == TriggerCommand::Software1)
        m_lastResult = PCIE_softTrigger(m_context->handle(), address == TriggerCommand::Software1 ? 1 : 0);
    else if (data == nullptr || length == 0)
        m_lastResult = PCIeCode::InvalidArgument;
    else
        m_lastResult = m_context->write(address, Bytes(data, length));
    return m_lastResult == PCIE_OK;
}

bool CPCIeProtocolAdapter::discoveryDevice(std::vector<CTLInfo>& devices)
{
    for (const std::string& path : devicePaths()) {
        // A connect under way holds the turn until the camera is entered; the discovery then lists it from its record.
        const std::unique_lock turn = takeTurnAt(path);
        if (std::optional<CTLInfo> connected = ConnectedPCIeDevices::find(path)) {
            devices.push_back(std::move(*connected));
            continue;
        }
        QX_LOG_TRACE("PCIeGetDeviceGenTLInfo");
        CTLInfo info;
        if (const int32_t result = PCIeContext::getDeviceGenTLInfo(path, info, DefaultTimeout)) {
            QX_LOG_ERROR("getDeviceGenTLInfo error.(%d)", result);
            continue;
        }
        info.addMeta(DeviceIdKey, path);
        devices.push_back(std::move(info));
    }
    return true;
}

bool CPCIeProtocolAdapter::getXMLDescription(XmlFileInfo& file)
{
    const std::lock_guard lock(m_mutex);
    if (!m_context) {
        m_lastResult = PCIeCode::NotOpen;
        QX_LOG_ERROR("get xml IDs error ret %d", m_lastResult);
        return false;
    }
    std::string id = m_context->xmlId();
    std::erase(id, '\t');
    const SManifestEntry& manifest = m_context->manifest();
    // Sized before anything is read: the size comes from the camera.
    if (manifest.size == 0 || manifest.size > MaxDescriptionSize) {
        m_lastResult = PCIeCode::DescriptionTooLarge;
        QX_LOG_ERROR("description size %" PRIu64 " refused, at most %" PRIu64, manifest.size, MaxDescriptionSize);
        return false;
    }
    QX_LOG_TRACE("start download xml file");
    std::vector<uint8_t> data(manifest.size);
    m_lastResult = m_context->read(manifest.address, data);
    QX_LOG_TRACE("finish download xml file");
    if (m_lastResult != PCIE_OK)
        return false;
    file.data = std::move(data);
    file.fileName = id + (manifest.isZipped() ? ".zip" : ".xml");
    return true;
}

} // namespace Korva::KRGenTL
