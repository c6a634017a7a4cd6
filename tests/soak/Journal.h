#pragma once

#include <string>

namespace Soak {

/// Adds a line, with the time of day, to the file "journal" in $XDG_STATE_HOME, to be read beside the library's log.
void note(const std::string& subject, const std::string& text);

/// Ends the run as a failure, and prints the reason, every thread's stack, and the ends of the journal and the log.
[[noreturn]] void giveUp(const std::string& reason);

} // namespace Soak
