/* The frame-grabber C interface of QXSDK: capture cards (CameraLink, CoaXPress, GigE) and the cameras behind them.
 *
 * The road. IQX_FG_EnumInterface lists the cards; IQX_FG_OpenInterface opens one. IQX_FG_EnumDevices lists the cameras
 * behind the cards of the last card enumeration; IQX_FG_OpenDevice opens one, which the card must be open for. Then
 * features, grabbing and images; then IQX_FG_CloseDevice and IQX_FG_CloseInterface.
 *
 * Handles. An IQX_FG_IF_HANDLE is an open card, an IQX_FG_DEV_HANDLE an open camera. Any value is safe to pass: one
 * that names no open handle is answered with IQX_ERR_HANDLE (or false), never followed. A call whose first argument is
 * a `void* handle` takes either kind. A camera behind a CameraLink or CoaXPress card streams through the card, so its
 * stream calls act on the card's stream, and the two handles see the same stream; a camera behind a GigE card streams
 * itself, and a GigE card's handle reaches the stream of the first camera opened behind it.
 *
 * Results. IQX_OK or one of the negative IQX_ERR_ codes of qxsdk/iqx_types.h; the reason for a failure is in the log.
 * The calls test, in this order: null pointers (IQX_ERR_PARAM), the handle (IQX_ERR_HANDLE), the objects that they need
 * (IQX_ERR_OBJECT_MISSING), then type, access and range; the open calls answer a null handle pointer with
 * IQX_ERR_HANDLE. A call that fails a test leaves what it would write as it was, except where its comment says
 * otherwise: IQX_FG_EnumInterface empties the list first, IQX_FG_GetEnumFeatureEntryNum writes 0, and
 * IQX_FG_GetEnumFeatureEntrys writes the size it needs with IQX_ERR_BUFFER_TOO_SMALL.
 *
 * Log. Most calls write a "begin" and an "end" line: at the information level for enumeration, opening, closing,
 * subscriptions and grabbing, at the trace level for features, images and the open-state questions. IQX_FG_GetFrame,
 * IQX_FG_ReleaseFrame, IQX_FG_CloneFrame and the statistics calls, which run at the frame rate, write neither, and
 * IQX_FG_ClearFrameBuffer only its begin line.
 *
 * Threads. Any thread may call anything. The frame procedure of IQX_FG_AttachGrabbing runs on a thread of the handle
 * that owns the stream, one frame at a time; the connection and message procedures run on the event threads of the
 * camera, at the same time as frames. A procedure may call back into this interface.
 */
#pragma once

#include "qxsdk/export.h"
#include "qxsdk/iqx_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** An open capture card. Opaque. */
typedef void* IQX_FG_IF_HANDLE;
/** An open camera behind a capture card. Opaque. */
typedef void* IQX_FG_DEV_HANDLE;

/* ---- Records ---- */

/** Bits of the interface-type mask of the enumerations. 0 is every kind; IQX_FG_INTERFACE_NONE, or all bits, is refused
 *  with IQX_ERR_NOT_SUPPORTED; other bits are ignored, but a mask of them alone lists what a discovery finds by
 *  default instead: the GigE cards with their cameras, and the GigE Vision, USB3 Vision, CameraLink serial and PCIe
 *  cameras, which open without a card and stream through none. */
typedef enum IQX_FG_EInterfaceType {
    IQX_FG_INTERFACE_ALL = 0,
    IQX_FG_INTERFACE_GIGE = 1, /**< GigE capture cards. */
    IQX_FG_INTERFACE_NONE = 2,
    IQX_FG_INTERFACE_CL = 4, /**< CameraLink capture cards. */
    IQX_FG_INTERFACE_CXP = 8 /**< CoaXPress capture cards. */
} IQX_FG_EInterfaceType;

/** IQX_FG_InterfaceInfo.interfaceType of a slot that the last enumeration left empty. */
#define IQX_FG_INTERFACE_UNDEFINED 0xFFFFFFFFu

/** What IQX_FG_DeviceInfo.deviceType says of the card that a camera sits behind. */
typedef enum IQX_FG_EDeviceType {
    IQX_FG_DEVICE_GIGE = 0, /**< Behind a GigE capture card. */
    IQX_FG_DEVICE_CL = 2,   /**< Behind a CameraLink capture card. */
    IQX_FG_DEVICE_CXP = 3   /**< Behind a CoaXPress capture card. */
} IQX_FG_EDeviceType;

/** The most cards or cameras that an enumeration keeps. */
#define IQX_FG_MAX_DEVICE_NUM 32

/** One port of a capture card. The texts are terminated. */
typedef struct IQX_FG_InterfaceInfo {
    uint32_t interfaceType; /**< An IQX_FG_EInterfaceType bit, or IQX_FG_INTERFACE_UNDEFINED. */
    uint8_t reserved0[32];
    IQX_Text interfaceKey; /**< Identifies the card's port; see IQX_FG_OpenInterfaceEx. */
    IQX_Text interfaceName;
    IQX_Text serialNumber;
    IQX_Text vendorName;
    IQX_Text modelName;
    IQX_Text manufactureInfo;
    IQX_Text deviceVersion;
    uint8_t reserved1[1280];
    uint32_t boardMode;  /**< How the card's ports are grouped. */
    uint32_t portNumber; /**< Of this port on the card. */
    uint8_t reserved2[504];
} IQX_FG_InterfaceInfo;
IQX_ASSERT_SIZE(IQX_FG_InterfaceInfo, 3620);

