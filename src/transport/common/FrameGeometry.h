#pragma once

#include "transport/common/FrameInfo.h"

namespace Korva::KRGenTL {

/// The status of a frame whose bytes hold less than its geometry asks for, as of a GigE Vision block whose packets did
/// not all come.
inline constexpr uint32_t incompleteFrameStatus = 0x800C;

/// Settles the geometry of an image frame whose record may leave its width, height or size 0. `bytes` is what the
/// frame's bytes are known to be: the record's size, or where it gives none, what the stream was set up for. A width or
/// height of 0 becomes what those bytes hold in whole lines of the other; a size of 0, that of the geometry. Where the
/// geometry asks for more than the bytes hold, the height is cut to the whole lines held and the frame is marked
/// incomplete; where it asks for less, the size is the geometry's. False when no geometry agrees with the bytes, as
/// when both dimensions or the pixel size are missing: such a frame is to be dropped.
bool settleGeometry(SFrameInfo& info, uint64_t bytes);

} // namespace Korva::KRGenTL
