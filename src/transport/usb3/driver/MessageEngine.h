#pragma once

#include "foundation/utils/ByteReader.h"
#include "platform/Driver.h"
#include "platform/UsbHost.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace Korva::KRGenTL {

/// Keeps transfers waiting on a camera's event endpoint, and hands out each event packet that one of them took.
class CMessageEngine {
public:
    CMessageEngine(Platform::UsbDevice& device, uint8_t endpoint);
    ~CMessageEngine();

    Platform::RequestResult start(uint32_t count, uint32_t size);
    void stop();
    bool running() const;
    /// Copies the next packet to `out`: its length as a u32, then its bytes.
    Platform::RequestResult next(MutableBytes out, std::chrono::milliseconds timeout);
    uint32_t received() const;

private:
    void completed(size_t index, Platform::UsbCompletion completion);
    void submit(size_t index);

    Platform::UsbDevice& m_device;
    const uint8_t m_endpoint;
    mutable std::mutex m_mutex; ///< a leaf, but for the transfers' own
    std::condition_variable m_changed;
    bool m_running = false;
    bool m_gone = false;
    size_t m_pending = 0;
    uint32_t m_received = 0;
    std::vector<std::vector<uint8_t>> m_buffers;
    std::vector<std::unique_ptr<Platform::UsbTransfer>> m_transfers;
    std::deque<std::pair<size_t, size_t>> m_filled; ///< buffer and length
    std::vector<size_t> m_idle;                     ///< transfers that failed or stalled, taken back by the next fetch
    bool m_halted = false;
};

} // namespace Korva::KRGenTL
