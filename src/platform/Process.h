#pragma once

#include <optional>
#include <string>

namespace Korva::Platform {

int processId();

/// The file name of the running program, without folder and extension; empty when the system will not tell.
std::string processName();

/// Nothing when the variable is not set; an empty value counts as set.
std::optional<std::string> getEnvironmentValue(const char* name);
bool setEnvironmentValue(const char* name, const std::string& value);

} // namespace Korva::Platform
