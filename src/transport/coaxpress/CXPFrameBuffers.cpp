/*
 * Lends the buffers of a card's stream out as frames, and gives the camera stack a frame that
 * answers every question without an image. lend() moves a lease into the frame and points it at
 * the leased memory; giveBack() empties the frame and queues the buffer again. Size and payload
 * type come from info(), which neither of the two touches. The camera's frame keeps no state of
 * its own and answers with constants.
 */
#include "transport/coaxpress/CXPFrameBuffers.h"

#include <utility>

namespace Korva::KRGenTL {

CXPCaptureCardFrameBuffer::CXPCaptureCardFrameBuffer(TLInterfacePtr)
    : CFrameInfoBuffer("CXPCaptureCardVisionFrameBuffer")
{}

void CXPCaptureCardFrameBuffer::lend(std::shared_ptr<StreamBuffers> buffers, BufferLease lease)
{
    m_buffers = std::move(buffers);
    m_lease = std::move(lease);
    // Read through the member, as the parameter was moved from. The lease must not be null, and
    // the address is good for as long as m_lease is held.
    m_pData = m_lease->memory.get();
}

void CXPCaptureCardFrameBuffer::giveBack()
{
    // Both members are emptied before queue() runs, so a second call finds no buffers and queues
    // nothing. The locals keep the buffers and the lease alive until the call is over.
    const std::shared_ptr<StreamBuffers> buffers = std::exchange(m_buffers, nullptr);
    const BufferLease lease = std::exchange(m_lease, nullptr);
    // The frame's address is how it is found again: it must not name bytes that it no longer holds.
    m_pData = nullptr;
    if (buffers)
        buffers->queue(lease);
}

bool CXPCaptureCardFrameBuffer::getImageBuffer(uint8_t*& data)
{
    // True even when no buffer is held: the caller has to check the pointer, not just the result.
    data = m_pData;
    return true;
}

bool CXPCaptureCardFrameBuffer::getPayLoadType(uint32_t& payloadType)
{
    payloadType = info().payloadType;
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
    bytes = info().imageSize;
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
    // Width and height are refused and the argument stays untouched, whereas size, padding and
    // format answer 0 with true.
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
