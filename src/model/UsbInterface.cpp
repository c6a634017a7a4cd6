/*
 * Gives the details of the USB interface that a camera is attached to. The cached view holds only
 * a weak reference to the registry's record, so a getter locks it anew before it reads into its
 * own buffer. A null result means that the record is gone or that the value could not be read.
 */
#include "qxsdk/genicam/UsbInterface.h"

#include "core/registry/InterfaceInfo.h"
#include "core/registry/InternalSystem.h"
#include "model/Reach.h"
#include "model/ViewCache.h"
#include "model/ViewText.h"

namespace Korva::GenICam {

namespace {

class CUsbInterface final : public IUsbInterface {
    using Info = CInternalUsbInterfaceInfo;

public:
    // Runs inside CViewCache::findOrMake with the cache's lock held, so it may take the registry's
    // lock but not that of CSystem.
    explicit CUsbInterface(const CViewCache::InternalCamera& camera)
        : m_info(CInternalSystem::getInstance()->getUsbInterfaceInfoByCamera(camera))
    {}

    const char* getDescription() override { return text(&Info::getDescription, m_description); }
    const char* getVendorID() override { return text(&Info::getVendorId, m_vendorId); }
    const char* getDeviceID() override { return text(&Info::getDeviceId, m_deviceId); }
    const char* getSubsystemID() override { return text(&Info::getSubsystemId, m_subsystemId); }
    const char* getRevision() override { return text(&Info::getsubRevision, m_revision); }
    const char* getSpeed() override { return text(&Info::getSpeed, m_speed); }

private:
    const char* text(TextGetter<Info> getter, CViewText& result, DUzEre::CallSite site = {}) const
    {
        QX_LOG_AT(site, DUzEre::priorityTrace, "begin!");
        const auto info = lockOrNotFound(m_info, site);
        // The local info keeps the record alive during the read. Without a record the buffer keeps
        // its earlier text, while a failed read empties it.
        return info ? result.read(*info, getter, site) : nullptr;
    }

    const Memory::TWeakPtr<Info> m_info;
    CViewText m_description{"getDescription"};
    CViewText m_vendorId{"getVendorId"};
    CViewText m_deviceId{"getDeviceId"};
    CViewText m_subsystemId{"getSubsystemId"};
    CViewText m_revision{"getsubRevision"};
    CViewText m_speed{"getSpeed"};
};

} // namespace

IUsbInterfacePtr IUsbInterface::getInstance(const ICameraPtr& camera)
{
    static constexpr ViewClass Views{.acceptedTypes = maskOf(ICamera::typeU3v), .renewedBy = maskOf(ICamera::typeU3v)};
    return CViewCache::getInstance().get<IUsbInterface, CUsbInterface>(Views, camera);
}

} // namespace Korva::GenICam
