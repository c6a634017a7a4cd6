// The flat variants that adapt their arguments.

#include "qxsdk/iqx_vi.h"

#include "api/common/FlatVariants.h"
#include "api/common/FrameRecord.h"
#include "api/iqx/HandleCall.h"
#include "foundation/utils/NeverDestroyed.h"

using namespace Korva;
using namespace Korva::GenICam;
using DUzEre::CallSite;
using DUzEre::priorityError;
using DUzEre::priorityTrace;

namespace {

/// What IQX_VI_EnumDevices found. The records are those of the library's device table.
struct FlatList {
    std::mutex mutex;
    IQX_DeviceList devices{};
};

FlatList& flatList()
{
    static NeverDestroyed<FlatList> list;
    return *list;
}

void flatten(const IQX_DeviceInfo& device, IQX_VI_DeviceInfo& flat)
{
    flat.cameraType = device.cameraType;
    copyUnterminated(flat.cameraKey, device.cameraKey);
    copyUnterminated(flat.cameraName, device.cameraName);
    copyUnterminated(flat.serialNumber, device.serialNumber);
    copyUnterminated(flat.vendorName, device.vendorName);
    copyUnterminated(flat.modelName, device.modelName);
    copyUnterminated(flat.manufactureInfo, device.manufactureInfo);
    copyUnterminated(flat.deviceVersion, device.deviceVersion);
    copyUnterminated(flat.ipAddress, device.cameraInfo.gigeCameraInfo.ipAddress);
    flat.interfaceType = device.interfaceType;
    copyUnterminated(flat.interfaceName, device.interfaceName);
}

} // namespace

int IQX_VI_EnumDevices(uint32_t interfaceType, uint32_t* pCount)
{
    return withArguments({QX_ARG(pCount)}, [&](CallSite site) {
        const std::lock_guard lock(flatList().mutex);
        const int result = IQX_EnumDevices(&flatList().devices, interfaceType);
        if (result == IQX_OK)
            *pCount = flatList().devices.count;
        else
            QX_LOG_AT(site, priorityError, "Enum device fail! ErrorCode is [%d]", result);
        return result;
    });
}

int IQX_VI_Assignment(IQX_VI_DeviceInfo* pDeviceInfo, int32_t index)
{
    return withArguments({QX_ARG(pDeviceInfo)}, [&](CallSite site) {
        QX_LOG_AT(site, priorityTrace, "begin.");
        const std::lock_guard lock(flatList().mutex);
        if (static_cast<uint32_t>(index) >= flatList().devices.count) {
            QX_LOG_AT(site, priorityError, "index [%d] is invalid!", index);
            return IQX_ERR_PARAM;
        }
        flatten(flatList().devices.pDevInfo[index], *pDeviceInfo);
        QX_LOG_AT(site, priorityTrace, "end.");
        return IQX_OK;
    });
}

int IQX_VI_GIGE_SetTransmissionType(IQX_HANDLE handle, const IQX_TransmissionType* pTransmissionType)
{
    return withArguments({QX_ARG(pTransmissionType)},
                         [&](CallSite) { return IQX_GIGE_SetTransmissionType(handle, *pTransmissionType); });
}

int IQX_VI_GetEnumFeatureEntrys(IQX_HANDLE handle, const char* pFeatureName, uint32_t entryNum, char* pEntries)
{
    return withArguments({QX_ARG(pEntries)}, [&](CallSite site) {
        const auto getEntries = [&](IQX_EnumEntryList& list) {
            return IQX_GetEnumFeatureEntrys(handle, pFeatureName, &list);
        };
        return joinEntries(getEntries, entryNum, pEntries, "Get enum feature entrys falid!", site);
    });
}

int IQX_VI_GetFrame(IQX_HANDLE handle, IQX_FrameInfo* pFrame, uint32_t timeoutMs, uint8_t** ppData, void** pFrameHandle)
{
    if (const int result = checkArguments({QX_ARG(pFrame), QX_ARG(ppData), QX_ARG(pFrameHandle)}))
        return result;
    IQX_Frame frame{};
    const auto get = [&](IQX_Frame& into) { return IQX_GetFrame(handle, &into, timeoutMs); };
    if (const int result = getFlatFrame(get, frame, *pFrame))
        return result;
    *pFrameHandle = frame.frameHandle;
    *ppData = frame.pData;
    return IQX_OK;
}

int IQX_VI_ReleaseFrame(IQX_HANDLE handle, const IQX_FrameInfo* pFrame, uint8_t** ppData, void* frameHandle)
{
    QX_LOG_TRACE("begin.");
    const auto release = [&](CCall& call, CIQXHandle&) {
        IQX_Frame frame{.frameHandle = frameHandle};
        if (const int result = releaseFrame(frame, "frameHandle", call.site()))
            return result;
        *ppData = nullptr;
        QX_LOG_AT(call.site(), priorityTrace, "end.");
        return IQX_OK;
    };
    return withHandle(handle,
                      {.needs = {QX_ARG(pFrame), {frameHandle, "frameHandle", IQX_ERR_FRAME_HANDLE}, QX_ARG(ppData)},
                       .gate = Gate::none,
                       .lookupPriority = priorityTrace},
                      release);
}

int IQX_VI_PixelConvert(IQX_HANDLE handle, const uint32_t* pParams, uint8_t* const* pSrcData, uint8_t* pDstBuf)
{
    if (const int result = checkArguments({QX_ARG(pParams), QX_ARG(pSrcData)}))
        return result;
    IQX_PixelConvertParam param{.nWidth = pParams[IQX_VI_CONVERT_WIDTH],
                                .nHeight = pParams[IQX_VI_CONVERT_HEIGHT],
                                .ePixelFormat = pParams[IQX_VI_CONVERT_PIXEL_FORMAT],
                                .pSrcData = *pSrcData,
                                .nSrcDataLen = pParams[IQX_VI_CONVERT_SRC_DATA_LEN],
                                .nPaddingX = pParams[IQX_VI_CONVERT_PADDING_X],
                                .nPaddingY = pParams[IQX_VI_CONVERT_PADDING_Y],
                                .eBayerDemosaic = pParams[IQX_VI_CONVERT_BAYER_DEMOSAIC],
                                .eDstPixelFormat = pParams[IQX_VI_CONVERT_DST_PIXEL_FORMAT],
                                .pDstBuf = pDstBuf,
                                .nDstBufSize = pParams[IQX_VI_CONVERT_DST_BUF_SIZE]};
    const int result = IQX_PixelConvert(handle, &param);
    if (result != IQX_OK)
        QX_LOG_ERROR("Pixel convert failed! ErrorCode[%d]", result);
    return result;
}

int IQX_VI_SaveImageToBmp(IQX_HANDLE handle, const char* filePath, const IQX_FrameInfo* LbFrame,
                          uint8_t* const* pSrcData, uint8_t* pConvertBuf)
{
    return withArguments(
        {QX_ARG(filePath), QX_ARG(LbFrame), {pSrcData ? *pSrcData : nullptr, "pSrcData"}}, [&](CallSite site) {
            const auto convert = [&](const uint32_t* params, uint8_t* const* source, uint8_t* destination) {
                return IQX_VI_PixelConvert(handle, params, source, destination);
            };
            return saveFlatBmp(convert, filePath, *LbFrame, pSrcData, pConvertBuf, {.reportsFailures = false}, site);
        });
}
