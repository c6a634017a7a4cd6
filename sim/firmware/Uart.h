#pragma once

#include "sim/firmware/Memory.h"

namespace Sim {

/// Adds the register window of a serial port with a loop-back plug: what the host sends, it can read back. The port
/// holds Reg::UartCapacity bytes, and accepts no more until some have been read.
void defineUart(Memory& memory);

} // namespace Sim
