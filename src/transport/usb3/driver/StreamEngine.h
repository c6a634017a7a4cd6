#pragma once

#include "platform/Driver.h"
#include "platform/UsbHost.h"
#include "transport/usb3/driver/DriverProtocol.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Korva::KRGenTL {

/// Fills the client's buffers from a camera's stream endpoint: per frame a leader transfer, the payload transfers
/// straight into the buffer, and a trailer transfer, all submitted at once. A transfer that does not begin with a
/// leader where one is due starts the frame again, so the stream finds its way back after a lost or lying transfer.
class CStreamEngine {
public:
    struct Counters {
        uint32_t delivered = 0;
        uint32_t incomplete = 0;
        uint32_t refusedSubmissions = 0;
    };

    CStreamEngine(Platform::UsbDevice& device, uint8_t endpoint);
    ~CStreamEngine();

    Platform::RequestResult start(const U3vDriver::StreamStart& setup);
    void stop();
    /// The address of the next filled buffer.
    Platform::RequestResult next(uint64_t& record, std::chrono::milliseconds timeout);
    Platform::RequestResult queue(uint64_t record);
    Counters counters() const;
    void resetCounters();
    /// Frames that arrived and were not fetched are dropped; their buffers take the next ones.
    void clearFilled();
    bool running() const;

private:
    struct Step {
        uint64_t offset; ///< in the buffer
        uint32_t size;
    };

    void beginFrame(std::unique_lock<std::mutex>& lock);
    void completed(size_t index, Platform::UsbCompletion completion);
    void finishFrame(std::unique_lock<std::mutex>& lock);
    void cancelRest(size_t after);

    Platform::UsbDevice& m_device;
    const uint8_t m_endpoint;

    mutable std::mutex m_mutex; ///< a leaf, but for the transfers' own
    std::condition_variable m_changed;
    bool m_running = false;
    bool m_gone = false;   ///< the device left: nothing is submitted again
    bool m_halted = false; ///< the endpoint stalled, and waits to be cleared
    bool m_refusalLogged = false;
    std::chrono::steady_clock::time_point m_retryAt;
    std::vector<Step> m_steps; ///< leader, payload transfers, final transfers, trailer
    std::vector<std::unique_ptr<Platform::UsbTransfer>> m_transfers;
    std::deque<uint8_t*> m_free;
    std::deque<uint8_t*> m_filled;
    uint8_t* m_current = nullptr;
    size_t m_pending = 0;
    bool m_leaderSeen = false;
    bool m_broken = false;
    std::optional<size_t> m_trailerStep;
    uint64_t m_payloadBytes = 0;
    std::chrono::steady_clock::time_point m_frameStart;
    Counters m_counters;
};

} // namespace Korva::KRGenTL
