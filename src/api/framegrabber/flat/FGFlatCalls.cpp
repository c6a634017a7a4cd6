// The flat variants that adapt their arguments.

#include "api/common/FlatVariants.h"
#include "api/common/FrameRecord.h"
#include "foundation/utils/NeverDestroyed.h"
#include "qxsdk/iqx_fg.h"

#include "api/framegrabber/FGCommon.h"

#include <cstddef>
#include <cstring>
#include <mutex>

using namespace Korva;
using namespace Korva::GenICam;
using DUzEre::CallSite;
using DUzEre::priorityError;
using DUzEre::priorityTrace;

namespace {

/// What the flat enumerations found. The records are those of the library's tables.
struct FlatLists {
    std::mutex mutex;
    IQX_FG_InterfaceList cards{};
    IQX_FG_DeviceList cameras{};
};

FlatLists& flatLists()
{
    static NeverDestroyed<FlatLists> lists;
    return *lists;
}

template <class List, class Enumerate>
int enumerate(List& list, uint32_t& count, Enumerate enumerateInto, uint32_t List::*found, CallSite site)
{
    const std::lock_guard lock(flatLists().mutex);
    const int result = enumerateInto(&list);
    if (result == IQX_OK)
        count = list.*found;
    else
        QX_LOG_AT(site, priorityError, "Enum interface fail! ErrorCode is [%d]", result);
    return result;
}

/// Copies the record at `index` of a list, which the index comes from outside of.
template <class Record, class Flat, class Flatten>
int assign(const Record* records, uint32_t count, int32_t index, Flat& flat, Flatten flatten, CallSite site)
{
    if (index < 0 || static_cast<uint32_t>(index) >= count) {
        QX_LOG_AT(site, priorityError, "index [%d] is invalid!", index);
        return IQX_ERR_PARAM;
    }
    flatten(records[index], flat);
    return IQX_OK;
}

void flattenCard(const IQX_FG_InterfaceInfo& card, IQX_FG_VI_InterfaceInfo& flat)
{
    flat.interfaceType = card.interfaceType;
    copyUnterminated(flat.interfaceKey, card.interfaceKey);
    copyUnterminated(flat.interfaceName, card.interfaceName);
    copyUnterminated(flat.serialNumber, card.serialNumber);
    copyUnterminated(flat.vendorName, card.vendorName);
    copyUnterminated(flat.modelName, card.modelName);
    copyUnterminated(flat.manufactureInfo, card.manufactureInfo);
    copyUnterminated(flat.deviceVersion, card.deviceVersion);
    flat.boardMode = flat.boardModeAgain = card.boardMode;
    flat.portNumber = flat.portNumberAgain = card.portNumber;
}

// The card's part of a camera's flat record is laid out as a card's flat record.
static_assert(offsetof(IQX_FG_VI_DeviceInfo, portNumberAgain) + sizeof(uint32_t) -
                  offsetof(IQX_FG_VI_DeviceInfo, interfaceType) ==
              sizeof(IQX_FG_VI_InterfaceInfo));

void flattenCamera(const IQX_FG_DeviceInfo& camera, IQX_FG_VI_DeviceInfo& flat)
{
    flat.deviceType = camera.deviceType;
    copyUnterminated(flat.deviceKey, camera.deviceKey);
    copyUnterminated(flat.deviceName, camera.deviceName);
    copyUnterminated(flat.serialNumber, camera.serialNumber);
    copyUnterminated(flat.vendorName, camera.vendorName);
    copyUnterminated(flat.modelName, camera.modelName);
    copyUnterminated(flat.manufactureInfo, camera.manufactureInfo);
    copyUnterminated(flat.deviceVersion, camera.deviceVersion);
    IQX_FG_VI_InterfaceInfo card;
    std::memcpy(&card, &flat.interfaceType, sizeof card);
    flattenCard(camera.interfaceInfo, card);
    std::memcpy(&flat.interfaceType, &card, sizeof card);
}

uint8_t* const* bytes(void* const* pointer)
{
    return reinterpret_cast<uint8_t* const*>(pointer);
}

} // namespace

