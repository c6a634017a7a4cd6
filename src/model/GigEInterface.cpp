#include "qxsdk/genicam/GigEInterface.h"

#include "core/registry/InterfaceInfo.h"
#include "core/registry/InternalSystem.h"
#include "model/Reach.h"
#include "model/ViewCache.h"
#include "model/ViewText.h"

namespace Korva::GenICam {

using Infra::CString;

namespace {

class CGigeInterface final : public IGigEInterface {
    using Info = CInternalGigEInterfaceInfo;

public:
    explicit CGigeInterface(const CViewCache::InternalCamera& camera)
        : m_info(CInternalSystem::getInstance()->getGigEInterfaceInfoByCamera(camera))
    {}

    CString getDescription() override { return text(&Info::getDescription); }
    CString getIpAddress() override { return text(&Info::getIpAddress); }
    CString getSubnetMask() override { return text(&Info::getSubnetMask); }
    CString getGateway() override { return text(&Info::getGateway); }
    CString getMacAddress() override { return text(&Info::getMacAddress); }

private:
    CString text(TextGetter<Info> getter, DUzEre::CallSite site = {}) const
    {
        QX_LOG_AT(site, DUzEre::priorityTrace, "begin!");
        const auto info = lockOrNotFound(m_info, site);
        return info ? readText(*info, getter, site).value_or(CString()) : CString();
    }

    const Memory::TWeakPtr<Info> m_info;
};

} // namespace

IGigEInterfacePtr IGigEInterface::getInstance(const ICameraPtr& camera)
{
    static constexpr ViewClass Views{
        .acceptedTypes = maskOf(ICamera::typeGige, ICamera::typeGigECardCamera),
        .renewedBy = maskOf(ICamera::typeGige, ICamera::typeGigECardCamera),
    };
    return CViewCache::getInstance().get<IGigEInterface, CGigeInterface>(Views, camera);
}

} // namespace Korva::GenICam
