#include "transport/gev/Gvsp.h"

namespace Korva::KRGenTL::Gvsp {
namespace {

/// A leader's fields from the pixel format to the paddings.
constexpr size_t geometrySize = 24;

bool hasGeometry(uint32_t payloadType)
{
    return (payloadType & 1) != 0;
}

} // namespace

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
    // Only an image must have a geometry: the leader of a file, say, may end sooner.
    if (PayloadType::leading(frame.payloadType) == PayloadType::Image ||
        (hasGeometry(frame.payloadType) && in.remaining() >= geometrySize)) {
        frame.pixelFormat = in.be32();
        frame.width = in.be32();
        frame.height = in.be32();
        in.skip(8); // the offsets
        frame.paddingX = in.be16();
        frame.paddingY = in.be16();
    }
    return in.overran() ? std::nullopt : std::optional(frame);
}

std::optional<Trailer> parseTrailer(const Packet& packet)
{
    ByteReader in(packet.body);
    in.skip(2);
    const uint32_t payloadType = in.be16();
    if (in.overran())
        return std::nullopt;

    Trailer trailer;
    const Bytes fields = in.rest();
    if (fields.size() >= 4)
        trailer.height = ByteReader(fields).be32();

    // In extended chunk mode the size is followed by the chunk layout id.
    const size_t sizeFromEnd = payloadType == PayloadType::ChunkData ? 4 : 8;
    if (PayloadType::hasChunks(payloadType) && fields.size() >= sizeFromEnd)
        trailer.chunkPayloadSize = ByteReader(fields.last(sizeFromEnd)).be32();
    return trailer;
}

SGigEFrameInfo describeFrame(const SGigEFrameInfo& leader, const Trailer& trailer, uint32_t received)
{
    SGigEFrameInfo frame = leader;
    frame.size = received;
    if (hasGeometry(frame.payloadType))
        frame.height = trailer.height.value_or(frame.height);
    return frame;
}

uint64_t imageBytes(const SGigEFrameInfo& frame)
{
    const uint64_t bitsPerPixel = frame.pixelFormat >> 16 & 0xFF;
    const uint64_t pixels = uint64_t{frame.width} * frame.height;
    return pixels > UINT64_MAX >> 8 ? UINT64_MAX : pixels * bitsPerPixel / 8;
}

bool isWhole(const SGigEFrameInfo& frame, const Trailer& trailer)
{
    // Nothing can be concluded from the size field of a maker's own pixel format.
    constexpr uint32_t customFormat = 0x80000000;
    const bool sizeIsKnown =
        PayloadType::leading(frame.payloadType) == PayloadType::Image && (frame.pixelFormat & customFormat) == 0;
    return frame.size >= trailer.chunkPayloadSize.value_or(0) && (!sizeIsKnown || frame.size >= imageBytes(frame));
}

} // namespace Korva::KRGenTL::Gvsp
