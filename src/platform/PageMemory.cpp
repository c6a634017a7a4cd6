#include "platform/PageMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace Korva::Platform {

std::shared_ptr<uint8_t> allocatePages(size_t bytes)
{
    constexpr size_t pageSize = 4096;
    constexpr size_t hugePageSize = 2 << 20;
    const size_t hugeBytes = bytes / hugePageSize * hugePageSize;
    const std::align_val_t alignment{hugeBytes != 0 ? hugePageSize : pageSize};
    auto* memory = static_cast<uint8_t*>(::operator new(bytes, alignment, std::nothrow));
    if (memory == nullptr)
        return nullptr;

    // Mapping frame buffers page by page would be most of the time that a start takes. The kernel is free to refuse.
    if (hugeBytes != 0)
        ::madvise(memory, hugeBytes, MADV_HUGEPAGE);
    std::memset(memory, 0, bytes);
    return {memory, [alignment](uint8_t* pages) { ::operator delete(pages, alignment); }};
}

std::shared_ptr<uint8_t> reservePages(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    // As for allocatePages: fewer faults when the driver first fills the buffer. It writes nothing; the kernel is free
    // to refuse.
    constexpr size_t hugePageSize = 2 << 20;
    if (bytes >= hugePageSize)
        ::madvise(memory, bytes, MADV_HUGEPAGE);
    return {static_cast<uint8_t*>(memory), [bytes](uint8_t* pages) { ::munmap(pages, bytes); }};
}

uint64_t machineMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : UINT64_MAX;
}

} // namespace Korva::Platform
