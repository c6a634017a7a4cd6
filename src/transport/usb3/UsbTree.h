#pragma once

#include "platform/UsbHost.h"

#include <string>
#include <vector>

namespace Korva::KRGenTL {

/// One USB3 Vision camera found on the USB host.
struct U3VDeviceInfo {
    std::string vendorName;
    std::string modelName;
    std::string deviceVersion;
    std::string manufacturerInfo;
    std::string serialNumber; ///< of the USB device descriptor
    std::string u3vSerialNumber;
    std::string userDefinedName;
    std::string configurationValid = "False";
    std::string genCpVersion;
    std::string u3vVersion;
    std::string deviceGuid;
    std::string familyName;
    std::string instanceId;       ///< what the driver opens it by
    std::string usbPortId;        ///< the ports from the root hub, such as "2-4"
    std::string hostControllerId; ///< the controller that the bus belongs to
    uint8_t maxPower = 0;
    uint8_t speedSupport = 0;    ///< bit 0 low, 1 full, 2 high, 3 super
    uint8_t connectionSpeed = 0; ///< 0 low, 1 full, 2 high, 3 super
    uint8_t driverInstalled = 0; ///< 1 when this process may open it
    uint8_t twoCable = 0;        ///< 1 for the merged halves of a camera on two cables
};

/// The name by which a host controller is known: the system's, or else the bus's.
std::string controllerOf(const Platform::UsbDeviceRecord& record);

/// "2-4": the ports from the root hub down.
std::string portChainText(const Platform::UsbDeviceRecord& record);

/// The USB3 Vision cameras below one host controller, hub by hub as a walk of the tree finishes them (a hub after the
/// hubs below it). On each hub a camera of two cables is listed once: a camera and the "#Aux" half with its serial
/// number merge. The cameras of a hub come in the order of their serial numbers, a second camera with the same number
/// left out, and then the "#Aux" halves left alone. Strings come from the camera where it may be opened, else from
/// what the system read of them.
std::vector<U3VDeviceInfo> findUsb3VisionDevices(Platform::UsbHost& host, const std::string& controller);

} // namespace Korva::KRGenTL
