#pragma once

#include <string_view>

namespace Korva::Platform {

/// The terminal's colours, by their ANSI numbers.
enum class Color { none = 0, red = 31, green = 32, yellow = 33, magenta = 35, cyan = 36, white = 37 };

/// Writes to standard output and flushes it, in colour if it is a terminal. A closed pipe raises no SIGPIPE.
void writeToConsole(std::string_view text, Color color = Color::none);

/// Writes to the standard error. A closed pipe raises no SIGPIPE.
void writeToStandardError(std::string_view text);

} // namespace Korva::Platform
