#pragma once

#include "sim/firmware/Memory.h"

namespace Sim {

/// Adds the registers of Sequencer.xml, with every set holding the present settings. The sets can be loaded and saved
/// in configuration mode only, which excludes running. A running sequencer does not change the frames.
void defineSequencer(Memory& memory);

} // namespace Sim
