#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

/// The level shortcuts of "qxsdk/infra/PrintLog.h" in the global namespace. They have a header of their own because
/// a program that uses the whole of Korva::Infra would find each name twice.
[[gnu::format(printf, 1, 2)]] QX_API int logFatal(const char* format, ...);
[[gnu::format(printf, 1, 2)]] QX_API int logError(const char* format, ...);
[[gnu::format(printf, 1, 2)]] QX_API int logWarn(const char* format, ...);
[[gnu::format(printf, 1, 2)]] QX_API int logInfo(const char* format, ...);
[[gnu::format(printf, 1, 2)]] QX_API int logTrace(const char* format, ...);
[[gnu::format(printf, 1, 2)]] QX_API int logDebug(const char* format, ...);
