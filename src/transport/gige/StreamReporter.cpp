/*
 * Turns delivered and dropped frames into events for whichever host is set at that moment, and
 * keeps the latest named error for the log. A drop parks its error under the mutex, and
 * logPendingError() later takes it out on the caller's thread. The same mutex covers the host and
 * serial number, while the trigger and release counts are atomics outside it.
 */
#include "transport/gige/StreamReporter.h"

#include "log/Log.h"

#include <utility>

namespace Korva::KRGenTL {
namespace {

/// Null for what is no stream error.
const char* errorName(StreamEvent event)
{
    switch (event) {
    case StreamEvent::packetLost: return "ERROR_PACKET_LOST";
    case StreamEvent::imageError: return "ERROR_IMAGE_ERROR";
    case StreamEvent::tooManyConsecutiveResends: return "ERROR_TOO_MANY_CONSECUTIVE_RESENDS";
    case StreamEvent::tooManyLostPackets: return "ERROR_TOO_MANY_LOST_PACKET";
    case StreamEvent::tooManyResendRetries: return "ERROR_TOO_MANY_RESEND_REQUEST_RETRY_BY_PACKET";
    default: return nullptr;
    }
}

} // namespace

void StreamReporter::setHost(std::shared_ptr<IStreamHost> host)
{
    // Read before locking, since serialNumber() takes the same non-recursive mutex. A null host
    // keeps the serial number already known, so later log lines still name the device.
    const std::string serial = host ? host->serialNumber() : serialNumber();
    const std::lock_guard lock(m_mutex);
    // The swap leaves the old host in the parameter, which outlives the lock, so a last reference
    // is not destroyed with the mutex held.
    m_host.swap(host);
    m_serialNumber = serial;
}

std::shared_ptr<IStreamHost> StreamReporter::host() const
{
    const std::lock_guard lock(m_mutex);
    return m_host;
}

std::string StreamReporter::serialNumber() const
{
    const std::lock_guard lock(m_mutex);
    return m_serialNumber;
}

void StreamReporter::frameDelivered(const SGigEFrameInfo& frame)
{
    push({structStreamEventInfo::kindFrameDelivered, static_cast<uint32_t>(StreamEvent::frameDelivered), m_channel,
          frame.blockId, frame.timeStamp, 0});
}

void StreamReporter::frameDropped(const DroppedBlock& block)
{
    {
        const std::lock_guard lock(m_mutex);
        // An overridden block discards the pending error and raises no event.
        if (block.reason == StreamEvent::overridden) {
            m_pendingError.reset();
            return;
        }
        // A reason without a name leaves an earlier pending error in place, yet its event is still
        // raised below.
        if (errorName(block.reason) != nullptr)
            m_pendingError = block;
    }
    push({structStreamEventInfo::kindFrameError, static_cast<uint32_t>(block.reason), m_channel, block.blockId,
          block.timeStamp, block.status});
}

void StreamReporter::logPendingError()
{
    std::unique_lock lock(m_mutex);
    // Taking and clearing under one lock lets only one of two callers log the error. The unlock
    // must come before serialNumber(), which locks again.
    const std::optional<DroppedBlock> error = std::exchange(m_pendingError, std::nullopt);
    lock.unlock();
    if (!error)
        return;

    if (error->reason == StreamEvent::imageError)
        QX_LOG_ERROR("%s(%" PRIu64 "), imageErrStatus = 0x%x, SerialNumber=[%s]", errorName(error->reason),
                     error->blockId, error->status, serialNumber().c_str());
    else
        QX_LOG_ERROR("%s(%" PRIu64 "), SerialNumber=[%s]", errorName(error->reason), error->blockId,
                     serialNumber().c_str());
}

void StreamReporter::resetCounts()
{
    const std::lock_guard lock(m_mutex);
    m_pendingError.reset();
    m_softwareTriggers = 0;
    m_releases = 0;
}

void StreamReporter::logStatistics(const GenICam::GigEStreamStatisticsInfo& statistics, const std::string& prefix) const
{
    QX_LOG_INFO("GIGE statistics info:%ssoftwareTrigger=[%" PRIu64 "], imageReceived=[%u], fps=[%0.2f], "
                "lostPacket=[%u], resendPacket=[%u], errorImage=[%u], lostPacketImage=[%u], overrideImage=[%u], "
                "missingBlock=[%u], releaseFrameTimes=[%" PRIu64 "], SerialNumber=[%s]",
                prefix.c_str(), m_softwareTriggers.load(), statistics.imageReceived, statistics.fps,
                statistics.lostPacket, statistics.resendPacket, statistics.imageError, statistics.lostPacketBlock,
                statistics.overrideImage, statistics.missingBlockID, m_releases.load(), serialNumber().c_str());
}

void StreamReporter::push(const structStreamEventInfo& event) const
{
    // host() returns a copy made under the lock, which keeps the device alive through a call made
    // without it.
    if (const std::shared_ptr<IStreamHost> device = host())
        device->pushStreamEvent(event);
}

} // namespace Korva::KRGenTL
