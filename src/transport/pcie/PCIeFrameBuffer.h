#pragma once

#include "transport/common/DriverFrameBuffer.h"

namespace Korva::KRGenTL {

/// One frame of a PCIe stream.
class CPCIeFrameBuffer final : public CDriverFrameBuffer {
public:
    explicit CPCIeFrameBuffer(TLInterfacePtr) : CDriverFrameBuffer("PCIeVisionStream") {}
};

} // namespace Korva::KRGenTL
