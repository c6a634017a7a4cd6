#include "transport/gige/GigeFrameBuffer.h"

#include "log/Log.h"

namespace Korva::KRGenTL {

CGigeFrameBuffer::CGigeFrameBuffer(TLInterfacePtr parent) : TComponent("GigeVisionStream"), m_parent(std::move(parent))
{
    if (m_parent)
        setExternalMemory(m_parent->isGigEDriverInstalled());
    else
        QX_LOG_ERROR("dynamic cast a interface to CGigeInterface error");
}

} // namespace Korva::KRGenTL
