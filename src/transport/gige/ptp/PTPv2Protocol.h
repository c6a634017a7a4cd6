#pragma once

#include "platform/Wait.h"
#include "qxsdk/infra/Thread.h"
#include "qxsdk/infra/Timer.h"
#include "qxsdk/net/SockDgram.h"
#include "transport/contract/TLInfo.h"
#include "transport/gige/ptp/TimeBase.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace Korva::KRGenTL {

/// The PTP master clock of one adapter, from which the cameras there can take their time. It runs while it has users,
/// and speaks only while it is the best clock that it has heard of.
class CPTPv2Protocol {
public:
    CPTPv2Protocol();
    ~CPTPv2Protocol();

    /// Adds a user, and moves the clock to the record's address if that is a new one. False, with the last error set
    /// and no user added, if the PTP ports cannot be opened.
    bool ptpStartup(const CTLInfo& adapter);

    /// Removes a user.
    void ptpShutdown();

private:
    bool net_init();
    void net_uninit();
    bool openSockets();
    int openSender(BQX::CSockDgram& socket, uint16_t port) const;
    int openReceiver(BQX::CSockDgram& socket, uint16_t port) const;

    void ptpAnnouncePktThread();
    void ptpDelayRespPktThread();
    void receiveUntilStopped(BQX::CSockDgram& socket, const std::function<void(Bytes, Ptp::Timestamp)>& handle);
    void setMaster(bool master);

    void onTimerCallBack();
    void issueAnnounce();
    void issueSync();
    void handleDelayReq(const Ptp::DelayRequest& request, Ptp::Timestamp received);
    void sendGeneral(const Ptp::Message& message);
    void logSend(const char* socketName, int result) const;

    Ptp::Grandmaster ownClock() const { return {.identity = m_port.clock}; }

    const Ptp::TimeBase m_timeBase;

    /// Serialises start and stop. The threads and the timer never take it: what it guards changes only while they rest.
    std::mutex m_mutex;
    unsigned m_startCount = 0;
    bool m_started = false;
    std::string m_mac;
    std::string m_interfaceIp;
    Ptp::PortIdentity m_port;
    std::optional<Platform::WakeEvent> m_stop;
    BQX::CSockDgram m_eventSender;
    BQX::CSockDgram m_generalSender;
    BQX::CSockDgram m_eventReceiver;
    BQX::CSockDgram m_generalReceiver;

    std::mutex m_generalSenderMutex; ///< between the timer and the delay-response thread
    std::atomic<bool> m_isMaster = false;

    // The timer's own.
    uint64_t m_tickCount = 0;
    uint16_t m_announceSequenceId = 0;
    uint16_t m_syncSequenceId = 0;

    Infra::CTimer m_timer{"ptptimer"};
    Infra::CThreadLite m_announceThread;
    Infra::CThreadLite m_delayRespThread;
};

} // namespace Korva::KRGenTL
