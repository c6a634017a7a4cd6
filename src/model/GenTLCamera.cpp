#include "qxsdk/genicam/GenTLCamera.h"

#include "core/registry/CameraInfo.h"
#include "model/ViewCache.h"
#include "model/ViewText.h"

#include <mutex>

namespace Korva::GenICam {

namespace {

class CGenTLCamera final : public IGenTLCamera {
    using Info = CInternalGenTLCameraInfo;

public:
    explicit CGenTLCamera(const CViewCache::InternalCamera& camera) : m_info(camera) {}

    const char* getVenderName() override { return text(&Info::getVenderName, m_vendor); }
    const char* getModelName() override { return text(&Info::getModelName, m_model); }
    const char* getManufactureInfo() override { return text(&Info::getManufactureInfo, m_manufacture); }
    const char* getVersion() override { return text(&Info::getVersion, m_version); }
    const char* getSerialNum() override { return text(&Info::getSerialNum, m_serial); }
    const char* getDeviceID() override { return text(&Info::getDeviceID, m_deviceId); }
    const char* getTLType() override { return text(&Info::getTLType, m_tlType); }
    const char* getDisplayName() override { return text(&Info::getDisplayName, m_displayName); }

    int32_t getAccessStatus() override
    {
        QX_LOG_TRACE("begin!");
        const std::lock_guard lock(m_statusMutex);
        int32_t status = 0;
        if (!m_info.getAccessStatus(status)) {
            QX_LOG_WARN("getAccessStatus failed.");
            return 0;
        }
        QX_LOG_TRACE("end:[%d]!", status);
        return status;
    }

private:
    /// Each getter has a buffer and a lock of its own.
    struct Text {
        CViewText text;
        std::mutex mutex;
    };

    const char* text(TextGetter<Info> getter, Text& result, DUzEre::CallSite site = {})
    {
        QX_LOG_AT(site, DUzEre::priorityTrace, "begin!");
        const std::lock_guard lock(result.mutex);
        return result.text.read(m_info, getter, site);
    }

    const Info m_info;
    Text m_vendor{CViewText("getVenderName")};
    Text m_model{CViewText("getModelName")};
    Text m_manufacture{CViewText("getManufactureInfo")};
    Text m_version{CViewText("getVersion")};
    Text m_serial{CViewText("getSerialNum")};
    Text m_deviceId{CViewText("getDeviceID")};
    Text m_tlType{CViewText("getTLType")};
    Text m_displayName{CViewText("getDisplayName")};
    std::mutex m_statusMutex;
};

} // namespace

IGenTLCameraPtr IGenTLCamera::getInstance(const ICameraPtr& camera)
{
    static constexpr ViewClass Views{.acceptedTypes = maskOf(ICamera::typeGenTL),
                                     .renewedBy = maskOf(ICamera::typeGenTL)};
    return CViewCache::getInstance().get<IGenTLCamera, CGenTLCamera>(Views, camera);
}

} // namespace Korva::GenICam
