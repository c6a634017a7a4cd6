/*
 * Decodes the leader and trailer transfers that frame a block of the stream and works out what the
 * frame holds. parseLeader() and parseTrailer() turn raw bytes into structs, and shapeOf() joins
 * both into one height and byte count, with the line counting of Gvsp. transferGeometry() and
 * variableImageSize() do the size arithmetic. Nothing here keeps state between calls.
 */
#include "transport/usb3/StreamPacket.h"

#include "transport/common/FrameGeometry.h"
#include "transport/gev/Gvsp.h"

#include <algorithm>

namespace Korva::KRGenTL::U3vStream {
namespace {

constexpr uint32_t largestAlignmentExponent = 31;

uint32_t bitsPerPixel(uint32_t pixelFormat)
{
    // Bits 16 to 23 of the format code: 0x01080001 gives 8.
    return pixelFormat >> 16 & 0xFF;
}

} // namespace

std::optional<Leader> parseLeader(Bytes transfer)
{
    ByteReader in(transfer);
    if (in.le32() != LeaderMagic)
        return std::nullopt;
    Leader leader;
    in.skip(2);
    leader.size = in.le16();
    leader.blockId = in.le64();
    in.skip(2);
    leader.payloadType = in.le16();
    leader.timestamp = in.le64();
    if (leader.payloadType == ImagePayload || leader.payloadType == ImageWithExtendedChunks) {
        leader.pixelFormat = in.le32();
        leader.width = in.le32();
        leader.height = in.le32();
        in.skip(8); // offsets
        leader.paddingX = in.le16();
    }
    // The reader notes a read past the end, so one check here covers every field above.
    return in.overran() ? std::nullopt : std::optional(leader);
}

std::optional<Trailer> parseTrailer(Bytes transfer)
{
    ByteReader in(transfer);
    if (in.le32() != TrailerMagic)
        return std::nullopt;
    Trailer trailer;
    in.skip(2);
    const uint16_t size = in.le16();
    trailer.blockId = in.le64();
    trailer.status = in.le16();
    in.skip(2);
    trailer.validPayloadSize = in.le64();
    if (in.overran())
        return std::nullopt;
    // The image's own field, which a camera of older firmware may leave out or empty.
    constexpr uint16_t withHeight = 32;
    // The fields up to the valid payload size take 28 bytes, so the 4 bytes of the height end at
    // 32; both the declared size and the bytes at hand must reach that.
    if (size >= withHeight && transfer.size() >= withHeight)
        trailer.height = in.le32();
    return trailer;
}

uint64_t validPayloadOf(const Trailer& trailer, uint64_t arrived)
{
    return trailer.validPayloadSize != 0 ? trailer.validPayloadSize : arrived;
}

uint32_t heightOf(const Leader& leader, const Trailer& trailer)
{
    const bool image = leader.payloadType == ImagePayload || leader.payloadType == ImageWithExtendedChunks;
    // With a leader height of 1080, a trailer's 600 is taken and 1200 is not.
    const bool says = trailer.height != 0 && (trailer.height <= leader.height || leader.height == 0);
    return image && says ? trailer.height : leader.height;
}

std::optional<FrameShape> shapeOf(const Leader& leader, const Trailer& trailer, uint32_t size)
{
    FrameShape shape{heightOf(leader, trailer), size, false};
    if (leader.payloadType != ImagePayload && leader.payloadType != ImageWithExtendedChunks)
        return shape;
    // The lines are counted as a GigE Vision frame's are.
    SGigEFrameInfo image;
    image.pixelFormat = leader.pixelFormat;
    image.width = leader.width;
    image.height = shape.height;
    image.paddingX = leader.paddingX;
    if (Gvsp::hasOpaqueFormat(image))
        return shape;
    if (!Gvsp::hasLineSize(image))
        return std::nullopt;
    // Among chunks, the image's own part tells its bytes.
    if (leader.payloadType != ImagePayload)
        return shape;
    const uint32_t held = Gvsp::linesIn(image, size);
    // Judged before the height is replaced: 1080 lines wanted with 1000 held is incomplete, while
    // an unknown height of 0 simply becomes 1000.
    if (image.height > held)
        shape.incomplete = true;
    if (image.height == 0 || image.height > held)
        image.height = held;
    if (image.height == 0)
        return std::nullopt;
    shape.height = image.height;
    shape.size = static_cast<uint32_t>(Gvsp::imageExtent(image));
    return shape;
}

std::optional<TransferGeometry> transferGeometry(uint32_t payloadSize, uint32_t alignmentExponent)
{
    // A shift of a 32-bit value by 32 or more is undefined.
    if (alignmentExponent > largestAlignmentExponent)
        return std::nullopt;
    const uint32_t alignment = uint32_t{1} << alignmentExponent;
    TransferGeometry geometry;
    geometry.transferCount = payloadSize / PayloadTransferSize;
    const uint32_t rest = payloadSize % PayloadTransferSize;
    // At 10,000,000 bytes and exponent 10, two full transfers leave 3,151,488: the aligned
    // 3,150,848 go into the first final transfer and the last 640 into the second.
    geometry.finalTransfer2 = rest % alignment;
    geometry.finalTransfer1 = rest - geometry.finalTransfer2;
    return geometry;
}

uint64_t variableImageSize(uint32_t pixelFormat, uint32_t width, uint32_t height, uint32_t extraSize, uint64_t bound)
{
    // A line of a packed format that ends within a byte takes the whole byte before its padding.
    const uint64_t line = PictureLayout{width, bitsPerPixel(pixelFormat)}.bytes(1);
    // A line of 10 bytes gets 2 more, one of 12 none.
    const uint64_t stride = line + (4 - line % 4) % 4;
    // Tested by division, as the product itself could wrap.
    if (height != 0 && stride > (UINT64_MAX - extraSize) / height)
        return bound;
    return std::min(stride * height + extraSize, bound);
}

} // namespace Korva::KRGenTL::U3vStream
