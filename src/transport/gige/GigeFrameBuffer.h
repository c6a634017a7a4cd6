#pragma once

#include "transport/common/Component.h"
#include "transport/gev/GevFrameBuffer.h"

namespace Korva::KRGenTL {

/// A frame of a GigE Vision camera. Where the filter driver serves the adapter, it shows the driver's memory.
class CGigeFrameBuffer final : public TComponent<CGevFrameBuffer> {
public:
    explicit CGigeFrameBuffer(TLInterfacePtr parent);

private:
    const TLInterfacePtr m_parent;
};

} // namespace Korva::KRGenTL
