#include "transport/gige/GigeFrameBuffer.h"

#include "log/Log.h"

namespace Korva::KRGenTL {

CGigeFrameBuffer::CGigeFrameBuffer(TLInterfacePtr adapter)
    : CInterfaceFrameBuffer("GigeVisionStream", std::move(adapter))
{
    if (parent())
        setExternalMemory(parent()->isGigEDriverInstalled());
    else
        QX_LOG_ERROR("dynamic cast a interface to CGigeInterface error");
}

} // namespace Korva::KRGenTL
