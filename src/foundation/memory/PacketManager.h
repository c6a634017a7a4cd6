#pragma once

#include "foundation/memory/BuddyPool.h"
#include "qxsdk/memory/Packet.h"

#include <optional>

namespace Korva::Memory {

struct PacketConfiguration {
    CPacketManager::Policy policy = CPacketManager::policySystem;
    CPacketManager::PoolParameter pool;
    CPacketManager::MemoryOperator operations;
};

/// The body of CPacketManager. It is never destroyed, so that packets may be dropped by exit-time destructors.
class PacketManagerInternal {
public:
    /// The first call closes the configuration.
    static PacketManagerInternal& instance();
    explicit PacketManagerInternal(const PacketConfiguration& configuration);

    CPacketManager::Policy policy() const { return m_configuration.policy; }
    /// Rounds up to the configured alignment.
    size_t aligned(size_t size) const;

    /// All the memory obtained, which may be more than was asked; its address is null on failure.
    std::span<uint8_t> allocate(size_t size);
    void release(void* memory);
    void* copy(void* destination, const void* source, size_t size) const;

private:
    friend class CPacketManager;

    void buildPool();

    PacketConfiguration m_configuration;
    void* m_poolMemory = nullptr;
    std::optional<BuddyPool> m_pool;
};

} // namespace Korva::Memory
