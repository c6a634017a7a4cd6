#pragma once

#include <ostream>
#include <string>
#include <vector>

/// A line of the library's log as a test compares it: its level and its text, with the function that the line names,
/// and without its time, its thread and the rest of its place.
struct LoggedLine {
    std::string level; ///< "error", "warning", "info" or "trace"
    std::string function;
    std::string text;

    bool operator==(const LoggedLine&) const = default;
};

void PrintTo(const LoggedLine& line, std::ostream* out);

/// The lines of `log` whose text holds `part`, in their order.
std::vector<LoggedLine> loggedLines(const std::string& log, const std::string& part);

/// Each line as "<level> <text>", for a test to which the function does not matter.
std::vector<std::string> said(const std::vector<LoggedLine>& lines);
