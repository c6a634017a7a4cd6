#include "transport/common/InterfaceBase.h"

namespace Korva::KRGenTL {

CInterfaceBase::CInterfaceBase(const char* versionName, const CTLInfo& info, const char* nameKey)
    : TComponent(versionName), m_name(info.value(nameKey)), m_info(info)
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

void CInterfaceBase::setDevices(std::vector<CTLInfo> devices)
{
    const std::lock_guard lock(m_mutex);
    m_devices = std::move(devices);
}

} // namespace Korva::KRGenTL
