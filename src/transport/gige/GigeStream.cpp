/*
 * Controls one image stream by passing its work to one of two receptions, the filter driver's or
 * the socket's, as setDeviceObject chose. Control calls collect payload size, compression data and
 * the monitor flag in m_settings under the control lock; acquisitionStart adds what it reads from
 * the device and hands the whole to the reception. The host must be set before a start, which
 * otherwise fails. Queueing and fetching go straight to the chosen reception, so the flags they
 * read are atomics.
 */
#include "transport/gige/GigeStream.h"

#include "log/Log.h"
#include "qxsdk/infra/Error.h"
#include "transport/common/Failure.h"
#include "transport/gev/Bootstrap.h"
#include "transport/gige/FilterBinding.h"

namespace Korva::KRGenTL {
namespace {

// Serves both as the recommended count and as the ceiling in setBufferCount.
constexpr uint32_t maxBufferCount = 200;

// A register that cannot be read counts as zero, so the stream then starts without resend
// requests.
bool supportsResend(IStreamHost& host)
{
    return (host.getRegisterHostOrder(Bootstrap::GvcpCapability).value_or(0) & Bootstrap::Capability::PacketResend) !=
           0;
}

} // namespace

CGigeStream::CGigeStream(uint16_t channel) : TComponent("GigeVisionStream"), m_reporter(channel) {}

// Start, stop, buffers and statistics must all reach the same object, so m_useDriver has to be
// settled before a start and stay as it is until the stop.
Reception& CGigeStream::reception()
{
    if (m_useDriver)
        return m_driverReception;
    return m_socketReception;
}

// The channel

void CGigeStream::setDeviceObject(std::shared_ptr<IStreamHost> host, const TLInterfacePtr& adapter)
{
    const std::lock_guard lock(m_controlMutex);
    m_reporter.setHost(std::move(host));
    // Without an adapter the stream falls back to the socket reception.
    m_useDriver = adapter && adapter->isGigEDriverInstalled();
    if (m_useDriver)
        QX_LOG_INFO("***************driver load success.***************");
    else
        QX_LOG_ERROR("***************driver load fail.***************");
}

/// The packet size is read anew at each start, since the application may change it.
void CGigeStream::setStreamSocket(std::shared_ptr<BQX::CSockDgram> socket, uint32_t /*packetSize*/, uint32_t deviceIp)
{
    const std::lock_guard lock(m_controlMutex);
    // Both receptions learn the device's address, whichever of them is in use.
    m_socketReception.setSocket(std::move(socket), deviceIp);
    m_driverReception.setDeviceIp(deviceIp);
}

void CGigeStream::setDriverHandle(std::shared_ptr<FilterBinding> binding)
{
    const std::lock_guard lock(m_controlMutex);
    // The handle is taken before the swap, which leaves the previous binding in the parameter.
    // That is destroyed after the lock guard, so a last reference to it is let go outside the
    // control lock.
    m_driverReception.setHandle(binding->handle());
    m_binding.swap(binding);
}

void CGigeStream::releaseChannel()
{
    // Unbinding waits for the link-down callback, whose subscribers may call this stream: hence after the lock.
    std::shared_ptr<FilterBinding> binding;
    const std::lock_guard lock(m_controlMutex);
    if (m_grabbing)
        stop();
    // Locals are destroyed in reverse order, so the mutex is released before `binding` is.
    // Declaring `binding` below the lock guard would run the unbinding under the lock.
    binding.swap(m_binding);
    m_driverReception.setHandle(0);
    m_socketReception.setSocket(nullptr, 0);
    m_reporter.setHost(nullptr);
}

void CGigeStream::setMulticastMonitor(bool on)
{
    const std::lock_guard lock(m_controlMutex);
    // Reaches the reception with the settings of the next start.
    m_settings.monitor = on;
}

void CGigeStream::addSoftwareTriggerCount()
{
    // Takes no lock, so a trigger does not wait for a start or stop in progress. Triggers outside
    // an acquisition are not counted.
    if (m_grabbing)
        m_reporter.countSoftwareTrigger();
}

// Starting and stopping

bool CGigeStream::acquisitionStart(uint32_t grabStrategy)
{
    const std::lock_guard lock(m_controlMutex);
    const std::shared_ptr<IStreamHost> host = m_reporter.host();
    if (!host) {
        QX_LOG_ERROR("m_pDevice is null.");
        return false;
    }

    // These values are read from the device at each start, whereas payload size, compression and
    // monitor flag keep what their setters stored.
    m_settings.stream.resend = supportsResend(*host);
    QX_LOG_INFO("m_bDeviceSupportResend=[%d]", m_settings.stream.resend);
    m_settings.stream.packetSize = readPacketSize(*host);
    m_settings.stream.grabStrategy = grabStrategy;
    host->startStreamEvents();
    m_reporter.resetCounts();
    QX_LOG_INFO("Grab strategy=[%d]", grabStrategy);

    if (!reception().start(m_settings)) {
        // A start may also be refused while an earlier one is still running. The events then
        // belong to that running stream and must go on, so they are stopped just when nothing is
        // being grabbed.
        if (!m_grabbing) {
            host->stopStreamEvents();
            QX_LOG_INFO("Destroy stream event thread success.");
        }
        return false;
    }
    m_grabbing = true;
    return true;
}

/// A size that cannot carry a frame is reported, but does not keep the stream from starting.
uint32_t CGigeStream::readPacketSize(IStreamHost& host) const
{
    const uint32_t value = host.getRegisterHostOrder(Bootstrap::streamChannelPacketSize(getChannel())).value_or(0);
    // The register counts the transport headers too, and they are taken off here. Raising the
    // value to at least the overhead first makes an unreadable or tiny register yield 0 instead of
    // wrapping round.
    const uint32_t size =
        std::max(value & Bootstrap::PacketSize::SizeMask, Gvsp::transportOverhead) - Gvsp::transportOverhead;
    // The first test also protects the division: past it, the divisor is at least 1. The second
    // compares the number of full data packets in a payload with what a block may hold; a payload
    // of 10000 bytes at 1000 data bytes per packet gives 10.
    if (size <= Gvsp::extendedHeaderSize ||
        m_settings.stream.payloadSize / (size - Gvsp::extendedHeaderSize) >= Gvsp::maxPacketsPerBlock - 1) {
        QX_PRINT_FAIL(TLError::OpenStreamChannel, "acquisitionStart(%u) packetSize is not valid",
                      static_cast<unsigned>(getChannel()));
    }
    return size;
}

bool CGigeStream::acquisitionStop()
{
    const std::lock_guard lock(m_controlMutex);
    stop();
    return true;
}

// Expects the control lock to be held. acquisitionStop calls it even when nothing is being
// grabbed, releaseChannel just during an acquisition.
void CGigeStream::stop()
{
    // The statistics are fetched and logged before the reception stops and the counts are reset.
    if (const std::optional<Reception::Statistics> statistics = reception().statistics())
        m_reporter.logStatistics(*statistics);
    // Cleared before the reception stops, so that new software triggers are no longer counted
    // while it winds down.
    m_grabbing = false;
    reception().stop();
    m_reporter.resetCounts();
    if (const std::shared_ptr<IStreamHost> host = m_reporter.host()) {
        host->stopStreamEvents();
        QX_LOG_INFO("destroy stream event Thread Success");
    }
}

// Buffers

bool CGigeStream::setPayLoadSize(uint32_t bytes)
{
    const std::lock_guard lock(m_controlMutex);
    m_settings.stream.payloadSize = bytes;
    return true;
}

/// Asked before buffers are made, so those left by a start that failed are dropped.
bool CGigeStream::getRecommendBufferCount(uint32_t& count)
{
    const std::lock_guard lock(m_controlMutex);
    if (!m_grabbing)
        reception().dropBuffers();
    count = maxBufferCount;
    return true;
}

bool CGigeStream::setBufferCount(uint32_t count)
{
    const std::lock_guard lock(m_controlMutex);
    // The capacity can grow but not shrink. Starting from 8, a request for 5 changes nothing, 20
    // gives 20, and 300 gives 200. Buffers of an idle stream are dropped when it grows; those of a
    // running one stay.
    const uint32_t capacity = std::min(count, maxBufferCount);
    if (capacity > m_bufferCapacity) {
        m_bufferCapacity = capacity;
        if (!m_grabbing)
            reception().dropBuffers();
    }
    return true;
}

bool CGigeStream::queueBuffer(const TLFrameBufferPtr& frame)
{
    // The capacity goes along with each call, so a larger one applies from the next queued frame
    // on, even during an acquisition.
    return reception().queueBuffer(frame, m_bufferCapacity);
}

bool CGigeStream::getNextBuffer(TLFrameBufferPtr& frame, uint32_t timeoutMs)
{
    m_reporter.logPendingError();
    return reception().getNextBuffer(frame, std::chrono::milliseconds(timeoutMs));
}

bool CGigeStream::clearFrameBuffer()
{
    return reception().clearFrameBuffer();
}

bool CGigeStream::setImageCompressInfo(const SImageCompressInfo& info)
{
    const std::lock_guard lock(m_controlMutex);
    m_settings.compress = info;
    return true;
}

bool CGigeStream::syncImageProcessInfo(const TLFrameBufferPtr& frame)
{
    // The socket path needs nothing here and succeeds without looking at the frame.
    if (!m_useDriver)
        return true;
    // A null frame and one of another type both give a null pointer, so the one test below covers
    // them.
    auto* buffer = dynamic_cast<CGevFrameBuffer*>(frame.get());
    if (buffer == nullptr) {
        QX_LOG_ERROR("frmBuffer is null");
        return false;
    }
    const std::lock_guard lock(m_controlMutex);
    buffer->setCompressInfo(m_settings.compress);
    return true;
}

// Limits and counters

bool CGigeStream::setInterPacketTimeout(uint32_t timeout)
{
    return reception().setLimit(Reception::Limit::interPacketTimeout, timeout);
}

bool CGigeStream::setSingleResendMaxPacketNum(uint32_t packets)
{
    return reception().setLimit(Reception::Limit::singleResendPackets, packets);
}

bool CGigeStream::setMaxLostPacketNum(uint32_t packets)
{
    return reception().setLimit(Reception::Limit::lostPackets, packets);
}

bool CGigeStream::setMaxResendRequestRetryByPacket(uint32_t retries)
{
    return reception().setLimit(Reception::Limit::retries, retries);
}

bool CGigeStream::getStatisticsInfo(GenICam::StreamStatisticsInfo& statistics)
{
    const std::optional<Reception::Statistics> counters = reception().statistics();
    if (counters)
        statistics.gige = *counters;
    // When the reception has no statistics, the caller's structure is left untouched and the
    // result is false.
    return counters.has_value();
}

bool CGigeStream::getLostFrameCount(uint32_t& count)
{
    // Unlike getStatisticsInfo, this succeeds even without statistics and then counts from a
    // default record.
    count = lostFrameCount(reception().statistics().value_or(Reception::Statistics()));
    return true;
}

bool CGigeStream::resetStatisticsInfo()
{
    return reception().resetStatistics();
}

} // namespace Korva::KRGenTL
