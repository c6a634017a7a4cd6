#pragma once

#include "platform/Driver.h"
#include "platform/UsbHost.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace Korva::KRGenTL {

/// Keeps transfers waiting on a camera's event endpoint, each into a buffer of the client's message ring, and hands out
/// each buffer that took a packet until the client queues it again. It counts into the ring's counters.
class CMessageEngine {
public:
    CMessageEngine(Platform::UsbDevice& device, uint8_t endpoint);
    ~CMessageEngine();

    /// `ring` is the address of a message ring of `size` bytes, which stays valid until stop().
    Platform::RequestResult start(uint64_t ring, uint32_t size);
    void stop();
    bool running() const;
    /// The address of the next buffer that took a packet.
    Platform::RequestResult next(uint64_t& record, std::chrono::milliseconds timeout);
    /// Takes a buffer back that next() handed out.
    Platform::RequestResult queue(uint64_t record);

private:
    struct Buffer {
        uint8_t* record;
        uint32_t size;
        bool out = false; ///< filled, or handed out: not submitted until queued
    };

    void completed(size_t index, Platform::UsbCompletion completion);
    void submit(size_t index);
    void count(uint32_t offset);

    Platform::UsbDevice& m_device;
    const uint8_t m_endpoint;
    mutable std::mutex m_mutex; ///< a leaf, but for the transfers' own
    std::condition_variable m_changed;
    bool m_running = false;
    bool m_gone = false;
    size_t m_pending = 0;
    uint8_t* m_ring = nullptr;
    std::vector<Buffer> m_buffers;
    std::vector<std::unique_ptr<Platform::UsbTransfer>> m_transfers;
    std::deque<size_t> m_filled;
    std::vector<size_t> m_idle; ///< transfers that failed or stalled, taken back by the next fetch
    bool m_halted = false;
};

} // namespace Korva::KRGenTL
