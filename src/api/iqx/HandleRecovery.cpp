// The handle: getting a lost camera back, and restarting a broken stream.

#include "api/iqx/IQXHandle.h"

#include "model/Camera.h"

namespace Korva::GenICam {
namespace {

constexpr std::chrono::milliseconds ConnectRetryPause(500);
constexpr unsigned ResumeAttempts = 5;

} // namespace

CIQXHandle::ConnectionSettings CIQXHandle::readSettings() const
{
    ConnectionSettings settings;
    const ICameraPtr camera = getCamera();
    if (camera->getType() != ICamera::typeGige)
        return settings;
    if (!camera->getInternalAccessPermission(settings.permission))
        QX_LOG_ERROR("get AccessPermission fail! SerialNumber=[%s]", getSerialNumber());
    if (!camera->getTransmissionType(settings.transmission))
        QX_LOG_ERROR("get transmission type fail! SerialNumber=[%s]", getSerialNumber());
    return settings;
}

bool CIQXHandle::watchCamera()
{
    const ICameraPtr camera = getCamera();
    if (m_watchedCamera == camera)
        return false;
    m_watchedCamera = camera;
    m_closingWatch = watchClosings(*camera, [handle = weak_from_this()] {
        if (const auto alive = handle.lock())
            alive->deviceReleased();
    });
    return true;
}

void CIQXHandle::enableAutoReConnect()
{
    if (m_events->connection.slot.get() && m_events->connection.link.isSubscribed()) {
        QX_LOG_ERROR("SubscribeConnectArgs has been registered by user! SerialNumber=[%s]", getSerialNumber());
        return;
    }
    m_state.setAutoReConnect(true);
    if (m_events->connection.link.set(*m_session.getEventSubscribe(), true, {}, "SubscribeConnectArgs"))
        QX_LOG_INFO("The auto reconnect enable is on.");
}

void CIQXHandle::enableAutoGrabing()
{
    m_state.setAutoGrabing(true);
    if (m_events->stream.link.set(*m_session.getEventSubscribe(), true, {}, "subscribeStreamArg"))
        QX_LOG_INFO("The auto restream enable is on.");
}

int CIQXHandle::subscribeConnect(const CCall& call, TCallback<const IQX_SConnectArg> callback)
{
    if (m_session.getEventSubscribe()) {
        // The procedure first: an event that the recovery no longer takes must find it.
        m_events->connection.slot.set(callback);
        m_state.setAutoGrabing(false);
        QX_LOG_INFO("The auto grabing enable is off.");
        m_state.setAutoReConnect(false);
        QX_LOG_INFO("The auto reconnect enable is off.");
    }
    return m_events->subscribe(call, m_events->connection, callback);
}

void CIQXHandle::deviceOffLine()
{
    if (m_state.checkAutoReStream()) {
        QX_LOG_TRACE("During restream status, SerialNumber=[%s]", getSerialNumber());
        return;
    }
    // A loss during a reconnection is reported after it. If that has made the handle's connection, no event would ever
    // end the wait. One that another front end made since, over the lost one, is that one's: the handle waits for it.
    if (m_session.hasConnectionStanding())
        return;
    // A handle that a failed reconnection has left without a stream has no grab to stop, and stays free for calls: the
    // next online event reconnects it all the same.
    if (m_state.isAutoReConnect() && !m_session.getStreamSource()) {
        QX_LOG_INFO("OffLine, SerialNumber=[%s]", getSerialNumber());
        QX_LOG_ERROR("m_streamSptr is NULL! SerialNumber=[%s]", getSerialNumber());
        return;
    }
    if (!m_state.beginRecovery(Activity::goingOffline))
        return;
    const ActivityScope scope(*this);

    QX_LOG_INFO("OffLine, SerialNumber=[%s]", getSerialNumber());
    // The reconnection may come after another front end has connected the camera, and its settings with it.
    m_lostSettings = readSettings();
    // A message channel that will not let go ends the handling here: the grab runs on until the reconnection stops it.
    if (m_events->suspendMessages())
        stopGrab();
}

void CIQXHandle::deviceOnLine()
{
    // One that another front end connected as it came back is taken back once that one closes it; one whose connect is
    // half made, once that one ends, also if it fails.
    if (getCamera()->isConnected()) {
        QX_LOG_INFO("recv online event, but camera:(%s) is connected.", getSerialNumber());
        return;
    }
    if (!m_state.beginRecovery(Activity::reconnecting))
        return;
    const ActivityScope scope(*this);
    takeBack();
}

/// The camera may have come back into another front end's open, with an online event or without one: the handle waits
/// for it until it makes the connection itself. Only the connect can say whether another has the camera: another's
/// connect may be half made at this moment, and fail.
void CIQXHandle::deviceReleased()
{
    if (!m_state.beginRecovery(Activity::reconnecting, true))
        return;
    const ActivityScope scope(*this);
    QX_LOG_INFO("the camera has been closed by another. take it back. SerialNumber=[%s]", getSerialNumber());
    takeBack();
}

void CIQXHandle::takeBack()
{
    ++m_reconnectCount;
    QX_LOG_INFO("ReConnect begin. Frequency=[%u], isResumeGrabbing=[%d], SerialNumber=[%s]", m_reconnectCount,
                m_resumeGrabbing.load(), getSerialNumber());
    const ConnectionSettings settings = m_lostSettings ? *m_lostSettings : readSettings();
    if (!reconnect(settings.permission, "ReConnect fail!"))
        return;
    m_lostSettings.reset();
    if (settings.transmission.type == IQX_TRANSMISSION_MULTICAST)
        getCamera()->setTransmissionType(settings.transmission);
    if (resumeSession())
        QX_LOG_INFO("ReConnect end. SerialNumber=[%s]", getSerialNumber());
}

/// A hiccup can fail a step without costing the connection, and then no further event would come to finish the work.
bool CIQXHandle::resumeSession()
{
    for (unsigned attempt = 1;; ++attempt) {
        if (rebuildSession() && (!m_resumeGrabbing || restartGrab()))
            return true;
        if (attempt == ResumeAttempts || !getCamera()->isConnected())
            return false;
        m_state.pauseUnlessExit(ConnectRetryPause);
        if (m_state.isExitRequested())
            return false;
    }
}

void CIQXHandle::deviceReGrabing()
{
    if (!m_state.beginRecovery(Activity::regrabbing))
        return;
    const ActivityScope scope(*this);

    ++m_regrabCount;
    QX_LOG_INFO("start. Frequency=[%u], SerialNumber=[%s]", m_regrabCount, getSerialNumber());
    // A handle without a stream source has no grab to take up again.
    if (!m_session.getStreamSource()) {
        failRecovery("m_streamSptr is NULL!");
        return;
    }
    if (!reconnect(ICamera::accessPermissionControl, "Grabing fail!") || !rebuildSession())
        return;
    restartGrab();
    QX_LOG_INFO("end. SerialNumber=[%s]", getSerialNumber());
}

/// Tries until the camera answers, or the handle is asked to give up. A camera that another front end or handle has
/// connected meanwhile is that one's: the handle neither streams from it nor closes it, but waits, with the thread
/// free, until it is closed (see deviceReleased()).
bool CIQXHandle::reconnect(ICamera::ECameraAccessPermission permission, const char* failure)
{
    stopGrab();
    // The lost connection may have been closed since by another front end, which opened the camera on its way back.
    if (!m_session.releaseCamera({}, CCameraSession::Unopened::released, CCameraSession::Gone::released))
        return false;

    while (!m_state.isExitRequested()) {
        const CCameraSession::EConnectOutcome outcome = m_session.open(permission);
        if (outcome == CCameraSession::EConnectOutcome::made)
            break;
        // A camera that the open has just taken up in place of the one watched may have been closed unheard.
        if (outcome == CCameraSession::EConnectOutcome::alreadyConnected && !watchCamera()) {
            QX_LOG_WARN("the camera has been connected by another. wait until it is closed. SerialNumber=[%s]",
                        getSerialNumber());
            m_state.keepWaiting();
            return false;
        }
        if (outcome == CCameraSession::EConnectOutcome::failed)
            m_state.pauseUnlessExit(ConnectRetryPause);
    }
    if (m_state.isExitRequested()) {
        QX_LOG_INFO("Exit try connect device!");
        return false;
    }
    return getCamera()->isConnected() || failRecovery(failure);
}

bool CIQXHandle::rebuildSession()
{
    if (!m_session.createEventSubscribe())
        return failRecovery("m_eventSubscribeSptr is NULL!");
    if (!m_events->renew())
        return false;
    if (!m_session.createStreamSource())
        return failRecovery("m_streamSptr is NULL!");
    m_imageLogBudget.refill();
    m_session.pump().resume();
    return true;
}

void CIQXHandle::stopGrab()
{
    if (!m_session.stopIfGrabbing())
        failRecovery("stopGrabbing failed!");
}

bool CIQXHandle::restartGrab()
{
    return m_session.startGrabbing(m_session.getStreamSource(), 0, grabStrategySequential) ||
           failRecovery("StartGrabbing failed!");
}

bool CIQXHandle::failRecovery(const char* reason, DUzEre::CallSite site) const
{
    QX_LOG_AT(site, DUzEre::priorityError, "%s SerialNumber=[%s]", reason, getSerialNumber());
    return false;
}

} // namespace Korva::GenICam
