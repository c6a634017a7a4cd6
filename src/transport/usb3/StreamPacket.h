#pragma once

#include "foundation/utils/ByteReader.h"

#include <cstdint>
#include <optional>

/// The USB3 Vision stream: each block is a leader transfer, payload transfers and a trailer transfer. Every field is
/// little-endian.
namespace Korva::KRGenTL::U3vStream {

inline constexpr uint32_t LeaderMagic = 0x4C563355;  ///< "U3VL"
inline constexpr uint32_t TrailerMagic = 0x54563355; ///< "U3VT"
inline constexpr uint32_t MaxLeaderSize = 512;
inline constexpr uint32_t MaxTrailerSize = 512;
inline constexpr uint16_t ImagePayload = 0x0001;
inline constexpr uint16_t ImageWithExtendedChunks = 0x4001;
/// The size of each payload transfer but the last two.
inline constexpr uint32_t PayloadTransferSize = 0x344000;

/// The streaming interface registers, from the SIRM's address.
namespace Sirm {
inline constexpr uint64_t Info = 0x00;
inline constexpr uint64_t Control = 0x04;
inline constexpr uint64_t RequiredPayloadSize = 0x08;
inline constexpr uint64_t RequiredLeaderSize = 0x10;
inline constexpr uint64_t RequiredTrailerSize = 0x14;
inline constexpr uint64_t MaximumLeaderSize = 0x18;
inline constexpr uint64_t PayloadTransferSize = 0x1C;
inline constexpr uint64_t PayloadTransferCount = 0x20;
inline constexpr uint64_t PayloadFinalTransfer1Size = 0x24;
inline constexpr uint64_t PayloadFinalTransfer2Size = 0x28;
inline constexpr uint64_t MaximumTrailerSize = 0x2C;
inline constexpr uint32_t StreamEnable = 1;
} // namespace Sirm

struct Leader {
    uint16_t size = 0;
    uint64_t blockId = 0;
    uint16_t payloadType = 0;
    uint64_t timestamp = 0;
    // Image payloads only.
    uint32_t pixelFormat = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t paddingX = 0;
};

/// Nothing unless the bytes begin with the leader's magic and hold all that its payload type has.
std::optional<Leader> parseLeader(Bytes transfer);

struct Trailer {
    uint64_t blockId = 0;
    uint16_t status = 0;
    uint64_t validPayloadSize = 0;
    /// The lines that an image payload holds; 0 when the trailer does not say, as one of another payload type or one
    /// too short to carry the field.
    uint32_t height = 0;
};

/// Nothing unless the bytes begin with the trailer's magic and hold its fields up to the valid payload size.
std::optional<Trailer> parseTrailer(Bytes transfer);

/// The bytes of the payload as the trailer tells them, where it says something: a camera of older firmware leaves the
/// valid payload size 0, and then the `arrived` bytes stand.
uint64_t validPayloadOf(const Trailer& trailer, uint64_t arrived);

/// A frame's geometry and bytes, taken from its leader and trailer so that they agree with each other.
struct FrameShape {
    uint32_t height = 0;
    uint32_t size = 0; ///< bytes of the payload
    bool incomplete = false;
};

/// The lines of an image payload: the trailer's height stands in for the leader's where it says something, not 0 and
/// not more than the leader's (a shorter last frame), or where the leader says 0.
uint32_t heightOf(const Leader& leader, const Trailer& trailer);

/// The frame of `size` bytes, whose lines are counted as a GigE Vision frame's are. An image payload's bytes are those
/// of its lines: where neither leader nor trailer gives a height, the whole lines that it holds; where its lines need
/// more than it holds, the lines that it holds, and it is incomplete. Nothing for an image whose lines cannot be told:
/// one of no width or pixel size (other than in a maker's own format that gives none), or without one whole line.
std::optional<FrameShape> shapeOf(const Leader& leader, const Trailer& trailer, uint32_t size);

/// How a payload of a size is cut into transfers.
struct TransferGeometry {
    uint32_t transferSize = PayloadTransferSize;
    uint32_t transferCount = 0;
    uint32_t finalTransfer1 = 0;
    uint32_t finalTransfer2 = 0;

    uint64_t payloadSize() const { return uint64_t{transferSize} * transferCount + finalTransfer1 + finalTransfer2; }
};

/// `alignmentExponent` is bits 24 to 31 of the SIRM information register. Nothing when the alignment is too large.
std::optional<TransferGeometry> transferGeometry(uint32_t payloadSize, uint32_t alignmentExponent);

/// The bytes of a variable-length image: each line padded to 4 bytes, plus `extraSize`. Never beyond `bound`.
uint64_t variableImageSize(uint32_t pixelFormat, uint32_t width, uint32_t height, uint32_t extraSize, uint64_t bound);

} // namespace Korva::KRGenTL::U3vStream