/** The cards of the last card enumeration. The records are the library's, and the next card enumeration rewrites them.
 */
typedef struct IQX_FG_InterfaceList {
    uint32_t interfaceNum;
    IQX_FG_InterfaceInfo* interfaceInfoList;
} IQX_FG_InterfaceList;

/** One camera behind a capture card. The texts are terminated. */
typedef struct IQX_FG_DeviceInfo {
    uint32_t deviceType; /**< An IQX_FG_EDeviceType; IQX_FG_INTERFACE_UNDEFINED for a camera behind no card. */
    uint8_t reserved0[32];
    IQX_Text deviceKey; /**< Begins with "CaptureCard_". */
    IQX_Text deviceName;
    IQX_Text serialNumber;
    IQX_Text vendorName;
    IQX_Text modelName;
    IQX_Text manufactureInfo;
    IQX_Text deviceVersion;
    uint8_t reserved1[1280];
    IQX_FG_InterfaceInfo interfaceInfo; /**< The card that the camera sits behind. */
} IQX_FG_DeviceInfo;
IQX_ASSERT_SIZE(IQX_FG_DeviceInfo, 6728);

/** The cameras of the last camera enumeration. The records are the library's, and the next camera enumeration
 *  rewrites them. */
typedef struct IQX_FG_DeviceList {
    uint32_t deviceNum;
    IQX_FG_DeviceInfo* deviceInfoList;
} IQX_FG_DeviceList;

/** What IQX_FG_OpenInterfaceEx, IQX_FG_OpenDevice and IQX_FG_OpenDeviceEx find a device by. */
typedef enum IQX_FG_EOpenMode {
    IQX_FG_BY_INDEX = 0,          /**< A uint32_t: the index in the last enumeration of the kind. */
    IQX_FG_BY_KEY = 1,            /**< A text: interfaceKey or deviceKey; a camera's also without "CaptureCard_". */
    IQX_FG_BY_DEVICE_USER_ID = 2, /**< A text: the device's user-defined name. */
    IQX_FG_BY_IP_ADDRESS = 3      /**< A text: the dotted address of a camera behind a GigE card. Not for cards. */
} IQX_FG_EOpenMode;

/** A device sent an event; here are its own bytes. Laid out as IQX_SMsgChannelArgEx. */
typedef struct IQX_FG_SMsgChannelArg {
    uint16_t eventID;
    uint16_t channelID; /**< The stream channel that the event refers to. */
    uint64_t blockID;
    uint64_t timestamp;
    const uint8_t* eventData; /**< Valid only during the call of the procedure. */
    uint32_t eventDataLen;
} IQX_FG_SMsgChannelArg;
IQX_ASSERT_SIZE(IQX_FG_SMsgChannelArg, 40);

typedef void (*IQX_FG_MsgChannelCallBack)(const IQX_FG_SMsgChannelArg* pArg, void* pUser);

/* ---- Enumeration ---- */

/** Runs a discovery of the capture cards of the kinds in the mask (IQX_FG_EInterfaceType bits) and lists at most
 *  IQX_FG_MAX_DEVICE_NUM of them; finding none is a success. The list points into the library's records.
 *  IQX_ERR_NOT_SUPPORTED for a refused mask, with a zeroed list; IQX_ERR_REGRAB_ACTIVE when the discovery failed. */
QX_API int IQX_FG_EnumInterface(uint32_t interfaceType, IQX_FG_InterfaceList* pInterfaceList);

/** Lists the cameras behind the cards of the kinds in the mask, each described with the card that it sits behind: one
 *  of the last IQX_FG_EnumInterface, or one that a discovery of any front end has found since. A camera behind a card
 *  that neither knows is neither listed nor counted: enumerate the cards first, and again once a card is plugged in.
 *  A camera of another technology, which a mask without any card's bit finds too, is described alone, its card
 *  record that of an empty slot (interfaceType IQX_FG_INTERFACE_UNDEFINED). Each counted record describes a camera.
 *  IQX_ERR_NOT_SUPPORTED for a refused mask; IQX_ERR_REGRAB_ACTIVE when the discovery failed. */
QX_API int IQX_FG_EnumDevices(uint32_t interfaceType, IQX_FG_DeviceList* pDeviceList);

/* ---- Opening and closing ----
 *
 * A card or camera has one handle, however often it is opened. The handle is written, and stays until it is closed,
 * also when the open fails after finding the device: close it then. */

/** Opens the card at `index` of the last IQX_FG_EnumInterface with control access, and its stream (not that of a GigE
 *  card, whose cameras stream themselves). IQX_ERR_PARAM for an index outside the list; IQX_ERR_REFUSED when the card
 *  refuses the connection. A card that another interface of the library has connected is opened as it is, and stays
 *  that interface's: the handle's close leaves it connected. */
QX_API int IQX_FG_OpenInterface(uint32_t index, IQX_FG_IF_HANDLE* hIFDev);

/** As IQX_FG_OpenInterface, by an IQX_FG_EOpenMode and what `pIdentifier` points to. A key may also name the card's
 * port by the text after its first ':' as the cameras behind it report it. IQX_ERR_PARAM for a mode, index or text that
 * finds no card; IQX_ERR_ALREADY_CONNECTED when the card is open. */
