#include "transport/common/DriverFrameBuffer.h"

#include <utility>

namespace Korva::KRGenTL {

namespace {
constexpr uint32_t ImagePayload = 1;
} // namespace

void CDriverFrameBuffer::fill(const SFrameInfo& info, uint64_t driverBuffer, uint8_t* pixels)
{
    m_info = info;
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
    if (m_info.payloadType != ImagePayload)
        return false;
    data = m_pData;
    return true;
}

bool CDriverFrameBuffer::getImageSize(uint32_t& bytes)
{
    if (m_info.payloadType != ImagePayload)
        return false;
    bytes = m_info.imageSize;
    return true;
}

bool CDriverFrameBuffer::getFrameStatus(uint32_t& status)
{
    status = m_info.status;
    return true;
}

bool CDriverFrameBuffer::getImageTimeStamp(uint64_t& timeStamp)
{
    timeStamp = m_info.timeStamp;
    return true;
}

bool CDriverFrameBuffer::getBlockId(uint64_t& blockId)
{
    blockId = m_info.blockId;
    return true;
}

bool CDriverFrameBuffer::getPayLoadType(uint32_t& payloadType)
{
    payloadType = m_info.payloadType;
    return true;
}

bool CDriverFrameBuffer::getImageWidth(uint32_t& width)
{
    width = m_info.width;
    return width != 0;
}

bool CDriverFrameBuffer::getImageHeight(uint32_t& height)
{
    height = m_info.height;
    return height != 0;
}

bool CDriverFrameBuffer::getPaddingX(uint32_t& padding)
{
    padding = m_info.paddingX;
    return true;
}

bool CDriverFrameBuffer::getPaddingY(uint32_t& padding)
{
    padding = m_info.paddingY;
    return true;
}

bool CDriverFrameBuffer::getImageFormat(uint32_t& pixelFormat)
{
    pixelFormat = m_info.pixelFormat;
    return true;
}

} // namespace Korva::KRGenTL
