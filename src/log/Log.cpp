#include "log/Log.h"

#include "log/LogSettings.h"
#include "platform/Console.h"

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
#include <optional>
#include <set>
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

/// Why `file` cannot be appended to, in the system's words; nothing when it can. Asked first, because spdlog sleeps
/// between its attempts to open a file.
std::optional<std::string> whyNotAppendable(const std::filesystem::path& file)
{
    if (file.empty())
        return whyNoDefaultFile();
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        return "cannot make the folder " + printable(file.parent_path().native()) + ": " + error.message();
    std::FILE* stream = std::fopen(file.c_str(), "ae");
    if (stream == nullptr || std::fclose(stream) != 0)
        return std::generic_category().message(errno);
    return std::nullopt;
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
        configureLocked(settings);
    }

    /// Nothing when a configuration was loaded; else whether the file was.
    std::optional<bool> configureUnlessLoaded(const char* path)
    {
        const std::lock_guard lock(m_mutex);
        if (m_loaded)
            return std::nullopt;
        LogSettingFaults faults;
        const std::optional<LogSettings> settings = readLogSettings(path, faults);
        complainOfAll(faults);
        configureLocked(settings.value_or(defaultLogSettings()));
        return settings.has_value();
    }

    /// Settles on the configuration that a later load would find, without counting as a load.
    void configureProvisionally()
    {
        const std::lock_guard lock(m_mutex);
        if (m_settings)
            return;
        LogSettingFaults faults;
        m_settings = readLogSettings(configFileName, faults).value_or(defaultLogSettings());
        complainOfAll(faults);
        int expected = levelNotSet;
        Zovaze_zuder.level.compare_exchange_strong(expected, m_settings->level);
    }

    void report(const LogSettingFaults& faults)
    {
        const std::lock_guard lock(m_mutex);
        complainOfAll(faults);
    }

    bool isLoaded() const { return m_loaded; }

    void write(int priority, std::string_view text)
    {
        configureProvisionally();
        const std::lock_guard lock(m_mutex);
        reopenIfDue();
        // Put back only on success: a sink whose rotation has failed holds no file, and its next write would crash.
        if (auto sink = std::move(m_sink)) {
            try {
                sink->log(spdlog::details::log_msg({}, sinkLevel(priority), text));
                sink->flush();
                m_sink = std::move(sink);
            } catch (const spdlog::spdlog_ex& error) {
                complain("the log cannot be kept in " + printable(m_settings->file) + ": " + printable(error.what()));
            }
        }
    }

private:
    void configureLocked(const LogSettings& settings)
    {
        m_settings = settings;
        m_sink.reset();
        m_nextOpening = {};
        m_fileOpened = false;
        m_loaded = true;
        Zovaze_zuder.level = settings.level;
    }

    /// The file may have been rotated by another process, or deleted, or have become writable. A file that is open
    /// stays in use while its name cannot be opened.
    void reopenIfDue()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < m_nextOpening)
            return;
        m_nextOpening = now + reopeningInterval;
        if (const std::optional<std::string> reason = whyNotAppendable(m_settings->file)) {
            refuseFile(*reason);
            return;
        }
        try {
            m_sink = std::make_unique<spdlog::sinks::rotating_file_sink_st>(m_settings->file, m_settings->size,
                                                                            m_settings->count);
        } catch (const spdlog::spdlog_ex& error) {
            refuseFile(printable(error.what()));
            return;
        }
        m_sink->set_pattern("%Y-%m-%d %H:%M:%S.%e %P:%t %l %v");
        m_fileOpened = true;
    }

    /// A configured file that has never opened gives way to the default one. One that has opened stays, and is tried
    /// again, since it may have gone for a while only.
    void refuseFile(const std::string& reason)
    {
        if (m_fileOpened || m_settings->fileSource.empty()) {
            complain((m_settings->file.empty() ? "the log has no file"
                                               : "the log cannot be kept in " + printable(m_settings->file)) +
                     ": " + reason);
            return;
        }
        const LogSettings defaults = defaultLogSettings();
        complain(m_settings->fileSource + ": file=" + printable(m_settings->fileValue) + ": " + reason +
                 "; the log goes to " + (defaults.file.empty() ? "no file" : printable(defaults.file)) + " instead");
        m_settings->file = defaults.file;
        m_settings->fileSource.clear();
        m_settings->fileValue.clear();
        m_nextOpening = {};
        reopenIfDue();
    }

    void complainOfAll(const LogSettingFaults& faults)
    {
        for (const std::string& fault : faults)
            complain(fault);
    }

    /// Once for each text in the life of the process, so that a setting that fails at every line fills no screen.
    void complain(const std::string& text)
    {
        if (m_complaints.insert(text).second)
            Korva::Platform::writeToStandardError("QXSDK log: " + text + "\n");
    }

    std::mutex m_mutex;
    std::optional<LogSettings> m_settings;
    std::unique_ptr<spdlog::sinks::sink> m_sink;
    std::chrono::steady_clock::time_point m_nextOpening;
    bool m_fileOpened = false; ///< Since the last configuration.
    std::set<std::string> m_complaints;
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
        LogSettingFaults faults;
        const std::optional<LogSettings> settings = readLogSettings(path, faults);
        LogFiles::instance().report(faults);
        if (settings) {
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

std::optional<bool> LoadConfigUnlessLoaded(const char* path) noexcept
{
    std::optional<bool> loaded;
    quietly([&] { loaded = LogFiles::instance().configureUnlessLoaded(path); });
    return loaded;
}

} // namespace DUzEre
