// The exports that convert, rearrange and save images. They work on the device that owns the stream of the handle's
// device, and log their begin line, and after a success their end line, at the trace level on every call.

#include "api/framegrabber/FGCall.h"

using namespace Korva::GenICam;
using DUzEre::CallSite;
using DUzEre::priorityTrace;

namespace {

/// Runs `operation` through the stream owner of `handle`, which must be connected. `whenClosed` answers otherwise.
template <class Operation>
int onStreamOwner(void* handle, int whenClosed, const Lines& begin, Operation operation, CallSite site)
{
    const auto body = [&](CCall& call, CFGHandle& owner) {
        return betweenLines(call, begin,
                            [&] { return owner.getCamera()->isConnected() ? operation(call, owner) : whenClosed; });
    };
    return withStreamOwner(handle, {}, body, site);
}

/// `what` names the choice that the record makes.
template <class Param>
int process(void* handle, Param& param, int (*operation)(const CCall&, Param&), const char* what, uint32_t choice,
            CallSite site = {})
{
    const Lines begin = imageLines(param, what, choice);
    return onStreamOwner(
        handle, IQX_ERR_NOT_OPEN, begin, [&](const CCall& call, CFGHandle&) { return operation(call, param); }, site);
}

} // namespace

int IQX_FG_PixelConvert(void* handle, IQX_PixelConvertParam* pstPixelConvertParam)
{
    if (const int result = QX_CHECK_IMAGE_RECORD(pstPixelConvertParam, pDstBuf))
        return result;
    return process(handle, *pstPixelConvertParam, pixelConvert, "eDstPixelFormat",
                   pstPixelConvertParam->eDstPixelFormat);
}

int IQX_FG_FlipImage(void* handle, IQX_FlipImageParam* pstFlipImageParam)
{
    if (const int result = QX_CHECK_IMAGE_RECORD(pstFlipImageParam, pDstBuf))
        return result;
    return process(handle, *pstFlipImageParam, flipImage, "eFlipType", pstFlipImageParam->eFlipType);
}

int IQX_FG_RotateImage(void* handle, IQX_RotateImageParam* pstRotateImageParam)
{
    if (const int result = QX_CHECK_IMAGE_RECORD(pstRotateImageParam, pDstBuf))
        return result;
    // This interface hands back the rotated size only.
    const uint32_t length = pstRotateImageParam->nDstDataLen;
    const int result =
        process(handle, *pstRotateImageParam, rotateImage, "eRotationAngle", pstRotateImageParam->eRotationAngle);
    pstRotateImageParam->nDstDataLen = length;
    return result;
}

int IQX_FG_SaveImageToFile(void* handle, IQX_SaveImageToFileParam* pstSaveFileParam)
{
    if (const int result = QX_CHECK_IMAGE_RECORD(pstSaveFileParam, pImagePath))
        return result;
    const IQX_SaveImageToFileParam& param = *pstSaveFileParam;
    if (const int result = checkSaveRecord(param))
        return result;
    const Lines begin =
        linesAt(priorityTrace,
                ", nWidth=[%u], nHeight=[%u], ePixelFormat=[%d], eImageType=[%d], pSrcData=[%p], "
                "nSrcDataLen=[%u], pImagePath=[%s], nQuality=[%u]",
                param.nWidth, param.nHeight, param.ePixelFormat, param.eImageType,
                static_cast<const void*>(param.pSrcData), param.nSrcDataLen, param.pImagePath, param.nQuality);
    // A save logs its begin line only for a connected device.
    const auto save = [&](CCall& call, CFGHandle& owner) {
        if (!owner.getCamera()->isConnected())
            return IQX_ERR_GENERAL;
        return betweenLines(call, begin, [&] { return owner.imageSaver().saveImageToFile(call, param); });
    };
    return withStreamOwner(handle, {}, save, {});
}

// Video recording is not offered.

int IQX_FG_OpenRecord(void*, const void*)
{
    return IQX_ERR_NOT_SUPPORTED;
}

int IQX_FG_InputOneFrame(void*, const void*)
{
    return IQX_ERR_NOT_SUPPORTED;
}

int IQX_FG_CloseRecord(void*)
{
    return IQX_ERR_NOT_SUPPORTED;
}
