#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

namespace Korva::Infra::Detail {

/// Reports a failed check on the standard error stream and aborts the process.
[[noreturn]] QX_API void assertionFailed(const char* expression, const char* function, const char* file, long line);
[[noreturn]] QX_API void assertionFailedMsg(const char* expression, const char* message, const char* function,
                                            const char* file, long line);

} // namespace Korva::Infra::Detail
