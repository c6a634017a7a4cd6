#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <cstdint>
#include <memory>

namespace Korva::Memory::Detail {

/// A thread-safe pool of blocks of one size. It grows by chunks, which only its destructor frees.
class QX_API CMemPool {
public:
    /// Blocks have at least 8 bytes, and a chunk at least one block.
    CMemPool(uint32_t blockSize, uint32_t blocksPerChunk);
    ~CMemPool();

    /// A block with undefined content, the last freed first; null if memory runs out.
    void* malloc();
    /// Takes back a block of this pool; null is accepted.
    void free(void* block);

private:
    struct QX_LOCAL Internal;
    const std::unique_ptr<Internal> m_internal;
};

} // namespace Korva::Memory::Detail
