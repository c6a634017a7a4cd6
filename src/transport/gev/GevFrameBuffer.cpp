/*
 * Holds one received frame and answers questions about it from three sources: the frame info, the
 * memory and the list of chunk parts. The memory is either the buffer's own or a view of a
 * driver's payload, and the view wins while it is set. The frame info and the bytes must be in
 * place before a parse, which fills the part list. Parts point into that memory, so whatever
 * replaces or releases it through this class's methods also clears the list, apart from
 * setDataMem(). For compressed frames the received and the decoded size are kept apart.
 */
#include "transport/gev/GevFrameBuffer.h"

#include "platform/PageMemory.h"

#include <algorithm>

namespace Korva::KRGenTL {
namespace {

namespace PayloadType = Gvsp::PayloadType;

// Stores the value and returns true, so a getter can chain it behind a condition with && and leave
// the caller's variable untouched when the condition fails.
template <typename T>
bool give(T& out, T value)
{
    out = value;
    return true;
}

bool isPicture(uint32_t type)
{
    return type == PayloadType::Image || type == PayloadType::Jpeg;
}

} // namespace

bool CGevFrameBuffer::getImageBuffer(uint8_t*& data)
{
    const std::optional<MutableBytes> image = findImage(Image::decoded);
    return image && give(data, image->data());
}

bool CGevFrameBuffer::getImageSize(uint32_t& bytes)
{
    const std::optional<MutableBytes> image = findImage(Image::decoded);
    return image && give(bytes, static_cast<uint32_t>(image->size()));
}

bool CGevFrameBuffer::getDataPtr(uint8_t*& data)
{
    // Differs from getImageBuffer() for a compressed chunk frame: this gives the compressed bytes
    // of the part, the other the decoded image.
    const std::optional<MutableBytes> image = findImage(Image::asReceived);
    return image && give(data, image->data());
}

bool CGevFrameBuffer::getFrameStatus(uint32_t& status)
{
    return give(status, m_info.status);
}

bool CGevFrameBuffer::getImageTimeStamp(uint64_t& timeStamp)
{
    return give(timeStamp, m_info.timeStamp);
}

bool CGevFrameBuffer::getBlockId(uint64_t& blockId)
{
    return give(blockId, m_info.blockId);
}

bool CGevFrameBuffer::getPayLoadType(uint32_t& payloadType)
{
    // Every payload type that carries chunks is reported as plain ChunkData, so the caller does
    // not see the type of the leading part here.
    return give(payloadType, PayloadType::hasChunks(m_info.payloadType) ? PayloadType::ChunkData : m_info.payloadType);
}

bool CGevFrameBuffer::getImageWidth(uint32_t& width)
{
    // A width of 0 means that none is known, so the call fails instead of handing out 0.
    return m_info.width != 0 && give(width, m_info.width);
}

bool CGevFrameBuffer::getImageHeight(uint32_t& height)
{
    return m_info.height != 0 && give(height, m_info.height);
}

bool CGevFrameBuffer::getDataLength(uint32_t& bytes)
{
    // With compression, m_info.size may already be the decoded size, so the size received is given
    // from its own field.
    return give(bytes, m_compress.enabled != 0 ? m_receivedSize : m_info.size);
}

bool CGevFrameBuffer::getPaddingX(uint32_t& padding)
{
    return give(padding, m_info.paddingX);
}

bool CGevFrameBuffer::getPaddingY(uint32_t& padding)
{
    return give(padding, m_info.paddingY);
}

bool CGevFrameBuffer::getImageFormat(uint32_t& pixelFormat)
{
    return give(pixelFormat, m_info.pixelFormat);
}

bool CGevFrameBuffer::getRecvFrameTime(uint32_t& microseconds)
{
    return give(microseconds, m_info.receiveTime);
}

bool CGevFrameBuffer::getResendPacketCount(uint32_t& count)
{
    return give(count, m_info.resendPacketCount);
}

bool CGevFrameBuffer::getChunkCount(uint32_t& count)
{
    // Counts what the last parse found; until one has run for this frame the count is 0.
    return hasParts() && give(count, static_cast<uint32_t>(m_parts.size()));
}

bool CGevFrameBuffer::getChunkDataByIndex(uint32_t index, SPayloadPart& part)
{
    if (!hasParts() || index >= m_parts.size())
        return false;
    const Gvsp::ChunkPart& found = m_parts[index];
    part = {found.type, found.id, static_cast<uint32_t>(found.data.size()), found.data.data()};
    return true;
}

bool CGevFrameBuffer::allocDataMem(uint32_t bytes)
{
    m_parts.clear();
    // With external memory a block is needed just for compressed frames, whose decoded image must
    // go somewhere. The size is recorded either way. If the allocation fails, the former block is
    // gone as well and the size is 0.
    const bool needed = !m_externalMemory || m_compress.enabled != 0;
    m_own = needed ? Platform::allocatePages(bytes) : nullptr;
    const bool succeeded = m_own || !needed;
    m_dataMemSize = succeeded ? bytes : 0;
    return succeeded;
}

bool CGevFrameBuffer::freeDataMem()
{
    releaseDriverItem();
    m_parts.clear();
    m_own.reset();
    m_dataMemSize = 0;
    return true;
}

bool CGevFrameBuffer::growDataMem(uint32_t bytes)
{
    // Fails when there is no own block, when the new size is not larger or when allocation fails,
    // and leaves the buffer as it was in all three cases.
    std::shared_ptr<uint8_t> larger = m_own && bytes > m_dataMemSize ? Platform::allocatePages(bytes) : nullptr;
    if (!larger)
        return false;
    std::copy_n(m_own.get(), m_dataMemSize, larger.get());
    // The parts point into the old block, which may be freed by the next line; the frame must be
    // parsed again to get them back.
    m_parts.clear();
    m_own = std::move(larger);
    m_dataMemSize = bytes;
    return true;
}

MutableBytes CGevFrameBuffer::getDataMem() const
{
    if (m_external.data() != nullptr)
        return m_external;
    return m_own ? MutableBytes(m_own.get(), m_dataMemSize) : MutableBytes();
}

void CGevFrameBuffer::setFrameInfo(const SGigEFrameInfo& info)
{
    m_info = info;
    // Kept separately because setDecodedSize() later overwrites the size in m_info.
    m_receivedSize = info.size;
    m_parts.clear();
}

bool CGevFrameBuffer::releaseDriverItem()
{
    m_external = {};
    m_parts.clear();
    // The item is let go last, after the view and the parts that point into its memory are gone.
    return std::exchange(m_driverItem, nullptr) != nullptr;
}

bool CGevFrameBuffer::parserChunk()
{
    if (!hasParts())
        return false;

    const MutableBytes payload = frameBytes();
    m_parts.clear();
    const bool walked = Gvsp::walkChunks(payload, m_info.payloadType, m_parts, m_tagOrder);
    // Where the leading part is not an image, the parts found are kept and the call succeeds even
    // if a bad tag ended the walk. A payload led by an image needs a complete walk and a fitting
    // image; otherwise its parts are dropped and the image alone is measured from the frame info.
    if (PayloadType::leading(m_info.payloadType) != PayloadType::Image || (walked && fitLeadingImage()))
        return true;

    // All of a driver's payload has arrived, also what lies beyond the size that the trailer gave.
    const MutableBytes arrived = m_external.empty() ? payload : m_external;
    m_parts.clear();
    if (const std::optional<Gvsp::ChunkPart> image = Gvsp::leadingImage(arrived, m_info)) {
        m_parts.push_back(*image);
        // The size now covers the image and one tag, but no more than has arrived: an image of
        // 307200 bytes gives 307208.
        m_info.size = static_cast<uint32_t>(std::min(image->data.size() + Gvsp::chunkTagSize, arrived.size()));
    }
    return true;
}

bool CGevFrameBuffer::parserChunkOfCompress(MutableBytes payload, uint32_t decodedSize, uint32_t heightLimit,
                                            uint32_t& secondHalfOffset)
{
    if (payload.data() == nullptr || !PayloadType::hasChunks(m_info.payloadType))
        return false;

    m_parts.clear();
    // The payload may be longer than the frame, so it is cut to the size received; the walk needs
    // the last tag to be at the very end.
    if (!Gvsp::walkCompressedChunks(payload.first(std::min<size_t>(m_receivedSize, payload.size())), m_info.payloadType,
                                    m_parts))
        return false;
    if (m_parts.empty())
        return true;

    // With a limit of 4096 the bound is 2049, so 2050 is the first height for which the offset is
    // read. For lower frames secondHalfOffset is not written, so the caller must set it
    // beforehand.
    if (m_info.height > heightLimit / 2 + 1) {
        const Bytes image = m_parts.back().data;
        if (image.size() < sizeof(uint32_t))
            return false;
        secondHalfOffset = ByteReader(image.last(sizeof(uint32_t))).le32();
    }
    // Done last, so a failure above leaves the size as received. From here on frameBytes() covers
    // the decoded image in the buffer's own memory.
    setDecodedSize(decodedSize);
    return true;
}

/// The leading part's tag may claim more or fewer bytes than the image that the leader describes.
bool CGevFrameBuffer::fitLeadingImage()
{
    if (m_parts.empty())
        return true;
    Gvsp::ChunkPart& image = m_parts.back();
    const std::optional<uint64_t> bytes = Gvsp::fitImage(m_info, image.data.size());
    if (!bytes)
        return false;
    image.data = image.data.first(*bytes);
    return true;
}

MutableBytes CGevFrameBuffer::frameBytes() const
{
    const MutableBytes memory = getDataMem();
    // The stated size may exceed the memory, so the smaller of the two bounds the view. Without
    // memory the result is empty.
    return memory.first(std::min<size_t>(m_info.size, memory.size()));
}

std::optional<MutableBytes> CGevFrameBuffer::findImage(Image form) const
{
    if (isPicture(m_info.payloadType))
        return frameBytes();

    // The list starts with the payload's last part, so searching it backwards meets the leading
    // part first.
    const auto part = std::find_if(m_parts.rbegin(), m_parts.rend(),
                                   [](const Gvsp::ChunkPart& each) { return isPicture(each.type); });
    if (part == m_parts.rend())
        return std::nullopt;
    // Just the leading part can have been decoded, and its result lies in the buffer's own memory.
    // While a driver's payload is shown, getDataMem() would give the compressed bytes, so the part
    // itself is returned then.
    const bool wasDecoded = part == m_parts.rbegin() && m_compress.enabled != 0 && m_external.data() == nullptr;
    return form == Image::decoded && wasDecoded ? frameBytes() : part->data;
}

bool CGevFrameBuffer::hasParts() const
{
    return getDataMem().data() != nullptr && PayloadType::hasChunks(m_info.payloadType);
}

} // namespace Korva::KRGenTL