QX_API int IQX_FG_OpenInterfaceEx(uint32_t mode, const void* pIdentifier, IQX_FG_IF_HANDLE* hIFDev);

/** Opens a camera of the last IQX_FG_EnumDevices, found by an IQX_FG_EOpenMode, and pairs it with the open card that it
 *  sits behind. IQX_ERR_PARAM for a mode or index that finds no camera; IQX_ERR_HANDLE for a text that finds none;
 *  IQX_ERR_NOT_OPEN when its card has not been opened, or is not known; IQX_ERR_ALREADY_CONNECTED when it is open;
 *  IQX_ERR_REFUSED when it refuses the connection. */
QX_API int IQX_FG_OpenDevice(uint32_t mode, const void* pIdentifier, IQX_FG_DEV_HANDLE* hDev);

/** As IQX_FG_OpenDevice. Behind a CameraLink card it also keeps the card in step with the camera: it sets the card's
 *  "ColorType" for the camera's pixel formats now, and later copies to the card what IQX_FG_SetIntFeatureValue writes
 *  to "Width" or "Height" (rounded to the card's increment), what IQX_FG_SetEnumFeatureSymbol writes to "PixelFormat"
 *  or "DeviceTapGeometry" (then "Height" and "Width"), the geometry after "Binning" or "LineSpellingSelector", and
 * those four features after IQX_FG_LoadDeviceCfg. A copy that the card refuses is only logged. The camera is connected
 * before it is paired, so a failure after IQX_ERR_REFUSED leaves it connected: close it. */
QX_API int IQX_FG_OpenDeviceEx(uint32_t mode, const void* pIdentifier, IQX_FG_DEV_HANDLE* hDev);

/** Stops the card's stream, removes its callbacks, disconnects it and ends its handle. The cameras behind it stay open.
 *  IQX_ERR_OBJECT_MISSING when the card did not confirm the disconnection, as when another interface has closed it
 *  under the handle; the handle then stays, and keeps its callbacks, but its grab has stopped: start it again. A
 *  connection that the handle's open did not make, as one that another interface made before it or since, stays. */
QX_API int IQX_FG_CloseInterface(IQX_FG_IF_HANDLE hIFDev);

/** Removes the camera's callbacks, disconnects it and ends its handle. It waits for a running frame procedure of the
 *  handle. IQX_ERR_REFUSED when the camera did not confirm the disconnection, as when another interface has closed it
 *  under the handle; the handle then stays, and keeps its callbacks, but its grab has stopped: start it again. A
 *  connection that the handle's open did not make, as one that another interface made before it or since, stays.
 *  Behind a CameraLink or CoaXPress card the stream is the card's: a frame procedure that IQX_FG_AttachGrabbing gave it
 *  through this handle stays with the card, until IQX_FG_AttachGrabbing removes it through the card's handle or the
 *  card is closed. */
QX_API int IQX_FG_CloseDevice(IQX_FG_DEV_HANDLE hDev);

/** Whether the card is connected. False for any other handle. */
QX_API bool IQX_FG_IsOpenInterface(IQX_FG_IF_HANDLE hIFDev);
/** Whether the camera is connected. False for any other handle. */
QX_API bool IQX_FG_IsDeviceOpen(IQX_FG_DEV_HANDLE hDev);

/* ---- Events ---- */

/** Calls `proc` with an IQX_SConnectArg when the camera is lost (IQX_EVENT_OFFLINE) or back (IQX_EVENT_ONLINE); a null
 *  `proc` unsubscribes. A camera handle only. Opening the camera again forgets the procedure.
 *  IQX_ERR_PARAM before the camera is open; IQX_ERR_OBJECT_MISSING when the camera refuses the subscription. */
QX_API int IQX_FG_SubscribeConnectArg(IQX_FG_DEV_HANDLE hDev, IQX_ConnectCallBack proc, void* pUser);

/** Calls `proc` with each event that the device sends; a null `proc` unsubscribes. Either handle kind. Results as
 *  IQX_FG_SubscribeConnectArg. */
QX_API int IQX_FG_SubscribeMsgChannelArg(void* handle, IQX_FG_MsgChannelCallBack proc, void* pUser);

/* ---- Grabbing ----
 *
 * Each takes either handle kind and acts on the stream that owns the camera's frames (see Handles above):
 * IQX_ERR_HANDLE when there is none, as for a camera whose card was not open when it was opened. */

/** Starts the stream, with 4 buffers unless IQX_FG_SetBufferCount was called on its owner. IQX_ERR_GRABBING when it
 *  grabs; IQX_ERR_NO_MEMORY when it cannot start, as the stream of a card that was pulled out and has not been opened
 *  again since. */
QX_API int IQX_FG_StartGrabbing(void* handle);

/** As IQX_FG_StartGrabbing, ending after `maxImagesGrabbed` frames (0: never) and fetching by an IQX_EGrabStrategy
 *  (IQX_GRAB_UNDEFINED is sequential). IQX_ERR_NOT_SUPPORTED for a CoaXPress stream. */
QX_API int IQX_FG_StartGrabbingEx(void* handle, uint64_t maxImagesGrabbed, uint32_t strategy);

/** Stops the stream. IQX_ERR_STOP_FAILED when it does not stop. */
QX_API int IQX_FG_StopGrabbing(void* handle);

