#pragma once

#include "api/iqx/IQXCommon.h"

// The frame of every export that takes an IQX_HANDLE:
//
//     int IQX_SetBufferCount(IQX_HANDLE handle, uint32_t nSize)
//     {
//         return withHandle(handle, {.lines = linesAt(priorityInfo, ", nSize=[%u]", nSize)},
//                           [&](CCall& call, CIQXHandle& owner) { ... return call.fail(IQX_ERR_REFUSED, "..."); });
//     }

namespace Korva::GenICam {

/// When an export refuses a handle that is getting its camera back.
enum class Gate {
    strict,  ///< from the loss of the camera until it is back
    lenient, ///< not while the handle only waits for it
    none,
};

struct CallFrame {
    std::initializer_list<Argument> needs; ///< checked first, in this order
    Lines lines;                           ///< none unless given; the end line follows only a success
    Gate gate = Gate::strict;
    int lookupPriority = DUzEre::priorityError; ///< of the line about a handle that is not known
};

inline bool isBusy(const CIQXHandle& handle, Gate gate)
{
    return gate != Gate::none && handle.state().busy(gate == Gate::strict) != CHandleState::Busy::no;
}

/// Checks the arguments, finds the handle, logs the begin line, passes the gate and runs `body`, an
/// int(CCall&, CIQXHandle&). The handle lives until the body has returned, and no exception gets out.
template <class Body>
int withHandle(IQX_HANDLE handle, const CallFrame& frame, Body&& body, DUzEre::CallSite site = {})
{
    const auto run = [&] {
        if (const int result = checkArguments(frame.needs, site); result != IQX_OK)
            return result;
        const std::shared_ptr<CIQXHandle> owner = CIQXCCommon::getInstance().getHandle(handle);
        if (!owner) {
            QX_LOG_AT(site, frame.lookupPriority, "The handleSptr is NULL!");
            return IQX_ERR_HANDLE;
        }

        CCall call(owner->getSerialNumber(), site);
        call.begin(frame.lines);
        if (isBusy(*owner, frame.gate))
            return IQX_ERR_GENERAL;
        const int result = body(call, *owner);
        if (result == IQX_OK)
            call.end();
        return result;
    };
    return guarded(run, site);
}

/// The frame of an export that answers a question about the handle, which is false on every failure and logs nothing
/// above the trace. `body` is an int(CCall&, CIQXHandle&, bool& answer).
template <class Body>
bool askHandle(IQX_HANDLE handle, Body&& body, DUzEre::CallSite site = {})
{
    bool answer = false;
    const auto ask = [&](CCall& call, CIQXHandle& owner) { return body(call, owner, answer); };
    withHandle(handle, {.lines = linesAt(DUzEre::priorityTrace), .lookupPriority = DUzEre::priorityTrace}, ask, site);
    return answer;
}

} // namespace Korva::GenICam
