/*
 * A camera behind a capture card is connected, described and watched here by four threads.
 * connect() opens the port through m_pCmdProtocol, reads the XML description, raises the state
 * flags and then starts the threads. The heartbeat thread polls the camera's Width and the offline
 * thread waits for link events; either can end in loseControl(), after which only another
 * connect() restores m_bControl. disConnect() lowers the flags, wakes the pauses and stops the
 * threads before it lets the port go.
 */
#include "transport/coaxpress/CXPCameraDevice.h"

#include "transport/coaxpress/CXPCameraStream.h"
#include "transport/coaxpress/CXPConnected.h"
#include "transport/coaxpress/CXPPort.h"

#include <thread>

namespace Korva::KRGenTL {

using namespace std::chrono_literals;

namespace {

constexpr uint32_t CameraTechnology = 9;
// ProbeInterval parts two reads of the heartbeat. EventPause parts two rounds of an event thread,
// and also paces the heartbeat while the camera is not under control.
constexpr auto ProbeInterval = 500ms;
constexpr auto EventPause = 100ms;

CXPCaptureCardProxy& proxy()
{
    return CXPCaptureCardProxy::getInstance();
}

} // namespace

CXPCameraDevice::CXPCameraDevice(const CTLInfo& info, TLInterfacePtr parent)
    : CXPDeviceBase("CXPCaptureCardVisionDevice", info, CameraTechnology), m_pInterface(std::move(parent))
{}

CXPCameraDevice::~CXPCameraDevice()
{
    // The callback set in connect() captures this object, so it is cleared before anything is torn
    // down.
    proxy().clearPortRelease(key());
    bindStream({});
    if (m_bConnected)
        disConnect();
    stopThreads();
}

bool CXPCameraDevice::connect()
{
    // After a loss of control m_bConnected is still true but m_bControl is false, so a call then
    // passes this test and connects anew.
    if (m_bConnected && m_bControl)
        return true;
    const std::string cameraKey = key();
    if (cameraKey.empty()) {
        QX_LOG_ERROR("get device id error");
        return false;
    }
    if (!m_pCmdProtocol->connectDevice(cameraKey)) {
        QX_LOG_ERROR("connect to device[%s] error.", cameraKey.c_str());
        return false;
    }
    connectedCXPCameraMap().insertConnectedDevInfo(cameraKey, information());
    if (!getXMLDescription()) {
        QX_LOG_ERROR("get XML Description fail.");
        // Undone, so that the camera's card is not hidden from discovery by a camera that is not connected.
        m_pCmdProtocol->disConnectDevice(cameraKey);
        connectedCXPCameraMap().eraseConnectedDevInfo(cameraKey);
        return false;
    }
    // Cleared before the threads start: pause() and probe() would otherwise take an earlier
    // disconnect for a new one and end them at once.
    m_bDisconnecting = false;
    m_bConnected = true;
    m_bControl = true;
    proxy().setDevLostControl(cameraKey, false);
    // On a reconnect after lost control the heartbeat thread may still be running. It has been
    // idling in probe() and takes up its reads again once m_bControl is true.
    if (m_heartbeatThread.start([this](const std::stop_token& stop) { runHeartbeat(stop); }) ==
        CWorker::Start::alreadyRunning)
        QX_LOG_WARN("heartbeat thread exists, do not create new thread!");
    // A close of the port stops these three but not the heartbeat, so they may need a fresh start
    // when that one does not.
    m_onlineThread.start([this](const std::stop_token& stop) { runOnline(stop); });
    m_offlineThread.start([this](const std::stop_token& stop) { runOffline(stop); });
    m_linkThread.start([this](const std::stop_token& stop) { runLink(stop); });
    proxy().setPortRelease(cameraKey, [this] { releasePortEvents(); });
    return true;
}

bool CXPCameraDevice::getXMLDescription()
{
    const std::string cameraKey = key();
    // Held to the end of the function, so that the lookup of the handles and the read through them
    // fall under the same use of the port.
    const auto use = proxy().portGuard(cameraKey).use();
    void* hIF = nullptr;
    const std::optional<CXPPortHandles> handles = CXPPort::handlesOf(cameraKey, &hIF);
    if (!handles || !handles->hDevPort) {
        QX_LOG_ERROR("getdevhandleinfomap failed. camera not connect.");
        return false;
    }
    const int port = splitCXPKey(cameraKey).value_or(CXPKey{}).port;
    QX_LOG_INFO("t_hIF:0x%" PRIxPTR " portId:%d devPortHandle:0x%" PRIxPTR, CXPPort::shown(hIF), port,
                CXPPort::shown(handles->hDevPort));
    std::vector<uint8_t> data = CXPPort::readDescription(
        [&](void* buffer, size_t* size) { return proxy().qw_get_xml(handles->hDevPort, 0, buffer, size); },
        CXPPort::cameraDescription, port);
    if (data.empty())
        return false;
    setDescription(std::move(data), "get camera xml success. name:%s");
    return true;
}

bool CXPCameraDevice::disConnect()
{
    if (!m_bConnected)
        return false;
    // Waits for a close of the port that is stopping the event threads now.
    proxy().clearPortRelease(key());
    m_bConnected = false;
    m_bControl = false;
    {
        // The flag changes under the mutex that pause() waits with. Without it, a thread that had
        // just tested the flag but not yet begun to wait would miss the notification and sleep out
        // its time.
        const std::lock_guard lock(m_pauseMutex);
        m_bDisconnecting = true;
    }
    m_pauseChanged.notify_all();
    if (!m_heartbeatThread.isRunning())
        QX_LOG_WARN("heartbeat thread is over!");
    // The threads call m_pCmdProtocol, so they are stopped before the device is disconnected
    // there.
    stopThreads();
    clearDescription();
    const std::string cameraKey = key();
    if (cameraKey.empty()) {
        QX_LOG_ERROR("get device id error");
        return false;
    }
    QX_LOG_INFO("device ID:%s", cameraKey.c_str());
    m_pCmdProtocol->disConnectDevice(cameraKey);
    connectedCXPCameraMap().eraseConnectedDevInfo(cameraKey);
    return true;
}

void CXPCameraDevice::stopThreads()
{
    m_heartbeatThread.stop();
    stopEventThreads();
}

void CXPCameraDevice::stopEventThreads()
{
    m_onlineThread.stop();
    m_offlineThread.stop();
    m_linkThread.stop();
}

void CXPCameraDevice::releasePortEvents()
{
    QX_LOG_INFO("the port of camera %s closes: its event threads stop.", key().c_str());
    // The threads that read link events stop first; only then are the events dropped.
    stopEventThreads();
    m_pCmdProtocol->dropLinkEvents(key());
}

bool CXPCameraDevice::isConnected(bool checkControl)
{
    // After a loss of control the plain question still yields true, and the one with checkControl
    // false.
    return checkControl ? m_bConnected && m_bControl : m_bConnected.load();
}

bool CXPCameraDevice::attachStreamEvent(StreamEventProc)
{
    return false;
}

bool CXPCameraDevice::detachStreamEvent(StreamEventProc, bool)
{
    return false;
}

bool CXPCameraDevice::openStreamChannel(const TLStreamPtr& stream, uint16_t channel)
{
    if (!checkChannel(channel))
        return false;
    bindStream(stream);
    return true;
}

bool CXPCameraDevice::read(uint64_t address, void* buffer, uint32_t length)
{
    return m_pCmdProtocol->readReg(key(), address, buffer, length);
}

bool CXPCameraDevice::write(uint64_t address, const void* buffer, uint32_t length)
{
    return m_pCmdProtocol->writeReg(key(), address, buffer, length);
}

// False means that a disconnect is under way. A stop request also ends the wait early, but then
// the result is true unless m_bDisconnecting is set, so callers must test the stop token
// themselves.
bool CXPCameraDevice::pause(const std::stop_token& stop, std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_pauseMutex);
    return !m_pauseChanged.wait_for(lock, stop, duration, [&] { return m_bDisconnecting.load(); });
}

