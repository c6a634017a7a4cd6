#pragma once

#include "transport/common/ConnectedPorts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Korva::KRGenTL {

/// A stack's side of a driver client's count-and-name-by-index functions (which the client serves from its
/// CDriverDeviceIndex): the device paths that it lists, through its count and its sized text of each; `ok` is its
/// success. `whole`, when given, tells whether every path that the count promised was read.
template <class Count, class Path>
std::vector<std::string> readClientDevicePaths(Count count, Path path, int32_t ok, bool* whole = nullptr)
{
    std::vector<std::string> paths;
    uint32_t found = 0;
    if (whole)
        *whole = false;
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
    if (whole)
        *whole = paths.size() == found;
    return paths;
}

/// The capture cards that a driver client lists, as readClientDevicePaths reads them. A whole listing marks lost the
/// ports that `held` had on cards that it lacks before it began.
template <class Count, class Path>
std::vector<std::string> listCardPaths(Count count, Path path, int32_t ok, CConnectedPorts& held)
{
    const uint64_t connectionsBefore = held.connections();
    bool whole = false;
    std::vector<std::string> paths = readClientDevicePaths(count, path, ok, &whole);
    if (whole)
        held.noteListed(paths, connectionsBefore);
    return paths;
}

} // namespace Korva::KRGenTL
