#include "api/common/CameraSession.h"

#include "foundation/utils/Text.h"
#include "model/Camera.h"
#include "qxsdk/genicam/System.h"

namespace Korva::GenICam {

CCameraSession::CCameraSession(const ICameraPtr& camera, const char* pumpName, PumpLines pumpLines)
    : m_key(textOf(camera->getKey())), m_serialNumber(textOf(camera->getSerialNumber())), m_cameraSptr(camera),
      m_pump(pumpName, m_serialNumber, pumpLines)
{}

ICameraPtr CCameraSession::getCamera() const
{
    const std::lock_guard lock(m_mutex);
    return m_cameraSptr;
}

IStreamSourcePtr CCameraSession::getStreamSource() const
{
    const std::lock_guard lock(m_mutex);
    return m_streamSptr;
}

IEventSubscribePtr CCameraSession::getEventSubscribe() const
{
    const std::lock_guard lock(m_mutex);
    return m_eventSubscribeSptr;
}

template <class Pointer>
bool CCameraSession::replace(Pointer& member, Pointer value)
{
    const std::lock_guard lock(m_mutex);
    std::swap(member, value);
    return static_cast<bool>(member);
}

ICameraPtr CCameraSession::refreshCamera()
{
    if (getCamera()->getType() == ICamera::typeUndefined) {
        if (const ICameraPtr successor = CSystem::getInstance().getCameraPtr(m_key.c_str()))
            replace(m_cameraSptr, successor);
    }
    return getCamera();
}

CCameraSession::EConnectOutcome CCameraSession::open(ICamera::ECameraAccessPermission permission)
{
    CInternalCamera::ConnectionNumber number = 0;
    const EConnectOutcome outcome = establishConnection(*refreshCamera(), permission, &number);
    // A connection that the session holds already stays its own when it is found standing.
    if (outcome == EConnectOutcome::made)
        m_connection = number;
    return outcome;
}

bool CCameraSession::hasConnectionStanding() const
{
    const CInternalCamera::ConnectionNumber held = m_connection;
    return held != 0 && connectionStands(*getCamera(), held);
}

bool CCameraSession::createStreamSource()
{
    m_pump.setGrabbingStream({});
    replace(m_streamSptr, {});
    m_released = false;
    const bool made = replace(m_streamSptr, CSystem::getInstance().createStreamSource(getCamera()));
    m_pump.setStreamSourceHeld(made);
    return made;
}

bool CCameraSession::createEventSubscribe()
{
    return replace(m_eventSubscribeSptr, CSystem::getInstance().createEventSubscribe(getCamera()));
}

bool CCameraSession::startGrabbing(const IStreamSourcePtr& stream, uint64_t maxImagesGrabbed, EGrabStrategy strategy)
{
    const std::lock_guard lock(m_grabMutex);
    if (!stream->startGrabbing(maxImagesGrabbed, strategy))
        return false;
    m_pump.setGrabbingStream(stream);
    return true;
}

bool CCameraSession::stopGrabbing(IStreamSource& stream)
{
    const std::lock_guard lock(m_grabMutex);
    m_pump.setGrabbingStream({});
    return stream.stopGrabbing();
}

bool CCameraSession::clearFrameBuffer(IStreamSource& stream)
{
    m_pump.dropSpareFrame();
    return stream.clearFrameBuffer();
}

bool CCameraSession::stopIfGrabbing()
{
    const IStreamSourcePtr stream = getStreamSource();
    return !stream || !stream->isGrabbing() || stopGrabbing(*stream);
}

bool CCameraSession::releaseCamera(DUzEre::CallSite site, Unopened unopened, Gone gone)
{
    m_pump.stop();
    // The callback that has just been waited for may have started another grab.
    stopIfGrabbing();

    // What an open that failed leaves holds nothing, and has nothing to give back.
    const bool holdsNothing = !getStreamSource() && !getEventSubscribe();
    // A camera refuses a second disconnect, which is what a close after an abandoned reconnection amounts to, or after
    // a close that another front end's disconnect made fail: a session of a card, or of a camera that streams through
    // its card, has no stream source of its own.
    const bool again = m_released.exchange(!holdsNothing);
    const ICameraPtr camera = getCamera();
    // Whatever the answer, the session holds nothing any more: a connection that is gone is nobody's to give up, and
    // one that a failed disconnect leaves standing is no longer its own.
    const CInternalCamera::ConnectionNumber held = m_connection.exchange(0);
    if (!held && holdsNothing) {
        if (unopened == Unopened::released)
            return true;
    } else if (giveUpConnection(*camera, held) ||
               ((again || (held && gone == Gone::released)) && !camera->isConnected())) {
        // Without a connection of its own the session gives up nothing, and a connection that stands is another's: one
        // that the open found, or that was made since. A stream source whose connection was given up already, as by a
        // reconnection that has not got the camera back since, is released as it is.
        return true;
    }
    QX_LOG_AT(site, DUzEre::priorityError, "disConnect failed! SerialNumber=[%s]", getSerialNumber());
    return false;
}

bool CCameraSession::disConnect(DUzEre::CallSite site, Unopened unopened)
{
    if (!releaseCamera(site, unopened))
        return false;
    replace(m_eventSubscribeSptr, {});
    replace(m_streamSptr, {});
    m_pump.setStreamSourceHeld(false);
    m_released = false;
    return true;
}

} // namespace Korva::GenICam
