#include "transport/common/DriverFrameBuffer.h"

#include <utility>

namespace Korva::KRGenTL {

namespace {
constexpr uint32_t ImagePayload = 1;
} // namespace

void CDriverFrameBuffer::fill(const SFrameInfo& info, uint64_t driverBuffer, uint8_t* pixels)
{
    setFrameInfo(info);
    m_driverBuffer = driverBuffer;
    m_pData = pixels;
}

uint64_t CDriverFrameBuffer::takeDriverBuffer()
{
    m_pData = nullptr;
    return std::exchange(m_driverBuffer, 0);
}

bool CDriverFrameBuffer::getImageBuffer(uint8_t*& data)
{
    if (info().payloadType != ImagePayload)
        return false;
    data = m_pData;
    return true;
}

bool CDriverFrameBuffer::getImageSize(uint32_t& bytes)
{
    if (info().payloadType != ImagePayload)
        return false;
    bytes = info().imageSize;
    return true;
}

bool CDriverFrameBuffer::getPayLoadType(uint32_t& payloadType)
{
    payloadType = info().payloadType;
    return true;
}

} // namespace Korva::KRGenTL
