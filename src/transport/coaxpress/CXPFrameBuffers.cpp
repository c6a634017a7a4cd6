#include "transport/coaxpress/CXPFrameBuffers.h"

namespace Korva::KRGenTL {

CXPCaptureCardFrameBuffer::CXPCaptureCardFrameBuffer(TLInterfacePtr) : TComponent("CXPCaptureCardVisionFrameBuffer") {}

bool CXPCaptureCardFrameBuffer::getImageBuffer(uint8_t*& data)
{
    data = m_pData;
    return true;
}

bool CXPCaptureCardFrameBuffer::getFrameStatus(uint32_t& status)
{
    status = m_info.status;
    return true;
}

bool CXPCaptureCardFrameBuffer::getImageTimeStamp(uint64_t& timeStamp)
{
    timeStamp = m_info.timeStamp;
    return true;
}

bool CXPCaptureCardFrameBuffer::getBlockId(uint64_t& blockId)
{
    blockId = m_info.blockId;
    return true;
}

bool CXPCaptureCardFrameBuffer::getPayLoadType(uint32_t& payloadType)
{
    payloadType = m_info.payloadType;
    return true;
}

bool CXPCaptureCardFrameBuffer::allocDataMem(uint32_t bytes)
{
    m_allocSize = bytes;
    return true;
}

bool CXPCaptureCardFrameBuffer::freeDataMem()
{
    return true;
}

bool CXPCaptureCardFrameBuffer::getImageSize(uint32_t& bytes)
{
    bytes = m_info.imageSize;
    return true;
}

bool CXPCaptureCardFrameBuffer::getChunkCount(uint32_t& count)
{
    count = 0;
    return true;
}

bool CXPCaptureCardFrameBuffer::getChunkDataByIndex(uint32_t, SPayloadPart&)
{
    return true;
}

bool CXPCaptureCardFrameBuffer::getImageWidth(uint32_t& width)
{
    if (m_info.width == 0)
        return false;
    width = m_info.width;
    return true;
}

bool CXPCaptureCardFrameBuffer::getImageHeight(uint32_t& height)
{
    if (m_info.height == 0)
        return false;
    height = m_info.height;
    return true;
}

bool CXPCaptureCardFrameBuffer::getPaddingX(uint32_t& padding)
{
    padding = m_info.paddingX;
    return true;
}

bool CXPCaptureCardFrameBuffer::getPaddingY(uint32_t& padding)
{
    padding = m_info.paddingY;
    return true;
}

bool CXPCaptureCardFrameBuffer::getImageFormat(uint32_t& pixelFormat)
{
    pixelFormat = m_info.pixelFormat;
    return true;
}

CXPCameraFrameBuffer::CXPCameraFrameBuffer(TLInterfacePtr) : TComponent("CXPCameraVisionFrameBuffer") {}

bool CXPCameraFrameBuffer::getImageBuffer(uint8_t*& data)
{
    data = nullptr;
    return true;
}

bool CXPCameraFrameBuffer::getFrameStatus(uint32_t& status)
{
    status = 0;
    return true;
}

bool CXPCameraFrameBuffer::getImageTimeStamp(uint64_t& timeStamp)
{
    timeStamp = 0;
    return true;
}

bool CXPCameraFrameBuffer::getBlockId(uint64_t& blockId)
{
    blockId = 0;
    return true;
}

bool CXPCameraFrameBuffer::getPayLoadType(uint32_t& payloadType)
{
    payloadType = 0;
    return true;
}

bool CXPCameraFrameBuffer::allocDataMem(uint32_t)
{
    return true;
}

bool CXPCameraFrameBuffer::freeDataMem()
{
    return true;
}

bool CXPCameraFrameBuffer::getImageSize(uint32_t& bytes)
{
    bytes = 0;
    return true;
}

bool CXPCameraFrameBuffer::getChunkCount(uint32_t& count)
{
    count = 0;
    return true;
}

bool CXPCameraFrameBuffer::getChunkDataByIndex(uint32_t, SPayloadPart&)
{
    return true;
}

bool CXPCameraFrameBuffer::getImageWidth(uint32_t&)
{
    return false;
}

bool CXPCameraFrameBuffer::getImageHeight(uint32_t&)
{
    return false;
}

bool CXPCameraFrameBuffer::getPaddingX(uint32_t& padding)
{
    padding = 0;
    return true;
}

bool CXPCameraFrameBuffer::getPaddingY(uint32_t& padding)
{
    padding = 0;
    return true;
}

bool CXPCameraFrameBuffer::getImageFormat(uint32_t& pixelFormat)
{
    pixelFormat = 0;
    return true;
}

} // namespace Korva::KRGenTL
