#include "transport/cameralink/CLFrameBuffer.h"

#include "log/Log.h"
#include "transport/cameralink/BoardType.h"
#include "transport/gev/Chunks.h"

namespace Korva::KRGenTL {

namespace PayloadType = Gvsp::PayloadType;

CCLFrameBuffer::CCLFrameBuffer(TLInterfacePtr interface)
    : TComponent("CLVisionStream"), m_interface(std::move(interface))
{
    const std::string name = m_interface ? m_interface->getName() : std::string();
    const std::optional<int32_t> type = BoardType::ofName(name);
    m_bBorrowedMemory = type && BoardType::isEuresys(*type);
    if (!type)
        QX_LOG_INFO("Board Type(%s) ", name.c_str());
}

bool CCLFrameBuffer::isChunkPayload() const
{
    return PayloadType::hasChunks(m_info.payloadType);
}

size_t CCLFrameBuffer::payloadBytes() const
{
    return m_bBorrowedMemory ? m_info.imageSize : std::min(m_info.imageSize, m_allocSize);
}

const SPayloadPart* CCLFrameBuffer::lastImagePart() const
{
    const SPayloadPart* found = nullptr;
    for (const SPayloadPart& part : m_parts)
        if (part.partType == SPayloadPart::image)
            found = &part;
    return found;
}

bool CCLFrameBuffer::getImageBuffer(uint8_t*& data)
{
    if (m_info.payloadType == PayloadType::Image) {
        data = m_pData;
        return true;
    }
    if (m_info.payloadType == PayloadType::ChunkData || m_info.payloadType == 0x4001) {
        if (const SPayloadPart* part = lastImagePart()) {
            data = part->data;
            return true;
        }
    }
    return false;
}

bool CCLFrameBuffer::getImageSize(uint32_t& bytes)
{
    if (m_info.payloadType == PayloadType::Image) {
        bytes = m_info.imageSize;
        return true;
    }
    if (m_info.payloadType == PayloadType::ChunkData || m_info.payloadType == 0x4001) {
        if (const SPayloadPart* part = lastImagePart()) {
            bytes = part->length;
            return true;
        }
    }
    return false;
}

bool CCLFrameBuffer::getFrameStatus(uint32_t& status)
{
    status = m_info.status;
    return true;
}

bool CCLFrameBuffer::getImageTimeStamp(uint64_t& timeStamp)
{
    timeStamp = m_info.timeStamp;
    return true;
}

bool CCLFrameBuffer::getBlockId(uint64_t& blockId)
{
    blockId = m_info.blockId;
    return true;
}

bool CCLFrameBuffer::getPayLoadType(uint32_t& payloadType)
{
    payloadType =
        (m_info.payloadType & PayloadType::ExtendedChunkFlag) != 0 ? PayloadType::ChunkData : m_info.payloadType;
    return true;
}

bool CCLFrameBuffer::allocDataMem(uint32_t bytes)
{
    if (!m_bBorrowedMemory) {
        m_own.reset(new (std::nothrow) uint8_t[bytes]);
        m_pData = m_own.get();
        if (m_pData == nullptr) {
            m_allocSize = 0;
            return false;
        }
    }
    m_allocSize = bytes;
    return true;
}

bool CCLFrameBuffer::freeDataMem()
{
    if (!m_bBorrowedMemory && m_pData != nullptr) {
        m_own.reset();
        m_pData = nullptr;
    }
    m_allocSize = 0;
    return true;
}

bool CCLFrameBuffer::getChunkCount(uint32_t& count)
{
    if (m_pData == nullptr || !isChunkPayload())
        return false;
    count = static_cast<uint32_t>(m_parts.size());
    return true;
}

bool CCLFrameBuffer::getChunkDataByIndex(uint32_t index, SPayloadPart& part)
{
    if (m_pData == nullptr || !isChunkPayload() || index >= m_parts.size())
        return false;
    part = m_parts[index];
    return true;
}

bool CCLFrameBuffer::getImageWidth(uint32_t& width)
{
    if (m_info.width == 0)
        return false;
    width = m_info.width;
    return true;
}

bool CCLFrameBuffer::getImageHeight(uint32_t& height)
{
    if (m_info.height == 0)
        return false;
    height = m_info.height;
    return true;
}

bool CCLFrameBuffer::getPaddingX(uint32_t& padding)
{
    padding = m_info.paddingX;
    return true;
}

bool CCLFrameBuffer::getPaddingY(uint32_t& padding)
{
    padding = m_info.paddingY;
    return true;
}

bool CCLFrameBuffer::getImageFormat(uint32_t& pixelFormat)
{
    pixelFormat = m_info.pixelFormat;
    return true;
}

bool CCLFrameBuffer::parseChunkParts()
{
    if (m_pData == nullptr || !isChunkPayload())
        return false;
    m_parts.clear();
    std::vector<Gvsp::ChunkPart> parts;
    const bool whole = Gvsp::walkChunks(MutableBytes(m_pData, payloadBytes()), m_info.payloadType, parts);
    for (const Gvsp::ChunkPart& found : parts) {
        SPayloadPart& part = m_parts.emplace_back();
        part.partType = found.type;
        part.chunkId = found.id;
        part.length = static_cast<uint32_t>(found.data.size());
        part.data = found.data.data();
    }
    return whole;
}

} // namespace Korva::KRGenTL
