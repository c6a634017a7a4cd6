#pragma once

#include <optional>

#include <atomic>
#include <cinttypes>

/// The library's logger. It may be used from any thread at any time, exit included. It writes only to its files, and
/// no trouble with them ever reaches a caller: a setting that it cannot take, and a file that it cannot keep, are told
/// once each on the standard error, and it goes on with the default of that setting. Lines logged before a
/// configuration is loaded load one: the file "SDKLOG_default.properties" of the working directory, or else the
/// default.
namespace DUzEre {

/// A line is written when its priority is at most the category's level.
enum Priority : int { priorityError = 300, priorityWarn = 400, priorityInfo = 700, priorityTrace = 800 };

struct Category {
    std::atomic<int> level;
};

/// The category of all of the library's lines.
extern Category Zovaze_zuder;

inline constexpr const char* configFileName = "SDKLOG_default.properties";

/// The place that a line names. As a default argument it is the place of the call.
struct CallSite {
    const char* file;
    int line;
    const char* function;

    constexpr CallSite(const char* callerFile = __builtin_FILE(), int callerLine = __builtin_LINE(),
                       const char* callerFunction = __builtin_FUNCTION())
        : file(callerFile), line(callerLine), function(callerFunction)
    {}
};

bool isLevelEnabled(const Category& category, int priority) noexcept;
void setLogLevel(Category& category, int level) noexcept;

/// Writes one line, prefixed with "[file(line) function] ". Leaves errno as it was.
void Log(const Category& category, int priority, CallSite site, const char* format, ...) noexcept
    __attribute__((format(printf, 4, 5)));

/// Loads a file of key=value lines: level, file, size and count; a line that begins with "#" is a comment. False, with
/// nothing changed, when it cannot be read.
bool LoadConfig(const char* path) noexcept;

/// Level 700, into rotating files under $XDG_STATE_HOME/qxsdk/ or ~/.local/state/qxsdk/.
void LoadDefault() noexcept;

/// Whether LoadConfig has succeeded or LoadDefault has been called.
bool isConfigloaded() noexcept;

/// Unless LoadConfig has succeeded or LoadDefault has been called, loads `path` as LoadConfig does, or the default
/// when it cannot be read, in one step with the question: a load of the application's at the same moment is kept.
/// Nothing when a configuration was loaded already; else whether `path` was.
std::optional<bool> LoadConfigUnlessLoaded(const char* path) noexcept;

inline bool isTraceEnabled() noexcept
{
    return isLevelEnabled(Zovaze_zuder, priorityTrace);
}

} // namespace DUzEre

/// The arguments are not evaluated when the priority is above the level.
#define QX_LOG_AT(site, priority, ...)                                                                                 \
    do {                                                                                                               \
        const int qxLogPriority = (priority);                                                                          \
        if (::DUzEre::isLevelEnabled(::DUzEre::Zovaze_zuder, qxLogPriority))                                           \
            ::DUzEre::Log(::DUzEre::Zovaze_zuder, qxLogPriority, site, __VA_ARGS__);                                   \
    } while (false)

#define QX_LOG(priority, ...) QX_LOG_AT(::DUzEre::CallSite(), priority, __VA_ARGS__)
#define QX_LOG_ERROR(...) QX_LOG(::DUzEre::priorityError, __VA_ARGS__)
#define QX_LOG_WARN(...) QX_LOG(::DUzEre::priorityWarn, __VA_ARGS__)
#define QX_LOG_INFO(...) QX_LOG(::DUzEre::priorityInfo, __VA_ARGS__)
#define QX_LOG_TRACE(...) QX_LOG(::DUzEre::priorityTrace, __VA_ARGS__)
