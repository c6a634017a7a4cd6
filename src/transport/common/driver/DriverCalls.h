#pragma once

#include "foundation/utils/Contain.h"
#include "transport/common/driver/HandleTable.h"

#include <cstdint>
#include <memory>

namespace Korva::KRGenTL {

/// The most buffers that a driver client lets one stream share with its driver: far more than any stack asks for, and
/// few enough that the block describing them stays small.
inline constexpr uint32_t MostDriverBuffers = 4096;

/// How the exported functions of a driver client contain an exception: the name under which it is logged, and what the
/// call returns then. A line that it logs names the function that called guarded().
template <class Result>
struct TGuardedCalls {
    const char* name;
    Result thrown;

    /// The body of an exported function: `thrown` when it throws.
    template <class Body>
    Result guarded(Body&& body, DUzEre::CallSite site = {}) const
    {
        return guarded(body, thrown, site);
    }

    /// As guarded(), but `onThrow` when it throws.
    template <class Body>
    Result guarded(Body&& body, Result onThrow, DUzEre::CallSite site = {}) const
    {
        Result result = onThrow;
        containExceptions(
            name, [&] { result = body(); }, site);
        return result;
    }
};

/// As TGuardedCalls, with the client's open devices: what a call on a handle that is not open returns, and the table
/// that holds them. Each client has one, with its own codes.
template <class Context, class Result>
struct TDriverCalls : TGuardedCalls<Result> {
    Result notOpen;
    THandleTable<Context>& (*contexts)();

    /// Runs the body on the handle's context, which it holds meanwhile; `notOpen` for handle 0 and for one that is not
    /// open.
    template <class Body>
    Result withContext(uint64_t handle, Body&& body, DUzEre::CallSite site = {}) const
    {
        return withContext(handle, body, notOpen, site);
    }

    /// As withContext(), but `absent` for a handle other than 0 that is not open.
    template <class Body>
    Result withContext(uint64_t handle, Body&& body, Result absent, DUzEre::CallSite site = {}) const
    {
        if (handle == 0)
            return notOpen;
        return this->guarded(
            [&]() -> Result {
                const std::shared_ptr<Context> context = contexts().find(handle);
                return context ? Result(body(*context)) : absent;
            },
            site);
    }
};

} // namespace Korva::KRGenTL
