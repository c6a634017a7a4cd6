/*
 * Lends out a description file held in memory; the pointer is good only until `content` changes or
 * is destroyed.
 */
#include "transport/common/DescriptionFile.h"

#include "transport/common/Failure.h"

namespace Korva::KRGenTL {

bool DescriptionFile::handOut(uint8_t*& data, uint32_t& length, Infra::CString& fileName)
{
    if (content.empty())
        return QX_FAIL(TLError::DescriptionUrl, "m_XmlFileInfo.pData NULL.");
    data = content.data();
    length = static_cast<uint32_t>(content.size());
    fileName = name;
    return true;
}

} // namespace Korva::KRGenTL
