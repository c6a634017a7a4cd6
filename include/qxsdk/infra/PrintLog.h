#pragma once

#include "qxsdk/export.h"
#include "qxsdk/infra/Function.h"

#include <cstddef>

/// The foundation's own small log. A line goes to the printer (or to standard output if there is none), to every
/// attached print function, and to the rotating files. Any thread may call any function; printers run on the thread
/// that logs, without a lock held. The log functions return the length of the line, or 0 if it was filtered out.
namespace Korva::Infra {

/// A message is written if its level is at most the print level, which starts as logLevelWarn.
enum LogLevel { logLevelNone, logLevelFatal, logLevelError, logLevelWarn, logLevelInfo, logLevelTrace, logLevelDebug };

struct PrintOptions {
    bool hideTime = false;
    bool noColor = false;
    bool hideModule = false;
    bool hideLevel = false;
};

struct ModulePrintLevel {
    char module[256];
    int level;
};

using LogPrinterProc = TFunction1<void, const char*>;
using PrintProc = TFunction1<bool, const char*>;

/// Writes a line that is also filtered by its module's level. File and line are shown if line is above 0.
[[gnu::format(printf, 7, 8)]] QX_API int logFilter(int level, const char* module, const char* file,
                                                   const char* function, int line, const char* version,
                                                   const char* format, ...);
/// Writes a line with the library's name in the module column.
[[gnu::format(printf, 3, 4)]] QX_API int logLibName(int level, const char* libraryName, const char* format, ...);

[[gnu::format(printf, 1, 2)]] QX_API int logFatal(const char* format, ...);
[[gnu::format(printf, 1, 2)]] QX_API int logError(const char* format, ...);
[[gnu::format(printf, 1, 2)]] QX_API int logWarn(const char* format, ...);
[[gnu::format(printf, 1, 2)]] QX_API int logInfo(const char* format, ...);
[[gnu::format(printf, 1, 2)]] QX_API int logTrace(const char* format, ...);
[[gnu::format(printf, 1, 2)]] QX_API int logDebug(const char* format, ...);

/// Writes the bytes as numbers and as characters, at the trace level.
QX_API void dumpHex(const unsigned char* data, size_t length);

QX_API void setPrintLogLevel(int level);
QX_API void setPrintOptions(PrintOptions options);
/// Replaces the printer; an empty one restores standard output. Returns 0.
QX_API int setLogPrinter(LogPrinterProc printer);
/// False if the function is empty or already attached. Its results are ignored.
QX_API bool attachPrint(PrintProc function);
/// False if the function is not attached. Does not wait for a line that another thread is printing.
QX_API bool detachPrint(PrintProc function);

/// The "logfilter" console command: argv[0] is the option, followed by its values. "-h" prints the usage.
QX_API void setLogFilter(int argc, char** argv);
/// Copies the module levels in name order into an array of 256 entries, and sets count.
QX_API void getLogModules(ModulePrintLevel* modules, int& count);
/// Closes the log file; the next line opens it again.
QX_API void logCleanup();

} // namespace Korva::Infra
