#pragma once

#include "platform/Driver.h"
#include "qxsdk/driver/pcie.h"
#include "transport/common/driver/DriverCallback.h"
#include "transport/common/driver/DriverStream.h"
#include "transport/common/driver/RingMemory.h"

#include <chrono>

namespace Korva::KRGenTL::PcieDriver {

/// The memory that the client shares with the driver while it streams, and the slots of its waiting requests.
struct StreamBlock {
    std::shared_ptr<uint8_t> memory;
    uint32_t size = 0;
    uint32_t bufferSize = 0;
    uint32_t bufferCount = 0;
    std::shared_ptr<CRequestSlots> slots;
    CRingMemory held; ///< of the block and the driver's buffers

    uint8_t* at(uint32_t offset) const { return memory.get() + offset; }
};

using EventCallback = TDriverCallback<const PCIeEventRecord*, int>;

/// The client's state of one open device. Any thread may call it; a call holds it by a shared pointer.
class PcieContext final : public TDriverStream<StreamBlock> {
public:
    PcieContext(uint64_t handle, std::unique_ptr<Platform::Device> device, THandOutSet<SDriverLoan>& handedOut,
                CNotificationThread& notifications);
    ~PcieContext();

    EventCallback& events() { return m_events; }

    int32_t start(uint32_t bufferSize, uint32_t bufferCount);
    int32_t getBuffer(uint64_t& address, std::chrono::milliseconds timeout);
    int32_t queueBuffer(uint64_t address);
    int32_t statistics(PCIeStreamStatistics& statistics) const;

private:
    bool makeBlock(uint32_t bufferSize, uint32_t bufferCount);

    EventCallback m_events;
};

} // namespace Korva::KRGenTL::PcieDriver
