#pragma once

#include "transport/contract/TLInfo.h"

#include <map>
#include <mutex>
#include <string>

namespace Korva::KRGenTL {

/// The records of the connected ports of one kind, by key, process-wide.
class CXPConnectedMap {
public:
    /// A key already present keeps its first record.
    void insertConnectedDevInfo(const std::string& key, const CTLInfo& info);
    void eraseConnectedDevInfo(const std::string& key);
    /// Whether port 0 to 3 of the text's interface ID (the part before its "#") is connected.
    bool isInterfaceConnected(const std::string& id) const;

private:
    mutable std::mutex m_mutex; ///< a leaf
    std::map<std::string, CTLInfo> m_map;
};

/// The ports connected by the card stack.
CXPConnectedMap& connectedCXPDeviceMap();
/// The cameras connected by the camera stack.
CXPConnectedMap& connectedCXPCameraMap();

} // namespace Korva::KRGenTL
