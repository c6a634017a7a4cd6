/*
 * Hands out fixed-size blocks from chunks that are added when the free list runs dry. The list is
 * threaded through the free blocks themselves and works as a stack under one mutex, so the block
 * freed last is handed out next. Chunks go back to the system only when the pool is destroyed.
 */
#include "qxsdk/memory/MemPool.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace Korva::Memory::Detail {

/// A free block begins with the address of the next one. That is copied bytewise, as blocks of odd sizes are unaligned.
struct CMemPool::Internal {
    Internal(size_t size, size_t count) : blockSize(size), blocksPerChunk(count) {}

    void push(void* block)
    {
        std::memcpy(block, &firstFree, sizeof firstFree);
        firstFree = block;
    }

    // Needs a non-empty list, which malloc ensures by calling addChunk first.
    void* pop()
    {
        void* block = firstFree;
        std::memcpy(&firstFree, block, sizeof firstFree);
        return block;
    }

    void addChunk()
    {
        chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(blockSize * blocksPerChunk));
        // Pushed from last to first, so that a new chunk is handed out in ascending addresses.
        for (size_t index = blocksPerChunk; index-- > 0;)
            push(&chunks.back()[index * blockSize]);
    }

    const size_t blockSize;
    const size_t blocksPerChunk;
    std::mutex mutex;
    std::vector<std::unique_ptr<std::byte[]>> chunks;
    void* firstFree = nullptr;
};

CMemPool::CMemPool(uint32_t blockSize, uint32_t blocksPerChunk)
    : m_internal(std::make_unique<Internal>(std::max<size_t>(blockSize, sizeof(void*)), std::max(blocksPerChunk, 1U)))
{}

CMemPool::~CMemPool() = default;

void* CMemPool::malloc()
try {
    const std::lock_guard lock(m_internal->mutex);
    if (!m_internal->firstFree)
        m_internal->addChunk();
    return m_internal->pop();
} catch (const std::bad_alloc&) {
    return nullptr;
}

void CMemPool::free(void* block)
{
    const std::lock_guard lock(m_internal->mutex);
    if (block)
        m_internal->push(block);
}

} // namespace Korva::Memory::Detail
