/*
 * Gives the USB details of a camera as texts and flags, read through the registry's information
 * class. IUsbCamera::getInstance takes the view from CViewCache, which keeps one for a camera key
 * until a USB3 discovery renews it. A text getter hands a reader and its own buffer to a shared
 * helper, which fills the buffer anew and returns a pointer into the view. That pointer is good
 * only while the view lives, and a later call of the same getter may change the text behind it.
 */
#include "qxsdk/genicam/UsbCamera.h"

#include "core/registry/CameraInfo.h"
#include "model/ViewCache.h"
#include "model/ViewText.h"

namespace Korva::GenICam {

namespace {

class CUsbCamera final : public IUsbCamera {
    using Info = CInternalUsbCameraInfo;

public:
    explicit CUsbCamera(const CViewCache::InternalCamera& camera) : m_info(camera) {}

    const char* getConfigurationValid() override { return text(&Info::getConfigurationValid, m_configurationValid); }
    const char* getGenCPVersion() override { return text(&Info::getGenCPVersion, m_genCPVersion); }
    const char* getU3VVersion() override { return text(&Info::getProtocolVersion, m_protocolVersion); }
    const char* getDeviceGUID() override { return text(&Info::getDeviceGuid, m_deviceGuid); }
    const char* getFamilyName() override { return text(&Info::getFamilyName, m_familyName); }
    const char* getU3VSerialNumber() override { return text(&Info::getU3VSerialNumber, m_serialNumber); }
    const char* getSpeed() override { return text(&Info::getSpeedType, m_speed); }
    const char* getMaxPower() override { return text(&Info::getMaxPower, m_maxPower); }
    const char* getUsbPortId() override { return text(&Info::getUsbPortId, m_portId); }

    bool isLowSpeedSupported() override { return supports(&Info::isLowSpeedSupported, "Low"); }
    bool isFullSpeedSupported() override { return supports(&Info::isFullSpeedSupported, "Full"); }
    bool isHighSpeedSupported() override { return supports(&Info::isHighSpeedSupported, "High"); }
    bool isSuperSpeedSupported() override { return supports(&Info::isSuperSpeedSupported, "Super"); }

    bool isDriverInstalled() override
    {
        QX_LOG_TRACE("begin!");
        const auto installed = readText(m_info, &Info::getDriverValid, {});
        if (!installed)
            QX_LOG_WARN("getDriverValid failed.");
        // Only the exact text True counts; a failed read and any other spelling both give false.
        return installed && *installed == "True";
    }

private:
    const char* text(TextGetter<Info> getter, CViewText& result, DUzEre::CallSite site = {}) const
    {
        QX_LOG_AT(site, DUzEre::priorityTrace, "begin!");
        return result.read(m_info, getter, site);
    }

    bool supports(bool (Info::*getter)(bool&) const, const char* speed, DUzEre::CallSite site = {}) const
    {
        QX_LOG_AT(site, DUzEre::priorityTrace, "begin!");
        // Stays false when the getter fails without writing it, so such a failure reads as not
        // supported.
        bool supported = false;
        if (!(m_info.*getter)(supported))
            QX_LOG_AT(site, DUzEre::priorityWarn, "Is%sSpeedSupported failed.", speed);
        QX_LOG_AT(site, DUzEre::priorityTrace, "end!");
        return supported;
    }

    const Info m_info;
    CViewText m_configurationValid{"getConfigurationValid"};
    CViewText m_genCPVersion{"getGenCPVersion"};
    // Warnings use the name of the Info getter, not the public one: a failed getU3VVersion logs
    // "getProtocolVersion failed."
    CViewText m_protocolVersion{"getProtocolVersion"};
    CViewText m_deviceGuid{"getDeviceGuid"};
    CViewText m_familyName{"getFamilyName"};
    CViewText m_serialNumber{"getU3VSerialNumber"};
    CViewText m_speed{"getSpeedType"};
    CViewText m_maxPower{"getMaxPower"};
    // A failed read logs "getPort failed."; a text of 256 characters or more logs "gePort longer
    // than 256."
    CViewText m_portId{"getPort", "gePort"};
};

} // namespace

IUsbCameraPtr IUsbCamera::getInstance(const ICameraPtr& camera)
{
    // Static because the cache identifies a class of views by this address, which must be the same
    // at each call.
    static constexpr ViewClass Views{.acceptedTypes = maskOf(ICamera::typeU3v), .renewedBy = maskOf(ICamera::typeU3v)};
    return CViewCache::getInstance().get<IUsbCamera, CUsbCamera>(Views, camera);
}

} // namespace Korva::GenICam
