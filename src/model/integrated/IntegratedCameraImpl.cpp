/*
 * Does the work behind the integrated camera: it holds the shared camera with the objects made
 * from it, and passes each call to the one that serves it. The constructor makes the GigE view and
 * the controls; open connects and then makes the stream source and the event object, which close
 * drops once the camera has disconnected. Most calls go through a helper that first checks that
 * the object they need exists. Text getters use another, which also copies the answer into a
 * string kept here, so that the returned pointer outlives the call.
 */
#include "model/integrated/IntegratedCameraImpl.h"

#include "model/integrated/Failure.h"

#include <optional>
#include <type_traits>

namespace Korva::GenICam {

using DUzEre::CallSite;
using DUzEre::priorityError;

namespace {

// Null without a log for a camera that is not GigE, as that is no error; only a GigE camera whose
// view cannot be made is logged. Later calls see just the null pointer and record NotGigE in both
// cases.
IGigECameraPtr gigeViewOf(const ICameraPtr& camera)
{
    if (camera->getType() != ICamera::typeGige)
        return nullptr;
    IGigECameraPtr view = IGigECamera::getInstance(camera);
    if (!view)
        QX_LOG_ERROR("IGigECamera::getInstance fail!");
    return view;
}

// Passes the pointer through, empty or not. A missing control does not stop the construction, so
// the camera stays usable for what does not need that control.
template <class Control>
Memory::TSharedPtr<Control> logIfEmpty(Memory::TSharedPtr<Control> control, const char* factory, CallSite site = {})
{
    if (!control)
        QX_LOG_AT(site, priorityError, "CSystem::getInstance().%s fail!", factory);
    return control;
}

/// The member object that a forwarded call needs, or "param is invalid" and false (or 0).
template <class Target, class Call>
auto forwarded(const Memory::TSharedPtr<Target>& target, Call call, CallSite site = {})
{
    if (!target) {
        record(IntegratedFailure::InvalidParameter, site);
        // The call inside decltype is not evaluated, so the null target is not dereferenced. The
        // braces give the zero of the call's own type: false for a bool, 0 for a uint64_t.
        return decltype(call(*target)){};
    }
    return call(*target);
}

/// Refills `cache` from the source's getter; an empty text when the source is missing, after `missing` is recorded
/// (or only logged, without one).
template <class Object, class Text>
const char* refill(std::string& cache, const Memory::TSharedPtr<Object>& source, Text (Object::*getter)(),
                   std::optional<IntegratedFailure> missing, CallSite site)
{
    // Cleared first, so that a missing source or a null text cannot leave the answer of an earlier
    // call behind.
    cache.clear();
    if (!source) {
        if (missing)
            record(*missing, site);
        else
            QX_LOG_AT(site, priorityError, "m_cameraSptr is NULL!");
        return cache.c_str();
    }
    // A getter that returns a CString gives a temporary, which must live in this local until its
    // characters are copied. A getter that returns a plain pointer may give null, which a
    // std::string cannot be assigned from.
    const Text text = ((*source).*getter)();
    if constexpr (std::is_same_v<Text, Infra::CString>)
        cache = text.c_str();
    else if (text)
        cache = text;
    return cache.c_str();
}

// Passed as `missing`, it leaves the last recorded failure as it was: the missing camera is only
// logged.
constexpr std::optional<IntegratedFailure> LogOnly;

} // namespace

// The camera must not be null: gigeViewOf asks for its type straight away.
CIntegratedCamera::Impl::Impl(const ICameraPtr& camera)
    : m_cameraSptr(camera), m_gigeCameraSptr(gigeViewOf(camera)),
      // A braced list is evaluated in order: the controls are made in the order of the tuple.
      m_controls{logIfEmpty(CSystem::getInstance().createAcquisitionControl(camera), "createAcquisitionControl"),
                 logIfEmpty(CSystem::getInstance().createImageFormatControl(camera), "createImageFormatControl"),
                 logIfEmpty(CSystem::getInstance().createAnalogControl(camera), "createAnalogControl"),
                 logIfEmpty(CSystem::getInstance().createISPControl(camera), "createISPControl"),
                 logIfEmpty(CSystem::getInstance().createDigitalIOControl(camera), "createDigitalIOControl"),
                 logIfEmpty(CSystem::getInstance().createTransportLayerControl(camera), "createTransportLayerControl")}
{}

bool CIntegratedCamera::Impl::open(ECameraAccessPermission permission)
{
    if (!m_cameraSptr)
        return record(IntegratedFailure::InvalidParameter);
    // The camera was tested above, so false from isOpen means "not connected" here. A camera
    // already connected is left as it is, and the permission of this call is not used.
    if (isOpen()) {
        QX_LOG_INFO("camera is connectting!");
        return true;
    }
    if (!m_cameraSptr->connect(permission)) {
        // getKey records a failure only when the camera is missing, which is ruled out above, so
        // it does not replace the reason that connect left.
        QX_LOG_ERROR("camera connect fail! camera Key is [%s].", getKey());
        return false; // with the reason that connect left
    }

    // Made only after connect has succeeded. Until then the grabbing calls find an empty pointer
    // and answer false with InvalidParameter.
    m_streamSourceSptr = CSystem::getInstance().createStreamSource(m_cameraSptr, 0);
    if (!m_streamSourceSptr) {
        QX_LOG_ERROR("createStreamSource fail!");
        return record(IntegratedFailure::Unknown);
    }
    m_eventSubscribeSptr = CSystem::getInstance().createEventSubscribe(m_cameraSptr);
    if (!m_eventSubscribeSptr) {
        QX_LOG_ERROR("CSystem::getInstance().createEventSubscribe fail!");
        return record(IntegratedFailure::Unknown);
    }
    return true;
}

bool CIntegratedCamera::Impl::close()
{
    if (!m_cameraSptr)
        return record(IntegratedFailure::InvalidParameter);
    // Disconnecting comes first: if it fails, the stream source and the event object are kept, and
    // grabbing calls still reach them.
    if (!m_cameraSptr->disConnect()) {
        QX_LOG_ERROR("disConnect camera fail! camera Key is [%s].", getKey());
        return record(IntegratedFailure::Unknown);
    }
    m_streamSourceSptr.reset();
    m_eventSubscribeSptr.reset();
    return true;
}

bool CIntegratedCamera::Impl::isOpen()
{
    return forwarded(m_cameraSptr, [](ICamera& camera) { return camera.isConnected(); });
}

// Grabbing and events, forwarded.

bool CIntegratedCamera::Impl::startGrabbing(uint64_t maxImagesGrabbed, EGrabStrategy strategy)
{
    return forwarded(m_streamSourceSptr,
                     [&](IStreamSource& source) { return source.startGrabbing(maxImagesGrabbed, strategy); });
}

bool CIntegratedCamera::Impl::stopGrabbing()
{
    return forwarded(m_streamSourceSptr, [](IStreamSource& source) { return source.stopGrabbing(); });
}

bool CIntegratedCamera::Impl::isGrabbing()
{
    // Even this query records InvalidParameter when asked before open, so a failure that is still
    // to be read should be fetched first.
    return forwarded(m_streamSourceSptr, [](IStreamSource& source) { return source.isGrabbing(); });
}

bool CIntegratedCamera::Impl::getFrame(CFrame& frame, uint32_t timeoutMs)
{
    // Without a stream source this returns at once, whatever timeoutMs is.
    return forwarded(m_streamSourceSptr, [&](IStreamSource& source) { return source.getFrame(frame, timeoutMs); });
}

bool CIntegratedCamera::Impl::attachGrabbing(FrameProc proc)
{
    return forwarded(m_streamSourceSptr, [&](IStreamSource& source) { return source.attachGrabbing(proc); });
}

bool CIntegratedCamera::Impl::detachGrabbing(FrameProc proc)
{
    return forwarded(m_streamSourceSptr, [&](IStreamSource& source) { return source.detachGrabbing(proc); });
}

bool CIntegratedCamera::Impl::setBufferCount(uint32_t count)
{
    return forwarded(m_streamSourceSptr, [&](IStreamSource& source) { return source.setBufferCount(count); });
}

bool CIntegratedCamera::Impl::subscribeConnectArgs(const ConnectProc& proc)
{
    return forwarded(m_eventSubscribeSptr, [&](IEventSubscribe& events) { return events.subscribeConnectArgs(proc); });
}

bool CIntegratedCamera::Impl::unsubscribeConnectArgs(const ConnectProc& proc)
{
    return forwarded(m_eventSubscribeSptr,
                     [&](IEventSubscribe& events) { return events.unsubscribeConnectArgs(proc); });
}

bool CIntegratedCamera::Impl::subscribeParamUpdate(const ParamUpdateProc& proc)
{
    return forwarded(m_eventSubscribeSptr, [&](IEventSubscribe& events) { return events.subscribeParamUpdate(proc); });
}

bool CIntegratedCamera::Impl::unsubscribeParamUpdate(const ParamUpdateProc& proc)
{
    return forwarded(m_eventSubscribeSptr,
                     [&](IEventSubscribe& events) { return events.unsubscribeParamUpdate(proc); });
}

bool CIntegratedCamera::Impl::subscribeStreamArg(const StreamProc& proc)
{
    return forwarded(m_eventSubscribeSptr, [&](IEventSubscribe& events) { return events.subscribeStreamArg(proc); });
}

bool CIntegratedCamera::Impl::unsubscribeStreamArg(const StreamProc& proc)
{
    return forwarded(m_eventSubscribeSptr, [&](IEventSubscribe& events) { return events.unsubscribeStreamArg(proc); });
}

uint64_t CIntegratedCamera::Impl::readUserPrivateData(void* buffer, uint64_t length)
{
    return forwarded(m_cameraSptr, [&](ICamera& camera) { return camera.readUserPrivateData(buffer, length); });
}

uint64_t CIntegratedCamera::Impl::writeUserPrivateData(const void* buffer, uint64_t length)
{
    return forwarded(m_cameraSptr, [&](ICamera& camera) { return camera.writeUserPrivateData(buffer, length); });
}

// Identity and network.

ICamera::ECameraType CIntegratedCamera::Impl::getType()
{
    // Tested by hand because forwarded would answer with the zero of the enumeration, not with
    // typeUndefined.
    if (!m_cameraSptr) {
        record(IntegratedFailure::InvalidParameter);
        return typeUndefined;
    }
    return m_cameraSptr->getType();
}

int CIntegratedCamera::Impl::getInterfaceType()
{
    if (!m_cameraSptr) {
        record(IntegratedFailure::InvalidParameter);
        // Here too forwarded would give 0, which could not be told from a camera type whose value
        // is 0.
        return -1;
    }
    return m_cameraSptr->getInterfaceType();
}

const char* CIntegratedCamera::Impl::getName()
{
    return refill(m_name, m_cameraSptr, &ICamera::getName, LogOnly, CallSite());
}

const char* CIntegratedCamera::Impl::getDeviceUserID()
{
    return refill(m_deviceUserID, m_cameraSptr, &ICamera::getName, LogOnly, CallSite());
}

const char* CIntegratedCamera::Impl::getVendorName()
{
    return refill(m_vendorName, m_cameraSptr, &ICamera::getVendorName, LogOnly, CallSite());
}

const char* CIntegratedCamera::Impl::getModelName()
{
    return refill(m_modelName, m_cameraSptr, &ICamera::getModelName, LogOnly, CallSite());
}

const char* CIntegratedCamera::Impl::getSerialNumber()
{
    return refill(m_serialNumber, m_cameraSptr, &ICamera::getSerialNumber, LogOnly, CallSite());
}

const char* CIntegratedCamera::Impl::getDeviceVersion()
{
    return refill(m_deviceVersion, m_cameraSptr, &ICamera::getDeviceVersion, LogOnly, CallSite());
}

const char* CIntegratedCamera::Impl::getKey()
{
    // Unlike the texts above, a missing camera is recorded here and for the interface name, so the
    // caller can fetch the reason.
    return refill(m_key, m_cameraSptr, &ICamera::getKey, IntegratedFailure::InvalidParameter, CallSite());
}

const char* CIntegratedCamera::Impl::getInterfaceName()
{
    return refill(m_interfaceName, m_cameraSptr, &ICamera::getInterfaceName, IntegratedFailure::InvalidParameter,
                  CallSite());
}

const char* CIntegratedCamera::Impl::getIpAddress()
{
    // Reads from the GigE view, so the general camera being present is not enough: a USB camera
    // gives an empty text and NotGigE.
    return refill(m_ipAddress, m_gigeCameraSptr, &IGigECamera::getIpAddress, IntegratedFailure::NotGigE, CallSite());
}

const char* CIntegratedCamera::Impl::getSubnetMask()
{
    return refill(m_subnetMask, m_gigeCameraSptr, &IGigECamera::getSubnetMask, IntegratedFailure::NotGigE, CallSite());
}

const char* CIntegratedCamera::Impl::getGateway()
{
    return refill(m_gateway, m_gigeCameraSptr, &IGigECamera::getGateway, IntegratedFailure::NotGigE, CallSite());
}

const char* CIntegratedCamera::Impl::getMacAddress()
{
    return refill(m_macAddress, m_gigeCameraSptr, &IGigECamera::getMacAddress, IntegratedFailure::NotGigE, CallSite());
}

bool CIntegratedCamera::Impl::forceIpAddress(const char* ipAddress, const char* subnetMask, const char* gateway)
{
    if (!m_gigeCameraSptr)
        return record(IntegratedFailure::NotGigE);
    return m_gigeCameraSptr->forceIpAddress(ipAddress, subnetMask, gateway);
}

ICamera::ECameraAccessPermission CIntegratedCamera::Impl::getAccessPermission()
{
    if (!m_gigeCameraSptr) {
        record(IntegratedFailure::NotGigE);
        // Overwritten on this path too, so that a permission from an earlier call is not returned.
        m_accessPermission = accessPermissionUnknown;
    } else {
        m_accessPermission = m_gigeCameraSptr->getAccessPermission();
    }
    return m_accessPermission;
}

bool CIntegratedCamera::Impl::setDeviceUserID(const char* userID)
{
    if (!userID || !m_cameraSptr)
        return record(IntegratedFailure::InvalidParameter);
    // The node is looked up by its name on each call. A camera that lacks it gives
    // InvalidAttribute, while a value that the node refuses comes back as the plain result of
    // setValue, with nothing recorded here.
    CStringNode node(m_cameraSptr, "DeviceUserID");
    if (!node.isValid())
        return record(IntegratedFailure::InvalidAttribute);
    return node.setValue(userID);
}

} // namespace Korva::GenICam
