#pragma once

#include "sim/usb/UsbBus.h"

#include <atomic>

namespace Sim {

/// The one bus behind the simulated libusb: made at the first use and never destroyed, as cameras may still stream
/// while the process exits.
std::shared_ptr<UsbBus> simulatedBus();

/// Gives the devices of the list, and no others, their folders in the kernel's device tree, which SYSFS_PATH names.
void showInSysfs(const std::vector<Korva::Platform::UsbDeviceRecord>& records);

/// Whether the host tells of arrivals and removals (LIBUSB_CAP_HAS_HOTPLUG).
std::atomic<bool>& hotplugSupported();

} // namespace Sim
