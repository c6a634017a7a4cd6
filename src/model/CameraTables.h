#pragma once

#include "log/Log.h"
#include "qxsdk/core/DiscoveryTypes.h"
#include "qxsdk/genicam/Camera.h"

#include <map>
#include <string>

namespace Korva::GenICam {

/// What one discovery looks for.
struct DiscoveryScope {
    uint32_t mask = 0; ///< of technologies; see covers()
    DiscoveryTypes::EDiscoveryMode mode = DiscoveryTypes::discoveryBroadcast;
    DiscoveryTypes::_DiscoveryModeInfo modeInfo = {};
};

/// The camera objects that the discoveries handed out. Each technology, each GigE Vision mode and each unicast address
/// has a table of its own, so that a discovery replaces only what it could have found. Not locked.
class CCameraTables {
public:
    /// By camera key.
    using Table = std::map<std::string, ICameraPtr>;

    /// Logs the tables, and empties those that the discovery will fill. all() stays as it is.
    void discoveryBegin(const DiscoveryScope& scope);
    /// Files the cameras, rebuilds all(), and logs the tables.
    void discoveryFinish(const DiscoveryScope& scope, const Infra::TVector<ICameraPtr>& cameras);

    const Table& all() const { return m_totalCameras; }

private:
    /// By unicast address, which is empty in the two broadcast modes.
    using TablesByAddress = std::map<std::string, Table>;

    void file(const DiscoveryScope& scope, const ICameraPtr& camera);
    void uniteTables(const DiscoveryScope& scope);
    void uniteGigE(uint32_t mode);
    void report(DUzEre::CallSite site = {}) const;

    Table m_totalCameras;
    TablesByAddress m_gigeByMode[DiscoveryTypes::discoveryExtendUnicast + 1];
    Table m_byTechnology[DiscoveryTypes::typeGigECardCamera + 1];
};

} // namespace Korva::GenICam
