#pragma once

#include "foundation/utils/ByteReader.h"

#include <optional>

namespace Korva::KRGenTL {

/// What is known of one received frame.
struct SGigEFrameInfo {
    uint32_t status = 0;
    uint64_t timeStamp = 0;
    uint64_t blockId = 0;
    uint32_t payloadType = 0;
    uint32_t size = 0; ///< payload bytes
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t paddingX = 0;
    uint32_t paddingY = 0;
    uint32_t pixelFormat = 0;
    uint32_t receiveTime = 0; ///< microseconds from the first packet to the last
    uint32_t resendPacketCount = 0;
};

/// The packets of the GigE Vision streaming protocol.
namespace Gvsp {

inline constexpr uint32_t standardHeaderSize = 8;
inline constexpr uint32_t extendedHeaderSize = 20;
/// The IP and UDP headers, which the packet-size register includes.
inline constexpr uint32_t transportOverhead = 28;
/// No block has more packets, leader and trailer included.
inline constexpr uint32_t maxPacketsPerBlock = 65536;
/// No leader or trailer packet is longer.
inline constexpr uint32_t maxControlPacketSize = 576;

enum class Format : uint8_t { leader = 1, trailer = 2, payload = 3 };

namespace Status {
inline constexpr uint16_t Resent = 0x0100;
inline constexpr uint16_t Overflow = 0x4010;
inline constexpr uint16_t FirstError = 0x8000;
} // namespace Status

namespace PayloadType {
inline constexpr uint32_t None = 0; ///< what a loose device leaves in one of the leader and trailer
inline constexpr uint32_t Image = 1;
inline constexpr uint32_t ChunkData = 4;
inline constexpr uint32_t Jpeg = 6;
inline constexpr uint32_t ExtendedChunkFlag = 0x4000;

constexpr bool hasChunks(uint32_t type)
{
    return type == ChunkData || (type & ExtendedChunkFlag) != 0;
}
/// The type of what comes before the chunks.
constexpr uint32_t leading(uint32_t type)
{
    return type & ~ExtendedChunkFlag;
}
} // namespace PayloadType

struct Packet {
    uint16_t status = 0;
    bool extendedIds = false;
    Format format{}; ///< may be none of the enumerators
    uint64_t blockId = 0;
    uint32_t packetId = 0;
    Bytes body; ///< what follows the header

    bool reportsError() const { return status >= Status::FirstError || status == Status::Overflow; }
};

/// A trailer's fields, as far as it has them. What they mean depends on the payload type, which a device may leave 0
/// here; the leader's then stands.
struct Trailer {
    uint32_t payloadType = 0;
    std::optional<uint32_t> height; ///< the first field, which an image's trailer gives as its lines
    std::optional<uint32_t> lastField;
    std::optional<uint32_t> fieldBeforeLast;
};

constexpr uint32_t headerSize(bool extendedIds)
{
    return extendedIds ? extendedHeaderSize : standardHeaderSize;
}

/// In a resend request, the last packet id that means "to the end of the block".
constexpr uint32_t endOfBlock(bool extendedIds)
{
    return extendedIds ? 0xFFFFFFFF : 0xFFFFFF;
}

inline std::optional<Packet> parsePacket(ByteReader in)
{
    Packet packet;
    packet.status = in.be16();
    packet.blockId = in.be16();
    const uint8_t flags = in.u8();
    packet.extendedIds = (flags & 0x80) != 0;
    packet.format = static_cast<Format>(flags & 0x0F);
    packet.packetId = in.be24();
    if (packet.extendedIds) {
        packet.blockId = in.be64();
        packet.packetId = in.be32();
    }
    packet.body = in.rest();
    return in.overran() ? std::nullopt : std::optional(packet);
}

/// The frame as its leader announces it, with a size of 0.
std::optional<SGigEFrameInfo> parseLeader(const Packet& packet);

std::optional<Trailer> parseTrailer(const Packet& packet);

/// Whether the pixel format is a maker's own that gives no pixel size: such a frame is taken as it stands. A maker's
/// own format still gives its bits per pixel where it has them, as every other format does.
bool hasOpaqueFormat(const SGigEFrameInfo& frame);

/// Whether the frame's lines have a size: it has a width and a pixel size.
bool hasLineSize(const SGigEFrameInfo& frame);

/// The whole lines of the frame's width, pixel format and paddings that `bytes` hold. Only for a frame of a line size.
uint32_t linesIn(const SGigEFrameInfo& frame, uint64_t bytes);

/// The size of the chunk payload that the trailer declares; nothing when it declares none, or 0.
std::optional<uint32_t> chunkPayloadSize(const Trailer& trailer, uint32_t leaderPayloadType);

/// The frame made of this leader, this trailer and `received` payload bytes. The trailer's height replaces the
/// leader's only where it says something: it is not 0, and not more than the leader's (a line-scan camera's last
/// frame may be shorter). A leader's payload type of 0 is the trailer's.
SGigEFrameInfo describeFrame(const SGigEFrameInfo& leader, const Trailer& trailer, uint32_t received);

/// The bytes that the pixels take, without padding; saturates.
uint64_t imageBytes(const SGigEFrameInfo& frame);

/// The bytes that the image takes with its paddings; saturates.
uint64_t imageExtent(const SGigEFrameInfo& frame);

/// The bytes, paddings included, of the image that `bytes` hold; a height of 0 becomes the lines that they hold.
/// Nothing, and the frame unchanged, when they hold less than its image, or it has no width or pixel size. A maker's
/// own pixel format that gives no pixel size is taken as it is.
std::optional<uint64_t> fitImage(SGigEFrameInfo& frame, uint64_t bytes);

/// The frame as its payload bears it out: an image's size ends where its paddings end. Nothing when the payload is
/// shorter than its leader and trailer say, or an image has no width or pixel size. Not for compressed frames, whose
/// leader describes the decoded image.
std::optional<SGigEFrameInfo> bearOut(SGigEFrameInfo frame, const Trailer& trailer);

} // namespace Gvsp
} // namespace Korva::KRGenTL
