#pragma once

#include "qxsdk/export.h"
#include "qxsdk/infra/Function.h"

#include <cstdint>

namespace Korva::Memory {

/// A counted reference to a caller's buffer and to a private extra area. Copies share both, cost one atomic
/// increment, and may be taken and dropped on any thread; the bytes themselves are not guarded.
class QX_API CBlock {
public:
    using ReleaseHook = Infra::TFunction1<void, unsigned char*>;
    using ExtraCopier = Infra::TFunction2<void, unsigned char*, unsigned int>;

    CBlock() noexcept;
    /// Refers to data without copying it, and adds a zeroed extra area that is aligned for any type. The thread that
    /// drops the last reference calls extraHook with the extra area, then dataHook with data. A hook may be empty,
    /// and must not throw.
    CBlock(unsigned char* data, uint32_t size, uint32_t extraSize, ReleaseHook dataHook, ReleaseHook extraHook);
    CBlock(const CBlock& other) noexcept;
    CBlock(CBlock&& other) noexcept;
    CBlock& operator=(const CBlock& other) noexcept;
    CBlock& operator=(CBlock&& other) noexcept;
    virtual ~CBlock();

    /// Drops the reference, or replaces it by that of other.
    void reset() noexcept;
    void reset(const CBlock& other) noexcept;

    /// True if the block refers to data that is not null.
    bool valid() const noexcept;
    /// Null and 0 for an empty block.
    unsigned char* data() const noexcept;
    uint32_t size() const noexcept;
    unsigned char* extraData() const noexcept;
    uint32_t extraSize() const noexcept;

    /// A block that owns a copy of the data and a byte copy of the extra area, with the same extra hook. Empty if
    /// this block is not valid or memory runs out.
    CBlock clone() const;
    /// The same, but copier(area, size) fills the new, zeroed extra area. Empty also if the copier is.
    CBlock clone(ExtraCopier copier) const;

private:
    struct QX_LOCAL Record;
    Record* m_record = nullptr;
};

} // namespace Korva::Memory
