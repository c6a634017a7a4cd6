#include "api/common/FrameRecord.h"

#include "api/common/TextArray.h"

#include <utility>
#include <vector>

namespace Korva::GenICam {
namespace {

struct SFrameHandle {
    CFrame frame;
    std::vector<TextArray> chunkTexts;
};

SFrameHandle& handleOf(const IQX_Frame& record)
{
    return *static_cast<SFrameHandle*>(record.frameHandle);
}

IQX_FrameInfo getFrameInfo(CFrame& frame)
{
    return {.blockID = frame.getBlockId(),
            .frameStatus = frame.getFrameStatus(),
            .imageWidth = frame.getImageWidth(),
            .imageHeight = frame.getImageHeight(),
            .imageSize = frame.getImageSize(),
            .imagePixelFormat = frame.getImagePixelFormat(),
            .imageTimeStamp = frame.getImageTimeStamp(),
            .chunkCount = frame.getChunkCount(),
            .imagePaddingX = frame.getImagePadddingX(),
            .imagePaddingY = frame.getImagePadddingY(),
            .imageRecvFrameTime = frame.getImageRecvFrameTime()};
}

} // namespace

int addFrame(IQX_Frame& record, const CFrame& frame)
{
    record = {};
    if (!frame.valid())
        return IQX_ERR_FRAME;
    auto* const handle = new (std::nothrow) SFrameHandle{frame};
    if (!handle)
        return IQX_ERR_FRAME_HANDLE;
    record.frameHandle = handle;
    record.pData = static_cast<uint8_t*>(const_cast<void*>(frame.getImage()));
    record.frameInfo = getFrameInfo(handle->frame);
    return IQX_OK;
}

void releaseFrame(IQX_Frame& record) noexcept
{
    delete static_cast<SFrameHandle*>(std::exchange(record.frameHandle, nullptr));
    record.pData = nullptr;
}

int cloneFrame(const CCall& call, const IQX_Frame& source, IQX_Frame& clone)
{
    // A record only ever holds a valid frame, so only a shortage of memory can fail this.
    if (addFrame(clone, handleOf(source).frame.clone()) != IQX_OK)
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
