#include "qxsdk/genicam/System.h"

#include "core/registry/InternalSystem.h"
#include "foundation/utils/FairMutex.h"
#include "model/Camera.h"
#include "model/CameraTables.h"
#include "model/ViewCache.h"
#include "model/integrated/InstanceCache.h"
#include "qxsdk/genicam/GigECamera.h"

#include <algorithm>
#include <mutex>

namespace Korva::GenICam {

using InternalCameras = CInternalSystem::CameraList;

class CSystem::Impl {
public:
    /// Runs `search(registry, found)`, and hands out a new camera object for each camera that it found.
    /// `request` is what the log says of a search that failed.
    template <class Search>
    bool discover(CameraList& cameras, const DiscoveryScope& scope, uint32_t request, Search search,
                  DUzEre::CallSite site = {})
    {
        return discover(
            cameras, scope, request, search, [](const CameraList&) {}, site);
    }

    /// As above, and then, still in the discovery's lock, has `handOut` see the new camera objects.
    template <class Search, class HandOut>
    bool discover(CameraList& cameras, const DiscoveryScope& scope, uint32_t request, Search search, HandOut handOut,
                  DUzEre::CallSite site = {})
    {
        const std::lock_guard lock(m_mutex);
        m_tables.discoveryBegin(scope);
        cameras.clear();

        InternalCameras found;
        if (!search(m_registry, found)) {
            QX_LOG_AT(site, DUzEre::priorityError, "discovery fail, interface:%d!", static_cast<int>(request));
            return false;
        }
        // Only now: a view that was made during the search may show a camera that the search has replaced.
        CViewCache::getInstance().forget(scope.mask);

        for (const auto& camera : found)
            cameras.push_back(Memory::makeShared<CCamera>(camera));
        m_tables.discoveryFinish(scope, cameras);
        handOut(cameras);
        return true;
    }

    CCameraTables::Table knownCameras()
    {
        const std::lock_guard lock(m_mutex);
        return m_tables.all();
    }

    /// The first camera in key order for which `matches(key, camera)` holds.
    template <class Predicate>
    ICameraPtr find(Predicate matches)
    {
        for (const auto& [key, camera] : knownCameras()) {
            if (matches(key, camera))
                return camera;
        }
        return nullptr;
    }

    ICameraPtr findByName(std::string_view wanted, bool throughGenTL)
    {
        return find([&](const std::string&, const ICameraPtr& camera) {
            if ((camera->getType() == ICamera::typeGenTL) != throughGenTL)
                return false;
            const char* name = camera->getName();
            return name && name == wanted;
        });
    }

    const char* version() const { return m_version.c_str(); }

private:
    CInternalSystem& m_registry = *CInternalSystem::getInstance();
    const Infra::CString m_version = m_registry.getVersion();

