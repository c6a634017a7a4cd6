#pragma once

#include "transport/gige/filter/FilterProtocol.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Korva::KRGenTL::Filter {

/// The client's side of a stream-control block: it owns the block and the buffers that the block names.
class SharedBlock {
public:
    using Memory = std::shared_ptr<uint8_t>;

    /// Null when the block cannot describe such buffers, or there is no memory for them.
    static std::shared_ptr<SharedBlock> create(uint32_t handle, const SFilterInfo& info);

    StreamControlBlock& header() const { return *reinterpret_cast<StreamControlBlock*>(m_block.get()); }
    bool hasSizesOf(const SFilterInfo& info) const;

    /// Wipes the counters and what the driver asked for, and sets the started flag, for which the driver waits.
    void markStarted(uint32_t grabStrategy);

    /// The memory that the buffer has now; null for an index that is no buffer's.
    Memory memoryOf(size_t index) const;

    /// Gives the item's buffer the memory that it lacked, if that is within reason. The item lies in the former memory,
    /// which the caller keeps until it has given the item back.
    void enlarge(ItemRecord& record);

    SFilterStatistics statistics() const;
    void resetStatistics();

private:
    struct Buffer {
        Memory first; ///< named by the block for as long as it exists
        Memory enlarged;
    };

    Memory m_block;
    mutable std::mutex m_mutex; ///< a leaf; guards the buffers
    std::vector<Buffer> m_buffers;
};

} // namespace Korva::KRGenTL::Filter
