// The factories of CSystem, which use nothing of its body.

#include "core/registry/CardKeyMap.h"
#include "core/registry/InternalSystem.h"
#include "core/registry/Technology.h"
#include "model/EventSubscribe.h"
#include "model/FeatureControls.h"
#include "model/StreamSource.h"
#include "model/UserSetControl.h"
#include "qxsdk/genicam/System.h"

namespace Korva::GenICam {

using Infra::CString;

namespace {

template <class Control>
Memory::TSharedPtr<Control> createControl(const ICameraPtr& camera, DUzEre::CallSite site = {})
{
    QX_LOG_AT(site, DUzEre::priorityTrace, "begin! ptr:%p", static_cast<void*>(camera.get()));
    auto control = Memory::makeShared<Control>(camera);
    QX_LOG_AT(site, DUzEre::priorityTrace, "end!");
    return control;
}

/// The key of the device whose stream has the camera's frames.
CString streamCarrierOf(const CString& key, const Technology& row)
{
    if (row.role == Role::CaptureCard && !row.streamsForCamera)
        return CCardKeyMap::getInstance().getCamKeyByCaptureCardKey(key);
    if (row.role == Role::CardCamera && !row.streamsThroughCard)
        return CCardKeyMap::getInstance().getCaptureCardKeyByCamKey(key);
    return key;
}

} // namespace

IStreamSourcePtr CSystem::createStreamSource(const ICameraPtr& cameraPtr, uint16_t channelID)
{
    if (!cameraPtr) {
        QX_LOG_ERROR("input param cameraPtr is NULL.");
        return nullptr;
    }
    QX_LOG_TRACE("begin! ptr:%p, channelID:%d", static_cast<void*>(cameraPtr.get()), channelID);
    const CString key = cameraPtr->getKey();
    if (key.empty()) {
        QX_LOG_ERROR("get Camera key fail.");
        return nullptr;
    }
    const CString carrier = streamCarrierOf(key, technology(cameraPtr->getType()));
    const auto source =
        Memory::makeShared<CStreamSource>(CInternalSystem::getInstance()->getCameraPtr(carrier), channelID);
    QX_LOG_TRACE("end!");
    return source;
}

IEventSubscribePtr CSystem::createEventSubscribe(const ICameraPtr& cameraPtr)
{
    if (!cameraPtr) {
        QX_LOG_ERROR("input param cameraPtr is NULL.");
        return nullptr;
    }
    QX_LOG_TRACE("begin! ptr:%p", static_cast<void*>(cameraPtr.get()));
    const char* key = cameraPtr->getKey();
    if (!key) {
        QX_LOG_ERROR("get Camera key fail.");
        return nullptr;
    }
    const auto subscription = Memory::makeShared<CEventSubscribe>(CInternalSystem::getInstance()->getCameraPtr(key));
    QX_LOG_TRACE("end!");
    return subscription;
}

IAcquisitionControlPtr CSystem::createAcquisitionControl(const ICameraPtr& cameraPtr)
{
    return createControl<CAcquisitionControl>(cameraPtr);
}

IAnalogControlPtr CSystem::createAnalogControl(const ICameraPtr& cameraPtr)
{
    return createControl<CAnalogControl>(cameraPtr);
}

IDeviceControlPtr CSystem::createDeviceControl(const ICameraPtr& cameraPtr)
{
    return createControl<CDeviceControl>(cameraPtr);
}

IDigitalIOControlPtr CSystem::createDigitalIOControl(const ICameraPtr& cameraPtr)
{
    return createControl<CDigitalIOControl>(cameraPtr);
}

IImageFormatControlPtr CSystem::createImageFormatControl(const ICameraPtr& cameraPtr)
{
    return createControl<CImageFormatControl>(cameraPtr);
}

IISPControlPtr CSystem::createISPControl(const ICameraPtr& cameraPtr)
{
    return createControl<CISPControl>(cameraPtr);
}

ITransportLayerControlPtr CSystem::createTransportLayerControl(const ICameraPtr& cameraPtr)
{
    return createControl<CTransportLayerControl>(cameraPtr);
}

IUserSetControlPtr CSystem::createUserSetControl(const ICameraPtr& cameraPtr)
{
    return createControl<CUserSetControl>(cameraPtr);
}

} // namespace Korva::GenICam
