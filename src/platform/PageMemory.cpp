#include "platform/PageMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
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
    // A buffer begun at a huge page's border is filled at a few faults for each of its whole huge pages instead of one
    // a page: the driver's first pass through a fresh ring then costs its receiving thread little. Nothing is written
    // here.
    constexpr size_t hugePageSize = 2 << 20;
    const size_t slack = bytes >= hugePageSize ? hugePageSize : 0;
    if (bytes > SIZE_MAX - slack)
        return nullptr;
    void* mapped = ::mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* memory = static_cast<uint8_t*>(mapped);
    if (slack != 0) {
        const auto address = reinterpret_cast<uintptr_t>(memory);
        const size_t head = (hugePageSize - address % hugePageSize) % hugePageSize;
        if (head != 0)
            ::munmap(memory, head);
        // The mapping ends at a page's border past the buffer, where its tail begins.
        static const size_t pageSize = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        const size_t used = (bytes + pageSize - 1) / pageSize * pageSize;
        if (slack - head != 0)
            ::munmap(memory + head + used, slack - head);
        memory += head;
        // The kernel is free to refuse.
        ::madvise(memory, bytes, MADV_HUGEPAGE);
    }
    return {memory, [bytes](uint8_t* pages) { ::munmap(pages, bytes); }};
}

uint64_t machineMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : UINT64_MAX;
}

} // namespace Korva::Platform
