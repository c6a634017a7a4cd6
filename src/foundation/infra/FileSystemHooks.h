#pragma once

#include "qxsdk/infra/FileSystem.h"

#include <string_view>

namespace Korva::Infra {

/// The file system hooked to the beginning of the path, or else the default one.
IFileSystem& fileSystemOf(const char* path);

/// The path up to and including its last '/'.
inline std::string_view directoryOf(std::string_view path)
{
    return path.substr(0, path.rfind('/') + 1);
}

} // namespace Korva::Infra