    /// Held for a whole discovery; before the view cache's and the registry's. Fair, so that a lookup waits for the
    /// discovery under way, not for the ones that a loop starts after it.
    FairMutex m_mutex;
    CCameraTables m_tables;
};

namespace {

using enum DiscoveryTypes::EInterfaceType;

uint32_t reportMaskOf(DiscoveryTypes::EInterfaceType type)
{
    if (type == typeAll)
        return 0;
    return hasTechnology(maskOf(typeNic, typeUsb3, typeCL, typePCIe, typeCLCaptureCard), type) ? maskOf(type) : 255;
}

/// What the mode uses of the application's record, whose other bytes may be anything.
DiscoveryTypes::_DiscoveryModeInfo usedPartOf(const DiscoveryTypes::_DiscoveryModeInfo& given,
                                              DiscoveryTypes::EDiscoveryMode mode)
{
    DiscoveryTypes::_DiscoveryModeInfo used{};
    if (mode == DiscoveryTypes::discoveryUnicast)
        std::ranges::copy(given.unicastIp, used.unicastIp);
    if (mode == DiscoveryTypes::discoveryExtendBroadcast || mode == DiscoveryTypes::discoveryExtendUnicast)
        used.extendInfo = given.extendInfo;
    if (mode == DiscoveryTypes::discoveryExtendUnicast)
        std::ranges::copy(given.extendUnicastIp, used.extendUnicastIp);
    return used;
}

/// Takes the GigE capture cards out, which were searched only for the cameras behind them.
void matchGigECamera(InternalCameras& cameras)
{
    for (auto camera = cameras.begin(); camera != cameras.end();)
        camera = (*camera)->getType() == ICamera::typeGigECaptureCard ? cameras.erase(camera) : camera + 1;
    QX_LOG_INFO("match gige camera num is %zu", cameras.size());
}

bool isGiven(const char* argument, const char* name, DUzEre::CallSite site = {})
{
    if (!argument)
        QX_LOG_AT(site, DUzEre::priorityWarn, "input %s is invalid!", name);
    return argument != nullptr;
}

} // namespace

CSystem& CSystem::getInstance()
{
    // Never destroyed, like the registry, which closes the cameras at exit: nothing here keeps one alive.
    static CSystem* const instance = new CSystem;
    return *instance;
}

CSystem::CSystem() : m_pImpl(std::make_unique<Impl>()) {}

CSystem::~CSystem() = default;

const char* CSystem::getVersion() const
{
    return m_pImpl->version();
}

bool CSystem::discovery(CameraList& cameras, EInterfaceType type)
{
    if (type == typeGenTL || type == typeCLCardCamera)
        return false; // these need an argument, and have calls of their own
    const auto search = [&](CInternalSystem& registry, InternalCameras& found) {
        return registry.discovery(found, type);
    };
    return m_pImpl->discover(cameras, {.mask = reportMaskOf(type)}, type, search);
}

bool CSystem::discovery(IntegratedCameraList& cameras, int mask)
{
    CIntegratedCameraCache::getInstance().clear();
    cameras.clear();
    const auto search = [&](CInternalSystem& registry, InternalCameras& found) {
        return registry.discovery(found, mask);
    };
    const auto handOut = [&](const CameraList& found) {
        for (const ICameraPtr& camera : found)
            cameras.push_back(CIntegratedCamera::getInstance(camera));
    };
    CameraList found;
    const auto bits = static_cast<uint32_t>(mask);
    return m_pImpl->discover(found, {.mask = bits}, bits, search, handOut);
}

bool CSystem::discoveryByAnyInterfaceType(CameraList& cameras, int mask)
{
    auto widened = static_cast<uint32_t>(mask);
    if (hasTechnology(widened, typeNic))
        widened |= maskOf(typeGigECaptureCard, typeGigECardCamera);

    const auto search = [&](CInternalSystem& registry, InternalCameras& found) {
        if (!registry.discovery(found, static_cast<int>(widened)))
            return false;
        if (covers(widened, typeNic))
            matchGigECamera(found);
        return true;
    };
    return m_pImpl->discover(cameras, {.mask = widened}, widened, search);
}

bool CSystem::discoveryEx(CameraList& cameras, EDiscoveryMode mode, _DiscoveryModeInfo modeInfo)
{
    const DiscoveryScope scope{.mask = maskOf(typeNic), .mode = mode, .modeInfo = usedPartOf(modeInfo, mode)};
    const auto search = [&](CInternalSystem& registry, InternalCameras& found) {
        return registry.discoveryEx(found, mode, scope.modeInfo);
    };
    return m_pImpl->discover(cameras, scope, scope.mask, search);
}

bool CSystem::discoveryByGenTL(CameraList& cameras, const char* pGenTLPath)
{
    if (!pGenTLPath) {
        QX_LOG_ERROR("pGenTLPath is empty.");
        return false;
    }
    QX_LOG_TRACE("CtiPath:%s", pGenTLPath);
    const auto search = [&](CInternalSystem& registry, InternalCameras& found) {
        return registry.discoveryByGenTL(found, pGenTLPath);
    };
    return m_pImpl->discover(cameras, {.mask = maskOf(typeGenTL)}, maskOf(typeGenTL), search);
}

bool CSystem::discoveryBoardCameraByIdentifier(CameraList& cameras, _CardInterfaceInfo& card)
{
    QX_LOG_INFO("begin!");
    CInternalSystem::_IdentifierInfo identifier{.mask = card.kind};
    if (card.kind == maskOf(typeCLCardCamera))
        std::ranges::copy(card.identifier, identifier.identifier);

    const auto search = [&](CInternalSystem& registry, InternalCameras& found) {
        return registry.discoveryBoardCameraByIdentifier(found, identifier);
    };
    // Both views of a camera behind a CameraLink card are made anew, whichever cameras were searched for.
    const auto renewCardViews = [](const CameraList&) {
        CViewCache::getInstance().forget(maskOf(typeCLCaptureCard, typeCLCardCamera));
    };
    if (!m_pImpl->discover(cameras, {.mask = card.kind}, card.kind, search, renewCardViews))
        return false;
    QX_LOG_INFO("end! CameraNum=[%zu]", cameras.size());
    return true;
}

ICameraPtr CSystem::getCameraPtr(const char* cameraKey)
{
    if (!isGiven(cameraKey, "cameraKey"))
        return nullptr;
    return m_pImpl->find([&](const std::string& key, const ICameraPtr&) { return key == cameraKey; });
}

void CSystem::getCameraPtrAll(CameraList& cameras) const
{
    cameras.clear();
    for (const auto& [key, camera] : m_pImpl->knownCameras())
        cameras.push_back(camera);
}

ICameraPtr CSystem::getCameraPtrByDeviceUserID(const char* pDeviceUserID)
{
    return isGiven(pDeviceUserID, "pDeviceUserID") ? m_pImpl->findByName(pDeviceUserID, false) : nullptr;
}

ICameraPtr CSystem::getCameraPtrByDeviceUserIDByGenTL(const char* pDeviceUserID)
{
    return isGiven(pDeviceUserID, "pDeviceUserID") ? m_pImpl->findByName(pDeviceUserID, true) : nullptr;
}

ICameraPtr CSystem::getCameraPtrByIP(const char* pIPAddress)
{
    if (!isGiven(pIPAddress, "pIPAddress"))
        return nullptr;
    return m_pImpl->find([&](const std::string&, const ICameraPtr& camera) {
        const IGigECameraPtr view = camera->getType() == ICamera::typeGige ? IGigECamera::getInstance(camera) : nullptr;
        return view && view->getIpAddress() == pIPAddress;
    });
}

} // namespace Korva::GenICam
