// The exports that act on a device as a whole, or on the library: configuration and description files, a forced
// address, the log level and the version.

#include "api/common/DeviceFiles.h"
#include "api/framegrabber/FGCall.h"
#include "api/framegrabber/FeatureSync.h"
#include "qxsdk/genicam/GigECamera.h"
#include "qxsdk/genicam/System.h"

using namespace Korva::GenICam;
using DUzEre::CallSite;
using DUzEre::priorityInfo;

int IQX_FG_DownLoadGenICamXML(void* handle, const char* pFullFileName)
{
    return withAnyHandle(handle, {QX_ARG(pFullFileName)}, linesAt(priorityInfo),
                         [&](const CCall& call, CFGHandle& owner) {
                             return downLoadGenICamXML(call, *owner.getCamera(), pFullFileName, IQX_ERR_REGRAB_ACTIVE);
                         });
}

int IQX_FG_SaveDeviceCfg(void* handle, const char* pFullFileName)
{
    return withAnyHandle(handle, {QX_ARG(pFullFileName)}, linesAt(priorityInfo),
                         [&](const CCall& call, CFGHandle& owner) {
                             return saveDeviceCfg(call, *owner.getCamera(), pFullFileName, IQX_ERR_REGRAB_ACTIVE);
                         });
}

int IQX_FG_LoadDeviceCfg(void* handle, const char* pFullFileName, IQX_ErrorList* pErrorList)
{
    return withAnyHandle(handle, {QX_ARG(pFullFileName), QX_ARG(pErrorList)}, linesAt(priorityInfo),
                         [&](const CCall& call, CFGHandle& owner) {
                             const auto* camera = dynamic_cast<const DeviceHandle*>(&owner);
                             const bool syncs = camera && camera->isSyncToCard();
                             const int result = loadDeviceCfg(call, *owner.getCamera(), pFullFileName, *pErrorList,
                                                              IQX_ERR_REGRAB_ACTIVE);
                             // The card follows what the camera now holds, whether all of it loaded or not.
                             if (syncs && owner.getCamera()->getType() == fgCLCamera)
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
        const auto force = [&](const CCall& call, DeviceHandle& owner) {
            const IGigECameraPtr view = IGigECamera::getInstance(owner.getCamera());
            if (!view)
                return call.fail(IQX_ERR_NOT_SUPPORTED, "The gigeCameraSptr is NULL!");
            const bool taken = view->forceIpAddress(pIpAddress, pSubnetMask, pGateway);
            return taken ? IQX_OK : call.fail(IQX_ERR_GENERAL, "forceIpAddress failed!");
        };
        return withDevice(IQX_FGCommon::getInstance().getDeviceHandleSptr(hDev), linesAt(priorityInfo), force, site);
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
