#pragma once

#include "core/acquisition/BufferPool.h"
#include "qxsdk/core/Frame.h"

#include <map>
#include <vector>

namespace Korva::GenICam {

/// For each chunk id, one line "<feature> Value:<value>" for each feature in the chunk.
using ChunkMap = std::map<uint32_t, std::vector<Infra::CString>>;

/// All that a frame reports, copied at the fetch: a clone must not change when the buffer is filled again.
struct FrameMetadata {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t imageSize = 0;
    uint32_t pixelFormat = 0;
    uint32_t paddingX = 0;
    uint32_t paddingY = 0;
    uint32_t recvFrameTime = 0;
    uint32_t resendPacketCount = 0;
    uint32_t status = 0;
    uint32_t payloadType = CFrame::payloadUndefined;
    uint64_t blockId = 0;
    uint64_t timeStamp = 0;
    std::vector<uint32_t> partTypes; ///< of a chunk frame
    ChunkMap chunkMap;
    Memory::TWeakPtr<CInternalCamera> camera;
};

/// Lives in the extra area of a frame's block, so that all copies of the frame share it.
struct SFrameDescriptor {
    FrameMetadata metadata;
    CBufferLease lease; ///< empty in a clone
};

/// A frame over the `imageSize` bytes at `image`, which the descriptor's lease keeps valid.
CFrame makeFrame(uint8_t* image, SFrameDescriptor descriptor);

/// The metadata of a frame made by makeFrame() or cloned from one, read at once; null for any other, and logs nothing.
const FrameMetadata* frameMetadata(const CFrame& frame);

} // namespace Korva::GenICam
