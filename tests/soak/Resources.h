#pragma once

#include <cstddef>
#include <set>
#include <string>

namespace Soak {

/// What the process holds.
struct Resources {
    static Resources measure();

    /// No more threads or descriptors, and no more memory than caches and the allocator account for, with `devices`
    /// known to the library.
    bool areBackTo(const Resources& start, size_t devices) const;
    std::string text() const;

    std::multiset<std::string> threads;     ///< their names
    std::multiset<std::string> descriptors; ///< what each is open on
    size_t heapKiB = 0;                     ///< allocated and not freed
    /// In memory, outside the allocator's heap: mappings, stacks, code. 0 under a sanitizer, whose own memory would
    /// swamp it.
    size_t residentKiB = 0;
    /// The allocator's heap in memory: what is allocated, and the pages that its scattered remnants keep, which grow
    /// with a long run without being held by anyone. Only shown.
    size_t heapResidentKiB = 0;
};

} // namespace Soak