/** Whether the stream grabs. False on every failure. */
QX_API bool IQX_FG_IsGrabbing(void* handle);

/** Sets the number of the stream's buffers, within the stream's own bounds, and keeps IQX_FG_StartGrabbing from setting
 *  4, even when it fails. IQX_ERR_GRABBING while grabbing; IQX_ERR_REFUSED for a count that the stream refuses. */
QX_API int IQX_FG_SetBufferCount(void* handle, uint32_t nSize);

/** Drops the frames that wait, by stopping the stream and starting it again without a frame limit.
 *  IQX_ERR_NOT_GRABBING when it does not grab; IQX_ERR_NOT_SUPPORTED for a CoaXPress stream; IQX_ERR_REFUSED when it
 *  does not stop, IQX_ERR_NO_MEMORY when it does not start again (it is then stopped).
 *  Exported under the C++ name of `int IQX_FG_ClearFrameBuffer(void*)`, which this header declares for C as well. */
#ifndef __cplusplus
QX_API int IQX_FG_ClearFrameBuffer(void* handle) __asm__("_Z23IQX_FG_ClearFrameBufferPv");
#endif

/** Waits up to `timeoutMs` for the next frame, and makes the record hold it: its buffer stays out of the stream until
 *  IQX_FG_ReleaseFrame. IQX_ERR_NO_FRAME, with the record untouched, when none came; IQX_ERR_FRAME, with the record
 *  cleared, for a frame without image. */
QX_API int IQX_FG_GetFrame(void* handle, IQX_Frame* pFrame, uint32_t timeoutMs);

/** Gives the record's frame back to the stream and clears frameHandle and pData. A frame stays readable until then,
 *  past the close of its camera and of its card. It goes back through any handle that is open, and through a closed
 *  one while a frame that IQX_FG_GetFrame or IQX_FG_CloneFrame handed out through it, or from its stream, is held.
 *  IQX_ERR_FRAME_HANDLE, freeing nothing, when the record holds no frame: after a first release, through a copy of the
 *  record too, or for a frameHandle that was never handed out. */
QX_API int IQX_FG_ReleaseFrame(void* handle, IQX_Frame* pFrame);

/** Makes `pCloneFrame` hold a copy of the frame with its own buffer; release each record on its own.
 *  IQX_ERR_FRAME_HANDLE when `pFrame` holds no frame; IQX_ERR_FRAME, with the clone cleared, for a frame without image.
 */
QX_API int IQX_FG_CloneFrame(void* handle, const IQX_Frame* pFrame, IQX_Frame* pCloneFrame);

/** Fills the record: cameraType 2 and the PCIe member for a CameraLink stream, 3 and the PCIe member for a CoaXPress
 *  stream, 0 and the GigE member for a GigE card's; the rest zero. IQX_ERR_STATISTICS when the stream cannot tell. */
QX_API int IQX_FG_GetStatisticsInfo(void* handle, IQX_StreamStatisticsInfo* pStreamStatsInfo);

/** Sets the stream's counters to zero. IQX_ERR_STATISTICS when the stream cannot. */
QX_API int IQX_FG_ResetStatisticsInfo(void* handle);

/** Calls `proc` with each frame while the stream grabs, on a thread of the stream's owner; a null `proc` stops the
 *  calls. The record and its frame are the library's, and are released when the procedure returns: clone the frame
 *  (IQX_FG_CloneFrame) to keep it. */
QX_API int IQX_FG_AttachGrabbing(void* handle, IQX_FrameCallBack proc, void* pUser);

/* ---- Features, by their GenICam names ----
 *
 * Each takes either handle kind: a card handle reaches the card's own features. IQX_ERR_FEATURE_TYPE when the device
 * has no feature of that name and type; IQX_ERR_ACCESS when it cannot be read or written now, or the device refuses;
 * IQX_ERR_RANGE for a value outside its range or off its increment, which is not sent. A call that answers a bool gives
 * false for every failure. */

/** Whether the device's present state offers the feature. */
QX_API bool IQX_FG_FeatureIsAvailable(void* handle, const char* pFeatureName);
/** Whether it can be read now. */
QX_API bool IQX_FG_FeatureIsReadable(void* handle, const char* pFeatureName);
/** Whether it belongs in a stored configuration. */
QX_API bool IQX_FG_FeatureIsStreamable(void* handle, const char* pFeatureName);
/** Whether the device has it, of whatever type. */
QX_API bool IQX_FG_FeatureIsValid(void* handle, const char* pFeatureName);
/** Whether it can be written now. */
QX_API bool IQX_FG_FeatureIsWriteable(void* handle, const char* pFeatureName);

/** Gives an IQX_FEATURE_ type (0 for a name that the device lacks), and true, for any name. */
QX_API bool IQX_FG_GetFeatureType(void* handle, const char* pFeatureName, uint32_t* pFeatureType);
/** Gives an IQX_EFeatureVisibility. IQX_ERR_ACCESS unless the feature is readable. */
QX_API int IQX_FG_GetFeatureVisibility(void* handle, const char* pFeatureName, uint32_t* pFeatureVisibility);

QX_API int IQX_FG_GetBoolFeatureValue(void* handle, const char* pFeatureName, bool* pBoolValue);
QX_API int IQX_FG_SetBoolFeatureValue(void* handle, const char* pFeatureName, bool boolValue);

