#pragma once

#include "support/Environment.h"

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

/// Collects what callbacks report on other threads.
template <class T>
class Collected {
public:
    void add(T item)
    {
        const std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
    }

    /// All items so far, after waiting for `count` of them.
    std::vector<T> atLeast(size_t count) const
    {
        std::vector<T> items;
        eventually([&] {
            const std::lock_guard lock(m_mutex);
            items = m_items;
            return items.size() >= count;
        });
        return items;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<T> m_items;
};
