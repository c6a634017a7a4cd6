#include "api/common/FrameRecord.h"

#include "api/common/LiveSlots.h"
#include "api/common/TextArray.h"
#include "core/acquisition/FrameDescriptor.h"
#include "foundation/utils/NeverDestroyed.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace Korva::GenICam {
namespace {

struct SFrameHandle {
    SFrameHandle(const CFrame& held, FrameMarks keptMarks) : frame(held), marks(std::move(keptMarks)) {}

    CFrame frame;
    FrameMarks marks;
    std::mutex textsMutex; ///< the caller's threads may read the chunks of one frame at once
    std::vector<TextArray> chunkTexts;
};

using FrameHandles = TLiveSlots<SFrameHandle>;

/// The frames that are out: a record's frameHandle is a token of this table, not an address, so that one that names no
/// frame is told apart. Frames still held when the process ends stay held, for their streams may be gone by then.
FrameHandles& frameHandles()
{
    static NeverDestroyed<FrameHandles> handles;
    return *handles;
}

FrameHandles::Token tokenOf(const void* frameHandle)
{
    return reinterpret_cast<uintptr_t>(frameHandle);
}

/// A use of the frame that the record holds, or none after an error line.
FrameHandles::Use useOf(const IQX_Frame& record, const CCall& call)
{
    FrameHandles::Use use = frameHandles().use(tokenOf(record.frameHandle));
    if (!use)
        call.fail(IQX_ERR_FRAME_HANDLE, "The pFrame->frameHandle[%p] names no frame!", record.frameHandle);
    return use;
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
    const FrameHandles::Token token = frame.valid() ? frameHandles().add(frame, std::move(marks)) : 0;
    if (!token) {
        record = {};
        return frame.valid() ? IQX_ERR_FRAME_HANDLE : IQX_ERR_FRAME;
    }
    record.frameHandle = reinterpret_cast<void*>(token);
    record.pData = static_cast<uint8_t*>(const_cast<void*>(frame.getImage()));
    getFrameInfo(frame, record.frameInfo);
    return IQX_OK;
}

int releaseFrame(IQX_Frame& record, const char* name, DUzEre::CallSite site) noexcept
{
    if (!record.frameHandle)
        return IQX_ERR_FRAME_HANDLE;
    if (!frameHandles().retire(tokenOf(record.frameHandle))) {
        QX_LOG_AT(site, DUzEre::priorityError, "The %s[%p] names no frame!", name, record.frameHandle);
        return IQX_ERR_FRAME_HANDLE;
    }
    record.frameHandle = nullptr;
    record.pData = nullptr;
    return IQX_OK;
}

int cloneFrame(const CCall& call, const IQX_Frame& source, IQX_Frame& clone, FrameMarks marks)
{
    const FrameHandles::Use held = useOf(source, call);
    if (!held)
        return IQX_ERR_FRAME_HANDLE;
    // A record only ever holds a valid frame, so only a shortage of memory can fail this.
    if (addFrame(clone, held->frame.clone(), std::move(marks)) != IQX_OK)
        return call.fail(IQX_ERR_FRAME_HANDLE, "Clone frame handle is NULL! SerialNumber=[%s]", call.serialNumber());
    return IQX_OK;
}

int getChunkDataByIndex(const CCall& call, const IQX_Frame& record, uint32_t index, IQX_ChunkDataInfo& chunk)
{
    chunk = {};
    const FrameHandles::Use held = useOf(record, call);
    if (!held)
        return IQX_ERR_FRAME_HANDLE;
    uint32_t chunkId = 0;
    Infra::TVector<Infra::CString> names;
    if (!held->frame.getChunkDataByIndex(index, chunkId, names))
        return IQX_ERR_GENERAL;

    try {
        const std::lock_guard lock(held->textsMutex);
        const TextArray& kept = held->chunkTexts.emplace_back(names);
        chunk = {.chunkID = chunkId, .paramCnt = kept.count, .pParamNames = kept.texts.get()};
        return IQX_OK;
    } catch (const std::bad_alloc&) {
        return call.fail(IQX_ERR_NO_MEMORY, "Malloc chunk data param failed!. paramCnt[%u], SerialNumber=[%s]",
                         static_cast<unsigned>(names.size()), call.serialNumber());
    }
}

} // namespace Korva::GenICam
