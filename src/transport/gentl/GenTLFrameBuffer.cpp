#include "transport/gentl/GenTLFrameBuffer.h"

namespace Korva::KRGenTL {
namespace {

constexpr uint32_t PayloadImage = 1;
constexpr uint32_t PayloadChunk = 4;
constexpr uint32_t ExtendedChunkFlag = 0x4000;

} // namespace

CGenTLFrameBuffer::CGenTLFrameBuffer(TLInterfacePtr) : CFrameInfoBuffer("GenTLVisionStream") {}

// A buffer that is not given back stays announced and unqueued until the next start revokes it.
CGenTLFrameBuffer::~CGenTLFrameBuffer() = default;

bool CGenTLFrameBuffer::isChunkPayload() const
{
    return info().payloadType == PayloadChunk || (info().payloadType & ExtendedChunkFlag) != 0;
}

bool CGenTLFrameBuffer::getImageBuffer(uint8_t*& data)
{
    // A chunk payload begins with its image, which the application must not lose.
    if (info().payloadType != PayloadImage && !isChunkPayload())
        return false;
    data = m_data;
    return true;
}

bool CGenTLFrameBuffer::getPayLoadType(uint32_t& payloadType)
{
    payloadType = (info().payloadType & ExtendedChunkFlag) != 0 ? PayloadChunk : info().payloadType;
    return true;
}

bool CGenTLFrameBuffer::allocDataMem(uint32_t bytes)
{
    m_recordedSize = bytes;
    return true;
}

bool CGenTLFrameBuffer::freeDataMem()
{
    m_recordedSize = 0;
    return true;
}

bool CGenTLFrameBuffer::getImageSize(uint32_t& bytes)
{
    if (info().payloadType != PayloadImage && !isChunkPayload())
        return false;
    bytes = info().imageSize;
    return true;
}

bool CGenTLFrameBuffer::getChunkCount(uint32_t& count)
{
    if (m_data == nullptr || !isChunkPayload())
        return false;
    count = static_cast<uint32_t>(m_parts.size());
    return true;
}

bool CGenTLFrameBuffer::getChunkDataByIndex(uint32_t index, SPayloadPart& part)
{
    if (m_data == nullptr || !isChunkPayload() || index >= m_parts.size())
        return false;
    part = m_parts[index];
    return true;
}

void CGenTLFrameBuffer::setBufferRef(const std::shared_ptr<StreamBuffers>& buffers, BufferLease buffer)
{
    // A frame buffer serves one stream, so the share is taken once rather than for every frame.
    if (m_buffers != buffers)
        m_buffers = buffers;
    m_buffer = std::move(buffer);
}

void CGenTLFrameBuffer::giveBack()
{
    if (BufferLease buffer = std::exchange(m_buffer, nullptr); buffer && m_buffers)
        m_buffers->queue(buffer);
}

} // namespace Korva::KRGenTL
