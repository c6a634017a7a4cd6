#include "log/LogSettings.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace DUzEre {
namespace {

constexpr size_t mostRotatedFiles = 1000;

std::string_view trim(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r";
    const size_t first = text.find_first_not_of(blanks);
    return first == text.npos ? std::string_view() : text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

/// Leaves `number` as it is unless all of `text` is a number in the range.
template <typename T>
void parseNumber(std::string_view text, T least, T most, T& number)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size() && value >= least && value <= most)
        number = value;
}

void applyLine(std::string_view line, LogSettings& settings)
{
    const size_t equals = line.find('=');
    if (equals == line.npos)
        return;
    const std::string_view key = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));

    if (key == "level")
        parseNumber(value, 0, INT32_MAX, settings.level);
    else if (key == "file" && !value.empty())
        settings.file = std::filesystem::absolute(value); // Rotation must survive a change of the working directory.
    else if (key == "size")
        parseNumber<size_t>(value, 1, SIZE_MAX, settings.size);
    else if (key == "count")
        parseNumber<size_t>(value, 0, mostRotatedFiles, settings.count);
}

std::string stateFolder()
{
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

std::optional<LogSettings> readLogSettings(const char* path)
{
    std::error_code error;
    if (path == nullptr || !std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream file(path);
    if (!file)
        return std::nullopt;

    LogSettings settings = defaultLogSettings();
    for (std::string line; std::getline(file, line);)
        applyLine(line, settings);
    return settings;
}

} // namespace DUzEre
