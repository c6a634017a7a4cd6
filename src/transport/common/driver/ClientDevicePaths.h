#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Korva::KRGenTL {

/// A stack's side of a driver client's count-and-name-by-index functions (which the client serves from its
/// CDriverDeviceIndex): the device paths that it lists, through its count and its sized text of each; `ok` is its
/// success.
template <class Count, class Path>
std::vector<std::string> readClientDevicePaths(Count count, Path path, int32_t ok)
{
    std::vector<std::string> paths;
    uint32_t found = 0;
    if (count(&found) != ok)
        return paths;
    for (uint32_t index = 0; index < found; ++index) {
        // Some clients refuse the null buffer of the size query, yet give the size.
        uint32_t size = 0;
        path(index, nullptr, &size);
        if (size == 0)
            continue;
        std::string text(size, '\0');
        if (path(index, text.data(), &size) == ok && size != 0) {
            text.resize(size - 1);
            paths.push_back(std::move(text));
        }
    }
    return paths;
}

} // namespace Korva::KRGenTL
