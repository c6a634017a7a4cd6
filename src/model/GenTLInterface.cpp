#include "qxsdk/genicam/GenTLInterface.h"

#include "core/camera/InternalCamera.h"
#include "core/registry/InterfaceInfo.h"
#include "core/registry/InternalSystem.h"
#include "model/Reach.h"
#include "model/ViewCache.h"
#include "model/ViewText.h"

#include <mutex>

namespace Korva::GenICam {

namespace {

class CGenTLInterface final : public IGenTLInterface {
    using Info = CInternalGenTLInterfaceInfo;

public:
    CGenTLInterface(const CViewCache::InternalCamera& camera, const ICameraPtr& caller)
        : m_info(CInternalSystem::getInstance()->getGenTLInterfaceInfoByCamera(camera)), m_camera(caller)
    {}

    const char* getDescription() override { return text(&Info::getDescription, m_description); }
    const char* getVendorName() override { return text(&Info::getVendorName, m_vendor); }
    const char* getInterfaceID() override { return text(&Info::getInterfaceID, m_interfaceId); }

    bool getDoubleFeatureValue(const char* pFeatureName, double& value) override
    {
        return feature("getDoubleFeatureValue", pFeatureName, [&](Info& info, CameraPtr& camera, Infra::CString name) {
            return info.getDoubleFeatureValue(camera, std::move(name), value);
        });
    }

    bool setDoubleFeatureValue(const char* pFeatureName, double value) override
    {
        return feature("setDoubleFeatureValue", pFeatureName, [&](Info& info, CameraPtr& camera, Infra::CString name) {
            return info.setDoubleFeatureValue(camera, std::move(name), value);
        });
    }

    bool getIntFeatureValue(const char* pFeatureName, uint32_t& value) override
    {
        return feature("getIntFeatureValue", pFeatureName, [&](Info& info, CameraPtr& camera, Infra::CString name) {
            return info.getIntFeatureValue(camera, std::move(name), value);
        });
    }

    bool setIntFeatureValue(const char* pFeatureName, uint32_t value) override
    {
        return feature("setIntFeatureValue", pFeatureName, [&](Info& info, CameraPtr& camera, Infra::CString name) {
            return info.setIntFeatureValue(camera, std::move(name), value);
        });
    }

private:
    using CameraPtr = Memory::TSharedPtr<CInternalCamera>;

    struct Text {
        CViewText text;
        std::mutex mutex;
    };

    const char* text(TextGetter<Info> getter, Text& result, DUzEre::CallSite site = {})
    {
        QX_LOG_AT(site, DUzEre::priorityTrace, "begin!");
        const auto info = lockOrNotFound(m_info, site);
        if (!info)
            return nullptr;
        const std::lock_guard lock(result.mutex);
        return result.text.read(*info, getter, site);
    }

    template <class Operation>
    bool feature(const char* operation, const char* name, Operation&& run, DUzEre::CallSite site = {})
    {
        QX_LOG_AT(site, DUzEre::priorityTrace, "begin!");
        const auto info = lockOrNotFound(m_info, site);
        if (!info)
            return false;
        const char* key = m_camera ? m_camera->getKey() : nullptr;
        CameraPtr camera = CInternalSystem::getInstance()->getCameraPtr(key ? key : "");
        if (!camera) {
            QX_LOG_AT(site, DUzEre::priorityError, "getCameraPtr failed.");
            return false;
        }
        if (!run(*info, camera, Infra::CString(name ? name : ""))) {
            QX_LOG_AT(site, DUzEre::priorityWarn, "%s failed.", operation);
            return false;
        }
        QX_LOG_AT(site, DUzEre::priorityTrace, "end!");
        return true;
    }

    const Memory::TWeakPtr<Info> m_info;
    /// The caller's camera, which the view keeps alive; its key finds the internal camera for the features.
    const ICameraPtr m_camera;
    Text m_description{CViewText("getDescription")};
    Text m_vendor{CViewText("getVendorName")};
    Text m_interfaceId{CViewText("getInterfaceID")};
};

} // namespace

IGenTLInterfacePtr IGenTLInterface::getInstance(const ICameraPtr& camera)
{
    static constexpr ViewClass Views{.acceptedTypes = maskOf(ICamera::typeGenTL),
                                     .renewedBy = maskOf(ICamera::typeGenTL)};
    return CViewCache::getInstance().get<IGenTLInterface, CGenTLInterface>(Views, camera);
}

} // namespace Korva::GenICam
