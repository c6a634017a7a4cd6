// The exports that subscribe the application's procedures to a device's events.

#include "api/framegrabber/FGCall.h"

using namespace Korva::GenICam;
using DUzEre::priorityInfo;

namespace {

template <class Subscribe>
int subscribeOn(const std::shared_ptr<CFGHandle>& handle, const void* proc, const char* missing, Subscribe subscribe,
                DUzEre::CallSite site = {})
{
    return guarded(
        [&] {
            if (!handle) {
                QX_LOG_AT(site, DUzEre::priorityError, "%s", missing);
                return IQX_ERR_HANDLE;
            }
            CCall call(handle->getSerialNumber(), site);
            call.begin(linesAt(priorityInfo, ", proc=[%p]", proc));
            const int result = subscribe(call);
            call.end();
            return result;
        },
        site);
}

} // namespace

int IQX_FG_SubscribeConnectArg(IQX_FG_DEV_HANDLE hDev, IQX_ConnectCallBack proc, void* pUser)
{
    const std::shared_ptr<DeviceHandle> camera = IQX_FGCommon::getInstance().getDeviceHandleSptr(hDev);
    return subscribeOn(camera, reinterpret_cast<const void*>(proc), "The handleSptr is NULL!", [&](const CCall& call) {
        return camera->subscribeConnect(call, {proc, pUser});
    });
}

int IQX_FG_SubscribeMsgChannelArg(void* handle, IQX_FG_MsgChannelCallBack proc, void* pUser)
{
    IQX_FGCommon& registry = IQX_FGCommon::getInstance();
    std::shared_ptr<CFGHandle> device = registry.getFGDeviceHandleSptr(handle);
    if (!device)
        device = registry.getDeviceHandleSptr(handle);
    return subscribeOn(device, reinterpret_cast<const void*>(proc), "The devHandleSptr is NULL!",
                       [&](const CCall& call) {
                           return device->subscribeMsgChannelArg(call, {proc, pUser});
                       });
}
