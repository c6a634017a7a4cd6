/*
 * Turns a file of key=value lines into LogSettings. Reading starts from the defaults, and
 * SettingsReader lays one trimmed line after another over them, so a bad line costs only its own
 * setting. Number settings are driven by a table of ranges and accessors, while the file path has
 * its own branch. Whatever is refused becomes text in the caller's fault list, with bytes from
 * outside passed through printable; nothing here writes to the log itself.
 */
#include "log/LogSettings.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace DUzEre {
namespace {

constexpr size_t mostRotatedFiles = 1000;
constexpr std::string_view settingNames = "level, file, size and count";

/// A setting whose value is a whole number from `least` to `most`.
struct NumberSetting {
    std::string_view key;
    uint64_t least;
    uint64_t most;
    void (*set)(LogSettings& settings, uint64_t value);
    uint64_t (*get)(const LogSettings& settings);
    std::string_view hint = {}; ///< what a user may not know of the values, told with a refusal
};

// A new number setting needs a row here and its name in `settingNames`. The cast of the level to
// int loses nothing, since parseNumber has already held the value to INT32_MAX.
constexpr NumberSetting numberSettings[] = {
    {"level", 0, INT32_MAX, [](LogSettings& settings, uint64_t value) { settings.level = static_cast<int>(value); },
     [](const LogSettings& settings) { return static_cast<uint64_t>(settings.level); },
     " (the library logs at 300 error, 400 warning, 700 information, 800 trace)"},
    {"size", 1, SIZE_MAX, [](LogSettings& settings, uint64_t value) { settings.size = value; },
     [](const LogSettings& settings) { return static_cast<uint64_t>(settings.size); }},
    {"count", 0, mostRotatedFiles, [](LogSettings& settings, uint64_t value) { settings.count = value; },
     [](const LogSettings& settings) { return static_cast<uint64_t>(settings.count); }},
};

std::string_view trim(std::string_view text)
{
    // The carriage return counts as a blank so that files with Windows line ends read the same:
    // "level=400\r" gives "400".
    constexpr std::string_view blanks = " \t\r";
    const size_t first = text.find_first_not_of(blanks);
    return first == text.npos ? std::string_view() : text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

/// Nothing unless all of `text` is a number in the range.
std::optional<uint64_t> parseNumber(std::string_view text, uint64_t least, uint64_t most)
{
    uint64_t value = 0;
    // For an unsigned type from_chars takes neither blanks nor a sign, and it reports overflow as
    // an error. "12k" parses as 12 but stops before the end, which the comparison of `end`
    // catches.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size() && value >= least && value <= most)
        return value;
    return std::nullopt;
}

/// The lines of one configuration file, and what is wrong with them.
class SettingsReader {
public:
    // Keeps references to the settings and the faults, so the reader must not outlive them; the
    // path is copied in printable form, ready for messages.
    SettingsReader(std::string_view path, LogSettings& settings, LogSettingFaults& faults)
        : m_path(printable(path)), m_settings(settings), m_faults(faults)
    {}

    void apply(std::string_view line)
    {
        line = trim(line);
        if (line.empty() || line.starts_with('#'))
            return;
        // Only the first equals sign divides the line, so a path may contain others:
        // "file=/tmp/a=b.log" gives the value "/tmp/a=b.log".
        const size_t equals = line.find('=');
        if (equals == line.npos) {
            ignore(line);
            return;
        }
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        if (key == "file")
            applyFile(value);
        else if (const NumberSetting* setting = numberSetting(key))
            applyNumber(*setting, value);
        else
            ignore(line);
    }

    /// Says what was ignored, once for the whole file.
    void finish()
    {
        if (!m_ignored.empty())
            m_faults.push_back(m_path + ": ignored, as they set none of " + std::string(settingNames) + ": " +
                               m_ignored);
        // Set only if a file line was taken. LogFiles::refuseFile reads an empty source as the
        // default path, which has nothing further to give way to.
        if (!m_settings.fileValue.empty())
            m_settings.fileSource = m_path;
    }

private:
    static const NumberSetting* numberSetting(std::string_view key)
    {
        for (const NumberSetting& setting : numberSettings) {
            if (setting.key == key)
                return &setting;
        }
        return nullptr;
    }

    void applyNumber(const NumberSetting& setting, std::string_view value)
    {
        // Lines apply in order, so a refusal keeps what an earlier line set: after "level=300",
        // the line "level=abc" is reported with "level stays 300".
        if (const std::optional<uint64_t> number = parseNumber(value, setting.least, setting.most))
            setting.set(m_settings, *number);
        else
            refuse(setting.key, value,
                   "a number from " + std::to_string(setting.least) + " to " + std::to_string(setting.most) +
                       std::string(setting.hint),
                   std::to_string(setting.get(m_settings)));
    }

    void applyFile(std::string_view value)
    {
        if (value.empty()) {
            refuse("file", value, "the path of a file", m_settings.file.empty() ? "none" : printable(m_settings.file));
            return;
        }
        // Rotation must survive a change of the working directory.
        m_settings.file = std::filesystem::absolute(value);
        m_settings.fileValue = value;
    }

    void ignore(std::string_view line) { m_ignored += (m_ignored.empty() ? "\"" : ", \"") + printable(line) + "\""; }

    void refuse(std::string_view key, std::string_view value, const std::string& wanted, const std::string& kept)
    {
        m_faults.push_back(m_path + ": " + std::string(key) + "=" + printable(value) + " is not " + wanted + "; " +
                           std::string(key) + " stays " + kept);
    }

    const std::string m_path;
    LogSettings& m_settings;
    LogSettingFaults& m_faults;
    std::string m_ignored;
};

std::string stateFolder()
{
    // A relative or empty value counts as unset and the next variable is tried; with neither
    // usable, the empty result leaves the default without a file.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        return state;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/state";
    return {};
}

} // namespace

LogSettings defaultLogSettings()
{
    LogSettings settings;
    if (const std::string folder = stateFolder(); !folder.empty())
        settings.file = folder + "/qxsdk/qxsdk.log";
    return settings;
}

std::string whyNoDefaultFile()
{
    return "neither XDG_STATE_HOME nor HOME names an absolute folder for it";
}

std::optional<LogSettings> readLogSettings(const char* path, LogSettingFaults& faults)
{
    if (path == nullptr)
        return std::nullopt;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Asked before `error`, which a missing file may set as well; that case must add no fault.
    if (status.type() == std::filesystem::file_type::not_found)
        return std::nullopt;

    const auto unreadable = [&](const std::string& reason) {
        faults.push_back(printable(path) + " cannot be read: " + reason + "; the default settings hold");
        return std::nullopt;
    };
    if (error)
        return unreadable(error.message());
    // The status follows symbolic links, so a link to a regular file passes. A folder or a pipe is
    // turned away before the opening, which could block on a pipe.
    if (!std::filesystem::is_regular_file(status))
        return unreadable("it is not a file");
    std::ifstream file(path);
    if (!file)
        return unreadable(std::generic_category().message(errno));

    LogSettings settings = defaultLogSettings();
    SettingsReader reader(path, settings, faults);
    for (std::string line; std::getline(file, line);)
        reader.apply(line);
    reader.finish();
    return settings;
}

std::string printable(std::string_view text)
{
    std::string shown;
    for (const char character : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and be
        // escaped as controls; with it, UTF-8 text passes unchanged. A tab becomes "\x09", four
        // characters that fill `escape` together with the terminator.
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == 0x7f) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else {
            shown += character;
        }
    }
    return shown;
}

} // namespace DUzEre
