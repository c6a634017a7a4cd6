// The flat variants that adapt their arguments.

#include "qxsdk/iqx_vi.h"

#include "api/common/FrameRecord.h"
#include "api/common/ImageProcessor.h"
#include "api/iqx/HandleCall.h"
#include "foundation/utils/NeverDestroyed.h"
#include "imaging/Encode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace Korva;
using namespace Korva::GenICam;
using DUzEre::CallSite;
using DUzEre::priorityError;
using DUzEre::priorityTrace;

namespace {

constexpr size_t LongestText = IQX_TEXT_SIZE - 1;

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

/// These callers size their texts themselves, and fill them with zeros.
void copyUnterminated(IQX_Text& to, const IQX_Text& from)
{
    std::copy(from, std::find(from, from + LongestText, '\0'), to);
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

int joinEntries(IQX_HANDLE handle, const char* name, uint32_t count, char* joined, CallSite site)
{
    // More entries than that would not fit the text anyway. The spare one keeps the array from being null.
    const size_t room = std::min<size_t>(count, LongestText);
    std::vector<IQX_EnumEntryInfo> entries(room + 1);
    IQX_EnumEntryList list{static_cast<uint32_t>(room * sizeof(IQX_EnumEntryInfo)), entries.data()};
    int result = IQX_GetEnumFeatureEntrys(handle, name, &list);

    std::string text = ":";
    for (size_t i = 0; result == IQX_OK && i < list.nEnumEntryBufferSize / sizeof(IQX_EnumEntryInfo); ++i)
        text.append(entries[i].symbol).append(":");
    if (text.size() > LongestText)
        result = IQX_ERR_BUFFER_TOO_SMALL;

    if (result == IQX_OK)
        text.copy(joined, text.size());
    else
        QX_LOG_AT(site, priorityError, "Get enum feature entrys falid! ErrorCode is [%d]", result);
    return result;
}

/// False, with the reason on the standard output, when the frame cannot be converted.
bool convertToBgr(IQX_HANDLE handle, const IQX_FrameInfo& frame, uint8_t* const* source, uint8_t* bgr)
{
    if (!bgr) {
        std::printf("g_pConvertBuf is NULL\n");
        return false;
    }

    // The caller's buffer has no room for the extra line of a Bayer image of odd height.
    const uint64_t room = uint64_t{frame.imageWidth} * frame.imageHeight * 3;
    const uint64_t needed =
        getConvertBufferSize(frame.imageWidth, frame.imageHeight, frame.imagePixelFormat, IQX_PIXEL_BGR8);
    std::vector<uint8_t> larger(needed > room ? needed : 0);
    const uint32_t params[IQX_VI_CONVERT_PARAM_COUNT] = {
        frame.imageWidth,     frame.imageHeight,   frame.imagePixelFormat,
        frame.imageSize,      frame.imagePaddingX, frame.imagePaddingY,
        IQX_DEMOSAIC_NEAREST, IQX_PIXEL_BGR8,      static_cast<uint32_t>(std::max(needed, room))};

    if (const int result = IQX_VI_PixelConvert(handle, params, source, larger.empty() ? bgr : larger.data())) {
        std::printf("image convert to BGR failed! ErrorCode[%d]", result);
        return false;
    }
    if (!larger.empty())
        std::copy_n(larger.data(), room, bgr);
    return true;
}

int saveBmp(IQX_HANDLE handle, const char* folder, const IQX_FrameInfo& frame, uint8_t* const* source,
            uint8_t* convertBuffer, CallSite site)
{
    QX_LOG_AT(site, priorityTrace, "begin.");
    const std::string path = std::string(folder) + "/" + std::to_string(frame.blockID) + ".bmp";
    Imaging::ImageView image{{*source, frame.imageSize}, frame.imageWidth, frame.imageHeight, frame.imagePixelFormat};
    if (path.size() > LongestText || Imaging::validate(image) == Imaging::Status::invalidImage) {
        QX_LOG_AT(site, priorityError, "The filePath is too long, or the frame is shorter than its image!");
        return IQX_ERR_PARAM;
    }

    if (image.format != IQX_PIXEL_MONO8 && image.format != IQX_PIXEL_BGR8) {
        if (!convertToBgr(handle, frame, source, convertBuffer))
            return IQX_OK;
        image = {{convertBuffer, image.pixelCount() * 3}, image.width, image.height, IQX_PIXEL_BGR8};
    }

    Imaging::FileBytes file;
    if (encodeBmp(image, file) == Imaging::Status::ok && Imaging::writeFile(path.c_str(), file))
        QX_LOG_AT(site, priorityTrace, "end, filePathAndName is [%s]", path.c_str());
    else
        QX_LOG_AT(site, priorityError, "Open file (%s) failed!\n", path.c_str());
    return IQX_OK;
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
    return withArguments({QX_ARG(pEntries)},
                         [&](CallSite site) { return joinEntries(handle, pFeatureName, entryNum, pEntries, site); });
}

int IQX_VI_GetFrame(IQX_HANDLE handle, IQX_FrameInfo* pFrame, uint32_t timeoutMs, uint8_t** ppData, void** pFrameHandle)
{
    if (const int result = checkArguments({QX_ARG(pFrame), QX_ARG(ppData), QX_ARG(pFrameHandle)}))
        return result;
    IQX_Frame frame{};
    if (const int result = IQX_GetFrame(handle, &frame, timeoutMs)) {
        std::printf("Get frame failed! ErrorCode[%d]\n", result);
        return result;
    }
    *pFrameHandle = frame.frameHandle;
    *ppData = frame.pData;
    std::memcpy(pFrame, &frame.frameInfo, offsetof(IQX_FrameInfo, reserved));
    return IQX_OK;
}

int IQX_VI_ReleaseFrame(IQX_HANDLE handle, const IQX_FrameInfo* pFrame, uint8_t** ppData, void* frameHandle)
{
    QX_LOG_TRACE("begin.");
    const auto release = [&](CCall& call, CIQXHandle&) {
        IQX_Frame frame{.frameHandle = frameHandle};
        releaseFrame(frame);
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
        {QX_ARG(filePath), QX_ARG(LbFrame), {pSrcData ? *pSrcData : nullptr, "pSrcData"}},
        [&](CallSite site) { return saveBmp(handle, filePath, *LbFrame, pSrcData, pConvertBuf, site); });
}
