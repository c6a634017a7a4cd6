/*
 * Receives a stream through the filter driver, which gathers packets into blocks and lends them
 * out. start() prepares the delivery, then configures and starts the filter; getNextBuffer()
 * borrows blocks and has m_delivery turn them into frames until one is complete, one fails or time
 * runs out. Limits are kept here and handed to the driver at each start, or at once while it runs.
 * Frames that the delivery finds incomplete are counted here and worked into the driver's
 * counters.
 */
#include "transport/gige/DriverReception.h"

#include "log/Log.h"
#include "qxsdk/infra/Time.h"
#include "transport/common/driver/DeviceRequest.h"
#include "transport/gev/decoder/PayloadDecoder.h"
#include "transport/gige/CommandChannel.h"
#include "transport/gige/filter/FilterProtocol.h"

namespace Korva::KRGenTL {
namespace {

using Limit = Reception::Limit;

bool setDriverLimit(uint64_t handle, Limit limit, uint32_t value)
{
    const SStreamControlInfo control{value};
    switch (limit) {
    case Limit::interPacketTimeout: return setStreamControlInfo(handle, &control);
    case Limit::singleResendPackets: return setSingleResendMaxPacketNum(handle, value);
    case Limit::lostPackets: return setMaxLostPacketNum(handle, value);
    case Limit::retries: return setResendRequestRetryByPacket(handle, value);
    }
    return false;
}

} // namespace

// Starting and stopping

bool DriverReception::start(const Settings& settings)
{
    // The same mutex guards setLimit, so a new limit is either stored in time for the hand-over at
    // the start or passed to the running driver.
    const std::lock_guard lock(m_settingsMutex);
    if (m_started)
        return false;
    m_previousResendCount = 0;
    m_incompleteFrames = 0;
    m_delivery.start(makePayloadDecoder(settings.compress));
    m_started = configureAndStart(settings);
    return m_started;
}

bool DriverReception::configureAndStart(const Settings& settings)
{
    // The buffer count is what is queued by now, so buffers have to be queued before the start to
    // be counted.
    const SFilterInfo info{.payloadSize = settings.stream.payloadSize,
                           .bufferCount = static_cast<uint32_t>(m_delivery.queuedCount()),
                           .packetSize = settings.stream.packetSize,
                           .channel = m_reporter.channel(),
                           .controlPort = m_reporter.host()->getCmdLocalPort(),
                           .monitor = settings.monitor,
                           .deviceIp = swapWireOrder(m_deviceIp)};
    if (!setFilterInfo(handle(), &info)) {
        QX_LOG_ERROR("setFilterInfo error, handle:%x, port:%d.", handle(), info.controlPort);
        return false;
    }

    // Only now is there a block to hold the settings.
    setNeedResend(handle(), settings.stream.resend);
    setStreamEventCallback(handle(), driverStreamEventCallback, this);
    if (!handOver(Limit::interPacketTimeout, true) || !handOver(Limit::singleResendPackets) ||
        !handOver(Limit::lostPackets) || !handOver(Limit::retries)) {
        QX_LOG_ERROR("setDriverStreamInfo error, handle:%x.", handle());
        return false;
    }
    if (!startFilter(handle(), settings.stream.grabStrategy)) {
        QX_LOG_ERROR("startFilter error, handle:%x, strategy:%d.", handle(), settings.stream.grabStrategy);
        return false;
    }
    return true;
}

void DriverReception::stop()
{
    setStreamEventCallback(handle(), nullptr, this);
    const std::lock_guard lock(m_settingsMutex);
    stopFilter(handle());
    m_delivery.stop();
    m_started = false;
}

// The driver hands back the pointer registered with the callback, so that has to be the reception
// itself for the cast to hold.
void DriverReception::driverStreamEventCallback(uint64_t /*handle*/, const SFilterStreamEvent* event, void* reception)
{
    static_cast<DriverReception*>(reception)->m_reporter.frameDropped(
        {static_cast<StreamEvent>(event->event), event->blockId, event->timeStamp, event->detail});
}

// Frames

bool DriverReception::queueBuffer(const TLFrameBufferPtr& frame, size_t capacity)
{
    const BlockDelivery::Queued queued = m_delivery.queueBuffer(frame, capacity);
    if (queued == BlockDelivery::Queued::released)
        m_reporter.countRelease();
    return queued != BlockDelivery::Queued::refused;
}

bool DriverReception::getNextBuffer(TLFrameBufferPtr& frame, std::chrono::milliseconds timeout)
{
    using namespace std::chrono;
    // One deadline serves all blocks: with a timeout of 1000 ms and an incomplete block after 300,
    // the next wait is 700. Rounding up keeps a rest of 0.2 ms from becoming no wait at all.
    const steady_clock::time_point deadline = steady_clock::now() + timeout;
    while (const std::optional<DriverBlock> block = getBlock(ceil<milliseconds>(deadline - steady_clock::now()))) {
        const auto [outcome, info] = m_delivery.deliver(*block, frame);
        if (outcome == BlockDelivery::Outcome::failed)
            return false;
        if (outcome == BlockDelivery::Outcome::delivered) {
            m_reporter.frameDelivered(info);
            logSlowTrigger(Fetch::delivered);
            return true;
        }
        // The driver has counted this block as received; statistics() moves it to the lost ones.
        ++m_incompleteFrames;
        m_reporter.frameDropped({StreamEvent::packetLost, info.blockId, info.timeStamp, info.status});
    }

    QX_LOG_TRACE("SerialNumber=[%s], getDataItem Timeout=[%u]us", m_reporter.serialNumber().c_str(),
                 static_cast<uint32_t>(timeout.count() * 1000));
    logSlowTrigger(Fetch::timedOut);
    return false;
}

std::optional<DriverBlock> DriverReception::getBlock(std::chrono::milliseconds timeout)
{
    // The loan outlives this call, so it keeps the handle that the item came from, even if
    // m_handle changes.
    const uint64_t binding = m_handle;
    uint64_t address = 0;
    // Past the deadline the rest can be negative and becomes 0, so the driver is still asked once.
    if (!getDataItem(binding, static_cast<uint32_t>(std::max<int64_t>(timeout.count(), 0)), &address))
        return std::nullopt;

    auto* base = pointerAt<uint8_t>(address);
    // Made before the item is read, so that every way out gives it back. The packets in the block
    // point into the item and are good only while the loan lives.
    std::shared_ptr<void> loan(base, [binding](void* item) { releaseDataItem(binding, addressOf(item)); });
    const SFilterDataItem& item = *pointerAt<SFilterDataItem>(address);
    // If the count went from 40 to 47, this block is given 7. If it went back, as after a reset,
    // the block gets 0 instead of a wrapped difference.
    const uint32_t resent = statistics().value_or(Statistics()).resendPacket;
    const uint32_t resentBefore = m_previousResendCount.exchange(resent);
    return DriverBlock{.leaderPacket = {base + item.leaderOffset, item.leaderLength},
                       .payload = {base + item.payloadOffset, item.payloadLength},
                       .trailerPacket = {base + item.trailerOffset, item.trailerLength},
                       .receiveTime = item.receiveTime,
                       .resendPacketCount = resent - std::min(resent, resentBefore),
                       .loan = std::move(loan)};
}

/// Logs the counters when a software trigger's frame takes three times as long as the one before it.
void DriverReception::logSlowTrigger(Fetch fetch)
{
    constexpr uint64_t firstFramePatience = 1'000'000;
    const std::shared_ptr<IStreamHost> host = m_reporter.host();
    const uint64_t triggerTime = host ? host->lastCommandTime() : 0;
    if (triggerTime == 0)
        return;

    const uint64_t delay = Infra::CTime::getCurrentMicroSecond() - triggerTime;
    const uint64_t previous = m_previousTriggerDelay;
    // After a previous delay of 20,000 us, anything above 60,000 is slow. Without an earlier
    // frame, only a timeout more than a second after the trigger is.
    const bool isSlow = previous != 0 ? delay > 3 * previous : fetch == Fetch::timedOut && delay > firstFramePatience;
    const std::optional<Statistics> counters = isSlow ? statistics() : std::nullopt;
    if (counters)
        m_reporter.logStatistics(*counters,
                                 "Time since the last triggering of usage=[" + std::to_string(delay) + "]us, ");
    // Clearing the time ends the watch on this trigger, so later timeouts do not log it again. The
    // host is not null here, as triggerTime would be 0 without one.
    if (counters || fetch == Fetch::delivered)
        host->clearLastCommandTime();
    if (fetch == Fetch::delivered)
        m_previousTriggerDelay = delay;
}

bool DriverReception::clearFrameBuffer()
{
    // Without the leading colons the name would mean this method, not the driver's function.
    const bool cleared = ::clearFrameBuffer(handle());
    if (!cleared)
        QX_LOG_ERROR("clearFrameBuffer error, handle:%x.", handle());
    return cleared;
}

// Settings and counters

bool DriverReception::setLimit(Limit limit, uint32_t value)
{
    const std::lock_guard lock(m_settingsMutex);
    // Kept even when the driver refuses it or is not started, so the next start uses it.
    m_limits[static_cast<size_t>(limit)] = value;
    return !m_started || handOver(limit);
}

bool DriverReception::handOver(Limit limit, bool atStart)
{
    const LimitNames names = namesOf(limit);
    const uint32_t value = m_limits[static_cast<size_t>(limit)];
    const bool accepted = setDriverLimit(handle(), limit, value);
    if (accepted)
        QX_LOG_INFO("%s success, %s:%d.", names.call, names.value, value);
    else if (atStart && limit == Limit::interPacketTimeout)
        QX_LOG_ERROR("%s error, handle:%x.", names.call, handle());
    else
        QX_LOG_ERROR("%s error, handle:%x, %s:%d.", names.call, handle(), names.value, value);
    return accepted;
}

std::optional<Reception::Statistics> DriverReception::statistics()
{
    SFilterStatistics driver;
    if (!getStreamStatistics(handle(), &driver)) {
        QX_LOG_TRACE("getStreamStatistics error, handle:%x.", handle());
        return std::nullopt;
    }

    Statistics counters{.fps = driver.fps, .bandwidth = driver.bandwidth};
    Filter::forEachCounter(counters, driver, [](uint32_t& copy, uint32_t value) { copy = value; });
    // Of 100 received with 3 incomplete, 97 stay received and 3 more count as lost. The minimum
    // keeps the count from wrapping below 0.
    const uint32_t incomplete = m_incompleteFrames;
    counters.imageReceived -= std::min(incomplete, counters.imageReceived);
    counters.lostPacketBlock += incomplete;
    return counters;
}

bool DriverReception::resetStatistics()
{
    // The driver does not keep this count, so it has to be cleared along with the driver's own.
    m_incompleteFrames = 0;
    const bool reset = resetStreamStatistics(handle());
    if (!reset)
        QX_LOG_TRACE("resetStreamStatistics error, handle:%x.", handle());
    return reset;
}

} // namespace Korva::KRGenTL
