#include "core/registry/CameraBuilder.h"

#include "core/camera/CameraImpl.h"
#include "core/camera/TLDeviceWrap.h"
#include "core/parameters/InternalParameterNode.h"
#include "core/registry/CameraDestory.h"
#include "core/registry/CameraInfo.h"
#include "qxsdk/component/Component.h"

namespace Korva::GenICam {

using namespace KRGenTL;

namespace {

enum class Recognition {
    New,     ///< the known camera gives way to a new object
    Same,    ///< it stays, and takes the record over if it is open
    Foreign, ///< it stays as it is: it is held, or the record comes from an adapter that has nothing to do with it
};

/// The record without the entries that a GigE card's connection writes into it: the address of the camera's network
/// that the card took, which no discovery reports.
CTLInfo withoutCameraNetwork(const CTLInfo& info)
{
    CTLInfo kept;
    for (const auto& [name, value] : info.entries()) {
        if (name != InfoKey::IpAddress && name != InfoKey::IpConfiguration)
            kept.addMeta(name, value);
    }
    return kept;
}

/// A GenTL producer tells whether a device is open now, which a discovery beside an open or a close sees change; a
/// GigE card, closed again, keeps what its connection wrote into its record. Either way the camera stays the same.
bool differs(const Technology& technology, CTLInfo stored, CTLInfo found)
{
    if (technology.number == DiscoveryTypes::typeGenTL) {
        static constexpr char AccessStatus[] = "Access Status";
        stored.updateMetaValue(AccessStatus, "");
        found.updateMetaValue(AccessStatus, "");
    }
    if (technology.number == DiscoveryTypes::typeGigECaptureCard)
        return withoutCameraNetwork(stored) != withoutCameraNetwork(found);
    return stored != found;
}

Recognition queryDevice(const Technology& technology, const CameraEntry& known, const CTLInfo& found,
                        const TLInterfacePtr& interface)
{
    if (known.camera->impl().isHeld())
        return Recognition::Foreign;

    CTLInfo stored;
    known.device->getInformation(stored);
    if (technology.number != DiscoveryTypes::typeNic)
        return differs(technology, stored, found) && known.camera->impl().retireUnlessOpen() ? Recognition::New
                                                                                             : Recognition::Same;

    // An adapter whose settings changed is a new object, and a camera is bound to the one that it was made with.
    const bool sameAdapter = known.camera->impl().getTLInterface().get() == interface.get();
    if ((stored != found || !sameAdapter) && known.camera->impl().retireUnlessOpen())
        return Recognition::New;
    if (stored == found || hasValidIpConfiguration(found))
        return Recognition::Same;

    // One answer that is lost on the camera's own adapter must not end a working connection.
    return !sameAdapter && known.device->isConnected(true) ? Recognition::Foreign : Recognition::New;
}

bool readsUserIdLive(const Technology& technology, const CInternalSystem::CameraPtr& camera)
{
    if (technology.number != DiscoveryTypes::typeGenTL)
        return technology.readsUserIdLive;
    Infra::CString transport;
    return CInternalGenTLCameraInfo(camera).getTLType(transport) && transport == "CL";
}

void updateOpenCamera(const Technology& technology, const CameraEntry& known, CTLInfo found)
{
    if (readsUserIdLive(technology, known.camera)) {
        CInternalParameterNode userId(known.camera, "DeviceUserID");
        Infra::CString name;
        if (userId.isValid() && userId.getStringValue(name))
            found.updateMetaValue(InfoKey::UserDefinedName, name.c_str());
    }
    known.device->setInformation(found);
}

CameraEntry makeCamera(const Technology& technology, const CTLInfo& info, const TLInterfacePtr& interface)
{
    // Without a device factory the wrapper is empty, and each of its operations says so.
    const auto device =
        Component::getComponentInstance<ITLDevice>(info, interface, Component::ClassID(technology.name), "");
    const auto wrapper = Memory::makeShared<CTLDeviceWrap>(device);
    auto body = std::make_unique<CInternalCamera::Impl>(technology.number, interface, wrapper);
    return {CameraDestory::make<CInternalCamera>(body.release()), wrapper};
}

} // namespace

CameraEntry makeCameraFromTLDevice(const Technology& technology, const Sighting& sighting,
                                   const TLInterfacePtr& interface, const CameraMap& known)
{
    const auto entry = known.find(sighting.key);
    const Recognition recognition =
        entry == known.end() ? Recognition::New : queryDevice(technology, entry->second, sighting.device, interface);
    if (recognition == Recognition::New)
        return makeCamera(technology, sighting.device, interface);

    if (recognition == Recognition::Same && entry->second.device->isConnected(true))
        updateOpenCamera(technology, entry->second, sighting.device);
    return entry->second;
}

} // namespace Korva::GenICam
