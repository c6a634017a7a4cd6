/*
 * Fills a device record from a camera in steps that build on one another. getDevicesInfo() stores
 * the camera type, the identity texts and the interface type, and then the parts special to GigE
 * or USB3 cameras, which are read through views of the camera. A step that finds nothing leaves
 * its fields, and those of the steps that depend on it, as the caller passed them. The caller gets
 * no result code; only the log tells.
 */
#include "api/common/DeviceRecord.h"

#include "foundation/utils/Text.h"
#include "log/Log.h"
#include "qxsdk/genicam/GigECamera.h"
#include "qxsdk/genicam/GigEInterface.h"
#include "qxsdk/genicam/UsbCamera.h"
#include "qxsdk/genicam/UsbInterface.h"

namespace Korva::GenICam {
namespace {

// Both GigE kinds give the same answer, and a type without a case counts as IQX_INTERFACE_OTHER.
uint32_t getInterfaceType(ICamera& camera)
{
    switch (camera.getInterfaceType()) {
    case ICamera::typeGige:
    case ICamera::typeGigECardCamera: return IQX_INTERFACE_GIGE;
    case ICamera::typeU3v: return IQX_INTERFACE_USB3;
    case ICamera::typeCL: return IQX_INTERFACE_CL;
    case ICamera::typePCIe: return IQX_INTERFACE_PCIE;
    default: return IQX_INTERFACE_OTHER;
    }
}

/// All of the texts, or none if the camera is gone.
bool fillIdentity(ICamera& camera, IQX_DeviceInfo& info)
{
    // Each pair binds a field of the record to its source, so the check and the copy below run
    // over the same list, and a further text needs one entry here.
    const std::pair<IQX_Text&, const char*> fields[] = {
        {info.cameraName, camera.getName()},
        {info.cameraKey, camera.getKey()},
        {info.serialNumber, camera.getSerialNumber()},
        {info.vendorName, camera.getVendorName()},
        {info.modelName, camera.getModelName()},
        {info.manufactureInfo, camera.getManufactureInfo()},
        {info.deviceVersion, camera.getDeviceVersion()},
        {info.interfaceName, camera.getInterfaceName()},
    };
    // Looks at all the texts before the first copy: if only the seventh is null, the six before it
    // are not copied either.
    if (std::ranges::any_of(fields, [](const auto& field) { return !field.second; }))
        return false;
    for (const auto& [field, text] : fields)
        copyText(field, text);
    return true;
}

// Gets the camera's view of one kind; a null view is logged and returned for the caller to handle.
// The line takes the serial number from the record, so fillIdentity() must have succeeded first.
template <class View>
Memory::TSharedPtr<View> findView(const ICameraPtr& camera, const char* complaint, const IQX_DeviceInfo& info)
{
    auto view = View::getInstance(camera);
    if (!view)
        QX_LOG_ERROR("%s SerialNumber=[%s]", complaint, info.serialNumber);
    return view;
}

// False only when the view is missing; getDevicesInfo() then skips the camera part as well.
bool fillGigEInterface(const ICameraPtr& camera, IQX_DeviceInfo& info)
{
    const auto view = findView<IGigEInterface>(camera, "gigeInterfacePtr is NULL! ", info);
    if (!view)
        return false;
    IQX_GigEInterfaceInfo& record = info.interfaceInfo.gigeInterfaceInfo;
    copyText(record.description, view->getDescription().c_str());
    copyText(record.macAddress, view->getMacAddress().c_str());
    copyText(record.ipAddress, view->getIpAddress().c_str());
    copyText(record.subnetMask, view->getSubnetMask().c_str());
    copyText(record.gateway, view->getGateway().c_str());
    return true;
}

// Returns nothing, because no later step depends on it; without a view the camera part stays as it
// was.
void fillGigECamera(const ICameraPtr& camera, IQX_DeviceInfo& info)
{
    const auto view = findView<IGigECamera>(camera, "gigeCamPtr is NULL!", info);
    if (!view)
        return;
    IQX_GigECameraInfo& record = info.cameraInfo.gigeCameraInfo;
    record.ipConfigOptions = view->getIpConfigOptions();
    record.ipConfigCurrent = view->getIpConfigCurrent();
    copyText(record.macAddress, view->getMacAddress().c_str());
    copyText(record.ipAddress, view->getIpAddress().c_str());
    copyText(record.subnetMask, view->getSubnetMask().c_str());
    copyText(record.gateway, view->getGateway().c_str());
    copyText(record.protocolVersion, view->getProtocolVersion().c_str());
    copyText(record.ipConfiguration, view->getIPConfiguration().c_str());
}

bool fillUsbInterface(const ICameraPtr& camera, IQX_DeviceInfo& info)
{
    const auto view = findView<IUsbInterface>(camera, "usbInterfacePtr is NULL!", info);
    if (!view)
        return false;
    IQX_UsbInterfaceInfo& record = info.interfaceInfo.usbInterfaceInfo;
    copyText(record.description, textOf(view->getDescription()));
    copyText(record.vendorID, textOf(view->getVendorID()));
    copyText(record.deviceID, textOf(view->getDeviceID()));
    copyText(record.subsystemID, textOf(view->getSubsystemID()));
    copyText(record.revision, textOf(view->getRevision()));
    copyText(record.speed, textOf(view->getSpeed()));
    return true;
}

void fillUsbCamera(const ICameraPtr& camera, IQX_DeviceInfo& info)
{
    const auto view = findView<IUsbCamera>(camera, "usbCamPtr is NULL!", info);
    if (!view)
        return;
    IQX_UsbCameraInfo& record = info.cameraInfo.usbCameraInfo;
    record.lowSpeedSupported = view->isLowSpeedSupported();
    record.fullSpeedSupported = view->isFullSpeedSupported();
    record.highSpeedSupported = view->isHighSpeedSupported();
    record.superSpeedSupported = view->isSuperSpeedSupported();
    record.driverInstalled = view->isDriverInstalled();
    copyText(record.configurationValid, textOf(view->getConfigurationValid()));
    copyText(record.genCPVersion, textOf(view->getGenCPVersion()));
    copyText(record.u3vVersion, textOf(view->getU3VVersion()));
    copyText(record.deviceGUID, textOf(view->getDeviceGUID()));
    copyText(record.familyName, textOf(view->getFamilyName()));
    copyText(record.u3vSerialNumber, textOf(view->getU3VSerialNumber()));
    copyText(record.speed, textOf(view->getSpeed()));
    copyText(record.maxPower, textOf(view->getMaxPower()));
    // The port comes from the camera's view but has its place in the interface record, so
    // fillUsbInterface() does not fill it.
    copyText(info.interfaceInfo.usbInterfaceInfo.usbPortId, textOf(view->getUsbPortId()));
}

} // namespace

void getDevicesInfo(const ICameraPtr& camera, IQX_DeviceInfo& info)
{
    if (!camera) {
        QX_LOG_ERROR("cameraPtr is NULL!");
        return;
    }
    // Set before the identity is read, so the record has the type even if the next step gives up.
    info.cameraType = camera->getType();
    if (!fillIdentity(*camera, info)) {
        QX_LOG_TRACE("internal camera is null.");
        return;
    }
    info.interfaceType = getInterfaceType(*camera);

    // A type without a case gets no more than the identity and the interface type.
    switch (info.cameraType) {
    case ICamera::typeGige:
        if (fillGigEInterface(camera, info))
            fillGigECamera(camera, info);
        break;
    case ICamera::typeGigECardCamera:
        // The record shows such a camera as plain GigE. The switch has chosen its case by now, so
        // the change does not redirect it, and the interface part stays unfilled.
        info.cameraType = IQX_CAMERA_GIGE;
        fillGigECamera(camera, info);
        break;
    case ICamera::typeU3v:
        if (fillUsbInterface(camera, info))
            fillUsbCamera(camera, info);
        break;
    }
}

} // namespace Korva::GenICam