QX_API int IQX_FG_GetIntFeatureValue(void* handle, const char* pFeatureName, int64_t* pIntValue);
QX_API int IQX_FG_GetIntFeatureMin(void* handle, const char* pFeatureName, int64_t* pIntValue);
QX_API int IQX_FG_GetIntFeatureMax(void* handle, const char* pFeatureName, int64_t* pIntValue);
QX_API int IQX_FG_GetIntFeatureInc(void* handle, const char* pFeatureName, int64_t* pIntValue);
/** The value must lie within the limits, on the increment counted from the minimum. */
QX_API int IQX_FG_SetIntFeatureValue(void* handle, const char* pFeatureName, int64_t intValue);

QX_API int IQX_FG_GetDoubleFeatureValue(void* handle, const char* pFeatureName, double* pDoubleValue);
QX_API int IQX_FG_GetDoubleFeatureMin(void* handle, const char* pFeatureName, double* pDoubleValue);
QX_API int IQX_FG_GetDoubleFeatureMax(void* handle, const char* pFeatureName, double* pDoubleValue);
/** The value must lie within the limits; there is no increment. */
QX_API int IQX_FG_SetDoubleFeatureValue(void* handle, const char* pFeatureName, double doubleValue);

QX_API int IQX_FG_GetEnumFeatureValue(void* handle, const char* pFeatureName, uint64_t* pEnumValue);
QX_API int IQX_FG_SetEnumFeatureValue(void* handle, const char* pFeatureName, uint64_t enumValue);
/** Writes the current entry's symbol, at most 255 characters and a terminator; IQX_ERR_ACCESS, with the text all zero,
 *  when the value matches no entry. */
QX_API int IQX_FG_GetEnumFeatureSymbol(void* handle, const char* pFeatureName, IQX_Text pEnumSymbol);
QX_API int IQX_FG_SetEnumFeatureSymbol(void* handle, const char* pFeatureName, const char* pEnumSymbol);
/** Writes 0 first, then the number of entries. */
QX_API int IQX_FG_GetEnumFeatureEntryNum(void* handle, const char* pFeatureName, uint32_t* pEntryNum);
/** Fills the array with the entries, each symbol terminated; nEnumEntryBufferSize then holds the bytes that they take.
 *  IQX_ERR_BUFFER_TOO_SMALL, with that size and no entry written, when the array is smaller. */
QX_API int IQX_FG_GetEnumFeatureEntrys(void* handle, const char* pFeatureName, IQX_EnumEntryList* pEnumEntryList);

/** A string feature, or an integer that holds an IPv4 address, as dotted text; at most 255 characters and a terminator.
 */
QX_API int IQX_FG_GetStringFeatureValue(void* handle, const char* pFeatureName, IQX_Text pStringValue);
/** The same; IQX_ERR_PARAM for an address that is not four numbers of 0 to 255. */
QX_API int IQX_FG_SetStringFeatureValue(void* handle, const char* pFeatureName, const char* pStringValue);

/** Sends a command, and does not wait for the device to complete it. */
QX_API int IQX_FG_ExecuteCommandFeature(void* handle, const char* pFeatureName);

/* ---- Images, in the caller's buffers ----
 *
 * Each takes either handle kind, and answers IQX_ERR_NOT_OPEN (saving: IQX_ERR_GENERAL) when the device is not
 * connected. The records are those of the main interface: see qxsdk/iqx.h. */

/** Converts to Mono8, RGB8, BGR8 or BGRa8. IQX_ERR_BUFFER_TOO_SMALL when pDstBuf cannot hold the result;
 *  IQX_ERR_NOT_SUPPORTED for a conversion that is not offered. nDstDataLen receives the bytes written. */
QX_API int IQX_FG_PixelConvert(void* handle, IQX_PixelConvertParam* pstPixelConvertParam);
/** Flips a Mono8, RGB8 or BGR8 image. */
QX_API int IQX_FG_FlipImage(void* handle, IQX_FlipImageParam* pstFlipImageParam);
/** Rotates a Mono8, RGB8 or BGR8 image; nWidth and nHeight receive the rotated size. */
QX_API int IQX_FG_RotateImage(void* handle, IQX_RotateImageParam* pstRotateImageParam);
/** Writes an image file of an IQX_EImageType, converting what the type cannot hold. IQX_ERR_NOT_SUPPORTED for a quality
 *  outside what the type takes (JPEG 51 to 99, PNG 0 to 9) or an unknown type; IQX_ERR_PARAM for a source shorter than
 *  its image; IQX_ERR_GENERAL when the file could not be written. */
QX_API int IQX_FG_SaveImageToFile(void* handle, IQX_SaveImageToFileParam* pstSaveFileParam);

/** Video recording is not offered: these answer IQX_ERR_NOT_SUPPORTED. */
QX_API int IQX_FG_OpenRecord(void* handle, const void* pRecordParam);
QX_API int IQX_FG_InputOneFrame(void* handle, const void* pFrameParam);
QX_API int IQX_FG_CloseRecord(void* handle);

/* ---- The device as a whole, and the library ---- */

