/*
 * Gives callers two read-only views of a Camera Link camera, one for the camera's own texts and
 * one for its port and device identifiers. Each getInstance asks the shared view cache for the
 * view that belongs to a camera. A getter then goes through the common base, which traces the call
 * and has the getter's own CViewText read the text from the information object.
 */
#include "qxsdk/genicam/CLCamera.h"

#include "core/registry/CameraInfo.h"
#include "model/ViewCache.h"
#include "model/ViewText.h"

namespace Korva::GenICam {

namespace {

/// Both views read the same information class.
class CCLCameraText {
protected:
    using Info = CInternalCLCameraInfo;

    explicit CCLCameraText(const CViewCache::InternalCamera& camera) : m_info(camera) {}

    // The default `site` is filled in where `text` is called, so the log names the getter and not
    // this helper. A wrapper put between the two would have to pass its caller's site on.
    const char* text(TextGetter<Info> getter, CViewText& result, DUzEre::CallSite site = {}) const
    {
        QX_LOG_AT(site, DUzEre::priorityTrace, "begin!");
        return result.read(m_info, getter, site);
    }

private:
    const Info m_info;
};

class CCLCamera final : public ICLCamera, CCLCameraText {
public:
    explicit CCLCamera(const CViewCache::InternalCamera& camera) : CCLCameraText(camera) {}

    const char* getVenderName() override { return text(&Info::getVenderName, m_vendor); }
    const char* getModelName() override { return text(&Info::getModelName, m_model); }
    const char* getManufactureInfo() override { return text(&Info::getManufactureInfo, m_manufactureInfo); }
    const char* getVersion() override { return text(&Info::getVersion, m_version); }
    const char* getSerialNum() override { return text(&Info::getSerialNum, m_serialNumber); }

private:
    // One result for each getter, so that a call of one does not write to the text of another.
    CViewText m_vendor{"getVenderName"};
    CViewText m_model{"getModelName"};
    CViewText m_manufactureInfo{"getManufactureInfo"};
    CViewText m_version{"getVersion"};
    CViewText m_serialNumber{"getSerialNum"};
};

class CCLCardCamera final : public ICLCardCamera, CCLCameraText {
public:
    explicit CCLCardCamera(const CViewCache::InternalCamera& camera) : CCLCameraText(camera) {}

    const char* getPortId() override { return text(&Info::getPortId, m_portId); }
    const char* getDeviceId() override { return text(&Info::getDeviceId, m_deviceId); }

private:
    CViewText m_portId{"getPortId"};
    CViewText m_deviceId{"getDeviceId"};
};

} // namespace

ICLCameraPtr ICLCamera::getInstance(const ICameraPtr& camera)
{
    static constexpr ViewClass Views{.acceptedTypes = maskOf(ICamera::typeCL), .renewedBy = maskOf(ICamera::typeCL)};
    // The first type is the interface that callers see, the second the class that implements it,
    // which stays private to this unit.
    return CViewCache::getInstance().get<ICLCamera, CCLCamera>(Views, camera);
}

ICLCardCameraPtr ICLCardCamera::getInstance(const ICameraPtr& camera)
{
    static constexpr ViewClass Views{.acceptedTypes = maskOf(ICamera::typeCLCardCamera),
                                     .renewedBy = maskOf(ICamera::typeCLCardCamera)};
    return CViewCache::getInstance().get<ICLCardCamera, CCLCardCamera>(Views, camera);
}

} // namespace Korva::GenICam
