#pragma once

#include "platform/Driver.h"
#include "transport/common/driver/DriverCallback.h"
#include "transport/common/driver/HandOutSet.h"
#include "transport/gige/filter/SharedBlock.h"

namespace Korva::KRGenTL::Filter {

/// A data item that is out.
struct ItemLoan {
    SharedBlock::Memory memory;
    std::weak_ptr<SharedBlock> block;
};

/// The client's state of one binding. Any thread may call it.
class DeviceContext {
public:
    DeviceContext(uint32_t handle, std::unique_ptr<Platform::Device> device, THandOutSet<ItemLoan>& items,
                  CNotificationThread& notifications);

    bool setFilterInfo(const SFilterInfo& info);
    bool start(uint32_t grabStrategy);
    void stop();
    bool clearFrames();
    /// Stops for good, and removes the callbacks.
    void close();

    /// The address of an item, which is entered in the hand-out set; 0 for none.
    uint64_t getItem(std::chrono::milliseconds timeout);
    /// For an item that has been taken out of that set.
    bool releaseItem(uint64_t address, const ItemLoan& loan);

    /// Null before setFilterInfo().
    std::shared_ptr<SharedBlock> block() const;

    void notify(const Notification& notification);

    TDriverCallback<const SFilterStreamEvent*> streamCallback;
    TDriverCallback<int32_t> networkCallback;

private:
    void setBlock(std::shared_ptr<SharedBlock> block);
    bool giveBack(uint64_t address);

    const uint32_t m_handle;
    THandOutSet<ItemLoan>& m_items;

    std::mutex m_busy; ///< serialises the requests that configure; taken before m_blockMutex
    bool m_closed = false;
    mutable std::mutex m_blockMutex;
    std::shared_ptr<SharedBlock> m_block;
    const std::unique_ptr<Platform::Device> m_device; ///< closed before the block is freed
};

} // namespace Korva::KRGenTL::Filter
