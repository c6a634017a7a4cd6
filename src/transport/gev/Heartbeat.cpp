#include "transport/gev/Heartbeat.h"

#include "foundation/utils/Contain.h"
#include "platform/Thread.h"
#include "transport/common/FamilyLine.h"
#include "transport/gev/Bootstrap.h"

namespace Korva::KRGenTL {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto retryPause = 500ms;
constexpr CHeartbeat::Milliseconds shortestPause(1);

// Over all devices of the process.
std::atomic<uint32_t> offlineNotices;
std::atomic<uint32_t> onlineNotices;

/// A subscriber may destroy the heartbeat: hence the copy, and hence no caller touches a member afterwards.
void announce(std::shared_ptr<DeviceSignals> signals, const char* state)
{
    containExceptions("state callback", [&] { signals->state.emit(state); });
}

void announceOffline(std::shared_ptr<DeviceSignals> signals, std::string serialNumber, const HeartbeatTexts& texts)
{
    announce(std::move(signals), DeviceState::Disconnected);
    const uint32_t count = ++offlineNotices;
    logFamilyLine(DUzEre::priorityInfo, texts.offline, count, serialNumber.c_str());
}

} // namespace

const HeartbeatTexts HeartbeatTexts::gigeVision{
    .unreadableTimeout = "Fail to get heartbeat timeout register.",
    .begin = "create heartBeatThread begin.",
    .timeout = "device heartbeat timeout:%u, SerialNumber=[%s]",
    .lostControl = "device lost control CCP Register Value %" PRIu64 ", SerialNumber=[%s], CurrentProcessorNumber=[%d]",
    .lostLink = "device lost control CCP Register Value %" PRIu64 ", SerialNumber=[%s], CurrentProcessorNumber=[%d]",
    .offline = "notify device offline info, Frequency=[%u], SerialNumber=[%s]",
    .online = "notify device online info, Frequency=[%u], SerialNumber=[%s]",
    .end = "heartbeat thread has been destroyed! ",
};

const HeartbeatTexts HeartbeatTexts::cardCamera{
    .unreadableTimeout = "fail to get heartbeat timeout register(0x%x).",
    .begin = "create heartBeatThread begin. serialNumber=[%s]",
    .timeout = "device heartbeat timeout",
    .lostControl = "device lost control CCP Register Value %" PRIu64 ", serialNumber=[%s]",
    .lostLink = "device lost link CCP Register Value %" PRIu64 ", serialNumber=[%s]",
    .offline = "notify device offline info",
    .online = "notify device online info",
    .end = "heartbeat thread has been destroyed! serialNumber=[%s]",
};

std::function<void()> linkDownHandler(std::shared_ptr<CRegisterChannel> command, std::shared_ptr<DeviceSignals> signals,
                                      std::string serialNumber)
{
    return [command = std::move(command), signals = std::move(signals), serialNumber = std::move(serialNumber)] {
        if (command->setConnected(false))
            announceOffline(signals, serialNumber, HeartbeatTexts::gigeVision);
    };
}

CHeartbeat::CHeartbeat(CRegisterChannel& command, std::shared_ptr<DeviceSignals> signals, std::string serialNumber,
                       std::function<void()> logLoss, Rules rules)
    : m_command(command), m_signals(std::move(signals)), m_serialNumber(std::move(serialNumber)),
      m_logLoss(std::move(logLoss)), m_rules(rules), m_timeout(rules.timeout)
{}

bool CHeartbeat::start()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_connection;
        m_answersAgain = false;
        m_command.setConnected(true);
    }
    const auto result = m_worker.start([this](const std::stop_token& stop) { run(stop); });
    if (result == CWorker::Start::alreadyRunning)
        QX_LOG_WARN("heartbeat thread exists, do not create new thread!");
    if (result == CWorker::Start::failed)
        m_command.setConnected(false);
    return result != CWorker::Start::failed;
}

void CHeartbeat::stop()
{
    if (!m_worker.stop())
        QX_LOG_WARN("heartbeat thread is over!");
}

CHeartbeat::Milliseconds CHeartbeat::timeout() const
{
    const std::lock_guard lock(m_mutex);
    return m_timeout;
}

void CHeartbeat::adoptTimeout(Milliseconds timeout)
{
    if (takeTimeout(timeout))
        updateInterval();
}

bool CHeartbeat::takeTimeout(Milliseconds timeout)
{
    // A quarter of no time would probe the device without a pause, and its first unanswered probe would give it up:
    // the heartbeat goes on at the pace of the last time-out that it knew.
    if (timeout == 0ms) {
        QX_LOG_WARN("heartbeatTimeout 0 ms is not taken, the heartbeat keeps %u ms", this->timeout().count());
        return false;
    }
    const std::lock_guard lock(m_mutex);
    m_timeout = timeout;
    QX_LOG_INFO("heartbeatTimeout %u ms", m_timeout.count());
    return true;
}

void CHeartbeat::updateInterval()
{
    const std::lock_guard lock(m_mutex);
    m_interval = quarteredInterval(m_timeout);
    m_intervalChanged.notify_all();
    QX_LOG_INFO("update HeartbeatInterval %u ms", m_interval.count());
}

CHeartbeat::Milliseconds CHeartbeat::quarteredInterval(Milliseconds timeout) const
{
    return timeout <= m_rules.longestQuarteredTimeout ? timeout / 4 : Milliseconds(1000);
}

