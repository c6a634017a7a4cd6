/*
 * Keeps an interface's devices twice: in the object, for getDeviceList, and in a process-wide map
 * under its identity. setDevices replaces the object's list and, when the devices were read, the
 * map's entry too; listDevicesRead copies that entry back over the object's list. Lists are copied
 * out under the lock, so no caller refers into guarded state.
 */
#include "transport/common/InterfaceBase.h"

#include "foundation/utils/NeverDestroyed.h"

#include <map>
#include <optional>

namespace Korva::KRGenTL {
namespace {

/// The devices that the last discovery which read them found, by interface. It outlives the interface objects, which
/// a search may make anew.
class DevicesRead {
public:
    void remember(const std::string& identity, const std::vector<CTLInfo>& devices)
    {
        const std::lock_guard lock(m_mutex);
        m_devices[identity] = devices;
    }

    std::optional<std::vector<CTLInfo>> recall(const std::string& identity) const
    {
        const std::lock_guard lock(m_mutex);
        const auto devices = m_devices.find(identity);
        return devices == m_devices.end() ? std::nullopt : std::optional(devices->second);
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<CTLInfo>> m_devices;
};

DevicesRead& devicesRead()
{
    static NeverDestroyed<DevicesRead> devices;
    return *devices;
}

} // namespace

// m_identity is built from m_name, which works because the class declares m_name first. The
// version name in it keeps interfaces of equal name but different class apart.
CInterfaceBase::CInterfaceBase(const char* versionName, const CTLInfo& info, const char* nameKey)
    : TComponent(versionName), m_name(info.value(nameKey)), m_identity(std::string(versionName) + '\n' + m_name),
      m_info(info)
{}

CTLInfo CInterfaceBase::key() const
{
    const std::lock_guard lock(m_mutex);
    return m_info;
}

bool CInterfaceBase::setInformation(const CTLInfo& info)
{
    const std::lock_guard lock(m_mutex);
    m_info = info;
    return true;
}

void CInterfaceBase::getDeviceList(std::vector<CTLInfo>& devices)
{
    const std::lock_guard lock(m_mutex);
    devices = m_devices;
}

void CInterfaceBase::setDevices(std::vector<CTLInfo> devices, bool read)
{
    // Must come before the move below, which takes the contents of `devices`; m_mutex is not yet
    // held, so the two locks never nest.
    if (read)
        devicesRead().remember(m_identity, devices);
    const std::lock_guard lock(m_mutex);
    m_devices = std::move(devices);
}

size_t CInterfaceBase::listDevicesRead()
{
    std::optional<std::vector<CTLInfo>> devices = devicesRead().recall(m_identity);
    const std::lock_guard lock(m_mutex);
    // Without a record the present list stays; a recorded empty list does replace it.
    if (devices)
        m_devices = std::move(*devices);
    return m_devices.size();
}

} // namespace Korva::KRGenTL
