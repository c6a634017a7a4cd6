/*
 * Splits a chunk payload into parts by reading tags from the end towards the start. Each round of
 * a walk reads the last tag, checks its length against the bytes before it, and cuts part and tag
 * off, so the next tag is again at the end. The parts are views into the payload, which must
 * outlive them. Where the tags fail, the image can be measured from the frame's own description
 * instead.
 */
#include "transport/gev/Chunks.h"

#include "log/Log.h"

namespace Korva::KRGenTL::Gvsp {
namespace {

/// Marks the image in a payload that consists of chunks only.
constexpr uint32_t imageChunkId = 0x617D18DB;

struct Tag {
    uint32_t id;
    uint32_t length;
    size_t bytesBefore;

    // Must hold before partOffset() is used, since the unsigned subtraction would wrap otherwise.
    // In a payload of 1000 bytes with a tag length of 200, bytesBefore is 992 and the part starts
    // at 792, which is also the size left for the next round.
    bool fits() const { return length <= bytesBefore; }
    size_t partOffset() const { return bytesBefore - length; }
};

std::optional<Tag> lastTag(Bytes payload, TagOrder order = TagOrder::bigEndian)
{
    if (payload.size() < chunkTagSize) {
        QX_LOG_ERROR("size is incorrect, size : %zu.", payload.size());
        return std::nullopt;
    }
    ByteReader in(payload.last(chunkTagSize));
    const uint32_t id = order == TagOrder::bigEndian ? in.be32() : in.le32();
    const uint32_t length = order == TagOrder::bigEndian ? in.be32() : in.le32();
    return Tag{id, length, payload.size() - chunkTagSize};
}

/// Cuts the part that `tag` describes, and the tag, off the end of `payload`.
ChunkPart takePart(MutableBytes& payload, const Tag& tag)
{
    const ChunkPart part{PayloadType::ChunkData, tag.id, payload.subspan(tag.partOffset(), tag.length)};
    payload = payload.first(tag.partOffset());
    return part;
}

} // namespace

bool walkChunks(MutableBytes payload, uint32_t payloadType, std::vector<ChunkPart>& parts, TagOrder order)
{
    // The loop ends even for parts of length 0, because every round removes at least the tag's 8
    // bytes.
    while (!payload.empty()) {
        const std::optional<Tag> tag = lastTag(payload, order);
        if (!tag)
            return false;
        if (!tag->fits()) {
            QX_LOG_ERROR("ChunkLength : %d is incorrect.", tag->length);
            return false;
        }

        // The reference is good for this round only: the next emplace_back may move the vector's
        // elements. With fewer than 8 bytes left no further tag fits, so this part counts as the
        // leading one; if 1 to 7 bytes do remain, the next round fails on them.
        ChunkPart& part = parts.emplace_back(takePart(payload, *tag));
        if (payloadType == PayloadType::ChunkData && part.id == imageChunkId)
            part.type = PayloadType::Image;
        else if (payload.size() < chunkTagSize)
            part.type = PayloadType::leading(payloadType);
    }
    return true;
}

bool walkCompressedChunks(MutableBytes payload, uint32_t payloadType, std::vector<ChunkPart>& parts)
{
    while (!payload.empty()) {
        const std::optional<Tag> tag = lastTag(payload);
        if (!tag)
            return false;
        // An offset of 0 means that this is the leading image. An offset of 1 to 7 leaves too
        // little for another tag, so it is refused before the part is appended.
        if (!tag->fits() || (tag->partOffset() != 0 && tag->partOffset() < chunkTagSize)) {
            QX_LOG_ERROR("ChunkLength : %d is incorrect, Old platforms are not supported", tag->length);
            return false;
        }

        ChunkPart& part = parts.emplace_back(takePart(payload, *tag));
        if (payload.empty())
            part.type = PayloadType::leading(payloadType);
    }
    return true;
}

std::optional<ChunkPart> leadingImage(MutableBytes payload, const SGigEFrameInfo& frame)
{
    // Chunks follow the image, so its lines cannot be counted.
    if (frame.height == 0)
        return std::nullopt;
    // The fit works on a copy, so the caller's frame info stays as it was.
    SGigEFrameInfo fitted = frame;
    const std::optional<uint64_t> length =
        hasOpaqueFormat(frame) ? std::optional(imageBytes(frame)) : fitImage(fitted, payload.size());
    if (!length || *length == 0 || *length > payload.size())
        return std::nullopt;
    return ChunkPart{PayloadType::Image, ByteReader(payload.subspan(*length)).le32(), payload.first(*length)};
}

} // namespace Korva::KRGenTL::Gvsp
