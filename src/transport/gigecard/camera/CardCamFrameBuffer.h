#pragma once

#include "transport/gev/GevFrameBuffer.h"

namespace Korva::KRGenTL {

/// A frame of a camera behind the capture card: it shows the card's buffer, unless its payload was decoded.
class CGigECardCamFrameBuffer final : public CInterfaceFrameBuffer {
public:
    explicit CGigECardCamFrameBuffer(TLInterfacePtr port)
        : CInterfaceFrameBuffer("GigECardCamVisionFrameBuffer", std::move(port))
    {
        setExternalMemory(true);
    }
};

} // namespace Korva::KRGenTL
