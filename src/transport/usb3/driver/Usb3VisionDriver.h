#pragma once

#include "platform/Driver.h"
#include "platform/UsbHost.h"

#include <memory>
#include <optional>
#include <string>

namespace Korva::KRGenTL {

/// The device-instance id of a camera: "USB\VID_vvvv&PID_pppp\serial". Nothing for a device that is no USB3 Vision
/// camera. The serial number, not the place, names it, so that it is found again after a replug anywhere.
std::optional<std::string> usb3VisionInstanceId(const Platform::UsbDeviceRecord& record);

/// The USB3 Vision driver, in the process, over a USB host. Its devices are the cameras on the host, named by their
/// instance ids; an open one has its control interface claimed.
std::shared_ptr<Platform::Driver> makeUsb3VisionDriver(std::shared_ptr<Platform::UsbHost> host = nullptr);

/// The family's driver: the one installed, else the built-in one over the installed USB host.
std::shared_ptr<Platform::Driver> usb3VisionDriver();

} // namespace Korva::KRGenTL
