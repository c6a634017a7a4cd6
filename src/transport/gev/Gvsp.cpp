#include "transport/gev/Gvsp.h"

#include "transport/common/FrameGeometry.h"

#include <algorithm>

namespace Korva::KRGenTL::Gvsp {
namespace {

/// A leader's fields from the pixel format to the paddings.
constexpr size_t geometrySize = 24;

bool hasGeometry(uint32_t payloadType)
{
    return (payloadType & 1) != 0;
}

uint64_t bitsPerPixel(const SGigEFrameInfo& frame)
{
    return frame.pixelFormat >> 16 & 0xFF;
}

PictureLayout layoutOf(const SGigEFrameInfo& frame)
{
    return {frame.width, bitsPerPixel(frame), frame.paddingX, frame.paddingY};
}

} // namespace

uint32_t linesIn(const SGigEFrameInfo& frame, uint64_t bytes)
{
    return static_cast<uint32_t>(std::min<uint64_t>(layoutOf(frame).linesIn(bytes), UINT32_MAX));
}

std::optional<SGigEFrameInfo> parseLeader(const Packet& packet)
{
    ByteReader in(packet.body);
    SGigEFrameInfo frame;
    // That the leader had to be sent again says nothing about the frame.
    frame.status = packet.status == Status::Resent ? 0 : packet.status;
    frame.blockId = packet.blockId;
    in.skip(2);
    frame.payloadType = in.be16();
    frame.timeStamp = in.be64();
    // Only an image must have a geometry: the leader of a file, say, may end sooner. A type left 0 may be an image's,
    // as the trailer may tell.
    if (PayloadType::leading(frame.payloadType) == PayloadType::Image ||
        ((hasGeometry(frame.payloadType) || frame.payloadType == PayloadType::None) &&
         in.remaining() >= geometrySize)) {
        frame.pixelFormat = in.be32();
        frame.width = in.be32();
        frame.height = in.be32();
        in.skip(8); // the offsets
        frame.paddingX = in.be16();
        frame.paddingY = in.be16();
    }
    return in.overran() ? std::nullopt : std::optional(frame);
}

bool hasOpaqueFormat(const SGigEFrameInfo& frame)
{
    constexpr uint32_t customFormat = 0x80000000;
    return (frame.pixelFormat & customFormat) != 0 && bitsPerPixel(frame) == 0;
}

bool hasLineSize(const SGigEFrameInfo& frame)
{
    return frame.width != 0 && bitsPerPixel(frame) != 0;
}

std::optional<Trailer> parseTrailer(const Packet& packet)
{
    ByteReader in(packet.body);
    in.skip(2);
    Trailer trailer;
    trailer.payloadType = in.be16();
    if (in.overran())
        return std::nullopt;

    const Bytes fields = in.rest();
    const auto field = [&](size_t fromEnd) {
        return fields.size() >= fromEnd ? std::optional(ByteReader(fields.last(fromEnd)).be32()) : std::nullopt;
    };
    if (fields.size() >= 4)
        trailer.height = ByteReader(fields).be32();
    trailer.lastField = field(4);
    trailer.fieldBeforeLast = field(8);
    return trailer;
}

std::optional<uint32_t> chunkPayloadSize(const Trailer& trailer, uint32_t leaderPayloadType)
{
    const uint32_t type = trailer.payloadType != 0 ? trailer.payloadType : leaderPayloadType;
    // In extended chunk mode the size is followed by the chunk layout id.
    const std::optional<uint32_t> size = type == PayloadType::ChunkData ? trailer.lastField
                                         : PayloadType::hasChunks(type) ? trailer.fieldBeforeLast
                                                                        : std::nullopt;
    return size == 0u ? std::nullopt : size;
}

SGigEFrameInfo describeFrame(const SGigEFrameInfo& leader, const Trailer& trailer, uint32_t received)
{
    SGigEFrameInfo frame = leader;
    frame.size = received;
    if (frame.payloadType == PayloadType::None) {
        frame.payloadType = trailer.payloadType;
        if (!hasGeometry(frame.payloadType))
            frame.pixelFormat = frame.width = frame.height = frame.paddingX = frame.paddingY = 0;
    }
    const uint32_t lines = trailer.height.value_or(0);
    if (hasGeometry(frame.payloadType) && lines != 0 && (frame.height == 0 || lines <= frame.height))
        frame.height = lines;
    return frame;
}

uint64_t imageBytes(const SGigEFrameInfo& frame)
{
    return PictureLayout{frame.width, bitsPerPixel(frame)}.bytes(frame.height);
}

uint64_t imageExtent(const SGigEFrameInfo& frame)
{
    return layoutOf(frame).bytes(frame.height);
}

std::optional<uint64_t> fitImage(SGigEFrameInfo& frame, uint64_t bytes)
{
    if (hasOpaqueFormat(frame))
        return bytes;
    if (!hasLineSize(frame))
        return std::nullopt;

    const uint32_t height = frame.height != 0 ? frame.height : linesIn(frame, bytes);
    SGigEFrameInfo fitted = frame;
    fitted.height = height;
    const uint64_t extent = imageExtent(fitted);
    if (height == 0 || extent > bytes)
        return std::nullopt;
    frame.height = height;
    return extent;
}

std::optional<SGigEFrameInfo> bearOut(SGigEFrameInfo frame, const Trailer& trailer)
{
    if (frame.size < chunkPayloadSize(trailer, frame.payloadType).value_or(0))
        return std::nullopt;
    if (PayloadType::leading(frame.payloadType) != PayloadType::Image || hasOpaqueFormat(frame))
        return frame;
    if (!hasLineSize(frame))
        return std::nullopt;

    // The image among chunks is known once they are found; until then it can only be too short.
    if (PayloadType::hasChunks(frame.payloadType))
        return frame.size >= imageBytes(frame) ? std::optional(frame) : std::nullopt;
    const std::optional<uint64_t> image = fitImage(frame, frame.size);
    if (!image)
        return std::nullopt;
    frame.size = static_cast<uint32_t>(*image);
    return frame;
}

} // namespace Korva::KRGenTL::Gvsp