/** Gives a camera behind a GigE card a new address; `pSubnetMask` and `pGateway` are both given or both null.
 *  A camera handle only. The camera is closed for the force and opened again after it, so that its next grab runs on
 *  the new address. IQX_ERR_GRABBING while the handle grabs, which goes on; IQX_ERR_NOT_SUPPORTED for a camera that
 *  is not behind a GigE card; IQX_ERR_GENERAL when the camera refuses.
 *  Exported under the C++ name of `int IQX_FG_GIGE_ForceIpAddress(void*, const char*, const char*, const char*)`,
 *  which this header declares for C as well. */
#ifndef __cplusplus
QX_API int IQX_FG_GIGE_ForceIpAddress(IQX_FG_DEV_HANDLE hDev, const char* pIpAddress, const char* pSubnetMask,
                                      const char* pGateway) __asm__("_Z26IQX_FG_GIGE_ForceIpAddressPvPKcS1_S1_");
#endif

/** Writes the device's description file. IQX_ERR_REGRAB_ACTIVE when it cannot. */
QX_API int IQX_FG_DownLoadGenICamXML(void* handle, const char* pFullFileName);
/** Writes the device's configuration file. IQX_ERR_REGRAB_ACTIVE when it cannot. */
QX_API int IQX_FG_SaveDeviceCfg(void* handle, const char* pFullFileName);
/** Loads a configuration file, and lists the features that could not be set, also when it answers
 *  IQX_ERR_REGRAB_ACTIVE for a load that failed. */
QX_API int IQX_FG_LoadDeviceCfg(void* handle, const char* pFullFileName, IQX_ErrorList* pErrorList);

/** From now on the log takes the lines up to this IQX_ELogLevel, for every interface of the library. Always IQX_OK. */
QX_API int IQX_FG_ModifyLogLevel(int32_t logLevel);
/** The library's version. The text lasts as long as the process; do not free it. */
QX_API const char* IQX_FG_GetVersion(void);

/* ---- Registers and memory, past the features ----
 *
 * A camera handle reaches the camera, a card handle the card. `*pLength` gives the bytes to move, and receives the
 * bytes moved on success; a failure leaves it. IQX_ERR_ACCESS when the device refuses or fails. */

QX_API int IQX_FG_InternalReadReg(void* handle, uint64_t regAddress, uint64_t* pRegValue, uint32_t* pLength);
QX_API int IQX_FG_InternalWriteReg(void* handle, uint64_t regAddress, uint64_t regValue, uint32_t* pLength);
QX_API int IQX_FG_InternalReadMemory(void* handle, uint64_t address, uint8_t* pBuffer, uint32_t* pLength);
QX_API int IQX_FG_InternalWriteMemory(void* handle, uint64_t address, uint8_t* pBuffer, uint32_t* pLength);

/* ---- Flat variants ----
 *
 * For callers that cannot follow pointers within records. Handles, results and threads are those above. */

