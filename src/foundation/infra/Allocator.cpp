#include "qxsdk/infra/Allocator.h"

#include <cstdlib>
#include <new>

namespace Korva::Infra {

void* CAllocator::allocate(size_t size)
{
    return reallocate(nullptr, 0, size);
}

void CAllocator::dealocate(void* pointer, size_t /*size*/)
{
    std::free(pointer);
}

void* CAllocator::reallocate(void* pointer, size_t oldSize, size_t newSize)
{
    if (newSize == 0) {
        dealocate(pointer, oldSize);
        return nullptr;
    }
    void* block = std::realloc(pointer, newSize);
    if (!block)
        throw std::bad_alloc();
    return block;
}

} // namespace Korva::Infra
