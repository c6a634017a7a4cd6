#pragma once

#include "api/common/Call.h"
#include "api/framegrabber/FGCommon.h"

// The frames of the exports that take either kind of handle.

namespace Korva::GenICam {

/// Checks the arguments, finds the handle object that owns the stream of `handle`, and runs `body`, an
/// int(CCall&, CFGHandle& owner), without letting an exception out. The owner lives until the body has returned.
template <class Body>
int withStreamOwner(const void* handle, std::initializer_list<Argument> needs, Body&& body, DUzEre::CallSite site = {})
{
    return withArguments(
        needs,
        [&](DUzEre::CallSite at) {
            const std::shared_ptr<CFGHandle> owner = IQX_FGCommon::getInstance().getStreamOwner(handle, at);
            if (!owner)
                return IQX_ERR_HANDLE;
            CCall call(owner->getSerialNumber(), at);
            return body(call, *owner);
        },
        site);
}

/// The device of a handle of either kind, with the camera handle when it is one.
struct FGDevice {
    std::shared_ptr<CFGHandle> handle;
    DeviceHandle* camera = nullptr; ///< null for a card
};

/// As withStreamOwner, but with the handle's own object, whose device the body works on.
template <class Body>
int withEitherDevice(const void* handle, std::initializer_list<Argument> needs, Body&& body, DUzEre::CallSite site = {})
{
    return withArguments(
        needs,
        [&](DUzEre::CallSite at) {
            IQX_FGCommon& registry = IQX_FGCommon::getInstance();
            FGDevice device;
            if (registry.isNotFGDeviceHandle(handle)) {
                const std::shared_ptr<DeviceHandle> camera = registry.getDeviceHandleSptr(handle);
                device = {camera, camera.get()};
            } else {
                device.handle = registry.getFGDeviceHandleSptr(handle);
            }
            if (!device.handle) {
                QX_LOG_AT(at, DUzEre::priorityError, "The handleSptr is NULL!");
                return IQX_ERR_HANDLE;
            }
            CCall call(device.handle->getSerialNumber(), at);
            return body(call, device);
        },
        site);
}

/// Logs the begin line, runs `body`, and logs the end line after a success.
template <class Body>
int betweenLines(CCall& call, const Lines& lines, Body&& body)
{
    call.begin(lines);
    const int result = body();
    if (result == IQX_OK)
        call.end();
    return result;
}

} // namespace Korva::GenICam
