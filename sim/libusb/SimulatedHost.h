#pragma once

#include "sim/usb/UsbBus.h"

namespace Sim {

/// The one bus behind the simulated libusb: made at the first use and never destroyed, as cameras may still stream
/// while the process exits.
std::shared_ptr<UsbBus> simulatedBus();

} // namespace Sim
