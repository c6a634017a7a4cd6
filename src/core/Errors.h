#pragma once

#include "transport/common/Failure.h"

#include <exception>
#include <type_traits>

namespace Korva::GenICam {

/// Last-error codes of the core, for QX_FAIL. Applications see these numbers.
namespace CoreError {
inline constexpr int Missing = 1;
inline constexpr int Exception = 8;
inline constexpr int Unknown = 0x10000000;
inline constexpr int Offline = 0x10000002;
inline constexpr int File = 0x10000003;
inline constexpr int Refused = 0x10000004;
inline constexpr int AlreadyOpened = 0x10000005;
inline constexpr int NotOpened = 0x10000006;
inline constexpr int InvalidParameter = 0x10000007;
inline constexpr int Grabbing = 0x10000009;
inline constexpr int NotGrabbing = 0x1000000A;
inline constexpr int StreamChannelLocked = 0x1000000A;
inline constexpr int CameraNotFound = 0x1000000B;
inline constexpr int AlreadyAttached = 0x1000000C;
inline constexpr int NotAttached = 0x1000000D;
} // namespace CoreError

using KRGenTL::reportFailure;

/// Runs `action` and answers what it answers, or true if that is nothing. An exception is reported, and gives false.
template <class Action>
bool reportingExceptions(Action&& action, DUzEre::CallSite site = {})
{
    try {
        if constexpr (std::is_void_v<decltype(action())>) {
            action();
            return true;
        } else {
            return action();
        }
    } catch (const std::exception& exception) {
        return QX_FAIL_AT(site, CoreError::Exception, "exception:[%s]", exception.what());
    }
}

} // namespace Korva::GenICam
