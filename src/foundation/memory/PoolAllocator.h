#pragma once

#include "foundation/utils/NeverDestroyed.h"
#include "qxsdk/memory/MemPool.h"

#include <cstddef>
#include <new>

namespace Korva::Memory {

/// The allocator for containers that allocate one node at a time. Each node type has one pool for the process.
template <class T>
struct TPoolAllocator {
    using value_type = T;

    TPoolAllocator() = default;

    template <class U>
    TPoolAllocator(const TPoolAllocator<U>&)
    {}

    T* allocate(size_t count)
    {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        void* block = count == 1 ? pool().malloc() : nullptr;
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }

    void deallocate(T* block, size_t) { pool().free(block); }
    bool operator==(const TPoolAllocator&) const = default;

private:
    static Detail::CMemPool& pool()
    {
        constexpr uint32_t blocksPerChunk = 64;
        static NeverDestroyed<Detail::CMemPool> instance(static_cast<uint32_t>(sizeof(T)), blocksPerChunk);
        return *instance;
    }
};

} // namespace Korva::Memory
