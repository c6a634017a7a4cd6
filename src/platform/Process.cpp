#include "platform/Process.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace Korva::Platform {

int processId()
{
    return getpid();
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
