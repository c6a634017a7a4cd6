#include "transport/common/driver/DriverDeviceIndex.h"

#include "transport/common/driver/FamilyDriver.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Korva::KRGenTL {

uint32_t CDriverDeviceIndex::refresh(Platform::Driver& driver)
{
    std::vector<std::string> found;
    for (std::string& name : driver.list()) {
        if (std::ranges::find(found, name) == found.end())
            found.push_back(std::move(name));
    }
    const std::lock_guard lock(m_mutex);
    m_names = std::move(found);
    return static_cast<uint32_t>(m_names.size());
}

bool CDriverDeviceIndex::has(uint32_t index) const
{
    const std::lock_guard lock(m_mutex);
    return index < m_names.size();
}

CDriverDeviceIndex::Name CDriverDeviceIndex::copyName(uint32_t index, char* buffer, uint32_t& size) const
{
    const std::lock_guard lock(m_mutex);
    if (index >= m_names.size())
        return Name::noDevice;
    const std::string& name = m_names[index];
    const auto needed = static_cast<uint32_t>(name.size() + 1);
    const uint32_t given = std::exchange(size, needed);
    if (buffer == nullptr)
        return Name::sizeOnly;
    if (given < needed)
        return Name::bufferTooSmall;
    std::memcpy(buffer, name.c_str(), needed);
    return Name::copied;
}

const char* CDriverDeviceIndex::version(Platform::Driver& driver)
{
    const std::optional<std::string> version = driver.version();
    const std::lock_guard lock(m_mutex);
    if (!version)
        return nullptr;
    m_version = *version;
    return m_version.c_str();
}

const char* CDeviceIndexCalls::driverVersion(const TGuardedCalls<int32_t>& calls, DUzEre::CallSite site)
{
    const char* text = nullptr;
    calls.guarded(
        [&] {
            text = m_index.version(*familyDriver(m_family));
            return m_codes.ok;
        },
        site);
    return text;
}

int32_t CDeviceIndexCalls::numDevices(uint32_t* count, const TGuardedCalls<int32_t>& calls, DUzEre::CallSite site)
{
    if (count == nullptr)
        return m_codes.argument;
    *count = 0;
    return calls.guarded(
        [&] {
            *count = m_index.refresh(*familyDriver(m_family));
            return m_codes.ok;
        },
        site);
}

int32_t CDeviceIndexCalls::deviceId(uint32_t index, char* buffer, uint32_t* size) const
{
    if (!m_index.has(index))
        return m_codes.index;
    if (size == nullptr)
        return m_codes.argument;
    switch (m_index.copyName(index, buffer, *size)) {
    case CDriverDeviceIndex::Name::copied: return m_codes.ok;
    case CDriverDeviceIndex::Name::sizeOnly: return m_codes.sizeOnly;
    case CDriverDeviceIndex::Name::noDevice: return m_codes.index;
    case CDriverDeviceIndex::Name::bufferTooSmall: return m_codes.textTooSmall;
    }
    return m_codes.argument;
}

} // namespace Korva::KRGenTL
