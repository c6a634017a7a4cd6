#include "transport/gige/ptp/PTPv2Protocol.h"

#include "transport/common/Failure.h"
#include "transport/gige/ptp/Election.h"

namespace Korva::KRGenTL {
namespace {

constexpr unsigned SyncPeriodMs = 1000;
constexpr unsigned SyncsPerAnnounce = 2;
constexpr int MulticastTtl = 128;
constexpr size_t MaxMessageSize = 1500;

int sendToGroup(BQX::CSockDgram& socket, uint16_t port, const Ptp::Message& message)
{
    const BQX::CSockAddrIPv4 group(ipTextToHost(Ptp::Group), port);
    return socket.Send(reinterpret_cast<const char*>(message.data()), static_cast<uint32_t>(message.size()), &group);
}

} // namespace

CPTPv2Protocol::CPTPv2Protocol()
    : m_announceThread([this](Infra::CThreadLite&) { ptpAnnouncePktThread(); }, "ptpAnnouncePktThread"),
      m_delayRespThread([this](Infra::CThreadLite&) { ptpDelayRespPktThread(); }, "ptpDelayRespPktThread")
{}

CPTPv2Protocol::~CPTPv2Protocol()
{
    net_uninit();
}

bool CPTPv2Protocol::ptpStartup(const CTLInfo& adapter)
{
    const std::lock_guard lock(m_mutex);
    if (m_interfaceIp.empty())
        m_mac = adapter.value(InfoKey::Mac);
    if (const std::string address = adapter.value(InfoKey::IpAddress); address != m_interfaceIp) {
        net_uninit();
        m_interfaceIp = address;
    }

    if (!m_started) {
        QX_LOG_TRACE("[PTPV2] Network Info: Ip[%s], Mac[%s]", m_interfaceIp.c_str(), m_mac.c_str());
        m_started = net_init();
    }
    if (m_started)
        ++m_startCount;
    else
        net_uninit();
    return m_started;
}

void CPTPv2Protocol::ptpShutdown()
{
    // Users are counted also while the clock is down, as it is after a failed move to another address.
    const std::lock_guard lock(m_mutex);
    if (m_startCount > 0 && --m_startCount == 0)
        net_uninit();
}

bool CPTPv2Protocol::net_init()
{
    const std::optional<MacAddress> mac = parseMac(m_mac);
    if (!mac)
        QX_FAIL(TLError::InvalidConfiguration, "device mac address error [%s]", m_mac.c_str());
    m_port.clock = Ptp::clockIdentityOf(mac.value_or(MacAddress{}));

    m_stop.emplace();
    return openSockets() && m_announceThread.createThread() && m_delayRespThread.createThread();
}

void CPTPv2Protocol::net_uninit()
{
    if (m_stop)
        m_stop->set();
    // This thread first: it is the one that starts the timer.
    m_announceThread.stopAndJoin();
    setMaster(false);
    m_delayRespThread.stopAndJoin();

    for (BQX::CSockDgram* socket : {&m_eventSender, &m_generalSender, &m_eventReceiver, &m_generalReceiver})
        socket->Close();
    m_stop.reset();
    m_started = false;
}

bool CPTPv2Protocol::openSockets()
{
    const auto opened = [this](const char* name, int result) {
        return result == 0 ||
               QX_FAIL(TLError::Socket, "open %s error(%d), InterfaceIP(%s)", name, result, m_interfaceIp.c_str());
    };
    return opened("event socket", openSender(m_eventSender, Ptp::EventPort)) &&
           opened("general socket", openSender(m_generalSender, Ptp::GeneralPort)) &&
           opened("socket", openReceiver(m_eventReceiver, Ptp::EventPort)) &&
           opened("socket", openReceiver(m_generalReceiver, Ptp::GeneralPort));
}

int CPTPv2Protocol::openSender(BQX::CSockDgram& socket, uint16_t port) const
{
    // Multicast leaves through the adapter whose address the socket is bound to, and needs no route.
    const std::optional<uint32_t> address = parseIp(m_interfaceIp);
    const BQX::CSockAddrIPv4 local(address.value_or(0), port);
    return address && socket.Open(&local, true) == 0 ? socket.SetMulticastTTL(MulticastTtl) : -1;
}

int CPTPv2Protocol::openReceiver(BQX::CSockDgram& socket, uint16_t port) const
{
    // Joined in a step of its own, because Open does not tell when the group could not be joined.
    const BQX::CSockAddrIPv4 anyAddress(0u, port);
    return socket.Open(&anyAddress, true) == 0 ? socket.JoinMulticastGroup(m_interfaceIp.c_str(), Ptp::Group) : -1;
}

void CPTPv2Protocol::ptpAnnouncePktThread()
{
    QX_LOG_INFO("[PTPV2] create ptpPacketThread begin. InterfaceIP = [%s]", m_interfaceIp.c_str());
    Ptp::CElection election(ownClock());
    receiveUntilStopped(m_generalReceiver, [&](Bytes message, Ptp::Timestamp) {
        if (const auto announced = Ptp::parseAnnounce(message))
            setMaster(election.hear(*announced, std::chrono::steady_clock::now()));
    });
    QX_LOG_INFO("[PTPV2] ptpPacketThread has been destroyed. InterfaceIP = [%s]", m_interfaceIp.c_str());
}

void CPTPv2Protocol::ptpDelayRespPktThread()
{
    QX_LOG_INFO("[PTPV2] create ptpPacketThread begin. InterfaceIP = [%s]", m_interfaceIp.c_str());
    // The socket is read also while another clock is master: a request left waiting there would be answered later,
    // with a false time of receipt.
    receiveUntilStopped(m_eventReceiver, [this](Bytes message, Ptp::Timestamp received) {
        if (const auto request = Ptp::parseDelayRequest(message); request && m_isMaster)
            handleDelayReq(*request, received);
    });
    QX_LOG_INFO("[PTPV2] ptpPacketThread has been destroyed. InterfaceIP = [%s]", m_interfaceIp.c_str());
}

void CPTPv2Protocol::receiveUntilStopped(BQX::CSockDgram& socket,
                                         const std::function<void(Bytes, Ptp::Timestamp)>& handle)
{
    std::array<uint8_t, MaxMessageSize> buffer;
    while (Platform::waitReadable(socket.GetHandle(), Platform::never, &*m_stop) == Platform::WaitResult::ready) {
        const Ptp::Timestamp received = m_timeBase.now();
        const int size = socket.Recv(reinterpret_cast<char*>(buffer.data()), MaxMessageSize);
        if (size > 0)
            handle(Bytes(buffer).first(static_cast<size_t>(size)), received);
    }
}

void CPTPv2Protocol::setMaster(bool master)
{
    if (m_isMaster.exchange(master) == master)
        return;
    if (master)
        m_timer.start([this](uint32_t) { onTimerCallBack(); }, 0, SyncPeriodMs);
    else
        m_timer.stopAndWait();
}

void CPTPv2Protocol::onTimerCallBack()
{
    if (!m_isMaster)
        return;
    QX_LOG_TRACE("[PTPV2] Timer trigger count [%" PRIu64 "]. InterfaceIP = [%s]", m_tickCount, m_interfaceIp.c_str());
    if (m_tickCount++ % SyncsPerAnnounce == 0)
        issueAnnounce();
    issueSync();
}

void CPTPv2Protocol::issueAnnounce()
{
    m_announceSequenceId = Ptp::nextSequenceId(m_announceSequenceId);
    sendGeneral(Ptp::buildAnnounce(m_port, m_announceSequenceId, ownClock()));
}

void CPTPv2Protocol::issueSync()
{
    m_syncSequenceId = Ptp::nextSequenceId(m_syncSequenceId);
    const int result = sendToGroup(m_eventSender, Ptp::EventPort, Ptp::buildSync(m_port, m_syncSequenceId));
    const Ptp::Timestamp sent = m_timeBase.now();
    logSend("event", result);
    sendGeneral(Ptp::buildFollowUp(m_port, m_syncSequenceId, sent));
}

void CPTPv2Protocol::handleDelayReq(const Ptp::DelayRequest& request, Ptp::Timestamp received)
{
    if (request.source == m_port)
        QX_LOG_TRACE("[PTPV2] packet is received from self! Rev:[%s]->[%s]", Ptp::Group, m_interfaceIp.c_str());
    else
        sendGeneral(Ptp::buildDelayResponse(m_port, request, received));
}

void CPTPv2Protocol::sendGeneral(const Ptp::Message& message)
{
    const std::lock_guard lock(m_generalSenderMutex);
    logSend("general", sendToGroup(m_generalSender, Ptp::GeneralPort, message));
}

void CPTPv2Protocol::logSend(const char* socketName, int result) const
{
    if (result > 0)
        QX_LOG_TRACE("[PTPV2] packet send successfully. Send:[%s]->[%s]", m_interfaceIp.c_str(), Ptp::Group);
    else
        QX_LOG_ERROR("[PTPV2] %s socket send error(%d)! Send:[%s]->[%s]", socketName, result, m_interfaceIp.c_str(),
                     Ptp::Group);
}

} // namespace Korva::KRGenTL
