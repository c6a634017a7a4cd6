/*
 * Holds one frame's memory and answers for its image and chunks. The interface's name decides at
 * construction whether the memory is the buffer's own, from allocDataMem, or a board's, shown
 * through setData. For a chunk frame parseChunkParts has to run once the data is there: it fills
 * the list of parts that the image and chunk getters read. Those getters choose by the payload
 * type in the frame's info.
 */
#include "transport/cameralink/CLFrameBuffer.h"

#include "log/Log.h"
#include "transport/cameralink/BoardType.h"
#include "transport/gev/Chunks.h"

namespace Korva::KRGenTL {

namespace PayloadType = Gvsp::PayloadType;

CCLFrameBuffer::CCLFrameBuffer(TLInterfacePtr interface)
    : CFrameInfoBuffer("CLVisionStream"), m_interface(std::move(interface))
{
    // Without an interface the name is empty, no family matches, and the buffer owns its memory. A
    // name containing "Euresys_CL_GRABLINK" gives number 0 and borrowed memory; one with
    // "Matrox_CL_SOLIOS" gives 6 and owned memory.
    const std::string name = m_interface ? m_interface->getName() : std::string();
    const std::optional<int32_t> type = BoardType::ofName(name);
    m_bBorrowedMemory = type && BoardType::isEuresys(*type);
    if (!type)
        QX_LOG_INFO("Board Type(%s) ", name.c_str());
}

bool CCLFrameBuffer::isChunkPayload() const
{
    return PayloadType::hasChunks(info().payloadType);
}

size_t CCLFrameBuffer::payloadBytes() const
{
    // Owned memory limits the size that the frame claims: 5000 bytes claimed in a block of 4096
    // give 4096. For borrowed memory the claimed size is taken as it is.
    return m_bBorrowedMemory ? info().imageSize : std::min(info().imageSize, m_allocSize);
}

// The result points into m_parts, so it holds until the next parseChunkParts.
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
    if (info().payloadType == PayloadType::Image) {
        data = m_pData;
        return true;
    }
    if (info().payloadType == PayloadType::ChunkData || info().payloadType == 0x4001) {
        // Without an image part, as before parseChunkParts has run, the call fails and leaves
        // `data` untouched.
        if (const SPayloadPart* part = lastImagePart()) {
            data = part->data;
            return true;
        }
    }
    return false;
}

bool CCLFrameBuffer::getImageSize(uint32_t& bytes)
{
    if (info().payloadType == PayloadType::Image) {
        bytes = info().imageSize;
        return true;
    }
    if (info().payloadType == PayloadType::ChunkData || info().payloadType == 0x4001) {
        if (const SPayloadPart* part = lastImagePart()) {
            bytes = part->length;
            return true;
        }
    }
    return false;
}

bool CCLFrameBuffer::getPayLoadType(uint32_t& payloadType)
{
    payloadType =
        (info().payloadType & PayloadType::ExtendedChunkFlag) != 0 ? PayloadType::ChunkData : info().payloadType;
    return true;
}

bool CCLFrameBuffer::allocDataMem(uint32_t bytes)
{
    if (!m_bBorrowedMemory) {
        // The nothrow form turns a lack of memory into a null pointer, and so into a false return
        // with size 0 instead of an exception.
        m_own.reset(new (std::nothrow) uint8_t[bytes]);
        m_pData = m_own.get();
        if (m_pData == nullptr) {
            m_allocSize = 0;
            return false;
        }
    }
    // For borrowed memory this is the whole effect: the size is noted, and the pointer is left to
    // setData.
    m_allocSize = bytes;
    return true;
}

bool CCLFrameBuffer::freeDataMem()
{
    // A borrowed pointer is kept, since the board's memory is not this buffer's to free; just the
    // size is reset.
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
    // Counts what the last parseChunkParts found, which is 0 before its first run.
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

bool CCLFrameBuffer::parseChunkParts()
{
    if (m_pData == nullptr || !isChunkPayload())
        return false;
    // Cleared first so that no part of an earlier frame remains. The new parts point into m_pData
    // without copying, so they are good only while that memory stays in place.
    m_parts.clear();
    std::vector<Gvsp::ChunkPart> parts;
    const bool whole = Gvsp::walkChunks(MutableBytes(m_pData, payloadBytes()), info().payloadType, parts);
    for (const Gvsp::ChunkPart& found : parts) {
        SPayloadPart& part = m_parts.emplace_back();
        part.partType = found.type;
        part.chunkId = found.id;
        part.length = static_cast<uint32_t>(found.data.size());
        part.data = found.data.data();
    }
    // Parts that walkChunks delivered are kept even when this is false, so a false return does not
    // mean an empty list.
    return whole;
}

} // namespace Korva::KRGenTL
