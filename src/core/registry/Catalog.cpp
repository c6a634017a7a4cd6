/*
 * Holds the cameras of past discoveries by scope, the interfaces by technology, and an index by
 * camera key over all scopes. Changes go to the scopes and leave the index as it was, so
 * rebuildIndex has to follow setCameras before lookups by key see the new cameras. Because one key
 * can stand for several camera objects, the lookups choose among them at the time of the call.
 */
#include "core/registry/Catalog.h"

#include "core/camera/CameraImpl.h"
#include "foundation/utils/NeverDestroyed.h"
#include "log/Log.h"

#include <algorithm>

namespace Korva::GenICam {

using namespace KRGenTL;
using enum DiscoveryTypes::EDiscoveryMode;

namespace {

constexpr uint32_t GigEVision = DiscoveryTypes::typeNic;

CTLInfo informationOf(const TLInterfacePtr& interface)
{
    CTLInfo info;
    interface->getInformation(info);
    return info;
}

/// Features, streams and events reach an open camera through its key, so a closed twin must not take that.
const CCatalog::CameraPtr& chosenOf(const std::vector<CameraEntry>& twins)
{
    // Needs at least one twin, which rebuildIndex ensures by creating a list only when it inserts
    // into it. The choice can change between calls as cameras are opened and closed.
    const auto open = std::ranges::find_if(twins, &CameraEntry::isInUse);
    return open != twins.end() ? open->camera : twins.front().camera;
}

} // namespace

bool CameraEntry::isOpen() const
{
    return camera->isConnected(false);
}

bool CameraEntry::isInUse() const
{
    return isOpen() || camera->impl().isHeld();
}

CCatalog::CCatalog()
{
    // Each known technology gets a table from the start, so the `at` lookups throw only for a
    // number outside technologies().
    for (const Technology& row : technologies())
        m_interfaces.emplace(row.number, CInterfaceTable(row));
}

const CameraMap& CCatalog::cameras(const Scope& scope) const
{
    // A shared empty map lets the function return a reference for a scope that holds nothing.
    static NeverDestroyed<CameraMap> none;
    const auto entry = m_scopes.find(scope);
    return entry == m_scopes.end() ? *none : entry->second;
}

std::vector<CameraEntry> CCatalog::everyCamera() const
{
    std::vector<CameraEntry> all;
    for (const auto& [scope, cameras] : m_scopes) {
        for (const auto& [key, entry] : cameras)
            all.push_back(entry);
    }
    return all;
}

std::vector<CameraEntry> CCatalog::everyCamera(uint32_t technology, uint32_t mode) const
{
    std::vector<CameraEntry> all;
    for (const auto& [scope, cameras] : m_scopes) {
        if (scope.technology != technology || scope.mode != mode)
            continue;
        for (const auto& [key, entry] : cameras)
            all.push_back(entry);
    }
    return all;
}

void CCatalog::setInterfaces(uint32_t technology, CInterfaceTable interfaces)
{
    m_interfaces.at(technology) = std::move(interfaces);
}

void CCatalog::setCameras(const Scope& scope, CameraMap cameras)
{
    // Scopes without cameras are not kept; cameras() answers for them with the empty map.
    if (cameras.empty())
        m_scopes.erase(scope);
    else
        m_scopes[scope] = std::move(cameras);
}

void CCatalog::rebuildIndex(std::optional<uint32_t> searchedMode)
{
    m_index.clear();
    for (const auto& [scope, cameras] : m_scopes) {
        // An empty searchedMode equals no mode, so the scopes then keep their order by technology,
        // mode and address.
        const bool justSearched = scope.technology == GigEVision && scope.mode == searchedMode;
        for (const auto& [key, entry] : cameras) {
            std::vector<CameraEntry>& twins = m_index[key];
            // Say key K is in scopes S1 and S2, in that order. Its list is normally [S1, S2], but
            // when S2 alone was just searched, it goes to the front and gives [S2, S1].
            twins.insert(justSearched ? twins.begin() : twins.end(), entry);
        }
    }
}

void CCatalog::writeToTrace() const
{
    // Spares the walk over all cameras when nothing would be written.
    if (!DUzEre::isTraceEnabled())
        return;

    QX_LOG_TRACE("Total:");
    for (const auto& [key, twins] : m_index)
        QX_LOG_TRACE("[%s]", key.c_str());

    for (const Technology& row : technologies()) {
        traceScopes(row.labels.heading, row.number, discoveryBroadcast, discoveryBroadcast);
        if (row.number == GigEVision) {
            traceScopes("Unicast", row.number, discoveryUnicast, discoveryUnicast);
            // The two extended modes are printed together as a range, which relies on the first
            // having the lower number and on no other mode lying between them.
            traceScopes("Extend", row.number, discoveryExtendBroadcast, discoveryExtendUnicast);
        }
    }
}

void CCatalog::traceScopes(const char* heading, uint32_t technology, uint32_t firstMode, uint32_t lastMode) const
{
    QX_LOG_TRACE("%s:", heading);
    for (const auto& [scope, cameras] : m_scopes) {
        if (scope.technology != technology || scope.mode < firstMode || scope.mode > lastMode)
            continue;
        const std::string target = scope.address.empty() ? "" : "[" + scope.address + "] ";
        for (const auto& [key, entry] : cameras)
            QX_LOG_TRACE("%s[%s]", target.c_str(), key.c_str());
    }
}

CCatalog::CameraPtr CCatalog::getCamera(const std::string& key) const
{
    const auto entry = m_index.find(key);
    if (entry == m_index.end()) {
        QX_LOG_INFO("Get camera failed, TLDevice already not exist! CameraKey[%s]", key.c_str());
        return {};
    }
    return chosenOf(entry->second);
}

void CCatalog::getCameraPtrAll(CameraList& cameras) const
{
    for (const auto& [key, twins] : m_index)
        cameras.push_back(chosenOf(twins));
}

bool CCatalog::getCameraListByInterface(const CInternalInterfaceInfo* interface, CameraList& cameras) const
{
    if (!interface)
        return false;

    const CTLInfo wanted = informationOf(interface->impl().getTLInterface());
    for (const auto& [key, twins] : m_index) {
        const CameraPtr& camera = chosenOf(twins);
        // Interfaces match by their information, so a different object that reports the same data
        // counts as the same interface.
        if (informationOf(camera->impl().getTLInterface()) == wanted)
            cameras.push_back(camera);
    }
    return !cameras.empty();
}

const InterfaceRecord* CCatalog::findInterfaceOf(uint32_t technology, const CameraPtr& camera) const
{
    // A null camera gives a null record, which getInterfaceInfoByCamera turns into an empty
    // pointer.
    return camera ? interfaces(technology).find(informationOf(camera->impl().getTLInterface())) : nullptr;
}

} // namespace Korva::GenICam
