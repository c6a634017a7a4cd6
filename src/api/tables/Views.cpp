// The tables of the views of one technology: GigE Vision camera and adapter, USB3 Vision camera and host controller.

#include "api/tables/Table.h"
#include "qxsdk/genicam/GigECamera.h"
#include "qxsdk/genicam/GigEInterface.h"
#include "qxsdk/genicam/UsbCamera.h"
#include "qxsdk/genicam/UsbInterface.h"

#include <cstring>

namespace Korva::GenICam::Tables {

template <>
struct TKind<GENICAM_GigECamera> {
    using Body = TBody<IGigECamera, TTexts<6>>;
    static constexpr const char* nullTable = "thiz  is null.";
    static void fill(GENICAM_GigECamera& table);
};

template <>
struct TKind<GENICAM_GigEInterface> {
    using Body = TBody<IGigEInterface, TTexts<5>>;
    static constexpr const char* nullTable = "thiz  is null.";
    static void fill(GENICAM_GigEInterface& table);
};

template <>
struct TKind<GENICAM_UsbCamera> {
    using Body = TBody<IUsbCamera, TTexts<8>>;
    static constexpr const char* nullTable = "thiz  is null.";
    static void fill(GENICAM_UsbCamera& table);
};

template <>
struct TKind<GENICAM_UsbInterface> {
    using Body = TBody<IUsbInterface, TTexts<6>>;
    static constexpr const char* nullTable = "thiz  is null.";
    static void fill(GENICAM_UsbInterface& table);
};

namespace {

template <class Table>
BodyOf<Table>* viewBody(Table* thiz, DUzEre::CallSite site)
{
    return bodyFor(thiz, "thiz is null.", "input param is invalid.", site);
}

/// A text of a view, in the body's buffer `buffer`.
template <class Table, class View, class Text>
const char* text(Table* thiz, size_t buffer, Text (View::*getter)(), DUzEre::CallSite site = {})
{
    auto* body = viewBody(thiz, site);
    if (!body)
        return nullptr;
    char(&kept)[256] = body->fields.texts[buffer];
    std::memset(kept, 0, sizeof kept);
    return guarded<const char*>(
        nullptr,
        [&]() -> const char* {
            const Text value = (body->object.get()->*getter)();
            if constexpr (std::is_same_v<Text, const char*>) {
                return value ? keepText(kept, value) : nullptr;
            } else {
                return keepText(kept, value.view());
            }
        },
        site);
}

/// A yes-or-no question of a view: 0 for yes.
template <class Table, class View>
int question(Table* thiz, bool (View::*ask)(), DUzEre::CallSite site = {})
{
    auto* body = viewBody(thiz, site);
    return body ? guarded(
                      -1, [&] { return (body->object.get()->*ask)() ? 0 : -1; }, site)
                : -1;
}

/// Makes a view for the body; logs `complaint` for a camera that has none.
template <class View>
auto viewMaker(const char* complaint, DUzEre::CallSite site = {})
{
    return [=](const ICameraPtr& camera, auto& body) {
        body.object = View::getInstance(camera);
        if (!body.object)
            logError(site, complaint);
        return static_cast<bool>(body.object);
    };
}

// GigE Vision camera. Its buffers: 0 address, 1 mask, 2 gateway, 3 MAC address, 4 protocol version, 5 configuration.

const char* getIpAddress(GENICAM_GigECamera* thiz)
{
    return text(thiz, 0, &IGigECamera::getIpAddress);
}

const char* getSubnetMask(GENICAM_GigECamera* thiz)
{
    return text(thiz, 1, &IGigECamera::getSubnetMask);
}

const char* getGateway(GENICAM_GigECamera* thiz)
{
    return text(thiz, 2, &IGigECamera::getGateway);
}

const char* getMacAddress(GENICAM_GigECamera* thiz)
{
    return text(thiz, 3, &IGigECamera::getMacAddress);
}

int forceIpAddress(GENICAM_GigECamera* thiz, const char* ipAddress, const char* subnetMask, const char* defaultGateway)
{
    const DUzEre::CallSite site;
    auto* body = viewBody(thiz, {});
    if (!body)
        return -1;
    return guarded(-1, [&] {
        if (body->object->forceIpAddress(ipAddress, subnetMask, defaultGateway))
            return 0;
        logError(site, "forceIpAddress fail.");
        return -1;
    });
}

uint32_t getAccessPermission(GENICAM_GigECamera* thiz)
{
    constexpr uint32_t unknown = ICamera::accessPermissionUnknown;
    auto* body = viewBody(thiz, {});
    return body ? guarded<uint32_t>(unknown, [&] { return body->object->getAccessPermission(); }) : unknown;
}

const char* getProtocolVersion(GENICAM_GigECamera* thiz)
{
    return text(thiz, 4, &IGigECamera::getProtocolVersion);
}

const char* getIPConfiguration(GENICAM_GigECamera* thiz)
{
    return text(thiz, 5, &IGigECamera::getIPConfiguration);
}

// GigE Vision adapter. Its buffers: 0 address, 1 mask, 2 gateway, 3 MAC address, 4 description.

const char* getDescription(GENICAM_GigEInterface* thiz)
{
    return text(thiz, 4, &IGigEInterface::getDescription);
}

const char* getIpAddress(GENICAM_GigEInterface* thiz)
{
    return text(thiz, 0, &IGigEInterface::getIpAddress);
}

const char* getSubnetMask(GENICAM_GigEInterface* thiz)
{
    return text(thiz, 1, &IGigEInterface::getSubnetMask);
}

const char* getGateway(GENICAM_GigEInterface* thiz)
{
    return text(thiz, 2, &IGigEInterface::getGateway);
}

const char* getMacAddress(GENICAM_GigEInterface* thiz)
{
    return text(thiz, 3, &IGigEInterface::getMacAddress);
}

// USB3 Vision camera, with its buffers in the order of its text operations.

const char* getConfigurationValid(GENICAM_UsbCamera* thiz)
{
    return text(thiz, 0, &IUsbCamera::getConfigurationValid);
}

const char* getGenCPVersion(GENICAM_UsbCamera* thiz)
{
    return text(thiz, 1, &IUsbCamera::getGenCPVersion);
}

const char* getU3VVersion(GENICAM_UsbCamera* thiz)
{
    return text(thiz, 2, &IUsbCamera::getU3VVersion);
}

const char* getDeviceGUID(GENICAM_UsbCamera* thiz)
{
    return text(thiz, 3, &IUsbCamera::getDeviceGUID);
}

const char* getFamilyName(GENICAM_UsbCamera* thiz)
{
    return text(thiz, 4, &IUsbCamera::getFamilyName);
}

const char* getU3VSerialNumber(GENICAM_UsbCamera* thiz)
{
    return text(thiz, 5, &IUsbCamera::getU3VSerialNumber);
}

int isLowSpeedSupported(GENICAM_UsbCamera* thiz)
{
    return question(thiz, &IUsbCamera::isLowSpeedSupported);
}

int isFullSpeedSupported(GENICAM_UsbCamera* thiz)
{
    return question(thiz, &IUsbCamera::isFullSpeedSupported);
}

int isHighSpeedSupported(GENICAM_UsbCamera* thiz)
{
    return question(thiz, &IUsbCamera::isHighSpeedSupported);
}

int isSuperSpeedSupported(GENICAM_UsbCamera* thiz)
{
    return question(thiz, &IUsbCamera::isSuperSpeedSupported);
}

const char* getSpeed(GENICAM_UsbCamera* thiz)
{
    return text(thiz, 6, &IUsbCamera::getSpeed);
}

const char* getMaxPower(GENICAM_UsbCamera* thiz)
{
    return text(thiz, 7, &IUsbCamera::getMaxPower);
}

int isDriverInstalled(GENICAM_UsbCamera* thiz)
{
    return question(thiz, &IUsbCamera::isDriverInstalled);
}

// USB host controller, with its buffers in the order of its operations.

const char* getDescription(GENICAM_UsbInterface* thiz)
{
    return text(thiz, 0, &IUsbInterface::getDescription);
}

const char* getVendorID(GENICAM_UsbInterface* thiz)
{
    return text(thiz, 1, &IUsbInterface::getVendorID);
}

const char* getDeviceID(GENICAM_UsbInterface* thiz)
{
    return text(thiz, 2, &IUsbInterface::getDeviceID);
}

const char* getSubsystemID(GENICAM_UsbInterface* thiz)
{
    return text(thiz, 3, &IUsbInterface::getSubsystemID);
}

const char* getRevision(GENICAM_UsbInterface* thiz)
{
    return text(thiz, 4, &IUsbInterface::getRevision);
}

const char* getSpeed(GENICAM_UsbInterface* thiz)
{
    return text(thiz, 5, &IUsbInterface::getSpeed);
}

} // namespace

void TKind<GENICAM_GigECamera>::fill(GENICAM_GigECamera& table)
{
    table.getIpAddress = &getIpAddress;
    table.getSubnetMask = &getSubnetMask;
    table.getGateway = &getGateway;
    table.getMacAddress = &getMacAddress;
    table.forceIpAddress = &forceIpAddress;
    table.getAccessPermission = &getAccessPermission;
    table.getProtocolVersion = &getProtocolVersion;
    table.getIPConfiguration = &getIPConfiguration;
}

void TKind<GENICAM_GigEInterface>::fill(GENICAM_GigEInterface& table)
{
    table.getDescription = &getDescription;
    table.getIpAddress = &getIpAddress;
    table.getSubnetMask = &getSubnetMask;
    table.getGateway = &getGateway;
    table.getMacAddress = &getMacAddress;
}

void TKind<GENICAM_UsbCamera>::fill(GENICAM_UsbCamera& table)
{
    table.getConfigurationValid = &getConfigurationValid;
    table.getGenCPVersion = &getGenCPVersion;
    table.getU3VVersion = &getU3VVersion;
    table.getDeviceGUID = &getDeviceGUID;
    table.getFamilyName = &getFamilyName;
    table.getU3VSerialNumber = &getU3VSerialNumber;
    table.isLowSpeedSupported = &isLowSpeedSupported;
    table.isFullSpeedSupported = &isFullSpeedSupported;
    table.isHighSpeedSupported = &isHighSpeedSupported;
    table.isSuperSpeedSupported = &isSuperSpeedSupported;
    table.getSpeed = &getSpeed;
    table.getMaxPower = &getMaxPower;
    table.isDriverInstalled = &isDriverInstalled;
}

void TKind<GENICAM_UsbInterface>::fill(GENICAM_UsbInterface& table)
{
    table.getDescription = &getDescription;
    table.getVendorID = &getVendorID;
    table.getDeviceID = &getDeviceID;
    table.getSubsystemID = &getSubsystemID;
    table.getRevision = &getRevision;
    table.getSpeed = &getSpeed;
}

} // namespace Korva::GenICam::Tables

