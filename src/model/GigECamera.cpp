#include "qxsdk/genicam/GigECamera.h"

#include "core/camera/InternalCamera.h"
#include "core/registry/CameraInfo.h"
#include "model/Reach.h"
#include "model/ViewCache.h"
#include "model/ViewText.h"

namespace Korva::GenICam {

using Infra::CString;

namespace {

class CGigECamera final : public IGigECamera {
    using Info = CInternalGigECameraInfo;

public:
    explicit CGigECamera(const CViewCache::InternalCamera& camera) : m_camera(camera), m_info(camera) {}

    CString getIpAddress() override { return text(&Info::getIpAddress); }
    CString getSubnetMask() override { return text(&Info::getSubnetMask); }
    CString getGateway() override { return text(&Info::getGateway); }
    CString getMacAddress() override { return text(&Info::getMacAddress); }
    CString getProtocolVersion() override { return text(&Info::getProtocolVersion); }
    CString getIPConfiguration() override { return text(&Info::getIpconfig); }
    uint32_t getIpConfigOptions() override { return bits(&Info::getIpConfigOptions); }
    uint32_t getIpConfigCurrent() override { return bits(&Info::getIpConfigCurrent); }

    uint32_t getExtendDeviceType() override
    {
        QX_LOG_TRACE("begin!");
        uint32_t type = 0;
        if (m_info.getExtendDeviceType(type) && DUzEre::isTraceEnabled())
            QX_LOG_INFO("end:[0x%x]!", type);
        return type;
    }

    ECameraAccessPermission getAccessPermission() override
    {
        ECameraAccessPermission permission{};
        return m_info.getAccessPermission(permission) ? permission : ICamera::accessPermissionUnknown;
    }

    bool forceIpAddress(const char* ipAddress, const char* subnetMask, const char* gateway) override
    {
        const auto camera = lockOrOffline(m_camera);
        return camera && camera->forceIpAddress(ipAddress, subnetMask, gateway);
    }

    bool setAnswerTimeout(uint16_t milliseconds) override
    {
        const auto camera = lockOrOffline(m_camera);
        return camera && camera->setAnswerTimeout(milliseconds);
    }

private:
    CString text(TextGetter<Info> getter, DUzEre::CallSite site = {}) const
    {
        QX_LOG_AT(site, DUzEre::priorityTrace, "begin!");
        return readText(m_info, getter, site).value_or(CString());
    }

    uint32_t bits(bool (Info::*getter)(uint32_t&) const, DUzEre::CallSite site = {}) const
    {
        QX_LOG_AT(site, DUzEre::priorityTrace, "begin!");
        uint32_t value = 0;
        if ((m_info.*getter)(value))
            QX_LOG_AT(site, DUzEre::priorityTrace, "end:[%u]!", value);
        return value;
    }

    const Memory::TWeakPtr<CInternalCamera> m_camera;
    const Info m_info;
};

} // namespace

IGigECameraPtr IGigECamera::getInstance(const ICameraPtr& camera)
{
    static constexpr ViewClass Views{
        .acceptedTypes = maskOf(ICamera::typeGige, ICamera::typeGigECaptureCard, ICamera::typeGigECardCamera),
        .renewedBy = maskOf(ICamera::typeGige, ICamera::typeGigECaptureCard, ICamera::typeGigECardCamera),
    };
    return CViewCache::getInstance().get<IGigECamera, CGigECamera>(Views, camera);
}

} // namespace Korva::GenICam
