#pragma once

#include "log/Log.h"

#include <cstddef>
#include <optional>
#include <string>

namespace DUzEre {

struct LogSettings {
    int level = priorityInfo;
    std::string file;               ///< Empty when there is nowhere to write.
    size_t size = 10 * 1024 * 1024; ///< Bytes at which the file is rotated.
    size_t count = 5;               ///< Rotated files kept beside the current one.
};

LogSettings defaultLogSettings();

/// The defaults, overridden by the file's valid lines; nothing when the file cannot be read.
std::optional<LogSettings> readLogSettings(const char* path);

} // namespace DUzEre
