#pragma once

#include "sim/usb/UsbBus.h"

#include <atomic>

namespace Sim {

/// The one bus behind the simulated libusb: made at the first use and never destroyed, as cameras may still stream
/// while the process exits.
std::shared_ptr<UsbBus> simulatedBus();

/// Whether the host tells of arrivals and removals (LIBUSB_CAP_HAS_HOTPLUG).
std::atomic<bool>& hotplugSupported();

} // namespace Sim
