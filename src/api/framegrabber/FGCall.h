#pragma once

#include "api/common/Call.h"
#include "api/framegrabber/FGCommon.h"

// The frame of the IQX_FG_ exports that take either kind of handle and work on its device:
//
//     int IQX_FG_SaveDeviceCfg(void* handle, const char* pFullFileName)
//     {
//         return withAnyHandle(handle, {QX_ARG(pFullFileName)}, linesAt(priorityInfo),
//                              [&](const CCall& call, CFGHandle& owner) { ... });
//     }

namespace Korva::GenICam {

/// The object behind a card handle, or else behind a camera handle; null when the value names neither.
inline std::shared_ptr<CFGHandle> findAnyHandle(const void* handle)
{
    IQX_FGCommon& registry = IQX_FGCommon::getInstance();
    if (registry.isNotFGDeviceHandle(handle))
        return registry.getDeviceHandleSptr(handle);
    return registry.getFGDeviceHandleSptr(handle);
}

/// IQX_ERR_HANDLE after "The handleSptr is NULL!" without an object. Otherwise logs the begin line, runs `body`, an
/// int(CCall&, Handle&), and logs the end line after a success.
template <class Handle, class Body>
int withDevice(const std::shared_ptr<Handle>& owner, const Lines& lines, Body&& body, DUzEre::CallSite site)
{
    if (!owner) {
        QX_LOG_AT(site, DUzEre::priorityError, "The handleSptr is NULL!");
        return IQX_ERR_HANDLE;
    }
    CCall call(owner->getSerialNumber(), site);
    call.begin(lines);
    const int result = body(call, *owner);
    if (result == IQX_OK)
        call.end();
    return result;
}

/// Checks the arguments, then runs `body` on the object behind either kind of handle, between the lines.
template <class Body>
int withAnyHandle(const void* handle, std::initializer_list<Argument> needs, const Lines& lines, Body&& body,
                  DUzEre::CallSite site = {})
{
    return withArguments(
        needs, [&](DUzEre::CallSite) { return withDevice(findAnyHandle(handle), lines, body, site); }, site);
}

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

} // namespace Korva::GenICam
