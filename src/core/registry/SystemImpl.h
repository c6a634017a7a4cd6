#pragma once

#include "core/registry/Catalog.h"
#include "core/registry/LoadMonitor.h"
#include "core/registry/Search.h"

#include <atomic>
#include <mutex>

namespace Korva::GenICam {

/// The registry: it runs discoveries, publishes their results, and ends all that the core does at exit.
///
/// Lock order: m_discoveryMutex, then m_catalogMutex or the card key map's lock, never both. Nothing waits for a device
/// under either, and no camera is closed or destroyed under them.
class CInternalSystem::Impl {
public:
    struct Request {
        std::vector<uint32_t> technologies; ///< to search, in this order
        uint32_t mask = 0;                  ///< of the technologies whose earlier results are replaced
        EDiscoveryMode mode = discoveryBroadcast;
        _DiscoveryModeInfo modeInfo = {};
        std::optional<_IdentifierInfo> identifier = {}; ///< holds for later discoveries too
        std::optional<std::string> producer = {};       ///< the GenTL producer to search through
        /// How a technology whose discovery failed is logged.
        enum class Warning { none, byName, byNumber } warning = Warning::none;
    };

    /// Keeps the published catalog in place while it lives.
    class LockedCatalog {
    public:
        LockedCatalog(std::mutex& mutex, const CCatalog& catalog) : m_lock(mutex), m_catalog(catalog) {}
        const CCatalog* operator->() const { return &m_catalog; }
        const CCatalog& operator*() const { return m_catalog; }

    private:
        std::lock_guard<std::mutex> m_lock;
        const CCatalog& m_catalog;
    };

    Impl();

    /// Appends to the list. False when nothing was searched.
    bool discovery(const Request& request, CameraList& cameras);

    LockedCatalog catalog() const { return {m_catalogMutex, m_catalog}; }

    /// Stops every thread of the core and closes every camera. Afterwards nothing is found any more.
    void shutDown();

private:
    bool publish(CCatalog next);
    static void warnFailure(Request::Warning warning, uint32_t number);
    CCatalog withdrawCatalog();

    std::mutex m_discoveryMutex;
    _IdentifierInfo m_identifierInfo = {};

    mutable std::mutex m_catalogMutex;
    CCatalog m_catalog;
    std::atomic<bool> m_down = false;

    CLoadMonitor m_loadMonitor;
};

} // namespace Korva::GenICam
