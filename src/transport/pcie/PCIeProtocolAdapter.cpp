/*
 * Serialises access to one PCIe camera and lists the cameras present. Register access, triggers
 * and description download run under m_mutex on the adapter's PCIeContext, and leave their code in
 * m_lastResult. Discovery is static and uses no adapter state: it walks the driver's paths, takes
 * the turn for each, and prefers the process-wide record of a connected camera to opening the
 * device. A description download first fetches the ID, then passes it back to be checked before
 * the data is read.
 */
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
constexpr uint32_t XmlIdBufferSize = 256;

struct ConnectedMap {
    std::mutex mutex; ///< guards the map
    std::map<std::string, CTLInfo> records;
};

// The map is created on first use and is not destroyed at exit, so an adapter or device torn down
// late can still reach it.
ConnectedMap& connectedMap()
{
    static NeverDestroyed<ConnectedMap> map;
    return *map;
}

// A failed count gives an empty list, and a device whose path cannot be read is left out, so
// callers cannot tell an error from an absent camera.
std::vector<std::string> devicePaths()
{
    std::vector<std::string> paths;
    uint32_t count = 0;
    if (PCIE_getNumDevices(&count) != PCIE_OK)
        return paths;
    for (uint32_t index = 0; index < count; ++index) {
        char path[PathBufferSize] = {};
        // Passed by address, so it is set to the full buffer size again for each device.
        uint32_t size = sizeof path;
        if (PCIE_getDeviceID(index, path, &size) == PCIE_OK)
            paths.emplace_back(path);
    }
    return paths;
}

} // namespace

