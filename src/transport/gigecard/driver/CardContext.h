#pragma once

#include "platform/Driver.h"
#include "qxsdk/driver/pcie_gige.h"
#include "transport/common/driver/DriverStream.h"
#include "transport/common/driver/RingMemory.h"

#include <chrono>

namespace Korva::KRGenTL::GigECard {

/// The memory that the client shares with the driver while it streams, and the slots of its waiting requests.
struct StreamBlock {
    std::shared_ptr<uint8_t> memory;
    uint32_t size = 0;
    std::shared_ptr<CRequestSlots> slots;
    CRingMemory held; ///< of the block and the driver's buffers

    uint8_t* at(uint32_t offset) const { return memory.get() + offset; }
};

/// The client's state of one open handle. Any thread may call it; a call holds it by a shared pointer.
class CardContext final : public TDriverStream<StreamBlock> {
public:
    CardContext(uint64_t handle, std::unique_ptr<Platform::Device> device, uint16_t port,
                THandOutSet<SDriverLoan>& handedOut);

    uint16_t port() const { return m_port; }

    int32_t start(const SGigECardStreamConfig& config, uint32_t grabStrategy);
    int32_t getBuffer(uint64_t& address, std::chrono::milliseconds timeout);
    int32_t queueBuffer(uint64_t address);
    int32_t statistics(SGigECardStreamStatistics& statistics) const;

    void setCallback(PCIE_GIGE_EventCallback callback, void* context);

private:
    bool fits(const SGigECardStreamConfig& config) const;
    bool makeBlock(const SGigECardStreamConfig& config);

    const uint16_t m_port;
    PCIE_GIGE_EventCallback m_callback = nullptr; ///< under m_mutex
    void* m_callbackContext = nullptr;
};

} // namespace Korva::KRGenTL::GigECard
