#pragma once

#include "sim/Frame.h"

#include <string>

/// The camera's side of image compression. An encoder takes a frame whose payload begins with its image.
namespace Sim {

struct LosslessOptions {
    uint32_t groupSize = 16;
    unsigned minBitWidth = 0;      ///< a group takes at least this many bits for each value
    uint32_t configuredHeight = 0; ///< if not the frame's: the frame ended early
};

Bytes encodeLossless(const Frame& frame, const LosslessOptions& options = {});

struct NearEncoding {
    Bytes payload;
    /// What a decoder must make of it, with 0 where the format carries nothing. A sample is within NEAR of the
    /// original, except below one that is much brighter than both its neighbours: there the format can only repeat it.
    Bytes reconstruction;
    size_t skipBitsSet = 0;
    size_t skipBitsClear = 0;
    size_t escapes = 0;
};

/// For BayerRG8 and RGB8. It computes as ITU-T T.87 does and uses no tables.
NearEncoding encodeNearLossless(const Frame& frame, int near, uint32_t configuredHeight = 0);

/// Writes the six files with which a decoder reverses encodeNearLossless. They are not those of any real camera.
void writeDecodingTables(const std::string& folder);

/// A frame of a noisy ramp with bright bands and upright lines. It uses every kind of near-lossless code, and yet all
/// its samples can be coded within NEAR.
Frame compressibleFrame(uint32_t width, uint32_t height, uint32_t pixelFormat, uint64_t seed = 1);

/// Puts `coded` in the place of the frame's image, and keeps its chunks.
void replaceImage(Frame& frame, ByteView coded);

/// The nodes by which a camera says that it compresses, for CameraConfig::extraNodes.
std::string compressionNodes(bool nearLossless);

} // namespace Sim
