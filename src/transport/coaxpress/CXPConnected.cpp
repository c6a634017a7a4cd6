/*
 * Keeps the records of connected ports in two process-wide tables, one per stack, whose operations
 * each hold the table's own mutex while they touch the map.
 */
#include "transport/coaxpress/CXPConnected.h"

#include "foundation/utils/NeverDestroyed.h"
#include "transport/coaxpress/CXPProxy.h"

namespace Korva::KRGenTL {

void CXPConnectedMap::insertConnectedDevInfo(const std::string& key, const CTLInfo& info)
{
    const std::lock_guard lock(m_mutex);
    m_map.try_emplace(key, info);
}

void CXPConnectedMap::eraseConnectedDevInfo(const std::string& key)
{
    const std::lock_guard lock(m_mutex);
    m_map.erase(key);
}

bool CXPConnectedMap::isInterfaceConnected(const std::string& id) const
{
    const std::string interfaceId = interfaceIdOf(id);
    const std::lock_guard lock(m_mutex);
    // Keys are built and looked up port by port, with no scan of the map, and the first hit ends
    // the search.
    for (int port = 0; port < CXPLookupPorts; ++port) {
        if (m_map.contains(makeCXPKey(interfaceId, port)))
            return true;
    }
    return false;
}

CXPConnectedMap& connectedCXPDeviceMap()
{
    // Built once, on the first call, even when several threads arrive together.
    static NeverDestroyed<CXPConnectedMap> map;
    return *map;
}

CXPConnectedMap& connectedCXPCameraMap()
{
    static NeverDestroyed<CXPConnectedMap> map;
    return *map;
}

} // namespace Korva::KRGenTL
