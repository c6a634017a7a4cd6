#include "transport/common/driver/RingMemory.h"

#include "platform/PageMemory.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace Korva::KRGenTL {
namespace {

/// Never more than the machine's memory.
std::atomic<uint64_t> heldBytes = 0;

} // namespace

std::optional<CRingMemory> CRingMemory::claim(uint64_t count, uint64_t bufferBytes, uint64_t more)
{
    const uint64_t memory = Platform::machineMemory();
    // In this order, so that no product or sum wraps.
    if (more > memory || (bufferBytes != 0 && count > (memory - more) / bufferBytes))
        return std::nullopt;
    const uint64_t bytes = count * bufferBytes + more;
    uint64_t held = heldBytes.load(std::memory_order_relaxed);
    do {
        if (bytes > memory - std::min(held, memory))
            return std::nullopt;
    } while (!heldBytes.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    return CRingMemory(bytes);
}

CRingMemory::CRingMemory(CRingMemory&& other) noexcept : m_bytes(std::exchange(other.m_bytes, 0)) {}

CRingMemory& CRingMemory::operator=(CRingMemory&& other) noexcept
{
    if (this != &other) {
        heldBytes.fetch_sub(m_bytes, std::memory_order_relaxed);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

CRingMemory::~CRingMemory()
{
    heldBytes.fetch_sub(m_bytes, std::memory_order_relaxed);
}

uint64_t CRingMemory::held()
{
    return heldBytes.load(std::memory_order_relaxed);
}

} // namespace Korva::KRGenTL
