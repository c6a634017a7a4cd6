#pragma once

#include <string_view>

namespace Korva::Platform {

/// Gives the file this content, or answers false and leaves it as it was; a power cut leaves one or the other too. A
/// file that exists keeps its permissions, and a link to it stays a link. Its folder must be writable.
bool replaceFile(const char* path, std::string_view content);

} // namespace Korva::Platform
