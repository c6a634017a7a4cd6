#include "core/registry/InternalSystem.h"

#include "core/registry/Discovery.h"
#include "core/registry/Stacks.h"
#include "core/registry/SystemImpl.h"
#include "log/Log.h"
#include "platform/Process.h"
#include "qxsdk/infra/PrintLog.h"

#include <cstdlib>
#include <filesystem>

namespace Korva::GenICam {

using Memory::TSharedPtr;

namespace {

using enum DiscoveryTypes::EInterfaceType;

constexpr const char* Version = "2.5.1.33.393171";

/// A card comes before its cameras, which are then matched with it.
constexpr uint32_t SearchOrder[] = {typeNic,
                                    typeUsb3,
                                    typeCL,
                                    typePCIe,
                                    typeCLCaptureCard,
                                    typeCLCardCamera,
                                    typeGigECaptureCard,
                                    typeGigECardCamera,
                                    typeCXPCaptureCard,
                                    typeCXPCamera};

void configureLog()
{
    Infra::setLogPrinter([](const char*) {});
    // In one step with the question, so that the application's own load at the same moment is kept.
    const std::optional<bool> fromFile = DUzEre::LoadConfigUnlessLoaded(DUzEre::configFileName);
    if (!fromFile)
        return;
    if (*fromFile)
        QX_LOG_INFO("use log configuration file");
    else
        QX_LOG_INFO("use default log configuration");
}

void logBanner()
{
    const std::string rule(75, '#');
    QX_LOG_INFO("%s", rule.c_str());
    QX_LOG_INFO("#%33sRerODazEZA%30s#", "", "");
    QX_LOG_INFO("%s", rule.c_str());
    QX_LOG_INFO("QXSDK initializes on windows, QXSDK verison:[%s]", Version);
}

/// Tells the CameraLink protocol library where its drivers are.
void setRuntimeEnvCL()
{
    const auto folder = Platform::getEnvironmentValue("QX_GENICAM_CLPROTOCOL");
    if (!folder)
        return;
    QX_LOG_INFO("clprotocol path : [%s]", folder->c_str());
    if (Platform::setEnvironmentValue("GENICAM_CLPROTOCOL", *folder))
        QX_LOG_INFO("final path : [%s]", folder->c_str());
}

CInternalSystem::Impl::Request requestFor(uint32_t number)
{
    return {.technologies = {number}, .mask = technology(number).bit()};
}

} // namespace

CInternalSystem* CInternalSystem::getInstance()
{
    // Never destroyed: the application's own static destructors, and its threads, may call after the tear-down.
    static CInternalSystem* const instance = [] {
        static CInternalSystem* const system = new CInternalSystem;
        static const int owner = Platform::processId();
        std::atexit([] {
            // A forked child has none of the threads, and must leave its parent's cameras alone.
            if (Platform::processId() == owner)
                system->m_impl->shutDown();
        });
        return system;
    }();
    return instance;
}

CInternalSystem::CInternalSystem()
{
    configureLog();
    setRuntimeEnvCL(); // before any thread of ours could read the environment
    m_impl = std::make_unique<Impl>();
    logBanner();
    startStacks();
}

CInternalSystem::~CInternalSystem()
{
    m_impl->shutDown();
}

Infra::CString CInternalSystem::getVersion() const
{
    return Version;
}

bool CInternalSystem::discovery(CameraList& cameras, int mask)
{
    Impl::Request request{.mask = static_cast<uint32_t>(mask)};
    if (mask == 0)
        request.warning = Impl::Request::Warning::byName;
    for (const uint32_t number : SearchOrder) {
        if (selects(request.mask, technology(number)))
            request.technologies.push_back(number);
    }
    return m_impl->discovery(request, cameras);
}

bool CInternalSystem::discovery(CameraList& cameras, EInterfaceType type)
{
    switch (type) {
    case typeNic:
    case typeUsb3:
    case typeCL:
    case typePCIe:
    case typeCLCaptureCard: return m_impl->discovery(requestFor(type), cameras);
    case typeAll:
        return m_impl->discovery({.technologies = {typeNic, typeUsb3, typeCL, typePCIe},
                                  .mask = 0,
                                  .warning = Impl::Request::Warning::byNumber},
                                 cameras);
    default: QX_LOG_ERROR("Invalid interface type(%d)!", static_cast<int>(type)); return false;
    }
}

bool CInternalSystem::discoveryEx(CameraList& cameras, EDiscoveryMode mode, _DiscoveryModeInfo modeInfo)
{
    Impl::Request request = requestFor(typeNic);
    request.mode = mode;
    request.modeInfo = modeInfo;
    return m_impl->discovery(request, cameras);
}

bool CInternalSystem::discoveryByGenTL(CameraList& cameras, const char* producerPath)
{
    QX_LOG_TRACE("CtiPath:%s", producerPath ? producerPath : "");
    Impl::Request request = requestFor(typeGenTL);
    request.producer = producerPath ? producerPath : "";
    return m_impl->discovery(request, cameras);
}

bool CInternalSystem::discoveryBoardCameraByIdentifier(CameraList& cameras, _IdentifierInfo& identifier)
{
    Impl::Request request{.mask = identifier.mask};
    if ((identifier.mask & technology(typeCLCardCamera).bit()) != 0) {
        request.technologies = {typeCLCardCamera};
        request.identifier = identifier;
    }
    return m_impl->discovery(request, cameras);
}

bool CInternalSystem::checkIsEnumCLByStd()
{
    const auto folder = Platform::getEnvironmentValue("APPDATA");
    if (!folder) {
        QX_LOG_ERROR("not find system APPDATA path.");
        return false;
    }
    std::error_code ignored;
    const auto status = std::filesystem::status(*folder + "/SupportEnumCL", ignored);
    return exists(status) && !is_directory(status);
}

CInternalSystem::CameraPtr CInternalSystem::getCameraPtr(const Infra::CString& key) const
{
    return m_impl->catalog()->getCamera(key.str());
}

void CInternalSystem::getCameraPtrAll(CameraList& cameras) const
{
    cameras.clear(); // may destroy a camera, so not under the lock
    m_impl->catalog()->getCameraPtrAll(cameras);
}

bool CInternalSystem::getCameraListByInterface(const Ptr<CInternalCLInterfaceInfo>& interface,
                                               CameraList& cameras) const
{
    return m_impl->catalog()->getCameraListByInterface(interface.get(), cameras);
}

bool CInternalSystem::getCameraListByInterface(const Ptr<CInternalGigEInterfaceInfo>& interface,
                                               CameraList& cameras) const
{
    return m_impl->catalog()->getCameraListByInterface(interface.get(), cameras);
}

bool CInternalSystem::getCameraListByInterface(const Ptr<CInternalPCIeInterfaceInfo>& interface,
                                               CameraList& cameras) const
{
    return m_impl->catalog()->getCameraListByInterface(interface.get(), cameras);
}

bool CInternalSystem::getCameraListByInterface(const Ptr<CInternalUsbInterfaceInfo>& interface,
                                               CameraList& cameras) const
{
    return m_impl->catalog()->getCameraListByInterface(interface.get(), cameras);
}

TSharedPtr<CInternalGigEInterfaceInfo> CInternalSystem::getGigEInterfaceInfoByCamera(const CameraPtr& camera) const
{
    return m_impl->catalog()->getInterfaceInfoByCamera<CInternalGigEInterfaceInfo>(typeNic, camera);
}

TSharedPtr<CInternalUsbInterfaceInfo> CInternalSystem::getUsbInterfaceInfoByCamera(const CameraPtr& camera) const
{
    return m_impl->catalog()->getInterfaceInfoByCamera<CInternalUsbInterfaceInfo>(typeUsb3, camera);
}

TSharedPtr<CInternalCLInterfaceInfo> CInternalSystem::getCLInterfaceInfoByCamera(const CameraPtr& camera) const
{
    return m_impl->catalog()->getInterfaceInfoByCamera<CInternalCLInterfaceInfo>(typeCL, camera);
}

TSharedPtr<CInternalPCIeInterfaceInfo> CInternalSystem::getPCIeInterfaceInfoByCamera(const CameraPtr& camera) const
{
    return m_impl->catalog()->getInterfaceInfoByCamera<CInternalPCIeInterfaceInfo>(typePCIe, camera);
}

TSharedPtr<CInternalGenTLInterfaceInfo> CInternalSystem::getGenTLInterfaceInfoByCamera(const CameraPtr& camera) const
{
    return m_impl->catalog()->getInterfaceInfoByCamera<CInternalGenTLInterfaceInfo>(typeGenTL, camera);
}

TSharedPtr<CInternalCLInterfaceInfo> CInternalSystem::getCLCardBoardInterfaceInfoByCamera(const CameraPtr& camera) const
{
    return m_impl->catalog()->getInterfaceInfoByCamera<CInternalCLInterfaceInfo>(typeCLCaptureCard, camera);
}

TSharedPtr<CInternalCLInterfaceInfo>
CInternalSystem::getCLCardCameraInterfaceInfoByCamera(const CameraPtr& camera) const
{
    return m_impl->catalog()->getInterfaceInfoByCamera<CInternalCLInterfaceInfo>(typeCLCardCamera, camera);
}

TSharedPtr<CInternalCXPCaptureCardInterfaceInfo>
CInternalSystem::getCXPCaptureCardInterfaceInfoByCamera(const CameraPtr& camera) const
{
    return m_impl->catalog()->getInterfaceInfoByCamera<CInternalCXPCaptureCardInterfaceInfo>(typeCXPCaptureCard,
                                                                                             camera);
}

TSharedPtr<CInternalCXPCaptureCardInterfaceInfo>
CInternalSystem::getCXPCameraInterfaceInfoByCamera(const CameraPtr& camera) const
{
    return m_impl->catalog()->getInterfaceInfoByCamera<CInternalCXPCaptureCardInterfaceInfo>(typeCXPCamera, camera);
}

TSharedPtr<CInternalGigEInterfaceInfo>
CInternalSystem::getGigECaptureCardInterfaceInfoByCamera(const CameraPtr& camera) const
{
    return m_impl->catalog()->getInterfaceInfoByCamera<CInternalGigEInterfaceInfo>(typeGigECaptureCard, camera);
}

TSharedPtr<CInternalGigEInterfaceInfo>
CInternalSystem::getGigECardCameraInterfaceInfoByCamera(const CameraPtr& camera) const
{
    return m_impl->catalog()->getInterfaceInfoByCamera<CInternalGigEInterfaceInfo>(typeGigECardCamera, camera);
}

bool CInternalSystem::getGigEInterfaceInfoList(List<CInternalGigEInterfaceInfo>& interfaces) const
{
    return m_impl->catalog()->getInterfaceInfoList(typeNic, interfaces);
}

bool CInternalSystem::getUsbInterfaceInfoList(List<CInternalUsbInterfaceInfo>& interfaces) const
{
    return m_impl->catalog()->getInterfaceInfoList(typeUsb3, interfaces);
}

bool CInternalSystem::getCLInterfaceInfoList(List<CInternalCLInterfaceInfo>& interfaces) const
{
    return m_impl->catalog()->getInterfaceInfoList(typeCL, interfaces);
}

bool CInternalSystem::getPCIeInterfaceInfoList(List<CInternalPCIeInterfaceInfo>& interfaces) const
{
    return m_impl->catalog()->getInterfaceInfoList(typePCIe, interfaces);
}

bool CInternalSystem::getGenTLInterfaceInfoList(List<CInternalGenTLInterfaceInfo>& interfaces) const
{
    return m_impl->catalog()->getInterfaceInfoList(typeGenTL, interfaces);
}

bool CInternalSystem::getCLCardBoardInterfaceInfoList(List<CInternalCLInterfaceInfo>& interfaces) const
{
    return m_impl->catalog()->getInterfaceInfoList(typeCLCaptureCard, interfaces);
}

bool CInternalSystem::getCLCardCameraInterfaceInfoList(List<CInternalCLInterfaceInfo>& interfaces) const
{
    return m_impl->catalog()->getInterfaceInfoList(typeCLCardCamera, interfaces);
}

bool CInternalSystem::getCXPCaptureCardInterfaceInfoList(List<CInternalCXPCaptureCardInterfaceInfo>& interfaces) const
{
    return m_impl->catalog()->getInterfaceInfoList(typeCXPCaptureCard, interfaces);
}

bool CInternalSystem::getCXPCameraInterfaceInfoList(List<CInternalCXPCaptureCardInterfaceInfo>& interfaces) const
{
    return m_impl->catalog()->getInterfaceInfoList(typeCXPCamera, interfaces);
}

bool CInternalSystem::getGigECaptureCardInterfaceInfoList(List<CInternalGigEInterfaceInfo>& interfaces) const
{
    return m_impl->catalog()->getInterfaceInfoList(typeGigECaptureCard, interfaces);
}

bool CInternalSystem::getGigECardCameraInterfaceInfoList(List<CInternalGigEInterfaceInfo>& interfaces) const
{
    return m_impl->catalog()->getInterfaceInfoList(typeGigECardCamera, interfaces);
}

} // namespace Korva::GenICam
