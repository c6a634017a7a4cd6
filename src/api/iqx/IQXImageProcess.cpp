// The exports that convert, rearrange and save images.

#include "api/common/ImageProcessor.h"
#include "api/iqx/HandleCall.h"

using namespace Korva::GenICam;
using DUzEre::CallSite;
using DUzEre::priorityTrace;

namespace {

CallFrame lookUpOnly()
{
    return {.gate = Gate::none, .lookupPriority = priorityTrace};
}

/// IQX_OK when the handle is neither busy nor closed.
int checkOpen(const CCall& call, CIQXHandle& owner, const char* title, int whenClosed)
{
    if (isBusy(owner, Gate::strict))
        return IQX_ERR_GENERAL;
    if (owner.getCamera()->isConnected())
        return IQX_OK;
    QX_LOG_AT(call.site(), owner.imageLogBudget().spend(DUzEre::priorityError),
              "%s failed because of device is closed or offline! SerialNumber=[%s]", title, call.serialNumber());
    return whenClosed;
}

/// `what` names the choice that the record makes.
template <class Param>
int process(IQX_HANDLE handle, Param& param, int (*operation)(const CCall&, Param&), const char* title,
            const char* what, uint32_t choice, CallSite site = {})
{
    const Lines begin = imageLines(param, what, choice);
    const auto body = [&](CCall& call, CIQXHandle& owner) {
        call.begin(begin);
        if (const int result = checkOpen(call, owner, title, IQX_ERR_NOT_OPEN))
            return result;
        return call.endAnyway(operation(call, param));
    };
    return withHandle(handle, lookUpOnly(), body, site);
}

template <class Param>
int save(IQX_HANDLE handle, Param& param, int (CImageSaver::*operation)(const CCall&, Param&), const Lines& rest,
         CallSite site = {})
{
    const auto body = [&](CCall& call, CIQXHandle& owner) {
        if (const int result = checkOpen(call, owner, "Save image", IQX_ERR_GENERAL))
            return result;
        call.begin(linesAt(priorityTrace,
                           ", nWidth=[%u], nHeight=[%u], ePixelFormat=[%d], eImageType=[%d], pSrcData=[%p], "
                           "nSrcDataLen=[%u], %s",
                           param.nWidth, param.nHeight, param.ePixelFormat, param.eImageType,
                           static_cast<const void*>(param.pSrcData), param.nSrcDataLen, rest.detail));
        return call.endAnyway((owner.imageSaver().*operation)(call, param));
    };
    return withHandle(handle, lookUpOnly(), body, site);
}

int noVideo(CallSite site = {})
{
    QX_LOG_AT(site, DUzEre::priorityError, "not support record video!");
    return IQX_ERR_NOT_SUPPORTED;
}

} // namespace

int IQX_PixelConvert(IQX_HANDLE handle, IQX_PixelConvertParam* pstPixelConvertParam)
{
    if (const int result = QX_CHECK_IMAGE_RECORD(pstPixelConvertParam, pDstBuf))
        return result;
    return process(handle, *pstPixelConvertParam, pixelConvert, "Pixel convert", "eDstPixelFormat",
                   pstPixelConvertParam->eDstPixelFormat);
}

int IQX_FlipImage(IQX_HANDLE handle, IQX_FlipImageParam* pstFlipImageParam)
{
    if (const int result = QX_CHECK_IMAGE_RECORD(pstFlipImageParam, pDstBuf))
        return result;
    return process(handle, *pstFlipImageParam, flipImage, "Flip image", "eFlipType", pstFlipImageParam->eFlipType);
}

int IQX_RotateImage(IQX_HANDLE handle, IQX_RotateImageParam* pstRotateImageParam)
{
    if (const int result = QX_CHECK_IMAGE_RECORD(pstRotateImageParam, pDstBuf))
        return result;
    return process(handle, *pstRotateImageParam, rotateImage, "Rotate image", "eRotationAngle",
                   pstRotateImageParam->eRotationAngle);
}

int IQX_SaveImage(IQX_HANDLE handle, IQX_SaveImageParam* pstSaveImageParam)
{
    if (const int result = QX_CHECK_IMAGE_RECORD(pstSaveImageParam, pDstBuf))
        return result;
    IQX_SaveImageParam& param = *pstSaveImageParam;
    if (const int result = checkSaveRecord(param))
        return result;
    return save(handle, param, &CImageSaver::saveImage,
                linesAt(priorityTrace, "nQuality=[%u], nDstBufSize=[%u]", param.nQuality, param.nDstBufSize));
}

int IQX_SaveImageToFile(IQX_HANDLE handle, const IQX_SaveImageToFileParam* pstSaveFileParam)
{
    if (const int result = QX_CHECK_IMAGE_RECORD(pstSaveFileParam, pImagePath))
        return result;
    const IQX_SaveImageToFileParam& param = *pstSaveFileParam;
    if (const int result = checkSaveRecord(param))
        return result;
    return save(handle, param, &CImageSaver::saveImageToFile,
                linesAt(priorityTrace, "pImagePath=[%s], nQuality=[%u]", param.pImagePath, param.nQuality));
}

int IQX_OpenRecord(IQX_HANDLE, const void*)
{
    return noVideo();
}

int IQX_InputOneFrame(IQX_HANDLE, const void*)
{
    return noVideo();
}

int IQX_CloseRecord(IQX_HANDLE)
{
    return noVideo();
}