/** X(flat name, the call above that it is another name for, the number of its arguments). */
#define IQX_FG_VI_SECOND_NAMES(X)                                                                                      \
    X(IQX_FG_VI_CloseDevice, IQX_FG_CloseDevice, 1)                                                                    \
    X(IQX_FG_VI_CloseInterface, IQX_FG_CloseInterface, 1)                                                              \
    X(IQX_FG_VI_IsDeviceOpen, IQX_FG_IsDeviceOpen, 1)                                                                  \
    X(IQX_FG_VI_IsOpenInterface, IQX_FG_IsOpenInterface, 1)                                                            \
    X(IQX_FG_VI_OpenDevice, IQX_FG_OpenDevice, 3)                                                                      \
    X(IQX_FG_VI_OpenDeviceEx, IQX_FG_OpenDeviceEx, 3)                                                                  \
    X(IQX_FG_VI_OpenInterface, IQX_FG_OpenInterface, 2)                                                                \
    X(IQX_FG_VI_OpenInterfaceEx, IQX_FG_OpenInterfaceEx, 3)                                                            \
    X(IQX_FG_VI_SubscribeConnectArg, IQX_FG_SubscribeConnectArg, 3)                                                    \
    X(IQX_FG_VI_AttachGrabbing, IQX_FG_AttachGrabbing, 3)                                                              \
    X(IQX_FG_VI_CloneFrame, IQX_FG_CloneFrame, 3)                                                                      \
    X(IQX_FG_VI_GetStatisticsInfo, IQX_FG_GetStatisticsInfo, 2)                                                        \
    X(IQX_FG_VI_IsGrabbing, IQX_FG_IsGrabbing, 1)                                                                      \
    X(IQX_FG_VI_ResetStatisticsInfo, IQX_FG_ResetStatisticsInfo, 1)                                                    \
    X(IQX_FG_VI_SetBufferCount, IQX_FG_SetBufferCount, 2)                                                              \
    X(IQX_FG_VI_StartGrabbing, IQX_FG_StartGrabbing, 1)                                                                \
    X(IQX_FG_VI_StartGrabbingEx, IQX_FG_StartGrabbingEx, 3)                                                            \
    X(IQX_FG_VI_StopGrabbing, IQX_FG_StopGrabbing, 1)                                                                  \
    X(IQX_FG_VI_ExecuteCommandFeature, IQX_FG_ExecuteCommandFeature, 2)                                                \
    X(IQX_FG_VI_FeatureIsAvailable, IQX_FG_FeatureIsAvailable, 2)                                                      \
    X(IQX_FG_VI_FeatureIsReadable, IQX_FG_FeatureIsReadable, 2)                                                        \
    X(IQX_FG_VI_FeatureIsStreamable, IQX_FG_FeatureIsStreamable, 2)                                                    \
    X(IQX_FG_VI_FeatureIsValid, IQX_FG_FeatureIsValid, 2)                                                              \
    X(IQX_FG_VI_FeatureIsWriteable, IQX_FG_FeatureIsWriteable, 2)                                                      \
    X(IQX_FG_VI_GetBoolFeatureValue, IQX_FG_GetBoolFeatureValue, 3)                                                    \
    X(IQX_FG_VI_GetDoubleFeatureMax, IQX_FG_GetDoubleFeatureMax, 3)                                                    \
    X(IQX_FG_VI_GetDoubleFeatureMin, IQX_FG_GetDoubleFeatureMin, 3)                                                    \
    X(IQX_FG_VI_GetDoubleFeatureValue, IQX_FG_GetDoubleFeatureValue, 3)                                                \
    X(IQX_FG_VI_GetEnumFeatureEntryNum, IQX_FG_GetEnumFeatureEntryNum, 3)                                              \
    X(IQX_FG_VI_GetEnumFeatureSymbol, IQX_FG_GetEnumFeatureSymbol, 3)                                                  \
    X(IQX_FG_VI_GetEnumFeatureValue, IQX_FG_GetEnumFeatureValue, 3)                                                    \
    X(IQX_FG_VI_GetFeatureType, IQX_FG_GetFeatureType, 3)                                                              \
    X(IQX_FG_VI_GetIntFeatureInc, IQX_FG_GetIntFeatureInc, 3)                                                          \
    X(IQX_FG_VI_GetIntFeatureMax, IQX_FG_GetIntFeatureMax, 3)                                                          \
    X(IQX_FG_VI_GetIntFeatureMin, IQX_FG_GetIntFeatureMin, 3)                                                          \
    X(IQX_FG_VI_GetIntFeatureValue, IQX_FG_GetIntFeatureValue, 3)                                                      \
    X(IQX_FG_VI_GetStringFeatureValue, IQX_FG_GetStringFeatureValue, 3)                                                \
    X(IQX_FG_VI_SetBoolFeatureValue, IQX_FG_SetBoolFeatureValue, 3)                                                    \
    X(IQX_FG_VI_SetDoubleFeatureValue, IQX_FG_SetDoubleFeatureValue, 3)                                                \
    X(IQX_FG_VI_SetEnumFeatureSymbol, IQX_FG_SetEnumFeatureSymbol, 3)                                                  \
    X(IQX_FG_VI_SetEnumFeatureValue, IQX_FG_SetEnumFeatureValue, 3)                                                    \
    X(IQX_FG_VI_SetIntFeatureValue, IQX_FG_SetIntFeatureValue, 3)                                                      \
    X(IQX_FG_VI_SetStringFeatureValue, IQX_FG_SetStringFeatureValue, 3)                                                \
    X(IQX_FG_VI_CloseRecord, IQX_FG_CloseRecord, 1)                                                                    \
    X(IQX_FG_VI_FlipImage, IQX_FG_FlipImage, 2)                                                                        \
    X(IQX_FG_VI_InputOneFrame, IQX_FG_InputOneFrame, 2)                                                                \
    X(IQX_FG_VI_OpenRecord, IQX_FG_OpenRecord, 2)                                                                      \
    X(IQX_FG_VI_RotateImage, IQX_FG_RotateImage, 2)                                                                    \
    X(IQX_FG_VI_DownLoadGenICamXML, IQX_FG_DownLoadGenICamXML, 2)                                                      \
    X(IQX_FG_VI_GetVersion, IQX_FG_GetVersion, 0)                                                                      \
    X(IQX_FG_VI_LoadDeviceCfg, IQX_FG_LoadDeviceCfg, 3)                                                                \
    X(IQX_FG_VI_SaveDeviceCfg, IQX_FG_SaveDeviceCfg, 2)

#define IQX_FG_VI_DECLARE(flatName, name, argumentCount) QX_API __typeof__(name) flatName;
IQX_FG_VI_SECOND_NAMES(IQX_FG_VI_DECLARE)
#undef IQX_FG_VI_DECLARE

/** The fields of the same names in IQX_FG_InterfaceInfo. The texts are copied without their terminators, so fill the
 *  record with zeros first. */
typedef struct IQX_FG_VI_InterfaceInfo {
    uint32_t interfaceType;
    IQX_Text interfaceKey;
    IQX_Text interfaceName;
    IQX_Text serialNumber;
    IQX_Text vendorName;
    IQX_Text modelName;
    IQX_Text manufactureInfo;
    IQX_Text deviceVersion;
    uint32_t boardMode;
    uint32_t portNumber;
    uint32_t boardModeAgain;  /**< boardMode once more. */
    uint32_t portNumberAgain; /**< portNumber once more. */
} IQX_FG_VI_InterfaceInfo;
IQX_ASSERT_SIZE(IQX_FG_VI_InterfaceInfo, 1812);

