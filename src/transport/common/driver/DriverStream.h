#pragma once

#include "platform/Driver.h"
#include "transport/common/driver/DeviceRequest.h"
#include "transport/common/driver/HandOutSet.h"
#include "transport/common/driver/RequestSlots.h"
#include "transport/common/driver/StreamCounters.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace Korva::KRGenTL {

/// What a family's driver client answers for each way that a stream call ends.
struct SStreamResults {
    int32_t ok;
    int32_t streamState; ///< not streaming, or no block set up
    int32_t request;     ///< the driver failed the request
    int32_t noSlot;      ///< as many get-buffer requests wait as there are buffers
    int32_t timedOut;
    int32_t noBuffer; ///< the driver answered a get-buffer request without a buffer
    int32_t argument; ///< a buffer that is not out
};

/// The codes of the driver's stream requests.
struct SStreamCodes {
    uint32_t getBuffer;
    uint32_t queueBuffer;
    uint32_t stopStream;
};

/// The stream of one open handle of a driver client whose driver fills buffers of its own and lends them out: the
/// block that the client shares with the driver, the get-buffer requests that wait in its slots, the buffers handed
/// out with what the driver tagged them with and what keeps their memory, and the driver's counters in the block. How
/// a stream starts is the family's own. Any thread may call it; a call holds it by a shared pointer.
///
/// `Block` holds the shared `memory`, its `size`, the `slots` of the waiting requests and `at(offset)`.
template <class Block>
class TDriverStream {
public:
    Platform::Device& device() const { return *m_device; }

    int32_t stop()
    {
        const std::lock_guard busy(m_busy);
        if (!m_streaming.exchange(false))
            return m_results.streamState;
        request(*m_device, m_codes.stopStream);
        return m_results.ok;
    }

    /// Waits for a filled buffer; `lent(record)` gives its address and the tag that it goes back with.
    template <class Record, class Lent>
    int32_t getBuffer(uint64_t& address, std::chrono::milliseconds timeout, Lent lent)
    {
        const std::shared_ptr<const Block> current = block();
        if (!current)
            return m_results.streamState;
        using Outcome = typename SlotRequest<Record>::Outcome;
        const SlotRequest<Record> filled = requestInSlot<Record>(*m_device, m_codes.getBuffer, current->slots, timeout);
        switch (filled.outcome) {
        case Outcome::done: break;
        case Outcome::noSlot: return m_results.noSlot;
        case Outcome::timedOut: return m_results.timedOut;
        case Outcome::failed: return m_results.request;
        }
        const auto [buffer, tag] = lent(filled.record);
        // A buffer that is out already would be read by two frames, and given back by the first while the second reads.
        if (buffer == 0 || !m_handedOut.add(m_handle, buffer, SDriverLoan{tag, m_lentMemory}))
            return m_results.noBuffer;
        address = buffer;
        return m_results.ok;
    }

    /// Gives a buffer that is out back to the driver, in the record that `record(address, tag)` makes.
    template <class MakeRecord>
    int32_t queueBuffer(uint64_t address, MakeRecord record)
    {
        if (!block())
            return m_results.streamState;
        const std::optional<SDriverLoan> loan = m_handedOut.take(m_handle, address);
        if (!loan)
            return m_results.argument;
        const auto made = record(address, loan->tag);
        return request(*m_device, m_codes.queueBuffer, bytesOf(made)) ? m_results.ok : m_results.request;
    }

    /// The driver's counters; nothing without a block.
    std::optional<SDriverCounters> counters() const
    {
        const std::shared_ptr<const Block> current = block();
        return current ? std::optional(DriverCounters::load(current->at(0), m_counterPlaces)) : std::nullopt;
    }

    int32_t resetStatistics() const
    {
        const std::shared_ptr<const Block> current = block();
        if (!current)
            return m_results.streamState;
        DriverCounters::clear(current->at(0), m_counterPlaces);
        return m_results.ok;
    }

protected:
    TDriverStream(uint64_t handle, std::unique_ptr<Platform::Device> device, THandOutSet<SDriverLoan>& handedOut,
                  SStreamCodes codes, SStreamResults results, SCounterPlaces counterPlaces)
        : m_handle(handle), m_handedOut(handedOut), m_codes(codes), m_results(results), m_counterPlaces(counterPlaces),
          m_device(std::move(device)), m_lentMemory(m_device->lentMemory())
    {}
    ~TDriverStream() { m_handedOut.clear(m_handle); }

    std::shared_ptr<const Block> block() const
    {
        const std::lock_guard lock(m_mutex);
        return m_block;
    }

    void setBlock(std::shared_ptr<const Block> block)
    {
        const std::lock_guard lock(m_mutex);
        m_block.swap(block);
    }

    const uint64_t m_handle;
    THandOutSet<SDriverLoan>& m_handedOut;
    const SStreamCodes m_codes;
    const SStreamResults m_results;

    std::mutex m_busy; ///< serialises start and stop; taken before m_mutex
    std::atomic<bool> m_streaming = false;

    mutable std::mutex m_mutex; ///< a leaf

private:
    const SCounterPlaces m_counterPlaces;
    std::shared_ptr<const Block> m_block;
    const std::unique_ptr<Platform::Device> m_device; ///< closed before the block is freed
    const std::shared_ptr<const void> m_lentMemory;   ///< of the buffers that the device lends out
};

} // namespace Korva::KRGenTL
