#pragma once

#include "transport/gev/GevFrameBuffer.h"

namespace Korva::KRGenTL {

/// A frame of a GigE Vision camera. Where the filter driver serves the adapter, it shows the driver's memory.
class CGigeFrameBuffer final : public CInterfaceFrameBuffer {
public:
    explicit CGigeFrameBuffer(TLInterfacePtr adapter);
};

} // namespace Korva::KRGenTL
