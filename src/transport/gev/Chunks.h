#pragma once

#include "transport/gev/Gvsp.h"

#include <vector>

/// A chunk payload is a row of parts, each followed by a tag with its id and length, so it is read from its end.
namespace Korva::KRGenTL::Gvsp {

inline constexpr uint32_t chunkTagSize = 8;

struct ChunkPart {
    uint32_t type = 0; ///< as SPayloadPart::partType
    uint32_t id = 0;
    MutableBytes data;
};

/// GigE Vision sends the tags big-endian, USB3 Vision little-endian.
enum class TagOrder { bigEndian, littleEndian };

/// Appends the parts of an uncompressed payload, the last one first. A bad tag is logged and ends the walk with false.
bool walkChunks(MutableBytes payload, uint32_t payloadType, std::vector<ChunkPart>& parts,
                TagOrder order = TagOrder::bigEndian);

/// As walkChunks, for a payload whose leading part is a compressed image. That part must begin the payload exactly.
bool walkCompressedChunks(MutableBytes payload, uint32_t payloadType, std::vector<ChunkPart>& parts);

/// The image at the start of a payload whose tags are of no use; nothing when the payload is too short for it, or the
/// frame has no height to tell its end.
std::optional<ChunkPart> leadingImage(MutableBytes payload, const SGigEFrameInfo& frame);

} // namespace Korva::KRGenTL::Gvsp
