#pragma once

#include "core/acquisition/Features.h"
#include "core/acquisition/FrameDescriptor.h"
#include "core/acquisition/PayloadFormat.h"

namespace Korva::GenICam {

/// Asks a filled buffer for all that its frame will report. The camera's chunk features take this frame's values.
FrameMetadata readFrameMetadata(KRGenTL::ITLFrameBuffer& buffer, const CameraPtr& camera, const PayloadFormat& format);

} // namespace Korva::GenICam
