/*
 * Runs one discovery against a fixed copy of the previous catalog. Each search collects the
 * interfaces and cameras of a technology in its findings; finish then writes them into a new copy
 * of that catalog, carries over open cameras that were not found, and rebuilds the index. Searches
 * must come before finish, which moves the findings out, so an object serves for one discovery.
 */
#include "core/registry/Discovery.h"

#include "core/camera/CameraImpl.h"
#include "core/registry/CameraBuilder.h"
#include "log/Log.h"

#include <algorithm>

namespace Korva::GenICam {
namespace {

using CameraPtr = CInternalSystem::CameraPtr;

/// The text of a field that its caller may have filled to the brim.
template <size_t Size>
std::string boundedText(const char (&field)[Size])
{
    return {field, std::ranges::find(field, '\0')};
}

/// Adds the open cameras that were not found again to those that were, and returns them.
std::vector<CameraPtr> saveConnectedCamera(const CameraMap& previous, CameraMap& found)
{
    std::vector<CameraPtr> saved;
    for (const auto& [key, entry] : previous) {
        // The order of the tests matters: a camera that was found again must not be retired. With
        // A, B and C before and only A found, an open B is added, while a closed C is retired and
        // left out.
        if (found.contains(key) || entry.camera->impl().retireUnlessOpen())
            continue;
        found.emplace(key, entry);
        saved.push_back(entry.camera);
    }
    return saved;
}

void appendMissing(CInternalSystem::CameraList& list, const std::vector<CameraPtr>& cameras)
{
    for (const CameraPtr& camera : cameras) {
        // Compares objects, not keys, so two cameras that share a key can both be listed.
        if (std::none_of(list.begin(), list.end(), [&](const CameraPtr& it) { return it.get() == camera.get(); }))
            list.push_back(camera);
    }
}

} // namespace

CDiscovery::CDiscovery(CCatalog previous, const SearchOptions& options)
    : m_previous(std::move(previous)), m_options(options)
{}

std::optional<Scope> CDiscovery::scopeOf(const Technology& technology) const
{
    Scope scope{technology.number, m_options.mode};
    switch (m_options.mode) {
    case DiscoveryTypes::discoveryBroadcast:
    case DiscoveryTypes::discoveryExtendBroadcast: return scope;
    case DiscoveryTypes::discoveryUnicast: scope.address = boundedText(m_options.modeInfo.unicastIp); return scope;
    case DiscoveryTypes::discoveryExtendUnicast:
        scope.address = boundedText(m_options.modeInfo.extendUnicastIp);
        return scope;
    }
    QX_LOG_ERROR("map pointer is null");
    return std::nullopt;
}

CDiscovery::Findings& CDiscovery::findingsOf(const Technology& technology)
{
    // Existing findings are kept and missing ones start empty, so a technology that finish covers
    // without a search ends with no interfaces and just its open cameras.
    return m_findings.try_emplace(technology.number, Findings{CInterfaceTable(technology), {}}).first->second;
}

std::vector<CameraPtr> CDiscovery::search(const Technology& technology)
{
    Findings& findings = findingsOf(technology);
    size_t listed = 0;
    const std::vector<SearchedInterface> interfaces = searchInterfaces(technology, m_options, &listed);
    // Having no interfaces at all is no failure; having some, of which none was searched, is.
    if (listed > 0 && interfaces.empty())
        m_failed.insert(technology.number);
    for (const SearchedInterface& searched : interfaces)
        findings.interfaces.add(searched.info, searched.interface, m_previous.interfaces(technology.number));

    const auto scope = scopeOf(technology);
    if (!scope)
        return {};

    std::vector<CameraPtr> cameras;
    // interfaceIndex refers to positions in `interfaces`, so that vector must stay unchanged until
    // the loop ends.
    for (const Sighting& sighting : selectSightings(technology, interfaces)) {
        const auto& interface = interfaces[sighting.interfaceIndex].interface;
        const CameraEntry entry = makeCameraFromTLDevice(technology, sighting, interface, m_previous.cameras(*scope));
        // Keeps the first entry of a key, while the reported list gets a camera for each sighting.
        findings.cameras.emplace(sighting.key, entry);
        cameras.push_back(entry.camera);
    }
    return cameras;
}

bool CDiscovery::succeeded(const Technology& technology) const
{
    return !m_failed.contains(technology.number);
}

CCatalog CDiscovery::finish(uint32_t mask, CInternalSystem::CameraList& cameras)
{
    CCatalog next = m_previous;
    for (const Technology& row : technologies()) {
        if (!selects(mask, row))
            continue;
        Findings& findings = findingsOf(row);
        next.setInterfaces(row.number, std::move(findings.interfaces));

        const auto scope = scopeOf(row);
        // For an unknown mode the new interfaces are taken over, but the cameras stay those of the
        // previous catalog.
        if (!scope)
            continue;
        const auto saved = saveConnectedCamera(m_previous.cameras(*scope), findings.cameras);
        // The default mask keeps an open card, or a camera behind one, without reporting it.
        if (mask != 0 || row.role == Role::Camera)
            appendMissing(cameras, saved);
        next.setCameras(*scope, std::move(findings.cameras));
    }

    const bool coversGigEVision = selects(mask, technology(DiscoveryTypes::typeNic));
    // The index is rebuilt once every scope is in place. Without GigE Vision in the mask, no mode
    // is preferred.
    next.rebuildIndex(coversGigEVision ? std::optional<uint32_t>(m_options.mode) : std::nullopt);
    next.writeToTrace();
    return next;
}

} // namespace Korva::GenICam
