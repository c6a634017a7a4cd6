/*
 * Turns a text of sections and named values into a list of keys in memory and answers lookups from
 * it. read picks the path, loads the text and hands it to the parsing constructor; a file that
 * cannot be read gives an object without keys. Key paths are stored in the form that comparedPath
 * gives, and find puts a query into the same form, while value names keep their spelling and are
 * folded when compared.
 */
#include "platform/Settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace Korva::Platform {

namespace {

constexpr size_t MaxFileSize = 1 << 20;
constexpr char MachineFile[] = "/etc/qxsdk/settings.conf";

std::string_view trimmed(std::string_view text)
{
    // The carriage return counts as a blank because lines are split at "\n" alone, so a file with
    // CRLF endings leaves one at the end.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return folded(x) == folded(y); });
}

/// "Software\BQX\" and "/software/bqx" are one key.
std::string comparedPath(std::string_view keyPath)
{
    std::string path;
    for (const char c : keyPath)
        path += c == '\\' ? '/' : folded(c);
    // "\Software\BQX\" is "/software/bqx/" by now: first is 1, the last character that is no slash
    // is at 12, and 12 characters remain. Doubled slashes inside a path stay and make a different
    // key.
    const size_t first = path.find_first_not_of('/');
    if (first == std::string::npos)
        return {};
    return path.substr(first, path.find_last_not_of('/') - first + 1);
}

/// The file that the environment names in place of the machine's own.
std::optional<std::string> namedFile()
{
    const char* named = std::getenv("QXSDK_SETTINGS");
    return named != nullptr && *named != '\0' ? std::optional<std::string>(named) : std::nullopt;
}

} // namespace

std::string Settings::filePath()
{
    return namedFile().value_or(MachineFile);
}

Settings Settings::read()
{
    const std::optional<std::string> named = namedFile();
    const std::string path = named.value_or(MachineFile);
    const auto unread = [&](int error) {
        Settings none({});
        if (named || error != ENOENT)
            none.m_failure = "[" + path + "]" + (named ? " that QXSDK_SETTINGS names" : "") +
                             " cannot be read: " + std::generic_category().message(error);
        return none;
    };
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        return unread(errno);
    std::string text(MaxFileSize, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets eofbit and failbit, so the test is for badbit.
    if (file.bad()) // a folder, say
        return unread(errno);
    text.resize(static_cast<size_t>(file.gcount()));
    return Settings(text);
}

Settings::Settings(std::string_view text)
{
    Key* current = nullptr;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        // The last line may lack its "\n": for "a=1" end is 3, and end + 1 is cut back to 3, which
        // empties the text and ends the loop.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            const std::string path = comparedPath(line.substr(1, line.size() - 2));
            const auto found = std::ranges::find(m_keys, path, &Key::path);
            // emplace_back may move the keys, but current is set anew in the same step and so does
            // not dangle.
            current = found != m_keys.end() ? &*found : &m_keys.emplace_back(Key{path, {}});
            continue;
        }
        // The first "=" divides the line: "a = b = c" gives the name "a" and the value "b = c".
        // Values ahead of the first section belong to no key and are dropped.
        const size_t equals = line.find('=');
        if (current == nullptr || equals == std::string_view::npos)
            continue;
        const std::string name(trimmed(line.substr(0, equals)));
        const std::string value(trimmed(line.substr(equals + 1)));
        const auto known =
            std::ranges::find_if(current->values, [&](const auto& entry) { return sameName(entry.first, name); });
        // A repeated name keeps its first place and spelling and takes the new value.
        if (known != current->values.end())
            known->second = value;
        else
            current->values.emplace_back(name, value);
    }
}

const Settings::Key* Settings::find(std::string_view keyPath) const
{
    const auto found = std::ranges::find(m_keys, comparedPath(keyPath), &Key::path);
    return found != m_keys.end() ? &*found : nullptr;
}

bool Settings::hasKey(std::string_view keyPath) const
{
    return find(keyPath) != nullptr;
}

std::optional<std::string> Settings::value(std::string_view keyPath, std::string_view name) const
{
    const Key* key = find(keyPath);
    if (key == nullptr)
        return std::nullopt;
    for (const auto& [valueName, value] : key->values)
        if (sameName(valueName, name))
            return value;
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> Settings::values(std::string_view keyPath) const
{
    const Key* key = find(keyPath);
    return key != nullptr ? key->values : std::vector<std::pair<std::string, std::string>>{};
}

} // namespace Korva::Platform
