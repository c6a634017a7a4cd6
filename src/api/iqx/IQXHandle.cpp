// The handle: opening and closing.

#include "api/iqx/IQXHandle.h"

#include "qxsdk/genicam/GigECamera.h"

namespace Korva::GenICam {
namespace {

using namespace DUzEre;

constexpr std::chrono::milliseconds ExitWaitStep(500);
constexpr unsigned QuietExitWaits = 5;

bool isOnForeignSubnet(const ICameraPtr& camera, CIQXHandle::SubnetCheck check)
{
    if (check == CIQXHandle::SubnetCheck::exceptBehindCard && camera->getType() == ICamera::typeGigECardCamera)
        return false;
    const IGigECameraPtr view = IGigECamera::getInstance(camera);
    return view && std::string_view(view->getIPConfiguration().c_str()) != "Valid";
}

} // namespace

std::shared_ptr<CIQXHandle> CIQXHandle::create(const ICameraPtr& camera)
{
    auto handle = std::make_shared<CIQXHandle>(camera);
    handle->m_events = std::make_unique<CHandleEvents>(handle);
    return handle;
}

CIQXHandle::CIQXHandle(const ICameraPtr& camera) : m_session(camera, "frameCallBackProc") {}

CIQXHandle::ActivityScope::~ActivityScope()
{
    while (m_handle.m_state.finish())
        containExceptions("close", [this] { m_handle.closeForGood(); });
    // No lock is held here, so the reconnection may run on this thread.
    if (m_handle.m_state.takeMissedRelease())
        containExceptions("reconnect", [this] { m_handle.deviceReleased(); });
}

int CIQXHandle::open(const CCall& call, ICamera::ECameraAccessPermission permission, SubnetCheck check)
{
    if (const int refused = begin(call, Activity::opening))
        return refused;
    const ActivityScope scope(*this);

    const ICameraPtr camera = m_session.refreshCamera();
    if (camera->isConnected())
        return refuseOpen(call, IQX_ERR_ALREADY_CONNECTED, "device has been connected!", priorityWarn);
    if (isOnForeignSubnet(camera, check))
        return refuseOpen(call, IQX_ERR_IP, "Device's and PC's subnet is mismatch!");
    // A camera that was lost may be opened again without a close; nothing of its old connection may reach the new one.
    m_session.stopIfGrabbing();
    // Another front end may have opened the camera since the question above.
    switch (m_session.open(permission)) {
    case CCameraSession::EConnectOutcome::failed: return refuseOpen(call, IQX_ERR_REFUSED, "connect device failed!");
    case CCameraSession::EConnectOutcome::alreadyConnected:
        return refuseOpen(call, IQX_ERR_ALREADY_CONNECTED, "device has been connected!", priorityWarn);
    case CCameraSession::EConnectOutcome::made: break;
    }

    m_state.reset();
    m_lostSettings.reset();
    m_events->forgetConnectionAndStream();
    m_resumeGrabbing = false;
    if (!createEventSubscribe())
        return abandonOpen(call, "createEventSubscribe failed!");
    m_events->keepOthers();
    if (!createStreamSource())
        return abandonOpen(call, "createStreamSource failed!");

    const ICamera::ECameraType type = camera->getType();
    if (type == ICamera::typeGige || type == ICamera::typeU3v)
        enableAutoReConnect();
    if (type == ICamera::typeU3v)
        enableAutoGrabing();
    // Only a handle that gets its camera back waits for another front end's close of it.
    if (m_state.isAutoReConnect())
        watchCamera();
    m_openLogBudget.refill();
    m_imageLogBudget.refill();
    return IQX_OK;
}

int CIQXHandle::begin(const CCall& call, Activity activity)
{
    switch (m_state.beginCall(activity)) {
    case CHandleState::Begun::yes: return IQX_OK;
    case CHandleState::Begun::refused: return IQX_ERR_GENERAL;
    case CHandleState::Begun::gone: break;
    }
    // As for a handle that the call did not find: it was destroyed while the call looked it up.
    QX_LOG_AT(call.site(), priorityError, "The handleSptr is NULL!");
    return IQX_ERR_HANDLE;
}

int CIQXHandle::refuseOpen(const CCall& call, int result, const char* reason, int priority)
{
    QX_LOG_AT(call.site(), m_openLogBudget.spend(priority), "%s SerialNumber=[%s]", reason, getSerialNumber());
    return result;
}

int CIQXHandle::abandonOpen(const CCall& call, const char* reason)
{
    const int result = refuseOpen(call, IQX_ERR_OBJECT_MISSING, reason);
    unsubscribeArgsAll();
    m_session.disConnect({}, CCameraSession::Unopened::refused);
    return result;
}

bool CIQXHandle::createEventSubscribe()
{
    return createPart(&CCameraSession::createEventSubscribe, "m_eventSubscribeSptr");
}

bool CIQXHandle::createStreamSource()
{
    return createPart(&CCameraSession::createStreamSource, "m_streamSptr");
}

bool CIQXHandle::createPart(bool (CCameraSession::*make)(), const char* name, CallSite site)
{
    CCall step(getSerialNumber(), site);
    step.begin(linesAt(priorityInfo));
    if (!(m_session.*make)()) {
        step.missing(name);
        return false;
    }
    step.end();
    return true;
}

int CIQXHandle::close(const CCall& call)
{
    m_openLogBudget.refill();
    if (const int refused = begin(call, Activity::closing)) {
        m_state.setExitFlag();
        return refused;
    }
    const ActivityScope scope(*this);

    stopUsingCamera();
    // Unlike a frame-grabber handle, which goes with its close, this one outlives it, so it can tell the caller that
    // there was nothing to close; and it leaves a camera that another front end connected to that front end.
    return m_session.disConnect({}, CCameraSession::Unopened::refused)
               ? IQX_OK
               : call.fail(IQX_ERR_OBJECT_MISSING, "disConnect device failed!");
}

void CIQXHandle::destroy(bool atExit)
{
    if (m_state.retire()) {
        const ActivityScope scope(*this);
        closeForGood();
    } else if (!CCallbackScope::isActive()) {
        awaitActivity(atExit);
    }
}

void CIQXHandle::awaitActivity(bool atExit)
{
    for (unsigned waits = 1;; ++waits) {
        const Activity running = m_state.awaitRest(ExitWaitStep);
        if (running == Activity::none)
            return;
        const char* what = atExit                              ? ""
                           : running == Activity::reconnecting ? " reconnect"
                           : running == Activity::regrabbing   ? " restream"
                                                               : "";
        if (waits > QuietExitWaits)
            QX_LOG_ERROR("Exit%s failed!, SerialNumber=[%s]", what, getSerialNumber());
    }
}

void CIQXHandle::closeForGood()
{
    stopUsingCamera();
    // A camera that was lost is not connected, but its transport still watches for it. One that another front end
    // connected stays connected.
    if (m_session.getStreamSource() || m_session.holdsConnection())
        m_session.disConnect({}, CCameraSession::Unopened::refused);
    else
        m_session.pump().stop();
}

void CIQXHandle::stopUsingCamera()
{
    m_closingWatch.reset();
    m_watchedCamera = {};
    m_session.stopIfGrabbing();
    m_resumeGrabbing = false;
    m_imageSaver.freeImageSaveMemory(getSerialNumber());
    unsubscribeArgsAll();
}

void CIQXHandle::unsubscribeArgsAll()
{
    QX_LOG_TRACE("begin, SerialNumber=[%s]", getSerialNumber());
    m_session.pump().attach({});
    m_events->unsubscribeAll();
    m_state.reset();
    QX_LOG_TRACE("end, SerialNumber=[%s]", getSerialNumber());
}

} // namespace Korva::GenICam