using namespace Korva::GenICam;
using namespace Korva::GenICam::Tables;

int GENICAM_createGigECamera(GENICAM_GigECameraInfo* pGigECameraInfo, GENICAM_GigECamera** ppGigECamera)
{
    return createTable(pGigECameraInfo, ppGigECamera, viewMaker<IGigECamera>("IGigECamera::getInstance fail!"));
}

int GENICAM_createGigEInterface(GENICAM_GigEInterfaceInfo* pGigEInterfaceInfo, GENICAM_GigEInterface** ppGigEInterface)
{
    return createTable(pGigEInterfaceInfo, ppGigEInterface,
                       viewMaker<IGigEInterface>("IGigEInterface::getInstance fail!"));
}

int GENICAM_createUsbCamera(GENICAM_UsbCameraInfo* pUsbCameraInfo, GENICAM_UsbCamera** ppUsbCamera)
{
    return createTable(pUsbCameraInfo, ppUsbCamera, viewMaker<IUsbCamera>("IUsbCamera::getInstance fail!"));
}

int GENICAM_createUsbInterface(GENICAM_UsbInterfaceInfo* pUsbInterfaceInfo, GENICAM_UsbInterface** ppUsbInterface)
{
    return createTable(pUsbInterfaceInfo, ppUsbInterface,
                       viewMaker<IUsbInterface>("IUsbInterface getInstance return NULL."));
}
