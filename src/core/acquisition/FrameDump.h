#pragma once

#include "core/acquisition/Features.h"
#include "qxsdk/core/Frame.h"

namespace Korva::GenICam {

/// A debugging aid. If the working directory has a folder "Debug_<vendor>_<serial>[_<card's port>][_<name>]", writes
/// the frame's image bytes into it, as "<time stamp>_<serial>_BlockId_<block id>.bin".
void dumpFrame(const CameraPtr& camera, const CFrame& frame);

} // namespace Korva::GenICam