// True when the camera answered or is not under control, false when the time ran out, empty when a
// disconnect or stop was seen. A success returns, so each call has a full timeout: with 3000 ms
// and reads that fail at once, about six are tried, 500 ms apart.
std::optional<bool> CXPCameraDevice::probe(const std::stop_token& stop, int64_t& width)
{
    width = 0;
    const auto deadline = std::chrono::steady_clock::now() + m_heartbeatTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // A disconnect takes control away first, so that it is seen here, without a line of its own.
        if (!m_bControl) {
            // Not under control: nothing to watch until an online event or a connect.
            if (!pause(stop, EventPause))
                return std::nullopt;
            return true;
        }
        if (m_bDisconnecting || stop.stop_requested()) {
            QX_LOG_INFO("disconnect called! break inner cycle");
            return std::nullopt;
        }
        // A read that succeeds but yields a width of zero counts as no answer.
        if (m_pCmdProtocol->getCameraIntegerParamValue(key(), "Width", width) && width > 0) {
            if (!pause(stop, ProbeInterval))
                return std::nullopt;
            return true;
        }
        if (m_bDisconnecting || stop.stop_requested()) {
            QX_LOG_INFO("disconnect called! break inner cycle 2");
            return std::nullopt;
        }
        // A disconnect ends the pause; the next round tells of it.
        pause(stop, ProbeInterval);
    }
    QX_LOG_ERROR("device heartbeat timeout:%lld ms", static_cast<long long>(m_heartbeatTimeout.count()));
    return false;
}

