#pragma once

#include "api/common/Call.h"
#include "qxsdk/core/Frame.h"

#include <memory>

// The frames that a C caller holds. A record's frameHandle names one reference to its frame, and the texts that were
// handed out for it; neither depends on the camera's handle. It names them for as long as the frame is out: a value
// that was released already, through any copy of the record, or never handed out names nothing, and frees nothing.

namespace Korva::GenICam {

/// For checkArguments(), after QX_ARG(pFrame): the record must hold a frame.
inline Argument heldFrame(const IQX_Frame* pFrame)
{
    return {pFrame ? pFrame->frameHandle : nullptr, "pFrame->frameHandle", IQX_ERR_FRAME_HANDLE};
}

/// What a record keeps until its frame is released, for those that handed the frame out: each can tell by a weak
/// pointer to its mark whether a frame of its own is still held, though the frame needs none of them.
struct FrameMarks {
    std::shared_ptr<const void> first;
    std::shared_ptr<const void> second;
};

/// A mark that nothing else keeps.
inline std::shared_ptr<const void> makeFrameMark()
{
    return std::make_shared<char>();
}

/// Makes the record hold and describe the frame, and leaves its reserved words alone. IQX_ERR_FRAME or
/// IQX_ERR_FRAME_HANDLE leave it cleared.
int addFrame(IQX_Frame& record, const CFrame& frame, FrameMarks marks = {});

/// Lets go of the record's frame and clears frameHandle and pData. IQX_ERR_FRAME_HANDLE, with the record as it was,
/// when it holds no frame: silently for a null frameHandle, and after an error line that calls it `name` for one that
/// names no frame. Of two threads that release copies of one record at once, one does and the other is told so.
int releaseFrame(IQX_Frame& record, const char* name = "pFrame->frameHandle", DUzEre::CallSite site = {}) noexcept;

/// A record that names no frame gets IQX_ERR_FRAME_HANDLE and an error line, here and below. The clone keeps
/// `marks`, not those of its source.
int cloneFrame(const CCall& call, const IQX_Frame& source, IQX_Frame& clone, FrameMarks marks = {});

/// `chunk` is cleared on failure.
int getChunkDataByIndex(const CCall& call, const IQX_Frame& record, uint32_t index, IQX_ChunkDataInfo& chunk);

} // namespace Korva::GenICam