namespace ConnectedPCIeDevices {

// A second entry for the same path replaces the first record.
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

// Returns a copy, which stays valid when another thread calls leave after the lock is released.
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

// The time-out goes back to DefaultTimeout on each connect, so a value given to setTimeout earlier
// must be set again afterwards.
bool CPCIeProtocolAdapter::connectDevice(const std::string& path)
{
    const std::lock_guard lock(m_mutex);
    QX_LOG_TRACE("enter PCIeConnect");
    m_timeout = DefaultTimeout;
    m_context = PCIeContext::open(path, m_timeout, m_lastResult);
    if (!m_context) {
        QX_LOG_ERROR("openDevice error.");
        // Replaces the code that open stored: a driver error and an empty manifest both end up as
        // OpenFailed in m_lastResult.
        m_lastResult = PCIeCode::OpenFailed;
        return false;
    }
    return true;
}

bool CPCIeProtocolAdapter::disconnectDevice()
{
    const std::lock_guard lock(m_mutex);
    // The old context is destroyed at the end of this statement, still under the lock, so the
    // device closes only after a running register access has finished. The result is true only if
    // a camera was open.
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

// Arguments are checked before the connection: a null buffer on a closed camera gives
// InvalidArgument, not NotOpen. A long range holds the lock until its last piece is read.
bool CPCIeProtocolAdapter::readMemory(uint64_t address, uint8_t* buffer, uint32_t length)
{
    const std::lock_guard lock(m_mutex);
    QX_LOG_TRACE("read register address 0x%" PRIX64 " size %lld", address, static_cast<long long>(length));
    if (buffer == nullptr || length == 0)
        m_lastResult = PCIeCode::InvalidArgument;
    else if (!m_context)
        m_lastResult = PCIeCode::NotOpen;
    else
        m_lastResult = m_context->read(address, MutableBytes(buffer, length));
    return m_lastResult == PCIE_OK;
}

// The connection is checked first here. Trigger addresses are matched before the data check, so a
// trigger write succeeds or fails by the driver's code alone, even with null data.
bool CPCIeProtocolAdapter::writeMemory(uint64_t address, const uint8_t* data, uint32_t length)
{
    const std::lock_guard lock(m_mutex);
    QX_LOG_TRACE("write register address 0x%" PRIX64 " size %lld", address, static_cast<long long>(length));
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

// Appends to the list without clearing it and returns true even when cameras were skipped.
bool CPCIeProtocolAdapter::discoveryDevice(std::vector<CTLInfo>& devices)
{
    for (const std::string& path : devicePaths()) {
        // A connect under way holds the turn until the camera is entered; the discovery then lists it from its record.
        const std::unique_lock turn = takeTurnAt(path);
        if (std::optional<CTLInfo> connected = ConnectedPCIeDevices::find(path)) {
            // The record is listed as it was entered; the "Device ID" is added only to freshly
            // read cameras, so a record must already carry its own.
            devices.push_back(std::move(*connected));
            continue;
        }
        QX_LOG_TRACE("PCIeGetDeviceGenTLInfo");
        CTLInfo info;
        if (PCIeContext::getDeviceGenTLInfo(path, info, DefaultTimeout) != 0) {
            QX_LOG_ERROR("getDeviceGenTLInfo error.");
            continue;
        }
        info.addMeta(DeviceIdKey, path);
        devices.push_back(std::move(info));
    }
    return true;
}

// The two calls below lock separately, so another camera could be connected in between; the ID
// passed to the second call catches a description that no longer matches. On failure, file keeps
// its old content.
bool CPCIeProtocolAdapter::getXMLDescription(XmlFileInfo& file)
{
    char idText[XmlIdBufferSize] = {};
    uint32_t idSize = sizeof idText;
    if (const int32_t result = getXmlIds(idText, &idSize); result != PCIE_OK) {
        QX_LOG_ERROR("get xml IDs error ret %d", result);
        return false;
    }
    std::string id = idText;
    std::erase(id, '\t');
    // Room for the largest accepted description, 0x200000 bytes or 2 MiB, is set aside first and
    // cut to the real size after the download.
    std::vector<uint8_t> data(MaxDescriptionSize);
    uint32_t size = static_cast<uint32_t>(data.size());
    bool zip = false;
    QX_LOG_TRACE("start download xml file");
    const int32_t result = getXmlDescription(id.c_str(), data.data(), &size, &zip);
    QX_LOG_TRACE("finish download xml file");
    if (result != PCIE_OK)
        return false;
    data.resize(size);
    file.data = std::move(data);
    file.fileName = id + (zip ? ".zip" : ".xml");
    return true;
}

int32_t CPCIeProtocolAdapter::getXmlIds(char* buffer, uint32_t* size)
{
    const std::lock_guard lock(m_mutex);
    if (buffer == nullptr || size == nullptr || !m_context) {
        QX_LOG_ERROR("pSerail or XMLIDs or TimeOut is Invalid Ptr");
        return m_lastResult = PCIeCode::InvalidArgument;
    }
    const std::string id = m_context->xmlId();
    // The terminating zero counts: "SchemaVersion.1.0@@XMLVersion.1.2.3" has 35 characters and
    // needs 36 bytes. On success *size is not changed.
    const auto needed = static_cast<uint32_t>(id.size() + 1);
    if (*size < needed) {
        *size = needed;
        return m_lastResult = PCIeCode::IdBufferTooSmall;
    }
    std::copy_n(id.c_str(), needed, buffer);
    return m_lastResult = PCIE_OK;
}

// A null buffer with a matching ID serves as a size query: it ends in DescriptionTooLarge with the
// size in *size, and *zip is already set by then.
int32_t CPCIeProtocolAdapter::getXmlDescription(const char* expectedId, uint8_t* buffer, uint32_t* size, bool* zip)
{
    const std::lock_guard lock(m_mutex);
    if (expectedId == nullptr || size == nullptr)
        return m_lastResult = PCIeCode::InvalidArgument;
    if (!m_context)
        return m_lastResult = PCIeCode::NotOpen;
    const std::string id = m_context->xmlId();
    if (id != expectedId) {
        QX_LOG_TRACE("xml id [%s] not equal to pXMLID [%s]", id.c_str(), expectedId);
        return m_lastResult = PCIeCode::XmlIdMismatch;
    }
    const SManifestEntry& manifest = m_context->manifest();
    if (manifest.size == 0)
        return m_lastResult = PCIeCode::InvalidArgument;
    if (zip != nullptr)
        *zip = manifest.isZipped();
    // Sized before anything is read: the size comes from the camera.
    if (buffer == nullptr || manifest.size > *size) {
        // Logged before *size is overwritten, so that the message shows the caller's limit. A size
        // beyond 32 bits is then reported as UINT32_MAX.
        QX_LOG_ERROR("description size %" PRIu64 " refused, at most %u", manifest.size, *size);
        *size = static_cast<uint32_t>(std::min<uint64_t>(manifest.size, UINT32_MAX));
        return m_lastResult = PCIeCode::DescriptionTooLarge;
    }
    // *size is updated only after the whole range was read; a failed read leaves the caller's
    // capacity in it.
    if ((m_lastResult = m_context->read(manifest.address, MutableBytes(buffer, manifest.size))) != PCIE_OK)
        return m_lastResult;
    *size = static_cast<uint32_t>(manifest.size);
    return m_lastResult = PCIE_OK;
}

} // namespace Korva::KRGenTL