void CXPCameraDevice::loseControl()
{
    proxy().setDevLostControl(key(), true);
    // Lowered before the signal, so that a listener that calls isConnected(true) gets false.
    // m_bConnected is left alone.
    m_bControl = false;
    signals()->state.emit(DeviceState::Disconnected);
}

void CXPCameraDevice::runHeartbeat(const std::stop_token& stop)
{
    QX_LOG_INFO("create heartBeatThread begin.");
    while (!stop.stop_requested()) {
        int64_t width = 0;
        const std::optional<bool> alive = probe(stop, width);
        if (!alive || m_bDisconnecting) {
            QX_LOG_INFO("disconnect called! break outer cycle");
            break;
        }
        // The offline thread or a disconnect may have taken control away during the probe; then
        // there is nothing left to report. The loop goes on after a loss, ready for a reconnect.
        if (!*alive && m_bControl) {
            QX_LOG_INFO("device lost control");
            loseControl();
            QX_LOG_INFO("notify device offline info widthValue:%" PRId64, width);
        }
    }
    QX_LOG_INFO("heartbeat thread has been destroyed! ");
}

void CXPCameraDevice::runOnline(const std::stop_token& stop)
{
    QX_LOG_INFO("create get Online event data thread.");
    while (!stop.stop_requested()) {
        CXPLinkRecord record;
        // The event only announces the camera and does not set m_bControl. It is ignored while
        // control is held, and the stop token is tested again because the request may come during
        // the fetch.
        if (m_pCmdProtocol->getEventData(record, CXPLinkEvent::Online) == 0 && !m_bControl && !stop.stop_requested()) {
            QX_LOG_INFO("m_pStatusSignal connect.");
            signals()->state.emit(DeviceState::Connected);
        }
        if (stop.stop_requested() || !pause(stop, EventPause))
            break;
    }
    QX_LOG_INFO("get Online event data thread has been destroyed!");
}

void CXPCameraDevice::runOffline(const std::stop_token& stop)
{
    QX_LOG_INFO("create linkLost event data thread.");
    while (!stop.stop_requested()) {
        CXPLinkRecord record;
        // Acts only while control is held, so an event that follows a loss found by the heartbeat
        // is not signalled again.
        if (m_pCmdProtocol->getEventData(record, CXPLinkEvent::Offline) == 0 && m_bControl && !stop.stop_requested())
            loseControl();
        if (stop.stop_requested() || !pause(stop, EventPause))
            break;
    }
    QX_LOG_INFO("get linkLost event data thread has been destroyed!");
}

void CXPCameraDevice::runLink(const std::stop_token& stop)
{
    QX_LOG_INFO("create get Link event data thread.");
    while (!stop.stop_requested()) {
        CXPLinkRecord record;
        // Neither the result nor the record is used: a LinkUp event changes no flag and emits no
        // signal here.
        m_pCmdProtocol->getEventData(record, CXPLinkEvent::LinkUp);
        if (stop.stop_requested() || !pause(stop, EventPause))
            break;
    }
    QX_LOG_INFO("get Link event data thread has been destroyed!");
}

} // namespace Korva::KRGenTL
