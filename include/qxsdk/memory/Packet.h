#pragma once

#include "qxsdk/export.h"
#include "qxsdk/infra/Function.h"

#include <cstddef>
#include <cstdint>

namespace Korva::Memory {

class PacketInternal;
class PacketManagerInternal;

/// The process-wide source of packet memory. Any thread may use it, and it lasts through the process's exit.
class QX_API CPacketManager {
public:
    enum Policy : uint32_t {
        policyKeep = 0,      ///< For config: no change.
        policySystem = 1,    ///< The allocate operation serves each packet. The default.
        policyPool = 2,      ///< A pool serves whole packets, in blocks of 2^k pages.
        policyPoolData = 3,  ///< The pool serves only the packets' data.
        policyNoPackets = 4, ///< A packet made from a size is invalid.
    };

    struct PoolParameter {
        uint64_t poolSize = 2 * 1024 * 1024;
        uint64_t pageSize = 1024; ///< Rounded down to a power of two, as the alignment is.
        uint64_t alignment = 4;   ///< Of the parts of a packet.
    };

    /// An empty one stands for the C library's function.
    struct MemoryOperator {
        Infra::TFunction1<void*, size_t> allocate;
        Infra::TFunction1<void, void*> release;
        Infra::TFunction<void*, void*, const void*, size_t> copy;
    };

    /// Null keeps that part of the configuration. Once the manager or a packet has been used, only logs a warning.
    static void config(Policy policy, const MemoryOperator* memoryOperator, const PoolParameter* poolParameter);
    static CPacketManager* instance();

    /// Null if there is no room.
    void* malloc(size_t size);
    void free(void* memory);
    void* memcpy(void* destination, const void* source, size_t size);

    /// The pool's size and its free bytes; 0 without a pool.
    size_t getBufferSize();
    size_t getFreeSize();
    /// What the allocate operation returned for the pool; null without one.
    void* getPoolBuffer();
    /// Writes the pool's free lists to the print log, at the information level.
    void dumpNodes();

private:
    CPacketManager();

    PacketManagerInternal* const m_internal;
};

/// A counted reference to a buffer, its size, and an extra area. Copies share all three, and may be taken and dropped
/// on any thread; the contents are not guarded. Sizes are below 4 GiB. A constructor that fails makes an invalid
/// packet, whose members return 0, null or false.
class QX_API CPacket {
public:
    /// Runs on the thread that drops the last reference, and must not throw.
    using Deleter = Infra::TFunction2<void, void*, size_t>;

    CPacket() noexcept = default;
    /// A packet of that size from the manager, with undefined contents. Its capacity may be larger.
    explicit CPacket(size_t size, size_t extraSize = 0);
    /// A view of a range within the parent's size, which it keeps alive; the extra area is its own.
    CPacket(const CPacket& parent, size_t offset, size_t size, size_t extraSize = 0);
    /// Refers to the caller's buffer. The deleter, if any, gets the buffer and the packet's last size; it is not
    /// called if the packet is invalid.
    CPacket(void* buffer, size_t size, Deleter deleter);
    /// A packet to which putBuffer attaches a buffer. If it did, the deleter gets the context and the capacity.
    CPacket(uint32_t capacity, Deleter deleter, void* context, size_t extraSize = 0);
    CPacket(const CPacket& other) noexcept;
    CPacket& operator=(const CPacket& other) noexcept;
    virtual ~CPacket();

    void reset() noexcept;
    bool valid() const noexcept;

    uint8_t* getBuffer() const noexcept;
    uint32_t size() const noexcept;
    uint32_t capacity() const noexcept;
    /// Null if the extra size is 0.
    uint8_t* getExtraData() const noexcept;
    uint32_t getExtraSize() const noexcept;

    /// Appends as many bytes as fit, and returns how many. A packet made for attaching takes the bytes as its buffer
    /// instead, without copying them.
    size_t putBuffer(const void* data, size_t n);
    /// False if n is above the capacity.
    bool resize(size_t n);

private:
    PacketInternal* m_internal = nullptr;
};

} // namespace Korva::Memory
