#pragma once

#include "api/common/Call.h"
#include "qxsdk/core/Frame.h"

// The frames that a C caller holds. A record's frameHandle owns one reference to its frame, and the texts that were
// handed out for it; neither depends on the camera's handle.

namespace Korva::GenICam {

/// For checkArguments(), after QX_ARG(pFrame): the record must hold a frame.
inline Argument heldFrame(const IQX_Frame* pFrame)
{
    return {pFrame ? pFrame->frameHandle : nullptr, "pFrame->frameHandle", IQX_ERR_FRAME_HANDLE};
}

/// Makes the record hold and describe the frame, and leaves its reserved words alone. IQX_ERR_FRAME or
/// IQX_ERR_FRAME_HANDLE leave it cleared.
int addFrame(IQX_Frame& record, const CFrame& frame);

/// Lets go of the frame, if the record holds one, and clears frameHandle and pData.
void releaseFrame(IQX_Frame& record) noexcept;

/// `source` must hold a frame, as must `record` below.
int cloneFrame(const CCall& call, const IQX_Frame& source, IQX_Frame& clone);

/// `chunk` is cleared on failure.
int getChunkDataByIndex(const CCall& call, const IQX_Frame& record, uint32_t index, IQX_ChunkDataInfo& chunk);

} // namespace Korva::GenICam
