#pragma once

#include "platform/Driver.h"
#include "qxsdk/driver/pcie_gige.h"
#include "transport/common/driver/HandOutSet.h"
#include "transport/common/driver/RequestSlots.h"

#include <atomic>
#include <chrono>

namespace Korva::KRGenTL::GigECard {

/// The memory that the client shares with the driver while it streams, and the slots of its waiting requests.
struct StreamBlock {
    std::shared_ptr<uint8_t> memory;
    uint32_t size = 0;
    std::shared_ptr<CRequestSlots> slots;

    uint8_t* at(uint32_t offset) const { return memory.get() + offset; }
};

/// The client's state of one open handle. Any thread may call it; a call holds it by a shared pointer.
class CardContext {
public:
    CardContext(uint64_t handle, std::unique_ptr<Platform::Device> device, uint16_t port,
                THandOutSet<uint32_t>& handedOut);
    ~CardContext();

    Platform::Device& device() const { return *m_device; }
    uint16_t port() const { return m_port; }

    int32_t start(const SGigECardStreamConfig& config, uint32_t grabStrategy);
    int32_t stop();
    int32_t getBuffer(uint64_t& address, std::chrono::milliseconds timeout);
    int32_t queueBuffer(uint64_t address);
    int32_t statistics(SGigECardStreamStatistics& statistics) const;
    int32_t resetStatistics() const;

    void setCallback(PCIE_GIGE_EventCallback callback, void* context);

private:
    bool fits(const SGigECardStreamConfig& config) const;
    bool makeBlock(const SGigECardStreamConfig& config);
    std::shared_ptr<const StreamBlock> block() const;
    void setBlock(std::shared_ptr<const StreamBlock> block);

    const uint64_t m_handle;
    const uint16_t m_port;
    THandOutSet<uint32_t>& m_handedOut;

    std::mutex m_busy; ///< serialises start and stop; taken before m_mutex
    std::atomic<bool> m_streaming = false;

    mutable std::mutex m_mutex; ///< a leaf
    std::shared_ptr<const StreamBlock> m_block;
    PCIE_GIGE_EventCallback m_callback = nullptr;
    void* m_callbackContext = nullptr;

    const std::unique_ptr<Platform::Device> m_device; ///< closed before the block is freed
};

} // namespace Korva::KRGenTL::GigECard
