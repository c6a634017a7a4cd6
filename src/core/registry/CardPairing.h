#pragma once

#include "core/registry/Technology.h"

namespace Korva::GenICam {

class CInternalCamera;

/// Starts the entry of a capture card afresh, or lists a camera under the card that reports the same port text.
/// Does nothing for other devices.
void enterInCardKeyMap(const Technology& technology, CInternalCamera& device);

} // namespace Korva::GenICam
