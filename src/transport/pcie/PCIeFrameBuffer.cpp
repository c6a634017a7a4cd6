/*
 * Answers queries about one frame from a single stored SFrameInfo record, and holds the address of
 * the driver buffer behind the frame until takeDriverBuffer gives it up. Each query copies one
 * field out; pixels and image size are refused unless the payload type is 1.
 */
#include "transport/pcie/PCIeFrameBuffer.h"

#include <utility>

namespace Korva::KRGenTL {

namespace {
constexpr uint32_t ImagePayload = 1;
} // namespace

void CPCIeFrameBuffer::fill(const SFrameInfo& info, uint64_t driverBuffer, uint8_t* pixels)
{
    m_info = info;
    m_driverBuffer = driverBuffer;
    m_pData = pixels;
}

// The exchange leaves 0 behind, so a second call returns 0 and the stream's queueBuffer does not
// return the same buffer to the driver twice. The info record stays readable.
uint64_t CPCIeFrameBuffer::takeDriverBuffer()
{
    m_pData = nullptr;
    return std::exchange(m_driverBuffer, 0);
}

bool CPCIeFrameBuffer::getImageBuffer(uint8_t*& data)
{
    if (m_info.payloadType != ImagePayload)
        return false;
    data = m_pData;
    return true;
}

bool CPCIeFrameBuffer::getImageSize(uint32_t& bytes)
{
    if (m_info.payloadType != ImagePayload)
        return false;
    bytes = m_info.imageSize;
    return true;
}

bool CPCIeFrameBuffer::getFrameStatus(uint32_t& status)
{
    status = m_info.status;
    return true;
}

bool CPCIeFrameBuffer::getImageTimeStamp(uint64_t& timeStamp)
{
    timeStamp = m_info.timeStamp;
    return true;
}

bool CPCIeFrameBuffer::getBlockId(uint64_t& blockId)
{
    blockId = m_info.blockId;
    return true;
}

bool CPCIeFrameBuffer::getPayLoadType(uint32_t& payloadType)
{
    payloadType = m_info.payloadType;
    return true;
}

// A zero width is still written to the argument, but reported as a failure.
bool CPCIeFrameBuffer::getImageWidth(uint32_t& width)
{
    width = m_info.width;
    return width != 0;
}

bool CPCIeFrameBuffer::getImageHeight(uint32_t& height)
{
    height = m_info.height;
    return height != 0;
}

bool CPCIeFrameBuffer::getPaddingX(uint32_t& padding)
{
    padding = m_info.paddingX;
    return true;
}

bool CPCIeFrameBuffer::getPaddingY(uint32_t& padding)
{
    padding = m_info.paddingY;
    return true;
}

bool CPCIeFrameBuffer::getImageFormat(uint32_t& pixelFormat)
{
    pixelFormat = m_info.pixelFormat;
    return true;
}

} // namespace Korva::KRGenTL
