#include "transport/common/driver/DevicePaths.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Korva::KRGenTL {

uint32_t CDevicePaths::refresh(Platform::Driver& driver)
{
    std::vector<std::string> found;
    for (std::string& path : driver.list()) {
        if (std::ranges::find(found, path) == found.end())
            found.push_back(std::move(path));
    }
    const std::lock_guard lock(m_mutex);
    m_paths = std::move(found);
    return static_cast<uint32_t>(m_paths.size());
}

CDevicePaths::Copy CDevicePaths::copy(uint32_t index, char* buffer, uint32_t* size)
{
    const std::lock_guard lock(m_mutex);
    if (index >= m_paths.size())
        return Copy::noIndex;
    if (size == nullptr)
        return Copy::noSize;
    const std::string& path = m_paths[index];
    const auto needed = static_cast<uint32_t>(path.size() + 1);
    const uint32_t given = std::exchange(*size, needed);
    if (buffer == nullptr)
        return Copy::sizeOnly;
    if (given < needed)
        return Copy::tooSmall;
    std::memcpy(buffer, path.c_str(), needed);
    return Copy::copied;
}

const char* CDevicePaths::versionText(Platform::Driver& driver)
{
    const std::optional<std::string> version = driver.version();
    const std::lock_guard lock(m_versionMutex);
    if (!version)
        return nullptr;
    m_version = *version;
    return m_version.c_str();
}

} // namespace Korva::KRGenTL