CHeartbeat::Milliseconds CHeartbeat::interval() const
{
    const std::lock_guard lock(m_mutex);
    return m_interval;
}

void CHeartbeat::setInterval(Milliseconds interval)
{
    const std::lock_guard lock(m_mutex);
    m_interval = std::min<Milliseconds>(interval, m_timeout / 4);
    m_intervalChanged.notify_all();
    if (m_interval != interval)
        QX_LOG_WARN("set HeartbeatInterval too big %u ms, instead with %u ms ", interval.count(), m_interval.count());
    QX_LOG_INFO("set HeartbeatInterval %u ms", m_interval.count());
}

void CHeartbeat::run(const std::stop_token& stop)
{
    // A subscriber told of a loss may drop the last reference to the device, and this object with it: the line that
    // ends the thread uses only what the thread holds itself.
    const auto* const texts = m_rules.texts;
    const std::string serialNumber = m_serialNumber;
    logFamilyLine(DUzEre::priorityInfo, texts->begin, serialNumber.c_str());
    while (!stop.stop_requested()) {
        const uint64_t connection = currentConnection();
        const std::optional<uint32_t> privilege = probe(stop);
        if (stop.stop_requested()) {
            QX_LOG_INFO("disconnect called! break outer cycle");
            break;
        }
        switch (judge(privilege, connection)) {
        case Verdict::nothingNew: break;
        case Verdict::lost: announceLoss(m_rules.texts->lostControl, privilege); break;
        case Verdict::lostAgain: announceLoss(m_rules.texts->lostLink, privilege); break;
        case Verdict::back: announceReturn(); break;
        }
        if (!stop.stop_requested())
            waitForNextCycle(stop);
    }
    logFamilyLine(DUzEre::priorityInfo, texts->end, serialNumber.c_str());
}

/// The privilege register; nothing if the device stays silent. One that is known to be lost is asked only once,
/// unless it has been announced back: then it is lost again only when it stays silent for the time-out.
std::optional<uint32_t> CHeartbeat::probe(const std::stop_token& stop)
{
    const auto begin = Clock::now();
    do {
        if (stop.stop_requested()) {
            QX_LOG_INFO("disconnect called! break inner cycle");
            return std::nullopt;
        }
        const auto privilege = m_command.getRegister(Bootstrap::ControlChannelPrivilege, true, stop);
        if (privilege || (!m_command.isConnected() && !isAnnouncedBack()))
            return privilege;
        // Only a device under control says so here; the next round tells of a stop while a lost one is asked again.
        if (stop.stop_requested() && m_command.isConnected()) {
            QX_LOG_INFO("disconnect called! break inner cycle 2");
            return std::nullopt;
        }

        // A stop ends the pause; the next round tells of it.
        std::unique_lock lock(m_mutex);
        m_intervalChanged.wait_for(lock, stop, retryPause, [] { return false; });
    } while (Clock::now() - begin < timeout());

    logFamilyLine(DUzEre::priorityError, m_rules.texts->timeout, timeout().count(), m_serialNumber.c_str());
    return std::nullopt;
}

bool CHeartbeat::isAnnouncedBack() const
{
    const std::lock_guard lock(m_mutex);
    return !m_rules.announcesEachAnswer && m_answersAgain;
}

CHeartbeat::Verdict CHeartbeat::judge(std::optional<uint32_t> privilege, uint64_t connection)
{
    const std::lock_guard lock(m_mutex);
    // What was read before a new connection was made says nothing about it.
    if (connection != m_connection)
        return Verdict::nothingNew;
    if (!m_command.isConnected()) {
        if (m_rules.announcesEachAnswer)
            return privilege ? Verdict::back : Verdict::nothingNew;
        if (privilege.has_value() == m_answersAgain)
            return Verdict::nothingNew;
        m_answersAgain = privilege.has_value();
        return m_answersAgain ? Verdict::back : Verdict::lostAgain;
    }

    constexpr uint32_t held = Bootstrap::Privilege::Exclusive | Bootstrap::Privilege::Control;
    if (privilege && (m_command.isMonitor() || *privilege & held))
        return Verdict::nothingNew;
    return m_command.setConnected(false) ? Verdict::lost : Verdict::nothingNew;
}

void CHeartbeat::announceLoss(const char* text, std::optional<uint32_t> privilege)
{
    logFamilyLine(DUzEre::priorityError, text, uint64_t{privilege.value_or(0xFF)}, m_serialNumber.c_str(),
                  Platform::currentProcessor());
    m_logLoss();
    announceOffline(m_signals, m_serialNumber, *m_rules.texts);
}

void CHeartbeat::announceReturn()
{
    const uint32_t count = ++onlineNotices;
    logFamilyLine(DUzEre::priorityInfo, m_rules.texts->online, count, m_serialNumber.c_str());
    announce(m_signals, DeviceState::Connected);
}

/// A shorter interval ends the wait: the device may now expire long before the old one is over.
void CHeartbeat::waitForNextCycle(const std::stop_token& stop)
{
    std::unique_lock lock(m_mutex);
    const Milliseconds interval = m_interval;
    m_intervalChanged.wait_for(lock, stop, std::max(interval, shortestPause), [&] { return m_interval < interval; });
    if (stop.stop_requested())
        QX_LOG_INFO("pend semaphore success!");
}

uint64_t CHeartbeat::currentConnection() const
{
    const std::lock_guard lock(m_mutex);
    return m_connection;
}

} // namespace Korva::KRGenTL
