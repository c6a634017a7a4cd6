#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Korva::GenICam {

/// Owns the objects behind the handles of a C interface, one for each camera key. A handle is its object's address,
/// and is only ever compared, so that any value is safe. No object is destroyed under the mutex.
template <class Object>
class THandleTable {
public:
    using Pointer = std::shared_ptr<Object>;

    /// `make` runs under the mutex, and only for a key that has no object.
    template <class Make>
    Pointer findOrAdd(const std::string& key, Make make)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_objects.find(key);
        return found != m_objects.end() ? found->second : m_objects.emplace(key, make()).first->second;
    }

    Pointer find(const void* handle)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = locate(handle);
        return found != m_objects.end() ? found->second : nullptr;
    }

    Pointer findByKey(const std::string& key)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_objects.find(key);
        return found != m_objects.end() ? found->second : nullptr;
    }

    Pointer take(const void* handle)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = locate(handle);
        return found != m_objects.end() ? std::move(m_objects.extract(found).mapped()) : nullptr;
    }

    std::vector<Pointer> takeAll()
    {
        std::vector<Pointer> objects;
        const std::lock_guard lock(m_mutex);
        for (const auto& [key, object] : m_objects)
            objects.push_back(object);
        m_objects.clear();
        return objects;
    }

private:
    auto locate(const void* handle)
    {
        return std::ranges::find_if(m_objects, [handle](const auto& entry) { return entry.second.get() == handle; });
    }

    std::mutex m_mutex;
    std::map<std::string, Pointer> m_objects;
};

} // namespace Korva::GenICam
