#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace Korva::KRGenTL {

/// A driver client's open devices. A call holds the context that it found, so a close on another thread cannot pull it
/// away. Handles come from Platform::newDriverHandle(). Its lock is a leaf.
template <class Context>
class THandleTable {
public:
    /// False for handle 0 and for one that is taken.
    bool insert(uint64_t handle, const std::shared_ptr<Context>& context)
    {
        const std::lock_guard lock(m_mutex);
        return handle != 0 && m_contexts.try_emplace(handle, context).second;
    }

    /// Null for a handle that is not open.
    std::shared_ptr<Context> find(uint64_t handle) const
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_contexts.find(handle);
        return found != m_contexts.end() ? found->second : nullptr;
    }

    /// As find(), and `enter` is called on the context found while the table still has it, so that a remove() that
    /// comes later sees what it did. It runs under the table's lock, which stays a leaf: it takes no lock of its own.
    template <class Enter>
    std::shared_ptr<Context> find(uint64_t handle, Enter&& enter) const
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_contexts.find(handle);
        if (found == m_contexts.end())
            return nullptr;
        enter(*found->second);
        return found->second;
    }

    /// As find(), but only one caller gets the context.
    std::shared_ptr<Context> remove(uint64_t handle)
    {
        const std::lock_guard lock(m_mutex);
        const auto removed = m_contexts.extract(handle);
        return removed ? std::move(removed.mapped()) : nullptr;
    }

private:
    mutable std::mutex m_mutex;
    std::map<uint64_t, std::shared_ptr<Context>> m_contexts;
};

} // namespace Korva::KRGenTL
