// The exports that register the application's procedures.

#include "api/iqx/HandleCall.h"

using namespace Korva::GenICam;

namespace {

/// `enter(call, owner, callback)` registers the procedure. The end line follows whatever it answers.
template <class Record, class Enter>
int registerProc(IQX_HANDLE handle, void (*proc)(Record*, void*), void* user, Enter enter, DUzEre::CallSite site = {})
{
    const auto body = [&](CCall& call, CIQXHandle& owner) {
        return call.endAnyway(enter(call, owner, TCallback<Record>{proc, user}));
    };
    const void* address = reinterpret_cast<void*>(proc);
    return withHandle(handle, {.lines = linesAt(DUzEre::priorityInfo, ", proc=[%p]", address)}, body, site);
}

template <class Kind>
auto subscribeTo(Kind CHandleEvents::*kind)
{
    return [kind](CCall& call, CIQXHandle& owner, auto callback) {
        return owner.events().subscribe(call, owner.events().*kind, callback);
    };
}

} // namespace

int IQX_AttachGrabbing(IQX_HANDLE handle, IQX_FrameCallBack proc, void* pUser)
{
    return registerProc(handle, proc, pUser, [](CCall& call, CIQXHandle& owner, auto callback) {
        if (!owner.session().pump().attach(callback))
            return call.fail(IQX_ERR_GENERAL, "createThread failed! SerialNumber=[%s]", call.serialNumber());
        return IQX_OK;
    });
}

int IQX_SubscribeConnectArg(IQX_HANDLE handle, IQX_ConnectCallBack proc, void* pUser)
{
    return registerProc(handle, proc, pUser, [](CCall& call, CIQXHandle& owner, auto callback) {
        return owner.subscribeConnect(call, callback);
    });
}

int IQX_SubscribeStreamArg(IQX_HANDLE handle, IQX_StreamCallBack proc, void* pUser)
{
    return registerProc(handle, proc, pUser, subscribeTo(&CHandleEvents::stream));
}

int IQX_SubscribeParamUpdateArg(IQX_HANDLE handle, IQX_ParamUpdateCallBack proc, void* pUser)
{
    return registerProc(handle, proc, pUser, subscribeTo(&CHandleEvents::paramUpdate));
}

int IQX_SubscribeMsgChannelArg(IQX_HANDLE handle, IQX_MsgChannelCallBack proc, void* pUser)
{
    return registerProc(handle, proc, pUser, subscribeTo(&CHandleEvents::msgChannel));
}

int IQX_SubscribeMsgChannelArgEx(IQX_HANDLE handle, IQX_MsgChannelCallBackEx proc, void* pUser)
{
    return registerProc(handle, proc, pUser, subscribeTo(&CHandleEvents::msgEvent));
}
