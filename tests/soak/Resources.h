#pragma once

#include <cstddef>
#include <set>
#include <string>

namespace Soak {

/// What the process holds.
struct Resources {
    static Resources measure();

    /// No more threads or descriptors, and no more memory than caches and the allocator account for.
    bool areBackTo(const Resources& start) const;
    std::string text() const;

    std::multiset<std::string> threads; ///< their names
    size_t descriptors = 0;
    size_t heapKiB = 0;     ///< allocated and not freed
    size_t residentKiB = 0; ///< 0 under a sanitizer, whose own memory would swamp it
};

} // namespace Soak
