#pragma once

#include "platform/Driver.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace Korva::KRGenTL {

/// Bounds the requests that may wait on a driver at once, as a driver has one slot for each buffer that it was given.
/// A slot that is out stays counted against the set it came from, also when the set has been resized meanwhile.
class CRequestSlots {
public:
    class Lease {
    public:
        explicit Lease(std::shared_ptr<CRequestSlots> slots) : m_slots(std::move(slots)) {}
        Lease(Lease&&) = default;
        Lease& operator=(Lease&&) = default;
        ~Lease()
        {
            if (m_slots)
                m_slots->giveBack();
        }

    private:
        std::shared_ptr<CRequestSlots> m_slots;
    };

    explicit CRequestSlots(unsigned count) : m_free(count) {}

    /// Nothing when every slot is out.
    static std::optional<Lease> take(const std::shared_ptr<CRequestSlots>& slots)
    {
        const std::lock_guard lock(slots->m_mutex);
        if (slots->m_free == 0)
            return std::nullopt;
        --slots->m_free;
        return Lease(slots);
    }

private:
    void giveBack()
    {
        const std::lock_guard lock(m_mutex);
        ++m_free;
    }

    std::mutex m_mutex; ///< a leaf
    unsigned m_free;
};

/// What a get-buffer request in one of the driver's slots came to.
template <class Record>
struct SlotRequest {
    enum class Outcome { done, noSlot, timedOut, failed };

    Outcome outcome = Outcome::failed;
    Record record{};
};

/// Makes the request in a slot of `slots`, and waits at most `timeout` for the driver to fill the record.
template <class Record>
SlotRequest<Record> requestInSlot(Platform::Device& device, uint32_t code, const std::shared_ptr<CRequestSlots>& slots,
                                  std::chrono::milliseconds timeout)
{
    using Outcome = typename SlotRequest<Record>::Outcome;
    SlotRequest<Record> request;
    const std::optional<CRequestSlots::Lease> slot = CRequestSlots::take(slots);
    if (!slot) {
        request.outcome = Outcome::noSlot;
        return request;
    }
    auto* out = reinterpret_cast<uint8_t*>(&request.record);
    switch (device.request(code, {}, {out, sizeof request.record}, timeout)) {
    case Platform::RequestResult::done: request.outcome = Outcome::done; break;
    case Platform::RequestResult::timedOut: request.outcome = Outcome::timedOut; break;
    default: request.outcome = Outcome::failed; break;
    }
    return request;
}

} // namespace Korva::KRGenTL
