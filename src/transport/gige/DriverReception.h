#pragma once

#include "qxsdk/driver/gige_filter.h"
#include "transport/gev/BlockDelivery.h"
#include "transport/gige/Reception.h"
#include "transport/gige/StreamReporter.h"

namespace Korva::KRGenTL {

/// Reception through the filter driver, which reassembles, asks for resends and counts. Frames stay in its memory.
///
/// Lock order: the settings lock, then the delivery's, then the driver client's.
class DriverReception final : public Reception {
public:
    explicit DriverReception(StreamReporter& reporter) : m_reporter(reporter) {}
    ~DriverReception() override { stop(); }

    /// 0 for none. Not while started.
    void setHandle(uint64_t handle) { m_handle = handle; }
    void setDeviceIp(uint32_t deviceIp) { m_deviceIp = deviceIp; }

    bool start(const Settings& settings) override;
    void stop() override;
    bool queueBuffer(const TLFrameBufferPtr& frame, size_t capacity) override;
    void dropBuffers() override { m_delivery.stop(); }
    bool getNextBuffer(TLFrameBufferPtr& frame, std::chrono::milliseconds timeout) override;
    bool clearFrameBuffer() override;
    bool setLimit(Limit limit, uint32_t value) override;
    std::optional<Statistics> statistics() override;
    bool resetStatistics() override;

private:
    enum class Fetch { delivered, timedOut };

    bool configureAndStart(const Settings& settings);
    /// At the start of a grab, a refused time-out is logged without its value.
    bool handOver(Limit limit, bool atStart = false);
    std::optional<DriverBlock> getBlock(std::chrono::milliseconds timeout);
    void logSlowTrigger(Fetch fetch);
    static void driverStreamEventCallback(uint64_t handle, const SFilterStreamEvent* event, void* reception);

    /// The log prints handles in 32 bits, which hold all of them.
    uint32_t handle() const { return static_cast<uint32_t>(m_handle); }

    StreamReporter& m_reporter;
    std::atomic<uint64_t> m_handle = 0;
    uint32_t m_deviceIp = 0;
    BlockDelivery m_delivery;

    std::mutex m_settingsMutex; ///< guards the two below
    bool m_started = false;
    std::array<uint32_t, 4> m_limits{0, Reassembler::noLimit, Reassembler::noLimit, 3}; ///< by Limit

    std::atomic<uint32_t> m_previousResendCount = 0;
    std::atomic<uint64_t> m_previousTriggerDelay = 0; ///< microseconds
    /// Frames that the driver counted as received, and that proved shorter than their image.
    std::atomic<uint32_t> m_incompleteFrames = 0;
};

} // namespace Korva::KRGenTL