/** The fields of the same names in IQX_FG_DeviceInfo and in its card's record. Filled as IQX_FG_VI_InterfaceInfo. */
typedef struct IQX_FG_VI_DeviceInfo {
    uint32_t deviceType;
    IQX_Text deviceKey;
    IQX_Text deviceName;
    IQX_Text serialNumber;
    IQX_Text vendorName;
    IQX_Text modelName;
    IQX_Text manufactureInfo;
    IQX_Text deviceVersion;
    uint32_t interfaceType;
    IQX_Text interfaceKey;
    IQX_Text interfaceName;
    IQX_Text interfaceSerialNumber;
    IQX_Text interfaceVendorName;
    IQX_Text interfaceModelName;
    IQX_Text interfaceManufactureInfo;
    IQX_Text interfaceDeviceVersion;
    uint32_t boardMode;
    uint32_t portNumber;
    uint32_t boardModeAgain;  /**< boardMode once more. */
    uint32_t portNumberAgain; /**< portNumber once more. */
} IQX_FG_VI_DeviceInfo;
IQX_ASSERT_SIZE(IQX_FG_VI_DeviceInfo, 3608);

/** As IQX_FG_EnumInterface, but keeps the list and gives only its length. */
QX_API int IQX_FG_VI_EnumInterface(uint32_t interfaceType, uint32_t* pCount);
/** As IQX_FG_EnumDevices, but keeps the list and gives only its length. */
QX_API int IQX_FG_VI_EnumDevices(uint32_t interfaceType, uint32_t* pCount);

/** Copies the card at `index` of the list that IQX_FG_VI_EnumInterface keeps. IQX_ERR_PARAM for an index outside it. */
QX_API int IQX_FG_VI_Assignment(IQX_FG_VI_InterfaceInfo* pInterfaceInfo, int32_t index);
/** Copies the camera at `index` of the list that IQX_FG_VI_EnumDevices keeps. IQX_ERR_PARAM for an index outside it. */
QX_API int IQX_FG_VI_DeviceAssignment(IQX_FG_VI_DeviceInfo* pDeviceInfo, int32_t index);

/** As IQX_FG_GetFrame, with the frame record in three pieces: the information (its reserved words untouched), the
 *  image and the frame handle for IQX_FG_VI_ReleaseFrame. A failure is also printed on the standard output. */
QX_API int IQX_FG_VI_GetFrame(void* handle, IQX_FrameInfo* pFrame, uint32_t timeoutMs, void** ppImageData,
                              uint64_t* pFrameHandle);
/** As IQX_FG_ReleaseFrame, through a card handle only; sets `*ppImageData` to null. The frame handle names nothing
 *  afterwards: given again, it gets IQX_ERR_FRAME_HANDLE, and `*ppImageData` stays. */
QX_API int IQX_FG_VI_ReleaseFrame(IQX_FG_IF_HANDLE hIFDev, IQX_FrameInfo* pFrame, void** ppImageData,
                                  uint64_t frameHandle);

/** Joins the symbols of the first `entryNum` entries into a text such as ":Off:On:", without a terminator, of at most
 *  255 characters. IQX_ERR_BUFFER_TOO_SMALL when the feature has more entries than `entryNum`. */
QX_API int IQX_FG_VI_GetEnumFeatureEntrys(void* handle, const char* pFeatureName, uint32_t entryNum, char* pEntries);

/** The places in the array of IQX_FG_VI_PixelConvert, which holds the numbers of an IQX_PixelConvertParam. */
typedef enum IQX_FG_VI_EConvertParam {
    IQX_FG_VI_CONVERT_WIDTH,
    IQX_FG_VI_CONVERT_HEIGHT,
    IQX_FG_VI_CONVERT_PIXEL_FORMAT,
    IQX_FG_VI_CONVERT_SRC_DATA_LEN,
    IQX_FG_VI_CONVERT_PADDING_X,
    IQX_FG_VI_CONVERT_PADDING_Y,
    IQX_FG_VI_CONVERT_BAYER_DEMOSAIC,
    IQX_FG_VI_CONVERT_DST_PIXEL_FORMAT,
    IQX_FG_VI_CONVERT_DST_BUF_SIZE,
    IQX_FG_VI_CONVERT_DST_DATA_LEN, /**< Not handed back. */
    IQX_FG_VI_CONVERT_PARAM_COUNT
} IQX_FG_VI_EConvertParam;

/** As IQX_FG_PixelConvert, of the image at `*ppSrcData`. */
QX_API int IQX_FG_VI_PixelConvert(void* handle, const uint32_t* pParams, void* const* ppSrcData, void* pDstBuf);

/** Saves the image at `*ppSrcData` as "<filePath>/<blockID>.bmp", without the `imagePaddingX` bytes that follow each
 *  line but the last. Any format but Mono8 and BGR8 is converted first, which needs an open device and a `pConvertBuf`
 *  of width * height * 3 bytes. IQX_ERR_PARAM for a null argument or conversion buffer, a path of more than 255
 *  characters, or an `imageSize` shorter than the lines and their padding need; the result of the conversion when it
 *  fails; IQX_ERR_GENERAL when the file could not be written. */
QX_API int IQX_FG_VI_SaveImageToBmp(void* handle, const char* filePath, const IQX_FrameInfo* LbFrame,
                                    void* const* ppSrcData, void* pConvertBuf);

#ifdef __cplusplus
}

/* The two calls that are exported under their C++ names. */
QX_API int IQX_FG_ClearFrameBuffer(void* handle);
QX_API int IQX_FG_GIGE_ForceIpAddress(IQX_FG_DEV_HANDLE hDev, const char* pIpAddress, const char* pSubnetMask,
                                      const char* pGateway);
#endif
