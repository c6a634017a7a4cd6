/*
 * Receives a device's event datagrams on one thread and hands them to subscribers on a second, so
 * that slow subscribers do not hold up the acknowledgements. open() writes the socket's address
 * and port to the device and then starts both threads. Each datagram is copied, parsed,
 * acknowledged and queued event by event. Closing stops the receiver, then the delivery, and
 * finally clears the port on the device.
 */
#include "transport/gige/MessageChannel.h"

#include "transport/common/Failure.h"
#include "transport/gev/Bootstrap.h"

namespace Korva::KRGenTL {
namespace {

/// Events of our own cameras that help to trace a trigger.
namespace MakerEvent {
constexpr uint16_t FirstTraced = 0x9001;
constexpr uint16_t Trigger = 0x9002;
constexpr uint16_t LastTraced = 0x9003;
constexpr uint16_t WithDataByte = 0x900F;
} // namespace MakerEvent

// A thread that already runs counts as success, so opening an open channel again gives a warning
// and not an error.
bool isRunningAfter(CWorker::Start result, const char* name, DUzEre::CallSite site = {})
{
    if (result == CWorker::Start::alreadyRunning)
        QX_LOG_AT(site, DUzEre::priorityWarn, "%s thread exists, do not create new thread!", name);
    return result != CWorker::Start::failed;
}

} // namespace

// The callback holds its own share of the signals, which therefore live at least as long as the
// delivery does.
CMessageChannel::CMessageChannel(CCommandChannel& command, CStreamHost& host, std::shared_ptr<DeviceSignals> signals)
    : m_command(command), m_host(host),
      m_delivery("sendMessageEvent", "sendMessageEventThread",
                 [signals = std::move(signals)](const QueuedEvent& queued) { signals->event.emit(queued.event); })
{}

bool CMessageChannel::open()
{
    m_link.setRemoteAddr(m_command.device());
    // Leftovers of an earlier session would otherwise be delivered as new events. While the
    // receiver runs, what waits in the socket belongs to it.
    if (!m_receiver.isRunning())
        m_link.discardWaiting();

    // The port opens the channel, so it comes last.
    const Endpoint local = m_link.localAddr();
    const Gvcp::RegisterWrite writes[] = {{Bootstrap::MessageChannelDestination, local.address},
                                          {Bootstrap::MessageChannelPort, local.port}};
    return (m_command.setRegisterMulti(writes) && startThreads()) ||
           QX_FAIL(TLError::OpenMessageChannel, "Open Message Channel failed");
}

bool CMessageChannel::startThreads()
{
    // The wake event is shared with the callable, so it exists for as long as the thread's
    // function does.
    const auto receive = [this, wake = std::make_shared<Platform::WakeEvent>()](const std::stop_token& stop) {
        receiveEvents(stop, *wake);
    };
    // Delivery first: starting it empties the queue.
    return isRunningAfter(m_delivery.start(), "sendMessageEvent") &&
           isRunningAfter(m_receiver.start(receive), "messageEvent");
}

bool CMessageChannel::close(uint16_t channel)
{
    // The receiver goes first, because it is what fills the delivery's queue.
    if (!m_receiver.stop())
        QX_LOG_WARN("messageEvent thread is over!");
    if (!m_delivery.stop())
        QX_LOG_WARN("sendMessageEvent thread is over!");
    // A device that is no longer connected cannot be told, and that counts as closed.
    return !m_command.isConnected() || m_command.setRegister(Bootstrap::MessageChannelPort, 0) ||
           QX_FAIL(TLError::CloseMessageChannel, "close Message Channel(%d) failed", channel);
}

void CMessageChannel::stop()
{
    m_receiver.stop();
    m_delivery.stop();
}

void CMessageChannel::receiveEvents(const std::stop_token& stop, Platform::WakeEvent& wake)
{
    QX_LOG_INFO("create messageEventThread begin.");
    // The wait below has no deadline, so a stop request must wake it. If the request came before
    // this line, the callback runs at once and the event is already set when the wait begins.
    const std::stop_callback wakeOnStop(stop, [&] { wake.set(); });
    std::array<uint8_t, Gvcp::MaxPacketSize> buffer;
    while (const auto datagram = m_link.receiveUntil(buffer, Platform::never, &wake))
        handleDatagram(*datagram);
    QX_LOG_INFO("messageEventThread has been destroyed!");
}

void CMessageChannel::handleDatagram(const CUdpLink::Datagram& datagram)
{
    // The receive buffer is reused for the next datagram, while events point into the bytes they
    // were parsed from. Parsing the copy and queueing a share of it with each event keeps those
    // pointers valid until delivery.
    const auto copy = std::make_shared<const std::vector<uint8_t>>(datagram.bytes.begin(), datagram.bytes.end());
    const auto message = Gvcp::parseEventMessage(Bytes(*copy));
    if (!message)
        return;

    // Sent before the events are queued, and just for datagrams that parse as an event message.
    ByteWriter acknowledge;
    Gvcp::encodeEventAcknowledge(acknowledge, *message);
    m_link.sendTo(datagram.sender, acknowledge.view());

    for (const SEventParam& event : message->events) {
        noteMakerEvent(event);
        m_delivery.push({event, copy});
    }
}

void CMessageChannel::noteMakerEvent(const SEventParam& event)
{
    if (event.eventId == MakerEvent::WithDataByte) {
        ByteReader data(event.data, event.eventSize);
        // The byte of interest follows the event's header: with a headerSize of 16 it is the one
        // at offset 16.
        data.skip(event.headerSize);
        QX_LOG_TRACE("EVENT ID:[0x%x], TimeStamp:[0x%" PRIx64 "], Data:[0x%x], SerialNumber:[%s]", event.eventId,
                     event.timeStamp, data.u8(), m_host.serialNumber().c_str());
    } else if (event.eventId >= MakerEvent::FirstTraced && event.eventId <= MakerEvent::LastTraced) {
        QX_LOG_TRACE("EVENT ID:[0x%x], TimeStamp:[0x%" PRIx64 "], SerialNumber:[%s]", event.eventId, event.timeStamp,
                     m_host.serialNumber().c_str());
    }
    // Separate from the chain above, since this id lies within the traced range and is logged
    // there too. The time is noted on the receiving thread, before any subscriber runs.
    if (event.eventId == MakerEvent::Trigger)
        m_host.noteCommandTime();
}

} // namespace Korva::KRGenTL