int IQX_FG_VI_EnumInterface(uint32_t interfaceType, uint32_t* pCount)
{
    return withArguments({QX_ARG(pCount)}, [&](CallSite site) {
        const auto enumerateInto = [&](IQX_FG_InterfaceList* list) {
            return IQX_FG_EnumInterface(interfaceType, list);
        };
        return enumerate(flatLists().cards, *pCount, enumerateInto, &IQX_FG_InterfaceList::interfaceNum, site);
    });
}

int IQX_FG_VI_EnumDevices(uint32_t interfaceType, uint32_t* pCount)
{
    return withArguments({QX_ARG(pCount)}, [&](CallSite site) {
        const auto enumerateInto = [&](IQX_FG_DeviceList* list) { return IQX_FG_EnumDevices(interfaceType, list); };
        return enumerate(flatLists().cameras, *pCount, enumerateInto, &IQX_FG_DeviceList::deviceNum, site);
    });
}

int IQX_FG_VI_Assignment(IQX_FG_VI_InterfaceInfo* pInterfaceInfo, int32_t index)
{
    return withArguments({QX_ARG(pInterfaceInfo)}, [&](CallSite site) {
        QX_LOG_AT(site, priorityTrace, "degin.");
        const std::lock_guard lock(flatLists().mutex);
        const IQX_FG_InterfaceList& cards = flatLists().cards;
        const int result =
            assign(cards.interfaceInfoList, cards.interfaceNum, index, *pInterfaceInfo, flattenCard, site);
        QX_LOG_AT(site, priorityTrace, "end..");
        return result;
    });
}

int IQX_FG_VI_DeviceAssignment(IQX_FG_VI_DeviceInfo* pDeviceInfo, int32_t index)
{
    return withArguments({QX_ARG(pDeviceInfo)}, [&](CallSite site) {
        QX_LOG_AT(site, priorityTrace, "begin.");
        const std::lock_guard lock(flatLists().mutex);
        const IQX_FG_DeviceList& cameras = flatLists().cameras;
        const int result = assign(cameras.deviceInfoList, cameras.deviceNum, index, *pDeviceInfo, flattenCamera, site);
        QX_LOG_AT(site, priorityTrace, "end.");
        return result;
    });
}

int IQX_FG_VI_GetFrame(void* handle, IQX_FrameInfo* pFrame, uint32_t timeoutMs, void** ppImageData,
                       uint64_t* pFrameHandle)
{
    return withArguments({QX_ARG(pFrame), QX_ARG(ppImageData), QX_ARG(pFrameHandle)}, [&](CallSite) {
        IQX_Frame frame{};
        const auto get = [&](IQX_Frame& into) { return IQX_FG_GetFrame(handle, &into, timeoutMs); };
        if (const int result = getFlatFrame(get, frame, *pFrame))
            return result;
        *pFrameHandle = reinterpret_cast<uintptr_t>(frame.frameHandle);
        *ppImageData = frame.pData;
        return IQX_OK;
    });
}

int IQX_FG_VI_ReleaseFrame(IQX_FG_IF_HANDLE hIFDev, IQX_FrameInfo* pFrame, void** ppImageData, uint64_t frameHandle)
{
    QX_LOG_TRACE("begin.");
    const Argument heldFrame{frameHandle ? pFrame : nullptr, "frameHandle", IQX_ERR_FRAME_HANDLE};
    return withArguments({QX_ARG(pFrame), heldFrame, QX_ARG(ppImageData)}, [&](CallSite site) {
        // A camera handle would reach the same stream, but this call has only ever served the card.
        if (!IQX_FGCommon::getInstance().takesFramesBack(hIFDev, IQX_FGCommon::FrameReturn::cardsOnly)) {
            QX_LOG_AT(site, priorityError, "The handleSptr is NULL!");
            return IQX_ERR_HANDLE;
        }
        // The frame needs no stream to go: the card of a GigE camera has none, and leads to none once the camera is
        // closed; nor its card, once that is closed too.
        IQX_Frame frame{.frameHandle = reinterpret_cast<void*>(static_cast<uintptr_t>(frameHandle))};
        if (const int result = releaseFrame(frame, "frameHandle", site))
            return result;
        *ppImageData = nullptr;
        QX_LOG_AT(site, priorityTrace, "end.");
        return IQX_OK;
    });
}

