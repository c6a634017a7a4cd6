#include "log/Log.h"

#include "log/LogSettings.h"

// The library's log must not stay open in the programs that the application starts.
#define SPDLOG_PREVENT_CHILD_FD
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace DUzEre {
namespace {

constexpr int levelNotSet = INT32_MIN;
constexpr size_t longestLine = 4096;
constexpr std::chrono::seconds reopeningInterval(1);

spdlog::level::level_enum sinkLevel(int priority)
{
    if (priority <= priorityError)
        return spdlog::level::err;
    if (priority <= priorityWarn)
        return spdlog::level::warn;
    return priority <= priorityInfo ? spdlog::level::info : spdlog::level::trace;
}

/// Asked first, because spdlog sleeps between its attempts to open a file.
bool canAppendTo(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::FILE* stream = std::fopen(file.c_str(), "ae");
    return stream != nullptr && std::fclose(stream) == 0;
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
        m_nextOpening = {};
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
        reopenIfDue();
        // Put back only on success: a sink whose rotation has failed holds no file, and its next write would crash.
        if (auto sink = std::move(m_sink)) {
            sink->log(spdlog::details::log_msg({}, sinkLevel(priority), text));
            sink->flush();
            m_sink = std::move(sink);
        }
    }

private:
    /// The file may have been rotated by another process, or deleted, or have become writable. A file that is open
    /// stays in use while its name cannot be opened.
    void reopenIfDue()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < m_nextOpening)
            return;
        m_nextOpening = now + reopeningInterval;
        if (!canAppendTo(m_settings->file))
            return;
        m_sink = std::make_unique<spdlog::sinks::rotating_file_sink_st>(m_settings->file, m_settings->size,
                                                                        m_settings->count);
        m_sink->set_pattern("%Y-%m-%d %H:%M:%S.%e %P:%t %l %v");
    }

    std::mutex m_mutex;
    std::optional<LogSettings> m_settings;
    std::unique_ptr<spdlog::sinks::sink> m_sink;
    std::chrono::steady_clock::time_point m_nextOpening;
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
