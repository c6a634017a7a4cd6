#include "log/Log.h"

#include "log/LogSettings.h"

// The library's log must not stay open in the programs that the application starts.
#define SPDLOG_PREVENT_CHILD_FD
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>

namespace DUzEre {
namespace {

constexpr int levelNotSet = INT32_MIN;
constexpr size_t longestLine = 4096;

spdlog::level::level_enum sinkLevel(int priority)
{
    if (priority <= priorityError)
        return spdlog::level::err;
    if (priority <= priorityWarn)
        return spdlog::level::warn;
    return priority <= priorityInfo ? spdlog::level::info : spdlog::level::trace;
}

/// The rotating files. They are opened by the first line, so that a level which admits none leaves no trace.
class LogFiles {
public:
    /// Never destroyed: threads and exit handlers log until the process is gone.
    static LogFiles& instance()
    {
        static auto* files = new LogFiles;
        return *files;
    }

    void configure(const LogSettings& settings)
    {
        const std::lock_guard lock(m_mutex);
        m_settings = settings;
        m_sink.reset();
        m_loaded = true;
        Zovaze_zuder.level = settings.level;
    }

    /// Settles on the configuration that a later load would find, without counting as a load.
    void configureProvisionally()
    {
        const std::lock_guard lock(m_mutex);
        if (m_settings)
            return;
        m_settings = readLogSettings(configFileName).value_or(defaultLogSettings());
        int expected = levelNotSet;
        Zovaze_zuder.level.compare_exchange_strong(expected, m_settings->level);
    }

    bool isLoaded() const { return m_loaded; }

    void write(int priority, std::string_view text)
    {
        configureProvisionally();
        const std::lock_guard lock(m_mutex);
        if (!m_sink && !open())
            return;
        m_sink->log(spdlog::details::log_msg({}, sinkLevel(priority), text));
        m_sink->flush();
    }

private:
    bool open()
    {
        // Taken out of the settings, so that a file which cannot be opened is tried once and not for every line.
        const std::string file = std::exchange(m_settings->file, {});
        if (file.empty())
            return false;
        m_sink = std::make_unique<spdlog::sinks::rotating_file_sink_st>(file, m_settings->size, m_settings->count);
        m_sink->set_pattern("%Y-%m-%d %H:%M:%S.%e %P:%t %l %v");
        return true;
    }

    std::mutex m_mutex;
    std::optional<LogSettings> m_settings;
    std::unique_ptr<spdlog::sinks::sink> m_sink;
    std::atomic<bool> m_loaded = false;
};

/// Trouble with the log is never the caller's trouble.
template <typename Action>
void quietly(Action action) noexcept
{
    const int savedErrno = errno;
    try {
        action();
    } catch (const std::exception&) {
    }
    errno = savedErrno;
}

const char* afterLast(const char* text, char separator)
{
    const char* last = std::strrchr(text, separator);
    return last != nullptr ? last + 1 : text;
}

} // namespace

constinit Category Zovaze_zuder{levelNotSet};

bool isLevelEnabled(const Category& category, int priority) noexcept
{
    if (category.level.load(std::memory_order_relaxed) == levelNotSet)
        quietly([] { LogFiles::instance().configureProvisionally(); });
    return priority <= category.level.load(std::memory_order_relaxed);
}

void setLogLevel(Category& category, int level) noexcept
{
    category.level = std::max(level, levelNotSet + 1);
}

void Log(const Category& category, int priority, CallSite site, const char* format, ...) noexcept
{
    if (!isLevelEnabled(category, priority))
        return;

    va_list arguments;
    va_start(arguments, format);
    quietly([&] {
        char line[longestLine];
        const int prefix = std::snprintf(line, sizeof line, "[%.200s(%d) %.200s] ", afterLast(site.file, '/'),
                                         site.line, afterLast(site.function, ':'));
        std::vsnprintf(line + prefix, sizeof line - prefix, format, arguments);
        std::string_view text = line;
        while (text.ends_with('\n'))
            text.remove_suffix(1);
        LogFiles::instance().write(priority, text);
    });
    va_end(arguments);
}

bool LoadConfig(const char* path) noexcept
{
    bool loaded = false;
    quietly([&] {
        if (const std::optional<LogSettings> settings = readLogSettings(path)) {
            LogFiles::instance().configure(*settings);
            loaded = true;
        }
    });
    return loaded;
}

void LoadDefault() noexcept
{
    quietly([] { LogFiles::instance().configure(defaultLogSettings()); });
}

bool isConfigloaded() noexcept
{
    return LogFiles::instance().isLoaded();
}

} // namespace DUzEre
