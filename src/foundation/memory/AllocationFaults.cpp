/*
 * Keeps one counter of pending failures for each kind of allocation, which failAllocations sets
 * and beforeAllocating uses up.
 */
#include "foundation/memory/AllocationFaults.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace Korva::Memory {
namespace {

// The last enumerator is 2, which gives 3 counters. An enumerator added after it must be named
// here, or it would index past the array.
constexpr size_t kinds = static_cast<size_t>(FallibleAllocation::imageConvertBuffer) + 1;

std::atomic<unsigned>& failuresDue(FallibleAllocation allocation)
{
    static std::atomic<unsigned> due[kinds];
    return due[static_cast<size_t>(allocation)];
}

} // namespace

void beforeAllocating(FallibleAllocation allocation)
{
    std::atomic<unsigned>& due = failuresDue(allocation);
    // A lost race reloads `left`, so each pending failure is thrown once and the counter cannot
    // drop below zero.
    for (unsigned left = due.load(std::memory_order_relaxed); left != 0;)
        if (due.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            throw std::bad_alloc();
}

unsigned failAllocations(FallibleAllocation allocation, unsigned count)
{
    return failuresDue(allocation).exchange(count, std::memory_order_relaxed);
}

} // namespace Korva::Memory