int IQX_FG_VI_GetEnumFeatureEntrys(void* handle, const char* pFeatureName, uint32_t entryNum, char* pEntries)
{
    return withArguments({QX_ARG(pEntries)}, [&](CallSite site) {
        const auto getEntries = [&](IQX_EnumEntryList& list) {
            return IQX_FG_GetEnumFeatureEntrys(handle, pFeatureName, &list);
        };
        return joinEntries(getEntries, entryNum, pEntries, "Get enum feature entrys is falied!", site);
    });
}

int IQX_FG_VI_PixelConvert(void* handle, const uint32_t* pParams, void* const* ppSrcData, void* pDstBuf)
{
    return withArguments({QX_ARG(pParams), QX_ARG(ppSrcData)}, [&](CallSite site) {
        QX_LOG_AT(site, priorityTrace, "begin.");
        IQX_PixelConvertParam param{.nWidth = pParams[IQX_FG_VI_CONVERT_WIDTH],
                                    .nHeight = pParams[IQX_FG_VI_CONVERT_HEIGHT],
                                    .ePixelFormat = pParams[IQX_FG_VI_CONVERT_PIXEL_FORMAT],
                                    .pSrcData = *bytes(ppSrcData),
                                    .nSrcDataLen = pParams[IQX_FG_VI_CONVERT_SRC_DATA_LEN],
                                    .nPaddingX = pParams[IQX_FG_VI_CONVERT_PADDING_X],
                                    .nPaddingY = pParams[IQX_FG_VI_CONVERT_PADDING_Y],
                                    .eBayerDemosaic = pParams[IQX_FG_VI_CONVERT_BAYER_DEMOSAIC],
                                    .eDstPixelFormat = pParams[IQX_FG_VI_CONVERT_DST_PIXEL_FORMAT],
                                    .pDstBuf = static_cast<uint8_t*>(pDstBuf),
                                    .nDstBufSize = pParams[IQX_FG_VI_CONVERT_DST_BUF_SIZE],
                                    .nDstDataLen = pParams[IQX_FG_VI_CONVERT_DST_DATA_LEN]};
        if (const int result = IQX_FG_PixelConvert(handle, &param)) {
            QX_LOG_AT(site, priorityError, "Pixel convert failed! ErrorCode[%d]\n", result);
            return result;
        }
        QX_LOG_AT(site, priorityTrace, "end.");
        return IQX_OK;
    });
}

int IQX_FG_VI_SaveImageToBmp(void* handle, const char* filePath, const IQX_FrameInfo* LbFrame, void* const* ppSrcData,
                             void* pConvertBuf)
{
    const Argument source{ppSrcData ? *ppSrcData : nullptr, "pSrcData"};
    return withArguments({QX_ARG(filePath), QX_ARG(LbFrame), source}, [&](CallSite site) {
        const auto convert = [&](const uint32_t* params, uint8_t* const* from, uint8_t* to) {
            return IQX_FG_VI_PixelConvert(handle, params, reinterpret_cast<void* const*>(from), to);
        };
        return saveFlatBmp(convert, filePath, *LbFrame, bytes(ppSrcData), static_cast<uint8_t*>(pConvertBuf),
                           {.reportsFailures = true}, site);
    });
}
