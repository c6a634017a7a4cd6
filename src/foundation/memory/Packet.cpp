/*
 * Implements packets, handles that share a reference-counted record describing a data buffer and
 * an extra area. The constructors differ in where the data comes from: the packet manager, a
 * parent packet or the caller. The record remembers this as its Kind, and destroy uses it to give
 * the data back the right way when the last handle goes. A constructor that fails throws nothing
 * and makes no record, so callers have to ask valid().
 */
#include "qxsdk/memory/Packet.h"

#include "foundation/infra/Print.h"
#include "foundation/memory/PacketManager.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <utility>

namespace Korva::Memory {

/// What the copies of a packet share. It lives at the end of a block that also holds the extra area, and, where the
/// policy allows, the data.
class PacketInternal {
public:
    // Decides what destroy gives back. A View leaves its data to the parent packet, Borrowed data
    // goes to the deleter with buffer and size, and an Attachable calls its deleter with context
    // and capacity.
    enum class Kind : uint8_t {
        OneBlock,   ///< The block is the manager's, and starts with the data. All others are the C library's.
        PooledData, ///< The data is a block of the manager's.
        View,
        Borrowed,
        Attachable,
    };

    /// The room at the end of the block. Capacities follow from it, so it does not change with this class.
    static constexpr size_t slotSize = 152;

    // Builds the record in the last slotSize bytes of the block, which must hold at least that
    // many.
    static PacketInternal* createIn(std::span<uint8_t> block, size_t extraOffset, size_t extraSize, Kind kind)
    {
        static_assert(sizeof(PacketInternal) + alignof(PacketInternal) - 1 <= slotSize);
        void* slot = block.last(slotSize).data();
        size_t space = slotSize;
        // The block's end may be misaligned for the record, so std::align moves it up within the
        // slot. The assertion above covers the worst shift, so the result is not null.
        auto* record = ::new (std::align(alignof(PacketInternal), sizeof(PacketInternal), slot, space)) PacketInternal;
        record->kind = kind;
        record->extra = extraSize > 0 ? block.data() + extraOffset : nullptr;
        record->extraSize = static_cast<uint32_t>(extraSize);
        record->m_block = block.data();
        return record;
    }

    /// A record and its extra area, for data that lies elsewhere.
    static PacketInternal* createFor(void* data, size_t size, size_t extraSize, Kind kind)
    {
        // The block holds only the extra area, at its start, and the slot at its end.
        const size_t total = PacketManagerInternal::instance().aligned(extraSize + slotSize);
        auto* block = static_cast<uint8_t*>(fits(size) && fits(extraSize) ? std::malloc(total) : nullptr);
        if (!block) {
            QX_PRINT_STATIC(Error, "PacketInternal::create(): malloc failured! size(%zu)\n", total);
            return nullptr;
        }
        PacketInternal* record = createIn({block, total}, 0, extraSize, kind);
        record->buffer = static_cast<uint8_t*>(data);
        record->size = record->capacity = static_cast<uint32_t>(size);
        return record;
    }

    // Records keep sizes in 32 bits, so larger ones are refused before the casts could cut them.
    static bool fits(size_t size) { return size <= UINT32_MAX; }

    void addRef() { m_references.fetch_add(1, std::memory_order_relaxed); }

    void release()
    {
        // Acquire and release order make the writes of other holders visible to the one that
        // destroys.
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroy();
    }

    Kind kind = Kind::OneBlock;
    uint32_t size = 0;
    uint32_t capacity = 0;
    uint32_t extraSize = 0;
    uint8_t* buffer = nullptr;
    uint8_t* extra = nullptr;
    // Keeps the parent's record, and so the viewed bytes, alive until this record is destroyed.
    CPacket parent;
    CPacket::Deleter deleter;
    void* context = nullptr;

private:
    // Gives back the data first, while the fields can still be read, then the record and its
    // block. For OneBlock both are the same memory, so there is no separate step for the data.
    void destroy()
    {
        PacketManagerInternal& manager = PacketManagerInternal::instance();
        if (kind == Kind::PooledData)
            manager.release(buffer);
        else if (kind == Kind::Borrowed && deleter)
            deleter(buffer, size);
        else if (kind == Kind::Attachable && deleter && buffer)
            deleter(context, capacity);

        // Both are copied out because the record lies inside the block and is gone after
        // destroy_at.
        const bool inManagersBlock = kind == Kind::OneBlock;
        void* const block = m_block;
        std::destroy_at(this);
        if (inManagersBlock)
            manager.release(block);
        else
            std::free(block);
    }

