#pragma once

#include "log/Log.h"
#include "transport/contract/TLErrors.h"

namespace Korva::KRGenTL {

/// Logs a text, and records it with `code` as the calling thread's last error. Always false.
bool reportFailure(DUzEre::CallSite site, int priority, int code, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

/// Writes a text to the foundation's print log at its error level, and records it with `code` as the calling thread's
/// last error. Always false.
bool printFailure(const char* file, const char* function, int line, int code, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

} // namespace Korva::KRGenTL

/// return QX_FAIL(TLError::Socket, "open socket error(%d)", result);
#define QX_FAIL(code, ...) QX_FAIL_AT(::DUzEre::CallSite(), code, __VA_ARGS__)
/// return QX_PRINT_FAIL(8, "exception:[%s]", error.what());
#define QX_PRINT_FAIL(code, ...) ::Korva::KRGenTL::printFailure(__FILE__, __func__, __LINE__, code, __VA_ARGS__)
#define QX_FAIL_AT(site, code, ...) ::Korva::KRGenTL::reportFailure(site, ::DUzEre::priorityError, code, __VA_ARGS__)
