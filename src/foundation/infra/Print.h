#pragma once

#include "qxsdk/infra/PrintLog.h"
#include "qxsdk/infra/Thread.h"

/// Writes a line of the library's own to the print log. The level is Fatal, Error, Warn, Info, Trace or Debug.
#define QX_PRINT_PLAIN(level, ...)                                                                                     \
    ::Korva::Infra::logFilter(::Korva::Infra::logLevel##level, "Unknown", __FILE__, __func__, __LINE__, "Unknown",     \
                              __VA_ARGS__)

/// The same behind the usual prefix, which names the source line, an object and the calling thread.
#define QX_PRINT_FOR(object, level, format, ...)                                                                       \
    QX_PRINT_PLAIN(level, "[%s:%d] this:%p tid:%d, " format, __FILE_NAME__, __LINE__,                                  \
                   static_cast<const void*>(object),                                                                   \
                   ::Korva::Infra::CThread::getCurrentThreadID() __VA_OPT__(, ) __VA_ARGS__)

/// The same where there is no object.
#define QX_PRINT_STATIC(level, format, ...)                                                                            \
    QX_PRINT_PLAIN(level, "[%s:%d] tid:%d, " format, __FILE_NAME__, __LINE__,                                          \
                   ::Korva::Infra::CThread::getCurrentThreadID() __VA_OPT__(, ) __VA_ARGS__)

/// The same from a member function: QX_PRINT(Warn, "thread '%s' not exist!\n", name);
#define QX_PRINT(level, ...) QX_PRINT_FOR(this, level, __VA_ARGS__)
