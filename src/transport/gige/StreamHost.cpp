/*
 * Forwards stream requests to the command channel and carries stream events to the device's
 * signals. An event that passes the filter waits in the pump until the pump's thread emits it, so
 * the thread reporting a frame does not run the listeners.
 */
#include "transport/gige/StreamHost.h"

#include "qxsdk/infra/Time.h"

namespace Korva::KRGenTL {

// m_signals must copy the pointer before the lambda's capture moves it away; this holds because
// m_events is declared after it.
CStreamHost::CStreamHost(std::shared_ptr<CCommandChannel> command, std::shared_ptr<DeviceSignals> signals,
                         std::string serialNumber)
    : m_command(std::move(command)), m_signals(signals), m_serialNumber(std::move(serialNumber)),
      m_events("StreamEvent", "streamEventThread",
               [signals = std::move(signals)](const structStreamEventInfo& event) { signals->streamEvent.emit(event); })
{}

void CStreamHost::requestPacketResend(uint16_t channel, uint64_t blockId, uint32_t firstPacketId, uint32_t lastPacketId,
                                      bool extendedIds)
{
    m_command->requestPacketResend({channel, blockId, firstPacketId, lastPacketId, extendedIds});
}

void CStreamHost::pushStreamEvent(const structStreamEventInfo& event)
{
    // Waking the thread delays the frame that is being handed out, so it is not done for nobody.
    constexpr uint32_t kinds = structStreamEventInfo::kindFrameError | structStreamEventInfo::kindFrameDelivered;
    if ((event.kind & kinds) != 0 && m_signals->wantsStreamEvents())
        m_events.push(event);
}

void CStreamHost::noteCommandTime()
{
    m_lastCommandTime = Infra::CTime::getCurrentMicroSecond();
}

} // namespace Korva::KRGenTL
