#include "platform/Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace Korva::Platform {

int processId()
{
    return getpid();
}

bool runProgram(std::vector<std::string> words)
{
    if (words.empty())
        return false;
    std::vector<char*> arguments(words.size() + 1);
    for (size_t i = 0; i < words.size(); ++i)
        arguments[i] = words[i].data();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    pid_t child = 0;
    const bool started = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0 &&
                         posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);

    while (started && waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return started;
}

std::string processName()
{
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).stem();
}

std::optional<std::string> getEnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

bool setEnvironmentValue(const char* name, const std::string& value)
{
    return setenv(name, value.c_str(), 1) == 0;
}

} // namespace Korva::Platform
