#pragma once

#include "transport/gige/StreamHost.h"

namespace Korva::KRGenTL {

/// A device's events. "MessageEvent" receives and acknowledges them; "sendMessageEvent" runs the subscribers.
class CMessageChannel {
public:
    CMessageChannel(CCommandChannel& command, CStreamHost& host, std::shared_ptr<DeviceSignals> signals);

    /// Opens the socket; before any other call.
    bool bind(const std::string& adapterIp) { return m_link.setLocalAddr(adapterIp); }

    /// Points the device at the socket and starts both threads.
    bool open();

    /// Stops both threads and, if the device is still there, tells it. `channel` is for the error text.
    bool close(uint16_t channel);

    /// Stops both threads and tells nobody.
    void stop();

private:
    struct QueuedEvent {
        SEventParam event;
        std::shared_ptr<const std::vector<uint8_t>> datagram; ///< into which the event's data points
    };

    bool startThreads();
    void receiveEvents(const std::stop_token& stop, Platform::WakeEvent& wake);
    void handleDatagram(const CUdpLink::Datagram& datagram);
    void noteMakerEvent(const SEventParam& event);

    CCommandChannel& m_command;
    CStreamHost& m_host;
    CUdpLink m_link;
    TEventPump<QueuedEvent> m_delivery;
    CWorker m_receiver{"MessageEvent"};
};

} // namespace Korva::KRGenTL
