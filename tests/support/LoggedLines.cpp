/*
 * Parses the library's log into lines that tests can compare, skipping those without a bracketed
 * place.
 */
#include "support/LoggedLines.h"

#include <sstream>

void PrintTo(const LoggedLine& line, std::ostream* out)
{
    *out << line.level << " [" << line.function << "] " << line.text;
}

std::vector<LoggedLine> loggedLines(const std::string& log, const std::string& part)
{
    // "<date> <time> <process>:<thread> <level> [<file>(<line>) <function>] <text>"
    std::vector<LoggedLine> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t place = line.find(" [");
        const size_t placeEnd = line.find("] ", place);
        if (place == std::string::npos || placeEnd == std::string::npos)
            continue;
        std::string text = line.substr(placeEnd + 2);
        // Only the text is searched, so a part that stands in the file or function name does not
        // count.
        if (text.find(part) == std::string::npos)
            continue;
        // In "7:9 info [a.cpp(5) open] ready", place is the space before the bracket; the last
        // space ahead of it precedes "info", and the last one ahead of the closing bracket
        // precedes "open".
        const size_t level = line.rfind(' ', place - 1) + 1;
        const size_t function = line.rfind(' ', placeEnd - 1) + 1;
        lines.push_back(
            {line.substr(level, place - level), line.substr(function, placeEnd - function), std::move(text)});
    }
    return lines;
}

std::vector<std::string> said(const std::vector<LoggedLine>& lines)
{
    std::vector<std::string> texts;
    for (const LoggedLine& line : lines)
        texts.push_back(line.level + " " + line.text);
    return texts;
}
