#pragma once

#include "platform/Driver.h"

#include <algorithm>
#include <mutex>

namespace Korva::KRGenTL {

/// What a driver client keeps of its driver's answers for its callers: the version text and the device paths of the
/// last listing. Any thread may call it; its locks are leaves.
class CDriverListing {
public:
    /// The driver's version, valid until the next call; null when no driver is installed.
    const char* version(Platform::Driver& driver)
    {
        const std::optional<std::string> found = driver.version();
        const std::lock_guard lock(m_versionMutex);
        if (!found)
            return nullptr;
        m_version = *found;
        return m_version.c_str();
    }

    /// Lists the devices anew, each path once; their number.
    uint32_t refresh(Platform::Driver& driver)
    {
        std::vector<std::string> found;
        for (std::string& path : driver.list()) {
            if (std::ranges::find(found, path) == found.end())
                found.push_back(std::move(path));
        }
        const std::lock_guard lock(m_pathMutex);
        m_paths = std::move(found);
        return static_cast<uint32_t>(m_paths.size());
    }

    /// The path of the last listing, or nothing for an index beyond it.
    std::optional<std::string> path(uint32_t index) const
    {
        const std::lock_guard lock(m_pathMutex);
        return index < m_paths.size() ? std::optional(m_paths[index]) : std::nullopt;
    }

private:
    std::mutex m_versionMutex;
    std::string m_version;
    mutable std::mutex m_pathMutex;
    std::vector<std::string> m_paths;
};

} // namespace Korva::KRGenTL
