#pragma once

#include "platform/Driver.h"
#include "qxsdk/driver/pcie_cl.h"
#include "transport/common/driver/DriverCallback.h"
#include "transport/common/driver/HandOutSet.h"
#include "transport/common/driver/RequestSlots.h"
#include "transport/common/driver/RingMemory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <stop_token>

namespace Korva::KRGenTL::ClCard {

/// Memory that the client shares with the driver: a stream block with its request slots, or an event ring.
struct SharedBlock {
    std::shared_ptr<uint8_t> memory;
    uint32_t size = 0;
    std::shared_ptr<CRequestSlots> slots;               ///< of a stream block
    std::vector<std::shared_ptr<uint8_t>> eventBuffers; ///< of an event ring
    uint32_t eventAllocation = 0;                       ///< the bytes of each event buffer
    CRingMemory held;                                   ///< of a stream block and the driver's buffers

    uint8_t* at(uint32_t offset) const { return memory.get() + offset; }
};

/// The client's state of one open port. Any thread may call it; a call holds it by a shared pointer.
class ClCardContext {
public:
    ClCardContext(uint64_t handle, std::unique_ptr<Platform::Device> device, THandOutSet<SDriverLoan>& handedOut,
                  CNotificationThread& notifications);
    ~ClCardContext();

    Platform::Device& device() const { return *m_device; }

    int32_t start(CLCardStreamParam& param, uint32_t grabStrategy);
    int32_t stop();
    int32_t getBuffer(uint64_t& address, std::chrono::milliseconds timeout);
    int32_t queueBuffer(uint64_t address);
    int32_t statistics(CLCardStreamStatistics& statistics) const;
    int32_t resetStatistics() const;

    int32_t openEvent(CLCardEventParam& param);
    /// Ends early, as on a closed port, once the port is closed or `cancel` asks it to.
    int32_t getEvent(CLCardEventBuffer& buffer, std::chrono::milliseconds timeout, const std::stop_token& cancel = {});
    int32_t queueEvent();

    /// Counts a PCIE_CL_getEventBuffer that found the port, for a close to wait for. The handle table calls it as it
    /// gives the context out, under its own lock: it takes none.
    void enterEventFetch() { ++m_eventFetches; }
    /// Uncounts it. The caller has let go of the context first, so that the close is the last to hold it.
    void leaveEventFetch();
    /// Stops the stream, ends the fetches of events and waits for them, so that the port is free once the close's
    /// hold on the context goes.
    void close();

    TDriverCallback<CLCardStreamEvent*>& streamEvents() { return m_streamEvents; }

private:
    bool makeBlock(const CLCardStreamParam& param);
    std::shared_ptr<const SharedBlock> block() const;
    uint32_t generation() const;
    bool closed() const;
    std::shared_ptr<const SharedBlock> ring() const;

    const uint64_t m_handle;
    THandOutSet<SDriverLoan>& m_handedOut;

    std::mutex m_busy; ///< serialises start and stop; taken before m_mutex
    std::atomic<bool> m_streaming = false;

    mutable std::mutex m_mutex; ///< a leaf; guards the members below it
    std::shared_ptr<const SharedBlock> m_block;
    std::shared_ptr<const SharedBlock> m_ring;
    /// Counts the driver's releases of its buffers. A buffer lent out before the last one belongs to no ring: when its
    /// frame lets it go, it goes back to no one.
    uint32_t m_generation = 0;
    bool m_closed = false;
    std::atomic<unsigned> m_eventFetches = 0; ///< under way; uncounted under m_mutex
    std::condition_variable m_eventFetched;

    TDriverCallback<CLCardStreamEvent*> m_streamEvents;
    const std::unique_ptr<Platform::Device> m_device; ///< closed before the shared memory is freed
    const std::shared_ptr<const void> m_lentMemory;   ///< of the buffers that the device lends out
};

} // namespace Korva::KRGenTL::ClCard
