/*
 * Holds the process-wide GenTL lists, each built on first use and shared by all callers, and sorts
 * producers by file name.
 */
#include "transport/gentl/GenTLLists.h"

#include "foundation/utils/NeverDestroyed.h"

#include <algorithm>
#include <array>

namespace Korva::KRGenTL {

GenTLInterfaceList& genTLInterfaceList()
{
    static NeverDestroyed<GenTLInterfaceList> list;
    return *list;
}

ConnectedGenTLDevices& connectedGenTLDevices()
{
    static NeverDestroyed<ConnectedGenTLDevices> devices;
    return *devices;
}

OpenGenTLDevices& openGenTLDevices()
{
    static NeverDestroyed<OpenGenTLDevices> devices;
    return *devices;
}

std::string producerFileName(const std::string& path)
{
    // "/opt/a.cti" gives "a.cti", a path without a slash comes back whole, and "/opt/" gives an
    // empty name.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isOwnProducer(const std::string& fileName)
{
    static constexpr std::array<std::string_view, 3> own = {CameraLinkProducer, "ZEDavazaziVAR.cti",
                                                            "DIZuzaduroZ3I.cti"};
    // The match is exact, including case, so a directory must be stripped first.
    return std::ranges::find(own, fileName) != own.end();
}

} // namespace Korva::KRGenTL
