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
#include <set>
#include <thread>
#include <vector>

namespace Korva::KRGenTL {

/// The client's buffers of one stream: those free for the next frame, and those filled and not yet fetched. The
/// engines of a camera's cables share it.
struct CFramePool {
    std::mutex mutex; ///< a leaf
    std::condition_variable changed;
    uint64_t generation = 0; ///< counts the changes, so that a waiter misses none
    std::deque<uint8_t*> free;
    std::deque<uint8_t*> filled;
    std::set<uint8_t*> out; ///< fetched and not queued back: they stay out across a stop and a start of the same ring
    /// The client's ring, into which the counters go; null without one.
    uint8_t* ring = nullptr;
    bool streaming = false; ///< from the start, when the buffers that are not out became free, to the stop
    /// The whole frames and their bytes since the rates were last worked out.
    std::chrono::steady_clock::time_point windowStart;
    uint64_t windowFrames = 0;
    uint64_t windowBytes = 0;

    /// Under the mutex.
    void touched()
    {
        ++generation;
        changed.notify_all();
    }
    /// Under the mutex: counts a frame in the ring.
    void counted(bool whole, uint64_t payloadBytes);
    /// Under the mutex: the rates of the frames since the last time, into the ring.
    void rollRates(std::chrono::steady_clock::time_point now);
};

/// Fills the client's buffers from one stream endpoint: per frame a leader transfer, the payload transfers straight
/// into the buffer, and a trailer transfer. The kernel lends all programs together little memory for transfers in
/// flight (usbfs_memory_mb, 16 MB by default), so a stream keeps at most `InFlightBudget` bytes of them under way, and
/// submits the rest of a frame as the first complete; a frame of any size streams. A transfer that does not begin with
/// a leader where one is due starts the frame again, so the stream finds its way back after a lost or lying transfer.
class CStreamEngine {
public:
    /// Two payload transfers of 0x344000 bytes with the leader, so that the camera never waits for the host; and two
    /// cameras within the kernel's default limit.
    static constexpr uint64_t InFlightBudget = 8 << 20;

    /// The engine's own; the stream's go into the client's ring.
    struct Counters {
        uint32_t delivered = 0;
        uint32_t incomplete = 0;
        uint32_t refusedSubmissions = 0;
    };

    CStreamEngine(Platform::UsbDevice& device, uint8_t endpoint, std::shared_ptr<CFramePool> pool);
    ~CStreamEngine();

    /// Takes its buffers from the pool, which the caller fills.
    Platform::RequestResult start(const U3vDriver::StreamStart& setup);
    void stop();
    /// On the caller's thread: clears a halt, and begins a frame when a buffer is free and the pause has passed.
    void serve();
    /// When serve() should be called again though nothing changed; max when only a change can help.
    std::chrono::steady_clock::time_point retryAt() const;
    Counters counters() const;
    bool running() const;
    bool gone() const;

private:
    struct Step {
        uint64_t offset; ///< in the buffer
        uint32_t size;
    };

    void beginFrame(std::unique_lock<std::mutex>& lock);
    void submitSteps();
    bool frameEnded() const;
    bool isShort(const uint8_t* buffer) const;
    void completed(size_t index, Platform::UsbCompletion completion);
    void finishFrame(std::unique_lock<std::mutex>& lock);
    void cancelRest(size_t after);

    Platform::UsbDevice& m_device;
    const uint8_t m_endpoint;
    const std::shared_ptr<CFramePool> m_pool;

    mutable std::mutex m_mutex; ///< before the pool's; a leaf but for that and the transfers' own
    std::condition_variable m_changed;
    bool m_running = false;
    bool m_gone = false;   ///< the device left: nothing is submitted again
    bool m_halted = false; ///< the endpoint stalled, and waits to be cleared
    bool m_refusalLogged = false;
    std::chrono::steady_clock::time_point m_retryAt;
    std::vector<Step> m_steps; ///< leader, payload transfers, final transfers, trailer
    std::vector<std::unique_ptr<Platform::UsbTransfer>> m_transfers;
    uint8_t* m_current = nullptr;
    size_t m_pending = 0;
    size_t m_nextStep = 0; ///< of the current frame, the first not yet submitted
    uint64_t m_inFlightBytes = 0;
    bool m_leaderSeen = false;
    bool m_broken = false;
    bool m_payloadCut = false; ///< a payload transfer came short: the payload ended there
    uint64_t m_expectedPayload = 0;
    bool m_fixedLength = true; ///< every frame holds the whole payload
    std::optional<size_t> m_trailerStep;
    size_t m_leaderLength = 0;  ///< bytes of the leader's transfer
    size_t m_trailerLength = 0; ///< bytes of the trailer's transfer
    uint64_t m_payloadBytes = 0;
    std::chrono::steady_clock::time_point m_frameStart;
    Counters m_counters;
};

/// A camera's stream over its cable, or over its two cables, whose frames fill the buffers of one ring: a camera of two
/// cables sends each frame whole over one of them, and the frames are handed out in the order in which they arrived.
/// The ring is kept across a stop: a start with the same ring leaves the buffers that are out where they are, and
/// fills them again once they are queued back.
class CFrameStream {
public:
    CFrameStream(Platform::UsbDevice& device, uint8_t endpoint);
    ~CFrameStream();

    /// With `auxiliary`, the frames come over both cables.
    Platform::RequestResult start(const U3vDriver::StreamStart& setup, Platform::UsbDevice* auxiliary = nullptr,
                                  uint8_t auxiliaryEndpoint = 0);
    void stop();
    /// Forgets the ring, which its client frees next; refused while streaming.
    Platform::RequestResult release();
    /// The address of the next filled buffer.
    Platform::RequestResult next(uint64_t& record, std::chrono::milliseconds timeout);
    /// A buffer that next() handed out, also before a stop; it takes a frame again once the stream runs.
    Platform::RequestResult queue(uint64_t record);
    /// Frames that arrived and were not fetched are dropped; their buffers take the next ones.
    void clearFilled();
    bool running() const;
    /// Whether the stream runs over two cables.
    bool overTwoCables() const;

private:
    void serveAll();
    void forgetRing();

    const std::shared_ptr<CFramePool> m_pool = std::make_shared<CFramePool>();
    std::vector<uint8_t*> m_buffers; ///< of the ring that the driver knows, to tell its buffers from others
    /// Works the rates out once a second while the stream runs, whether frames come or not.
    std::jthread m_rates;
    std::condition_variable_any m_ratesWake;
    CStreamEngine m_main;
    mutable std::mutex m_mutex; ///< guards the auxiliary engine; before the engines' own
    std::unique_ptr<CStreamEngine> m_auxiliary;
};

} // namespace Korva::KRGenTL
