#pragma once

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

} // namespace Korva::GenICam
