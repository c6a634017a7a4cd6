/*
 * Supplies packet memory from a buddy pool or straight from replaceable allocate, release and copy
 * functions. config collects settings in a pending record until the first use of the manager takes
 * them and closes it, so it must be called before any packet is made. From then on allocate and
 * release follow the same choice, pool or functions, for the whole run. CPacketManager forwards to
 * this one manager.
 */
#include "foundation/memory/PacketManager.h"

#include "foundation/infra/Print.h"
#include "foundation/utils/NeverDestroyed.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace Korva::Memory {

namespace {

struct PendingConfiguration {
    std::mutex mutex;
    PacketConfiguration values;
    bool closed = false;
};

PendingConfiguration& pending()
{
    static NeverDestroyed<PendingConfiguration> configuration;
    return *configuration;
}

// Closes and reads under one lock, so a concurrent config call either gets in completely or is
// turned away.
PacketConfiguration closeConfiguration()
{
    const std::lock_guard lock(pending().mutex);
    pending().closed = true;
    return pending().values;
}

uint64_t powerOfTwoBelow(uint64_t value)
{
    // Rounds 5000 down to 4096. std::bit_floor(0) is 0, so the maximum keeps later divisions and
    // masks valid.
    return std::max<uint64_t>(std::bit_floor(value), 1);
}

} // namespace

PacketManagerInternal& PacketManagerInternal::instance()
{
    // Initialised once, even when threads race, and that first call closes the configuration.
    static NeverDestroyed<PacketManagerInternal> manager(closeConfiguration());
    return *manager;
}

PacketManagerInternal::PacketManagerInternal(const PacketConfiguration& configuration) : m_configuration(configuration)
{
    CPacketManager::MemoryOperator& operations = m_configuration.operations;
    // Each function is defaulted on its own, so a caller may replace just one of them.
    if (!operations.allocate)
        operations.allocate = std::malloc;
    if (!operations.release)
        operations.release = std::free;
    if (!operations.copy)
        operations.copy = std::memcpy;

    if (policy() == CPacketManager::policySystem)
        Infra::logInfo("CPacketManager: System Policy\n");
    else if (policy() == CPacketManager::policyPool || policy() == CPacketManager::policyPoolData)
        buildPool();
}

void PacketManagerInternal::buildPool()
{
    const size_t poolSize = m_configuration.pool.poolSize;
    const size_t pageSize = powerOfTwoBelow(m_configuration.pool.pageSize);
    // A remainder is left out: a pool of 10000 bytes with pages of 4096 has 2 pages, and with the
    // spare one 12288 bytes are requested.
    const size_t pageCount = poolSize / pageSize;

    // One page more, so that the pages can start at a multiple of their size.
    size_t space = (pageCount + 1) * pageSize;
    m_poolMemory = m_configuration.operations.allocate(space);
    void* start = m_poolMemory;
    // Reaching a multiple of the page size skips less than one page, so the spare page always
    // makes room.
    auto* base = static_cast<uint8_t*>(start ? std::align(pageSize, pageCount * pageSize, start, space) : nullptr);
    // If the memory could not be had, the pool still exists with no pages. Allocations then fail
    // instead of falling back to the functions.
    m_pool.emplace(base, base ? pageCount : 0, pageSize);

    Infra::logInfo("CPacketManager: malloc total(%zu) pagesize(%zu)blockCount (%d) ManagermentSize(%zu)\n", poolSize,
                   pageSize, static_cast<int>(pageCount), m_pool->bookkeepingBytes());
    Infra::logInfo("                AddrRange(%p-%p)\n", static_cast<void*>(base),
                   static_cast<void*>(base ? base + pageCount * pageSize : nullptr));
}

size_t PacketManagerInternal::aligned(size_t size) const
{
    const size_t mask = powerOfTwoBelow(m_configuration.pool.alignment) - 1;
    // Works only for a power of two, which powerOfTwoBelow provides: with 16, the mask is 15 and
    // 1000 becomes 1008.
    return (size + mask) & ~mask;
}

// Answers an empty span on failure. The pool may return more than was asked for, the function
// exactly the size.
std::span<uint8_t> PacketManagerInternal::allocate(size_t size)
{
    if (!m_pool) {
        auto* memory = static_cast<uint8_t*>(m_configuration.operations.allocate(size));
        return {memory, memory ? size : 0};
    }
    const std::span<uint8_t> block = m_pool->allocate(size);
    if (block.empty())
        Infra::logError("CPacket No Free Space\n");
    return block;
}

void PacketManagerInternal::release(void* memory)
{
    if (m_pool)
        m_pool->release(memory);
    else
        m_configuration.operations.release(memory);
}

void* PacketManagerInternal::copy(void* destination, const void* source, size_t size) const
{
    // With a pool, the configured copy function is used only when both addresses lie in the pool.
    // Otherwise std::memcpy does the work.
    if (m_pool && !(m_pool->contains(destination) && m_pool->contains(source)))
        return std::memcpy(destination, source, size);
    return m_configuration.operations.copy(destination, source, size);
}

// A null pointer or policyKeep leaves that setting alone, so several calls can each set a part and
// the last value wins.
void CPacketManager::config(Policy policy, const MemoryOperator* memoryOperator, const PoolParameter* poolParameter)
{
    PendingConfiguration& configuration = pending();
    std::unique_lock lock(configuration.mutex);
    if (configuration.closed) {
        // Unlocked first, so that the mutex is not held while the message is printed.
        lock.unlock();
        QX_PRINT_STATIC(Warn, "PacketManagerInternal::config() failured: Packet Manager has been configured!\n");
        return;
    }
    if (policy != policyKeep)
        configuration.values.policy = policy;
    if (memoryOperator)
        configuration.values.operations = *memoryOperator;
    if (poolParameter)
        configuration.values.pool = *poolParameter;
}

// Fetching the manager closes the configuration, so config has no effect after the first call of
// instance().
CPacketManager::CPacketManager() : m_internal(&PacketManagerInternal::instance()) {}

CPacketManager* CPacketManager::instance()
{
    static CPacketManager facade;
    return &facade;
}

void* CPacketManager::malloc(size_t size)
{
    // A failed allocation is an empty span, whose data() is null here.
    return m_internal->allocate(size).data();
}

void CPacketManager::free(void* memory)
{
    m_internal->release(memory);
}

void* CPacketManager::memcpy(void* destination, const void* source, size_t size)
{
    return m_internal->copy(destination, source, size);
}

size_t CPacketManager::getBufferSize()
{
    // The configured size, which may exceed the whole pages that getFreeSize counts; 0 if there is
    // no pool memory.
    return m_internal->m_poolMemory ? m_internal->m_configuration.pool.poolSize : 0;
}

size_t CPacketManager::getFreeSize()
{
    return m_internal->m_pool ? m_internal->m_pool->freeBytes() : 0;
}

void* CPacketManager::getPoolBuffer()
{
    // The address as allocated; the first page may start a little later because of its alignment.
    return m_internal->m_poolMemory;
}

void CPacketManager::dumpNodes()
{
    if (m_internal->policy() == policySystem || m_internal->policy() == policyPoolData) {
        Infra::logInfo("CPacketManager dump: SYS Policy\n");
    } else if (m_internal->m_pool) {
        Infra::logInfo("CPacketManager: dump FreeList\n");
        // The lines are collected under the pool's lock and logged after it is released, so
        // logging does not hold up allocations.
        for (const std::string& line : m_internal->m_pool->describeFreeLists())
            Infra::logInfo("%s", line.c_str());
    }
}

} // namespace Korva::Memory
