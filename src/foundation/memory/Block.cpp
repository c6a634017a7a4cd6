/*
 * Implements a reference-counted handle to a data buffer with an optional extra area. Copies share
 * one Record, and whichever handle drops the last reference runs the release hooks and then frees
 * the record. The clone methods instead build a new record with data of its own. Handles without a
 * record answer null and zero from the accessors.
 */
#include "qxsdk/memory/Block.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace Korva::Memory {

/// The record and its extra area are one allocation, as a block is made for every frame.
struct CBlock::Record {
    unsigned char* data;
    uint32_t size;
    uint32_t extraSize;
    ReleaseHook dataHook;
    ReleaseHook extraHook;
    unsigned char* extra = nullptr; ///< just behind the record, or null
    std::atomic<uint64_t> references = 1;

    /// Where the extra area begins, aligned for any type.
    static constexpr size_t extraOffset()
    {
        constexpr size_t alignment = alignof(std::max_align_t);
        // Rounds up to a multiple of the alignment: with an alignment of 16, a record of 100 bytes
        // would put the extra area at 112.
        return (sizeof(Record) + alignment - 1) / alignment * alignment;
    }

    static Record* make(unsigned char* data, uint32_t size, uint32_t extraSize, const ReleaseHook& dataHook,
                        const ReleaseHook& extraHook)
    {
        void* memory = ::operator new(extraOffset() + extraSize);
        auto* record = ::new (memory) Record{data, size, extraSize, dataHook, extraHook}; // copies nothrow
        if (extraSize > 0) {
            record->extra = static_cast<unsigned char*>(memory) + extraOffset();
            std::memset(record->extra, 0, extraSize);
        }
        return record;
    }

    static void dispose(Record* record) noexcept
    {
        // Placement new built the record in raw memory, so its destructor and the deallocation are
        // separate steps.
        std::destroy_at(record);
        ::operator delete(record);
    }
};

namespace {

void freeData(unsigned char* data)
{
    std::free(data);
}

} // namespace

CBlock::CBlock() noexcept = default;

// If the record cannot be allocated, std::bad_alloc leaves here and no hook runs, so the data
// still belongs to the caller.
CBlock::CBlock(unsigned char* data, uint32_t size, uint32_t extraSize, ReleaseHook dataHook, ReleaseHook extraHook)
    : m_record(Record::make(data, size, extraSize, dataHook, extraHook))
{}

CBlock::CBlock(const CBlock& other) noexcept : m_record(other.m_record)
{
    // Relaxed order is enough, as `other` holds a reference that keeps the record alive meanwhile.
    if (m_record)
        m_record->references.fetch_add(1, std::memory_order_relaxed);
}

CBlock::CBlock(CBlock&& other) noexcept : m_record(std::exchange(other.m_record, nullptr)) {}

CBlock& CBlock::operator=(const CBlock& other) noexcept
{
    // The temporary takes its reference before the old one is dropped, so self-assignment cannot
    // free the record.
    return *this = CBlock(other);
}

CBlock& CBlock::operator=(CBlock&& other) noexcept
{
    // The old record goes last, because its hooks may destroy other.
    CBlock taken(std::move(other));
    std::swap(m_record, taken.m_record);
    return *this;
}

CBlock::~CBlock()
{
    reset();
}

void CBlock::reset() noexcept
{
    // The handle is emptied before any hook runs, so a hook that comes back to it finds no record.
    Record* record = std::exchange(m_record, nullptr);
    if (!record || record->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The extra area lies inside the record's allocation, so its hook must run before dispose. It
    // is called even when there is no extra area, and then gets null.
    if (record->extraHook)
        record->extraHook(record->extra);
    if (record->dataHook)
        record->dataHook(record->data);
    Record::dispose(record);
}

void CBlock::reset(const CBlock& other) noexcept
{
    *this = other;
}

bool CBlock::valid() const noexcept
{
    // A record with null data counts as invalid, although its sizes can still be read.
    return data() != nullptr;
}

unsigned char* CBlock::data() const noexcept
{
    return m_record ? m_record->data : nullptr;
}

uint32_t CBlock::size() const noexcept
{
    return m_record ? m_record->size : 0;
}

unsigned char* CBlock::extraData() const noexcept
{
    return m_record ? m_record->extra : nullptr;
}

uint32_t CBlock::extraSize() const noexcept
{
    return m_record ? m_record->extraSize : 0;
}

CBlock CBlock::clone() const
{
    CBlock copy = clone([](unsigned char*, unsigned int) {});
    // After a failed clone the copy is empty and its extraSize() is 0, so nothing is copied.
    std::copy_n(extraData(), copy.extraSize(), copy.extraData());
    return copy;
}

// Yields an empty block if this one is invalid, the copier is empty, or memory runs out, including
// a std::bad_alloc from the copier.
CBlock CBlock::clone(ExtraCopier copier) const
try {
    if (!valid() || !copier)
        return {};
    // The record comes first, with null data, so that it already owns the buffer when malloc
    // returns. If malloc fails, freeData gets null, which std::free accepts.
    CBlock copy(nullptr, size(), extraSize(), freeData, {});
    // malloc(0) may return null, which would look like a failure, so at least one byte is
    // requested.
    copy.m_record->data = static_cast<unsigned char*>(std::malloc(std::max(size(), 1U)));
    if (!copy.valid())
        return {};
    std::copy_n(data(), size(), copy.data());
    copier(copy.extraData(), copy.extraSize());
    // Only now, so that the hook never sees an area that the copier failed to fill.
    copy.m_record->extraHook = m_record->extraHook;
    return copy;
} catch (const std::bad_alloc&) {
    return {};
}

} // namespace Korva::Memory
