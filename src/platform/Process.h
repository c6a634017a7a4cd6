#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace Korva::Platform {

int processId();

/// Tells state that this process set up from a copy that fork brought along. The threads behind such a copy do not
/// exist here, and its locks may be held for good, so it must be neither waited for nor locked.
class ProcessMark {
public:
    void set() { m_process = processId(); }

    bool isInherited() const
    {
        const int process = m_process;
        return process != 0 && process != processId();
    }

private:
    std::atomic<int> m_process = 0;
};

/// Runs the program that the first word names, found through PATH, and waits for it. It inherits the standard streams
/// and no other descriptor. False if it could not be started.
bool runProgram(std::vector<std::string> words);

/// The file name of the running program, without folder and extension; empty when the system will not tell.
std::string processName();

/// Nothing when the variable is not set; an empty value counts as set.
std::optional<std::string> getEnvironmentValue(const char* name);
bool setEnvironmentValue(const char* name, const std::string& value);

} // namespace Korva::Platform
