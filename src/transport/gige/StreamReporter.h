#pragma once

#include "transport/gev/Gvsp.h"
#include "transport/gev/StreamEvent.h"
#include "transport/gige/StreamSeam.h"

#include <atomic>
#include <mutex>

namespace Korva::KRGenTL {

/// What a stream tells its device and the log about its frames. Any thread may call it; its lock is a leaf.
class StreamReporter {
public:
    explicit StreamReporter(uint16_t channel) : m_channel(channel) {}

    uint16_t channel() const { return m_channel; }

    void setHost(std::shared_ptr<IStreamHost> host);
    /// Null while the stream has no channel.
    std::shared_ptr<IStreamHost> host() const;
    std::string serialNumber() const;

    void frameDelivered(const SGigEFrameInfo& frame);
    /// Raises the event, and keeps the error for logPendingError().
    void frameDropped(const DroppedBlock& block);
    /// Logs the latest dropped frame, once: the fetching thread has time for it, the receiving one has not.
    void logPendingError();

    void countSoftwareTrigger() { ++m_softwareTriggers; }
    void countRelease() { ++m_releases; }
    /// Forgets the pending error too.
    void resetCounts();

    /// `prefix` comes between the line's title and its counters.
    void logStatistics(const GenICam::GigEStreamStatisticsInfo& statistics, const std::string& prefix = {}) const;

private:
    void push(const structStreamEventInfo& event) const;

    const uint16_t m_channel;
    std::atomic<uint64_t> m_softwareTriggers = 0;
    std::atomic<uint64_t> m_releases = 0;

    mutable std::mutex m_mutex;
    std::shared_ptr<IStreamHost> m_host;
    std::string m_serialNumber;
    std::optional<DroppedBlock> m_pendingError;
};

} // namespace Korva::KRGenTL
