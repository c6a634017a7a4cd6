#include "api/common/FrameRecord.h"

#include "api/common/TextArray.h"
#include "core/acquisition/FrameDescriptor.h"

#include <utility>
#include <vector>

namespace Korva::GenICam {
namespace {

struct SFrameHandle {
    CFrame frame;
    std::vector<TextArray> chunkTexts;
    FrameMarks marks;
};

SFrameHandle& handleOf(const IQX_Frame& record)
{
    return *static_cast<SFrameHandle*>(record.frameHandle);
}

/// What the frame's getters answer, read in one step.
void copyFrameInfo(const FrameMetadata& frame, IQX_FrameInfo& info)
{
    info.blockID = frame.blockId;
    info.frameStatus = frame.status;
    info.imageWidth = frame.width;
    info.imageHeight = frame.height;
    info.imageSize = frame.imageSize;
    info.imagePixelFormat = frame.pixelFormat;
    info.imageTimeStamp = frame.timeStamp;
    info.chunkCount = static_cast<uint32_t>(frame.chunkMap.size());
    info.imagePaddingX = frame.paddingX;
    info.imagePaddingY = frame.paddingY;
    info.imageRecvFrameTime = frame.recvFrameTime;
}

void getFrameInfo(const CFrame& frame, IQX_FrameInfo& info)
{
    if (const FrameMetadata* metadata = frameMetadata(frame)) {
        copyFrameInfo(*metadata, info);
        return;
    }
    // What the frame's own getters answer without metadata.
    QX_LOG_ERROR("desc is NULL");
    copyFrameInfo({.pixelFormat = static_cast<uint32_t>(pixelTypeUndefined)}, info);
}

} // namespace

int addFrame(IQX_Frame& record, const CFrame& frame, FrameMarks marks)
{
    auto* const handle = frame.valid() ? new (std::nothrow) SFrameHandle{frame, {}, std::move(marks)} : nullptr;
    if (!handle) {
        record = {};
        return frame.valid() ? IQX_ERR_FRAME_HANDLE : IQX_ERR_FRAME;
    }
    record.frameHandle = handle;
    record.pData = static_cast<uint8_t*>(const_cast<void*>(frame.getImage()));
    getFrameInfo(handle->frame, record.frameInfo);
    return IQX_OK;
}

void releaseFrame(IQX_Frame& record) noexcept
{
    delete static_cast<SFrameHandle*>(std::exchange(record.frameHandle, nullptr));
    record.pData = nullptr;
}

int cloneFrame(const CCall& call, const IQX_Frame& source, IQX_Frame& clone, FrameMarks marks)
{
    // A record only ever holds a valid frame, so only a shortage of memory can fail this.
    if (addFrame(clone, handleOf(source).frame.clone(), std::move(marks)) != IQX_OK)
        return call.fail(IQX_ERR_FRAME_HANDLE, "Clone frame handle is NULL! SerialNumber=[%s]", call.serialNumber());
    return IQX_OK;
}

int getChunkDataByIndex(const CCall& call, const IQX_Frame& record, uint32_t index, IQX_ChunkDataInfo& chunk)
{
    chunk = {};
    SFrameHandle& handle = handleOf(record);
    uint32_t chunkId = 0;
    Infra::TVector<Infra::CString> names;
    if (!handle.frame.getChunkDataByIndex(index, chunkId, names))
        return IQX_ERR_GENERAL;

    try {
        const TextArray& kept = handle.chunkTexts.emplace_back(names);
        chunk = {.chunkID = chunkId, .paramCnt = kept.count, .pParamNames = kept.texts.get()};
        return IQX_OK;
    } catch (const std::bad_alloc&) {
        return call.fail(IQX_ERR_NO_MEMORY, "Malloc chunk data param failed!. paramCnt[%u], SerialNumber=[%s]",
                         static_cast<unsigned>(names.size()), call.serialNumber());
    }
}

} // namespace Korva::GenICam
