// The exports that act on a device as a whole, or on the library: configuration and description files, a forced
// address, the log level and the version.

#include "api/common/DeviceFiles.h"
#include "api/framegrabber/FGCall.h"
#include "api/framegrabber/FeatureSync.h"
#include "core/Errors.h"
#include "qxsdk/genicam/GigECamera.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/infra/Error.h"

using namespace Korva::GenICam;
using DUzEre::CallSite;
using DUzEre::priorityInfo;

namespace {

/// Runs `operation(call, device)` on the device of either kind of handle, between information lines.
template <class Operation>
int withFile(void* handle, std::initializer_list<Argument> needs, Operation operation, CallSite site = {})
{
    const auto body = [&](CCall& call, FGDevice& device) {
        return betweenLines(call, linesAt(priorityInfo), [&] { return operation(call, device); });
    };
    return withEitherDevice(handle, needs, body, site);
}

} // namespace

int IQX_FG_DownLoadGenICamXML(void* handle, const char* pFullFileName)
{
    return withFile(handle, {QX_ARG(pFullFileName)}, [&](const CCall& call, FGDevice& device) {
        return downLoadGenICamXML(call, *device.handle->getCamera(), pFullFileName, IQX_ERR_REGRAB_ACTIVE);
    });
}

int IQX_FG_SaveDeviceCfg(void* handle, const char* pFullFileName)
{
    return withFile(handle, {QX_ARG(pFullFileName)}, [&](const CCall& call, FGDevice& device) {
        return saveDeviceCfg(call, *device.handle->getCamera(), pFullFileName, IQX_ERR_REGRAB_ACTIVE);
    });
}

int IQX_FG_LoadDeviceCfg(void* handle, const char* pFullFileName, IQX_ErrorList* pErrorList)
{
    return withFile(handle, {QX_ARG(pFullFileName), QX_ARG(pErrorList)}, [&](const CCall& call, FGDevice& device) {
        const bool mirrors = device.camera && device.camera->isSyncToCard();
        const ICameraPtr camera = device.handle->getCamera();
        const int result = loadDeviceCfg(call, *camera, pFullFileName, *pErrorList, IQX_ERR_REGRAB_ACTIVE);
        // What the card refuses is logged there, and does not change what the load answers.
        if (mirrors && camera->getType() == ICamera::typeCLCardCamera)
            UserSetLoadSyncToCard(handle);
        return result;
    });
}

int IQX_FG_GIGE_ForceIpAddress(IQX_FG_DEV_HANDLE hDev, const char* pIpAddress, const char* pSubnetMask,
                               const char* pGateway)
{
    if (pIpAddress && !pSubnetMask != !pGateway) {
        QX_LOG_ERROR("SubnetMask or Gateway is NULL!");
        return IQX_ERR_PARAM;
    }
    return withArguments({QX_ARG(pIpAddress)}, [&](CallSite site) {
        const std::shared_ptr<DeviceHandle> owner = IQX_FGCommon::getInstance().getDeviceHandleSptr(hDev);
        if (!owner) {
            QX_LOG_AT(site, DUzEre::priorityError, "The handleSptr is NULL!");
            return IQX_ERR_HANDLE;
        }
        CCall call(owner->getSerialNumber(), site);
        return betweenLines(call, linesAt(priorityInfo), [&] {
            const IGigECameraPtr view = IGigECamera::getInstance(owner->getCamera());
            if (!view)
                return call.fail(IQX_ERR_NOT_SUPPORTED, "The gigeCameraSptr is NULL!");
            // The camera takes the address through a close and an open, which the grab would not outlive. The
            // camera refuses it while any front end grabs; this handle's own grab is told before it is asked.
            constexpr const char* Grabbing = "forceIpAddress failed!, device is grabbing";
            if (const IStreamSourcePtr stream = owner->getStreamSource(); stream && stream->isGrabbing())
                return call.fail(IQX_ERR_GRABBING, Grabbing);
            if (view->forceIpAddress(pIpAddress, pSubnetMask, pGateway))
                return IQX_OK;
            if (Korva::Infra::getLastError() == CoreError::Grabbing)
                return call.fail(IQX_ERR_GRABBING, Grabbing);
            return call.fail(IQX_ERR_GENERAL, "forceIpAddress failed!");
        });
    });
}

int IQX_FG_ModifyLogLevel(int32_t logLevel)
{
    QX_LOG_INFO("begin, logLevel is [%d]", logLevel);
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, logLevel);
    QX_LOG_INFO("end.");
    return IQX_OK;
}

const char* IQX_FG_GetVersion(void)
{
    const char* version = "";
    Korva::containExceptions("IQX_FG_GetVersion", [&] { version = CSystem::getInstance().getVersion(); });
    return version;
}
