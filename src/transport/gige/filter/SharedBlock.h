#pragma once

#include "transport/common/driver/RingMemory.h"
#include "transport/gige/filter/FilterProtocol.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Korva::KRGenTL::Filter {

/// The client's side of a stream-control block: it owns the block and the buffers that the block names.
class SharedBlock {
public:
    using Memory = std::shared_ptr<uint8_t>;

    /// Null when the block cannot describe such buffers, or there is no memory for them.
    static std::shared_ptr<SharedBlock> create(uint32_t handle, const SFilterInfo& info);

    StreamControlBlock& header() const { return *reinterpret_cast<StreamControlBlock*>(m_block.get()); }
    /// The bytes of the block, as it was made; the driver may write its own record of them.
    uint16_t blockSize() const { return m_sizes.block; }
    bool hasSizesOf(const SFilterInfo& info) const;

    /// Wipes the counters and what the driver asked for, and sets the started flag, for which the driver waits.
    void markStarted(uint32_t grabStrategy);

    /// The memory that the buffer has now; null for an index that is no buffer's.
    Memory memoryOf(size_t index) const;

    /// A buffer, as the memory in which an item lies.
    struct ItemBuffer {
        size_t index;
        Memory memory;
        uint64_t begins; ///< the address of the memory
        uint64_t size;   ///< of the memory
    };

    /// The buffer whose memory, first or enlarged, holds the whole record of the item at that address; nothing for an
    /// address that is no item of this block's.
    std::optional<ItemBuffer> bufferOfItem(uint64_t address) const;

    /// Gives the item's buffer the memory that it lacked, if that is within reason. The item lies in the former memory,
    /// which the caller keeps until it has given the item back.
    void enlarge(ItemRecord& record, size_t index);

    SFilterStatistics statistics() const;
    void resetStatistics();

private:
    struct Buffer {
        Memory first; ///< named by the block for as long as it exists
        Memory enlarged;
        uint64_t enlargedSize = 0;
    };

    /// What the block was made for. The driver writes the block, so its own fields are not trusted after that.
    struct Sizes {
        uint32_t payload = 0;
        uint32_t packet = 0;
        uint32_t buffer = 0;
        uint16_t block = 0;
    };

    Memory m_block;
    CRingMemory m_held; ///< of the block and the first memory of its buffers
    Sizes m_sizes;
    mutable std::mutex m_mutex; ///< a leaf; guards the buffers
    std::vector<Buffer> m_buffers;
};

} // namespace Korva::KRGenTL::Filter
