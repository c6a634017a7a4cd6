#pragma once

#include "log/Log.h"

#include <exception>
#include <type_traits>

namespace Korva::GenICam {

/// Last-error codes of the core. Applications see these numbers.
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

/// Logs a text, stores it as the text of `code`, and makes `code` the thread's last error. Always returns false.
bool reportError(DUzEre::CallSite site, int priority, int code, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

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
        return reportError(site, DUzEre::priorityError, CoreError::Exception, "exception:[%s]", exception.what());
    }
}

} // namespace Korva::GenICam

/// reportError() at error level, as an expression that is false: `return QX_REPORT(CoreError::Offline, "...");`
#define QX_REPORT_AT(site, code, ...) ::Korva::GenICam::reportError(site, ::DUzEre::priorityError, code, __VA_ARGS__)
#define QX_REPORT(code, ...) QX_REPORT_AT(::DUzEre::CallSite(), code, __VA_ARGS__)
