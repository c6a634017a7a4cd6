#include "transport/common/driver/DriverDeviceIndex.h"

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

} // namespace Korva::KRGenTL
