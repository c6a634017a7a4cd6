#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <cstddef>

namespace Korva::Infra {

/// The library's heap, so that a container may be filled on one side of the interface and freed on the other.
class QX_API CAllocator {
public:
    /// A block of size bytes; null for 0. Throws std::bad_alloc.
    static void* allocate(size_t size);

    /// Frees a block; null is accepted.
    static void dealocate(void* pointer, size_t size);

    /// Moves the bytes to a block of newSize (null for 0). Throws std::bad_alloc and then keeps the old block.
    static void* reallocate(void* pointer, size_t oldSize, size_t newSize);
};

} // namespace Korva::Infra
