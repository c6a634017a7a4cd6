#pragma once

#include "core/registry/Catalog.h"
#include "core/registry/Search.h"

#include <set>

namespace Korva::GenICam {

/// Whether a discovery mask includes a technology.
inline bool selects(uint32_t mask, const Technology& technology)
{
    return mask == 0 ? technology.discoveredByDefault : (mask & technology.bit()) != 0;
}

/// One discovery: it searches technology after technology, and then makes the next catalog from the previous one.
class CDiscovery {
public:
    using CameraPtr = CInternalSystem::CameraPtr;

    CDiscovery(CCatalog previous, const SearchOptions& options);

    /// The cameras found, in the order in which they are reported.
    std::vector<CameraPtr> search(const Technology& technology);
    /// False when the technology has interfaces and none of them could look for devices.
    bool succeeded(const Technology& technology) const;

    /// The catalog in which the technologies of the mask hold what was found, and the open cameras that were not. Those
    /// are appended to the list.
    CCatalog finish(uint32_t mask, CInternalSystem::CameraList& cameras);

private:
    struct Findings {
        CInterfaceTable interfaces;
        CameraMap cameras;
    };

    /// Nothing for a mode that does not exist.
    std::optional<Scope> scopeOf(const Technology& technology) const;
    Findings& findingsOf(const Technology& technology);

    const CCatalog m_previous;
    const SearchOptions m_options;
    std::map<uint32_t, Findings> m_findings;
    std::set<uint32_t> m_failed;
};

} // namespace Korva::GenICam
