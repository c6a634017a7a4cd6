#pragma once

#include "log/Log.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace DUzEre {

struct LogSettings {
    int level = priorityInfo;
    std::string file;               ///< Empty when there is nowhere to write.
    size_t size = 10 * 1024 * 1024; ///< Bytes at which the file is rotated.
    size_t count = 5;               ///< Rotated files kept beside the current one.
    /// The configuration file that named `file`, and its value there, as written; both empty for the default.
    std::string fileSource;
    std::string fileValue;
};

/// What the logger cannot take, one sentence each, for the standard error: the setting, its value and the reason.
using LogSettingFaults = std::vector<std::string>;

LogSettings defaultLogSettings();

/// Why the default has no file, when it has none.
std::string whyNoDefaultFile();

/// The defaults, overridden by the file's valid lines; nothing when the file cannot be read. A missing file is no
/// fault; a line that the logger does not take, or a file that is there and cannot be read, adds one.
std::optional<LogSettings> readLogSettings(const char* path, LogSettingFaults& faults);

/// Bytes from outside, with the control characters spelled out, so that they cannot steer a terminal.
std::string printable(std::string_view text);

} // namespace DUzEre