    std::atomic<uint64_t> m_references = 1;
    void* m_block = nullptr;
};

namespace {

using Kind = PacketInternal::Kind;

uint32_t capacityOf(size_t room)
{
    // A pool block is rounded up to a power of two pages and may exceed 32 bits, where a plain
    // cast would wrap.
    return static_cast<uint32_t>(std::min<size_t>(room, UINT32_MAX));
}

// Lays out data, extra area and record in one block. With an alignment of 16, 1000 bytes and 20
// extra need 1008 + 176 = 1184. If the pool answers with 4096, the tail starts at 3920, and that
// is the capacity.
PacketInternal* createInOneBlock(PacketManagerInternal& manager, size_t size, size_t extraSize)
{
    const size_t tail = manager.aligned(extraSize + PacketInternal::slotSize);
    const std::span<uint8_t> block = manager.allocate(manager.aligned(size) + tail);
    if (block.empty())
        return nullptr;
    PacketInternal* record = PacketInternal::createIn(block, block.size() - tail, extraSize, Kind::OneBlock);
    record->buffer = block.data();
    record->size = static_cast<uint32_t>(size);
    record->capacity = capacityOf(block.size() - tail);
    return record;
}

PacketInternal* createWithPooledData(PacketManagerInternal& manager, size_t size, size_t extraSize)
{
    const std::span<uint8_t> data = size > 0 ? manager.allocate(size) : std::span<uint8_t>();
    // A failed allocation is an empty span, smaller than any size above 0. Size 0 passes without a
    // pool block and leaves the buffer null.
    if (data.size() < size)
        return nullptr;
    PacketInternal* record = PacketInternal::createFor(data.data(), size, extraSize, Kind::PooledData);
    // The data may have got a larger block than it asked for, and the packet can use all of it.
    if (record)
        record->capacity = capacityOf(data.size());
    else
        manager.release(data.data());
    return record;
}

} // namespace

CPacket::CPacket(size_t size, size_t extraSize)
{
    PacketManagerInternal& manager = PacketManagerInternal::instance();
    if (!PacketInternal::fits(size) || !PacketInternal::fits(extraSize))
        return;
    if (manager.policy() == CPacketManager::policySystem || manager.policy() == CPacketManager::policyPool)
        m_internal = createInOneBlock(manager, size, extraSize);
    else if (manager.policy() == CPacketManager::policyPoolData)
        m_internal = createWithPooledData(manager, size, extraSize);
}

// Makes a view of part of the parent's current size, not of its capacity. The extra area is the
// view's own.
CPacket::CPacket(const CPacket& parent, size_t offset, size_t size, size_t extraSize)
{
    const size_t parentSize = parent.size();
    // Subtracting avoids an overflow of offset + size. In a parent of 100 bytes, offset 90 allows
    // a size of 10 but not 11, and offset 100 is refused even for size 0.
    if (!parent.getBuffer() || offset >= parentSize || size > parentSize - offset) {
        QX_PRINT_STATIC(Warn,
                        "PacketInternal::create() offset or size is invalid!! huge_size(%zu), offset(%zu), size(%zu)\n",
                        parentSize, offset, size);
        return;
    }
    m_internal = PacketInternal::createFor(parent.getBuffer() + offset, size, extraSize, Kind::View);
    if (m_internal)
        m_internal->parent = parent;
}

// The deleter is stored only once a record exists. If that fails it never runs, and the buffer
// stays with the caller.
CPacket::CPacket(void* buffer, size_t size, Deleter deleter)
    : m_internal(PacketInternal::createFor(buffer, size, 0, Kind::Borrowed))
{
    if (m_internal)
        m_internal->deleter = deleter;
}

// Starts without a buffer; putBuffer attaches one later. The capacity is kept for the deleter and
// does not limit what is attached.
CPacket::CPacket(uint32_t capacity, Deleter deleter, void* context, size_t extraSize)
    : m_internal(PacketInternal::createFor(nullptr, capacity, extraSize, Kind::Attachable))
{
    if (m_internal) {
        m_internal->deleter = deleter;
        m_internal->context = context;
    }
}

CPacket::CPacket(const CPacket& other) noexcept : m_internal(other.m_internal)
{
    if (m_internal)
        m_internal->addRef();
}

CPacket& CPacket::operator=(const CPacket& other) noexcept
{
    // The copy holds a reference before the old record is released at the end of the scope, so
    // self-assignment changes nothing.
    CPacket copy(other);
    std::swap(m_internal, copy.m_internal);
    return *this;
}

CPacket::~CPacket()
{
    reset();
}

void CPacket::reset() noexcept
{
    // Emptied before the release, because the release may run a deleter of the caller's.
    if (PacketInternal* record = std::exchange(m_internal, nullptr))
        record->release();
}

bool CPacket::valid() const noexcept
{
    return m_internal != nullptr;
}

uint8_t* CPacket::getBuffer() const noexcept
{
    return m_internal ? m_internal->buffer : nullptr;
}

uint32_t CPacket::size() const noexcept
{
    return m_internal ? m_internal->size : 0;
}

uint32_t CPacket::capacity() const noexcept
{
    return m_internal ? m_internal->capacity : 0;
}

uint8_t* CPacket::getExtraData() const noexcept
{
    return m_internal ? m_internal->extra : nullptr;
}

uint32_t CPacket::getExtraSize() const noexcept
{
    return m_internal ? m_internal->extraSize : 0;
}

// Appends and answers how many bytes were taken, which may be fewer than n. Views and borrowed
// packets start full, so they take nothing until resize lowers their size, and then the bytes land
// in the shared memory.
size_t CPacket::putBuffer(const void* data, size_t n)
{
    if (!m_internal)
        return 0;
    PacketInternal& record = *m_internal;
    if (record.kind == Kind::Attachable) {
        if (!PacketInternal::fits(n))
            return 0;
        // Stores the address without copying, in place of an earlier one, so the memory must stay
        // valid as long as the packets use it.
        record.buffer = static_cast<uint8_t*>(const_cast<void*>(data));
        record.size = static_cast<uint32_t>(n);
        return n;
    }

    // With a capacity of 100 and a size of 90, n = 20 is cut to 10.
    const auto count = static_cast<uint32_t>(std::min<size_t>(n, record.capacity - record.size));
    if (count > 0)
        PacketManagerInternal::instance().copy(record.buffer + record.size, data, count);
    record.size += count;
    return count;
}

bool CPacket::resize(size_t n)
{
    // Changes only the size and never reallocates, so nothing above the capacity is accepted.
    // Bytes uncovered by growing keep whatever they held.
    if (!m_internal || n > m_internal->capacity)
        return false;
    m_internal->size = static_cast<uint32_t>(n);
    return true;
}

} // namespace Korva::Memory
