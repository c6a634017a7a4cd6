#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Korva::Platform {

/// The machine's stored settings: a text file that only its administrator writes, and that the library never
/// changes. Its sections are key paths and its lines are named values:
///
///     # a comment
///     [Software/BQX/CameraLink/CLPortConfig]
///     CameraLinkEnable = 1
///
/// A key path is written with "/", and "\" is taken for it; key paths and value names are compared without regard to
/// case, and a value is the text after "=", without the blanks around it. A later section or value of the same name
/// adds to, or replaces, an earlier one.
class Settings {
public:
    /// "/etc/qxsdk/settings.conf", or the file that the environment variable "QXSDK_SETTINGS" names.
    static std::string filePath();

    /// The file as it stands now; no keys at all when it cannot be read, and then `failure` says why. The machine's own
    /// file may be absent, as on a machine without stored settings: that is no failure.
    static Settings read();

    explicit Settings(std::string_view text);

    /// Which file could not be read, and why; empty when it was read, or is the machine's own and absent.
    const std::string& failure() const { return m_failure; }

    bool hasKey(std::string_view keyPath) const;
    std::optional<std::string> value(std::string_view keyPath, std::string_view name) const;
    /// The named values of a key, in the order of the file.
    std::vector<std::pair<std::string, std::string>> values(std::string_view keyPath) const;

private:
    struct Key {
        std::string path; ///< in its compared form
        std::vector<std::pair<std::string, std::string>> values;
    };

    const Key* find(std::string_view keyPath) const;

    std::vector<Key> m_keys;
    std::string m_failure;
};

} // namespace Korva::Platform
