#pragma once

#include "api/tables/Table.h"

#include <memory>
#include <optional>
#include <vector>

namespace Korva::GenICam::Tables {

struct CameraFields {
    bool byDiscovery = false; ///< the body belongs to the registry, not to a table of the caller's
};

using CameraBody = TBody<ICamera, CameraFields>;

template <>
struct TKind<GENICAM_Camera> {
    using Body = CameraBody;
    static constexpr const char* nullTable = "input param is invalid.";
    static void fill(GENICAM_Camera& table);
};

/// The camera tables that the system table hands out, and those that createDevice made. Its mutex is taken by no path
/// twice, and never held while a discovery runs.
class CCameraRegistry {
public:
    static constexpr size_t Capacity = 100;

    static CCameraRegistry& getInstance();

    /// Runs `discover(cameras)`, and fills the camera table with its cameras; null when the discovery failed.
    template <class Discover>
    GENICAM_Camera* discover(Discover discover, uint32_t& count, DUzEre::CallSite site = {});

    /// The body of a camera table, kept for the length of one operation. A body of the registry's is freed once no
    /// entry, no camera key and no operation refers to it; that of a created table is its caller's. Null for a table
    /// without a body.
    std::shared_ptr<CameraBody> pin(const GENICAM_Camera* table);

    GENICAM_Camera* findByKey(const char* key);
    GENICAM_Camera* findByName(const char* name);
    GENICAM_Camera* findByIp(const char* ipAddress);

    /// Records a table that createDevice made.
    void addCreated(GENICAM_Camera* table);

    /// Called by the last release of a table whose body is not the registry's: its copies leave the camera table, it
    /// leaves the created list, and the body and the created table are freed. `thiz` may be one of those copies.
    void releaseCreated(GENICAM_Camera* thiz);

    /// Fills the list of device records from `discover(cameras)`; null when the discovery failed.
    template <class Discover>
    GENICAM_DeviceInfo* describe(Discover discover, uint32_t& count, DUzEre::CallSite site = {});

private:
    GENICAM_Camera* fill(const CSystem::CameraList& cameras, uint32_t& count, DUzEre::CallSite site);
    GENICAM_DeviceInfo* fillRecords(const CSystem::CameraList& cameras, uint32_t& count, DUzEre::CallSite site);

    template <class Matches>
    GENICAM_Camera* find(Matches matches, DUzEre::CallSite site = {});
    GENICAM_Camera* findOriginal(const char* key, DUzEre::CallSite site = {});
    /// Takes out of the registry the bodies that nothing names any more, for the caller to let go of unlocked.
    std::vector<std::shared_ptr<CameraBody>> reclaim();

    struct State;
    const std::unique_ptr<State> m_state;

public:
    CCameraRegistry(); ///< for getInstance only
    ~CCameraRegistry();
};

/// The cameras that `discover(cameras)` finds; none, after "discovery device fail.", when it fails.
template <class Discover>
std::optional<CSystem::CameraList> discovered(Discover discover, DUzEre::CallSite site)
{
    CSystem::CameraList cameras;
    if (discover(cameras))
        return cameras;
    logError(site, "discovery device fail.");
    return std::nullopt;
}

template <class Discover>
GENICAM_Camera* CCameraRegistry::discover(Discover discover, uint32_t& count, DUzEre::CallSite site)
{
    const auto cameras = discovered(discover, site);
    return cameras ? fill(*cameras, count, site) : nullptr;
}

template <class Discover>
GENICAM_DeviceInfo* CCameraRegistry::describe(Discover discover, uint32_t& count, DUzEre::CallSite site)
{
    const auto cameras = discovered(discover, site);
    return cameras ? fillRecords(*cameras, count, site) : nullptr;
}

} // namespace Korva::GenICam::Tables
