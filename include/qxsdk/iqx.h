/* The main C interface of QXSDK: enumerate, create a handle, open, set features, grab, close, destroy.
 *
 * Results. A call answers IQX_OK or a negative IQX_ERR_ code, and writes the reason for a failure to the log. Beyond
 * the codes that its own comment names, a call answers IQX_ERR_PARAM for a null pointer, IQX_ERR_HANDLE for a null or
 * destroyed handle, and IQX_ERR_NO_MEMORY when memory is short. A call that answers a bool gives false for all of them.
 *
 * Lost cameras. The handle of an open GigE Vision or USB3 Vision camera gets it back by itself when it was lost, and
 * resumes grabbing. Until then the handle is "busy", and calls answer IQX_ERR_GENERAL unless their comment says
 * otherwise. A handle that an earlier reconnection left without a stream is not busy while its camera is away; it is
 * reconnected all the same when the camera answers again. A camera that another front end or handle opens on its way
 * back is that one's: the handle stays busy, and takes the camera back once that one has closed it.
 *
 * Threads. Any thread may call anything, and so may a callback: it may even close or destroy its own handle.
 *
 * Exit. A handle that is left when the process exits is closed and destroyed then.
 */
#pragma once

#include "qxsdk/export.h"
#include "qxsdk/iqx_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** One camera. Opaque. */
typedef void* IQX_HANDLE;

/* ---- The library ---- */

/** The library's version, such as "2.5.1.33.393171". The text lasts as long as the process. */
QX_API const char* IQX_GetVersion(void);

typedef enum IQX_ELogLevel {
    IQX_LOG_ERROR = 300,
    IQX_LOG_WARNING = 400,
    IQX_LOG_INFO = 700,
    IQX_LOG_TRACE = 800
} IQX_ELogLevel;

/** From now on the log takes the lines up to this IQX_ELogLevel. Always IQX_OK. */
QX_API int IQX_ModifyLogLevel(int32_t logLevel);

/* ---- Finding cameras ---- */

/** Lists the cameras on the interfaces whose IQX_EInterfaceType bits are in the mask. Finding none is a success.
 *  The records are the library's, and the next successful enumeration on any thread rewrites them.
 *  IQX_ERR_GENERAL, with an empty list, when the search failed. */
QX_API int IQX_EnumDevices(IQX_DeviceList* pDeviceList, uint32_t interfaceType);

/** As IQX_EnumDevices, but asks the one GigE Vision camera at a dotted address, which may lie behind a router. */
QX_API int IQX_EnumDevicesByUnicast(IQX_DeviceList* pDeviceList, const char* pIpAddress);

/** What the identifier of IQX_CreateHandle points to. */
typedef enum IQX_ECreateHandleMode {
    IQX_BY_INDEX = 0,          /**< A uint32_t: the index in the last successful enumeration. */
    IQX_BY_CAMERA_KEY = 1,     /**< A text: IQX_DeviceInfo.cameraKey. */
    IQX_BY_DEVICE_USER_ID = 2, /**< A text: IQX_DeviceInfo.cameraName. */
    IQX_BY_IP_ADDRESS = 3      /**< A text: the dotted address of a GigE Vision camera. */
} IQX_ECreateHandleMode;

/** Gives the handle of a camera that has been enumerated. A camera has one handle: asking again gives the same, and
 *  one IQX_DestroyHandle ends it for everybody.
 *  IQX_ERR_PARAM for an unknown mode or index; IQX_ERR_OBJECT_MISSING when no camera matches the text. */
QX_API int IQX_CreateHandle(IQX_HANDLE* handle, int32_t mode, const void* pIdentifier);

/** Ends the handle, busy or not, and closes its camera as IQX_Close does. Release its frames first: that takes the
 *  handle. Called from a callback while the handle is being closed or reconnected, it returns at once, and the camera
 * is closed when that has ended. */
QX_API int IQX_DestroyHandle(IQX_HANDLE handle);

/** Fills the record as an enumeration does. The camera need not be open, and the handle may be busy. */
QX_API int IQX_GetDeviceInfo(IQX_HANDLE handle, IQX_DeviceInfo* pDevInfo);

/* ---- Opening and closing ---- */

/** Takes control of the camera and loads its features.
 *  IQX_ERR_ALREADY_CONNECTED when it is open; IQX_ERR_IP when it is not on its adapter's subnet (see
 *  IQX_GIGE_ForceIpAddress); IQX_ERR_REFUSED when it does not answer, or another host controls it. */
QX_API int IQX_Open(IQX_HANDLE handle);

/** As IQX_Open, with an IQX_EAccessPermission in place of IQX_ACCESS_CONTROL. Any but IQX_ACCESS_MONITOR asks a GigE
 *  Vision camera for control access. */
QX_API int IQX_OpenEx(IQX_HANDLE handle, uint32_t accessPermission);

/** Stops grabbing, removes every callback and gives up the camera. Frames that the caller holds stay valid.
 *
 *  It waits for a running frame callback unless called from it, so hold no lock that the callback needs. It does not
 *  wait for an event callback that has already begun.
 *
 *  A handle that waits for its lost camera can be closed. While it is in the middle of reconnecting, the call answers
 *  IQX_ERR_GENERAL and makes it give up: call again.
 *
 *  IQX_ERR_OBJECT_MISSING when the camera was not open, or did not confirm that it has been given up. A camera that
 *  this handle did not open, as one that another interface of the library holds, is left as it is: the call answers
 *  IQX_ERR_OBJECT_MISSING when the handle has not been opened, and also when another interface has closed the camera
 *  under it; IQX_OK when another has connected the camera since, which stays connected. */
QX_API int IQX_Close(IQX_HANDLE handle);

/** Whether the camera is open and within reach. */
QX_API bool IQX_IsOpen(IQX_HANDLE handle);

/* ---- Features, by their GenICam names ----
 *
 * A call that reads or writes a feature answers IQX_ERR_FEATURE_TYPE when the camera has none of that name and type (a
 * camera that was never opened has none at all), and IQX_ERR_ACCESS when the feature cannot be read or written now or
 * the camera refuses. A value that is refused with IQX_ERR_RANGE is not sent.
 *
 * While a GenTL camera, a CoaXPress card or a CameraLink card port grabs, "Width", "Height" and "PixelFormat" cannot
 * be written, on a card and on the camera behind it alike, whatever the camera's description says: such frames may
 * leave their geometry out, and then take the camera's as the grab started. Each write answers IQX_ERR_ACCESS, and
 * IQX_FeatureIsWriteable false, until the grab stops or the camera is closed. */

/** Whether the camera has the feature, of whatever type. */
QX_API bool IQX_FeatureIsValid(IQX_HANDLE handle, const char* pFeatureName);
/** Whether the camera's present state offers it. */
QX_API bool IQX_FeatureIsAvailable(IQX_HANDLE handle, const char* pFeatureName);
/** Whether it can be read now. */
QX_API bool IQX_FeatureIsReadable(IQX_HANDLE handle, const char* pFeatureName);
/** Whether it can be written now; many features are locked while grabbing. */
QX_API bool IQX_FeatureIsWriteable(IQX_HANDLE handle, const char* pFeatureName);
/** Whether it belongs in a stored configuration. */
QX_API bool IQX_FeatureIsStreamable(IQX_HANDLE handle, const char* pFeatureName);

/** Gives one of the IQX_FEATURE_ types, and true, even for a feature that does not exist. */
QX_API bool IQX_GetFeatureType(IQX_HANDLE handle, const char* pFeatureName, uint32_t* pFeatureType);
/** Gives an IQX_EFeatureVisibility. IQX_ERR_ACCESS unless the feature is readable. */
QX_API int IQX_GetFeatureVisibility(IQX_HANDLE handle, const char* pFeatureName, uint32_t* pFeatureVisibility);

/** Sends a command, and does not wait for the camera to complete it. */
QX_API int IQX_ExecuteCommandFeature(IQX_HANDLE handle, const char* pFeatureName);

/** An integer's value, its present bounds, and the step between its values, counted from the minimum. */
QX_API int IQX_GetIntFeatureValue(IQX_HANDLE handle, const char* pFeatureName, int64_t* pIntValue);
QX_API int IQX_GetIntFeatureMin(IQX_HANDLE handle, const char* pFeatureName, int64_t* pIntValue);
QX_API int IQX_GetIntFeatureMax(IQX_HANDLE handle, const char* pFeatureName, int64_t* pIntValue);
QX_API int IQX_GetIntFeatureInc(IQX_HANDLE handle, const char* pFeatureName, int64_t* pIntValue);
/** IQX_ERR_RANGE for a value outside the bounds or between two steps. */
QX_API int IQX_SetIntFeatureValue(IQX_HANDLE handle, const char* pFeatureName, int64_t intValue);

/** A float's value and its present bounds. */
QX_API int IQX_GetDoubleFeatureValue(IQX_HANDLE handle, const char* pFeatureName, double* pDoubleValue);
QX_API int IQX_GetDoubleFeatureMin(IQX_HANDLE handle, const char* pFeatureName, double* pDoubleValue);
QX_API int IQX_GetDoubleFeatureMax(IQX_HANDLE handle, const char* pFeatureName, double* pDoubleValue);
/** IQX_ERR_RANGE for a value outside the bounds, and for NaN. The camera may round the value. */
QX_API int IQX_SetDoubleFeatureValue(IQX_HANDLE handle, const char* pFeatureName, double doubleValue);

/** A boolean's value. */
QX_API int IQX_GetBoolFeatureValue(IQX_HANDLE handle, const char* pFeatureName, bool* pBoolValue);
QX_API int IQX_SetBoolFeatureValue(IQX_HANDLE handle, const char* pFeatureName, bool boolValue);

/** A string's first 255 characters. An integer that is shown as an address or in hexadecimal gives its low 32 bits as a
 *  dotted address. */
QX_API int IQX_GetStringFeatureValue(IQX_HANDLE handle, const char* pFeatureName, IQX_Text pStringValue);
/** Takes a dotted address for such an integer, and answers IQX_ERR_PARAM for any other text. */
QX_API int IQX_SetStringFeatureValue(IQX_HANDLE handle, const char* pFeatureName, const char* pStringValue);

/** An enumeration's value, as a number or as its entry's symbol. IQX_ERR_ACCESS for one that no listed entry has. */
QX_API int IQX_SetEnumFeatureValue(IQX_HANDLE handle, const char* pFeatureName, uint64_t enumValue);
QX_API int IQX_GetEnumFeatureSymbol(IQX_HANDLE handle, const char* pFeatureName, IQX_Text pEnumSymbol);
QX_API int IQX_SetEnumFeatureSymbol(IQX_HANDLE handle, const char* pFeatureName, const char* pEnumSymbol);
/** An enumeration's value, whether its entry is listed or not. */
QX_API int IQX_GetEnumFeatureValue(IQX_HANDLE handle, const char* pFeatureName, uint64_t* pEnumValue);
/** Counts the listed entries: those that are available now and not invisible. */
QX_API int IQX_GetEnumFeatureEntryNum(IQX_HANDLE handle, const char* pFeatureName, uint32_t* pEntryNum);
/** Lists them. IQX_ERR_BUFFER_TOO_SMALL leaves the array alone, and the size that it needs in the record. */
QX_API int IQX_GetEnumFeatureEntrys(IQX_HANDLE handle, const char* pFeatureName, IQX_EnumEntryList* pEnumEntryList);

/* ---- Grabbing. A call on the stream answers IQX_ERR_OBJECT_MISSING when the camera is not open. ---- */

/** Sets the number of frame buffers for the next start; 8 after an open or a reconnection.
 *  IQX_ERR_GRABBING while grabbing; IQX_ERR_REFUSED for a count that the stream cannot take. */
QX_API int IQX_SetBufferCount(IQX_HANDLE handle, uint32_t nSize);

/** Starts the stream and the camera. IQX_ERR_GENERAL when that fails, or it is grabbing already. */
QX_API int IQX_StartGrabbing(IQX_HANDLE handle);

/** As IQX_StartGrabbing, with an IQX_EGrabStrategy. With maxImagesGrabbed other than 0, frames come in order and end
 *  after that number. A grab that is resumed after a reconnection is sequential, and has no limit. */
QX_API int IQX_StartGrabbingEx(IQX_HANDLE handle, uint64_t maxImagesGrabbed, int32_t strategy);

/** Stops the camera and the stream, and wakes every waiting IQX_GetFrame. A frame callback may still be running.
 *  It works on a handle that waits for its lost camera, which then does not resume grabbing. */
QX_API int IQX_StopGrabbing(IQX_HANDLE handle);

/** Whether a grab was started and not stopped. False on a busy handle. */
QX_API bool IQX_IsGrabbing(IQX_HANDLE handle);

/** Waits for the next frame. Nothing is copied: the image lies in one of the stream's buffers, which receives nothing
 *  until IQX_ReleaseFrame, so a caller that holds them all gets no more frames.
 *  IQX_ERR_NO_FRAME, with the record untouched, when none came in time or nothing is being grabbed. A busy handle
 *  answers IQX_ERR_RECONNECT_ACTIVE or IQX_ERR_REGRAB_ACTIVE at once. */
QX_API int IQX_GetFrame(IQX_HANDLE handle, IQX_Frame* pFrame, uint32_t timeoutMs);

/** Gives back a frame of IQX_GetFrame or IQX_CloneFrame, and clears frameHandle and pData. The handle may be closed or
 *  busy. IQX_ERR_FRAME_HANDLE when the record holds no frame: its frameHandle is null, was released already (through
 *  a copy of the record too) or was never handed out; that frees nothing and leaves the record as it is. Of two
 *  threads that release copies of one record at once, one does. */
QX_API int IQX_ReleaseFrame(IQX_HANDLE handle, IQX_Frame* pFrame);

/** Copies a frame into memory of its own, which holds no buffer of the stream. Release the clone like any frame.
 *  The handle may be closed or busy. IQX_ERR_FRAME_HANDLE when the record holds no frame. */
QX_API int IQX_CloneFrame(IQX_HANDLE handle, const IQX_Frame* pFrame, IQX_Frame* pCloneFrame);

/** Describes one of the frame's frameInfo.chunkCount chunks. The texts belong to the frame. The handle may be busy.
 *  IQX_ERR_FRAME_HANDLE when the record holds no frame; IQX_ERR_GENERAL when it has no such chunk. */
QX_API int IQX_GetChunkDataByIndex(IQX_HANDLE handle, const IQX_Frame* pFrame, uint32_t index,
                                   IQX_ChunkDataInfo* pChunkDataInfo);

/** Has the procedure called with each frame, one at a time, on the handle's thread "frameCallBackProc", until it is
 *  replaced, removed with a null, or the camera is closed. A call that has begun is not waited for.
 *  Each frame goes either to the procedure or to an IQX_GetFrame, whichever asks first. */
QX_API int IQX_AttachGrabbing(IQX_HANDLE handle, IQX_FrameCallBack proc, void* pUser);

/** Drops the frames that wait to be fetched. */
QX_API int IQX_ClearFrameBuffer(IQX_HANDLE handle);

/** Reads the stream's counters. IQX_ERR_STATISTICS, with the record cleared, when it has none. */
QX_API int IQX_GetStatisticsInfo(IQX_HANDLE handle, IQX_StreamStatisticsInfo* pStreamStatsInfo);

/** Sets the stream's counters to zero. IQX_ERR_STATISTICS when it has none. */
QX_API int IQX_ResetStatisticsInfo(IQX_HANDLE handle);

/* ---- Images ----
 *
 * These calls need the handle of an open camera, though the image may come from anywhere. They answer IQX_ERR_PARAM
 * when the source has fewer bytes than its size and format need, IQX_ERR_BUFFER_TOO_SMALL when the result does not fit,
 * and IQX_ERR_NOT_SUPPORTED for a format, type or quality that they do not take. */

/** Converts a mono, Bayer, RGB, BGR, BGRA or YUV image. Deeper samples keep their high bits; YUV is full-range BT.601.
 *  A Bayer image of an odd height above 1 needs room for one more line, which repeats the last. IQX_ERR_NOT_OPEN when
 *  the camera is closed, as for the next two. */
QX_API int IQX_PixelConvert(IQX_HANDLE handle, IQX_PixelConvertParam* pstPixelConvertParam);

/** Mirrors an image. */
QX_API int IQX_FlipImage(IQX_HANDLE handle, IQX_FlipImageParam* pstFlipImageParam);

/** Turns an image. */
QX_API int IQX_RotateImage(IQX_HANDLE handle, IQX_RotateImageParam* pstRotateImageParam);

/** Encodes an image into the caller's buffer, converting it as the file type needs. IQX_ERR_GENERAL when the camera is
 *  closed. */
QX_API int IQX_SaveImage(IQX_HANDLE handle, IQX_SaveImageParam* pstSaveImageParam);

/** The same into a file, which it replaces. IQX_ERR_GENERAL also when the file cannot be written whole. */
QX_API int IQX_SaveImageToFile(IQX_HANDLE handle, const IQX_SaveImageToFileParam* pstSaveFileParam);

/** The library records no video: these three read no argument and answer IQX_ERR_NOT_SUPPORTED. */
QX_API int IQX_OpenRecord(IQX_HANDLE handle, const void* pRecordParam);
QX_API int IQX_InputOneFrame(IQX_HANDLE handle, const void* pFrameParam);
QX_API int IQX_CloseRecord(IQX_HANDLE handle);

/* ---- Events ----
 * A handle has one procedure of each kind: a call replaces it, and a null removes it. A call of it that has begun is
 * not waited for. Procedures outlast a reconnection but not IQX_Close. IQX_ERR_OBJECT_MISSING when the camera is not
 * open. */

/** The camera was lost or is back; on the thread "cameraState". From this call on, even with a null, the handle no
 *  longer reconnects by itself: when the camera is back, open it (a close first is not needed) and subscribe again:
 *  every open forgets the procedure. */
QX_API int IQX_SubscribeConnectArg(IQX_HANDLE handle, IQX_ConnectCallBack proc, void* pUser);

/** A frame was handed out or given up; on the thread "streamEvtTranspond". */
QX_API int IQX_SubscribeStreamArg(IQX_HANDLE handle, IQX_StreamCallBack proc, void* pUser);

/** Features that the application has used have changed; on the thread "proc". Each event of the camera is followed by
 *  an update without names, on the transport's message thread. */
QX_API int IQX_SubscribeParamUpdateArg(IQX_HANDLE handle, IQX_ParamUpdateCallBack proc, void* pUser);

/** A GigE Vision camera sent an event; on the transport's message thread. */
QX_API int IQX_SubscribeMsgChannelArg(IQX_HANDLE handle, IQX_MsgChannelCallBack proc, void* pUser);

/** A camera sent an event, whose bytes the record holds; on the transport's message thread. Removing this procedure
 *  closes the camera's message channel, for that of IQX_SubscribeMsgChannelArg too. */
QX_API int IQX_SubscribeMsgChannelArgEx(IQX_HANDLE handle, IQX_MsgChannelCallBackEx proc, void* pUser);

/* ---- Firmware. Every failure of an upgrade answers IQX_ERR_NOT_SUPPORTED, and the log tells the reason. ---- */

/** Starts upgrading a closed camera, and returns once that has accepted the command. The library holds the camera until
 *  the upgrade has ended. A GigE Vision camera fetches the file from UDP port 69, which must be free, and for which the
 *  process needs CAP_NET_BIND_SERVICE. IQX_ERR_ALREADY_CONNECTED when the camera is open or being upgraded. */
QX_API int IQX_LocalUpgrade(IQX_HANDLE handle, const IQX_UpgradeParam* pstUpGradeParam);

/** Gives the percentage of the camera's latest upgrade, refreshed every 2 s. It is 100 only when the upgrade has
 *  succeeded and the camera can be opened again. Fails if that upgrade has failed, or if there has been none. */
QX_API int IQX_GetUpgradeProcess(IQX_HANDLE handle, int* pProcess);

/* ---- Registers and memory, for service tools ----
 *
 * These calls go past the features, whose cached values do not follow a write, and are tried even on a busy handle.
 * Bytes keep the device's order, which on GigE Vision is big-endian. `*pLength` is the number of bytes: for a register,
 * the first 1 to 8 of the value. IQX_ERR_ACCESS when the camera is not open or refuses. */

QX_API int IQX_InternalReadReg(IQX_HANDLE handle, uint64_t regAddress, uint64_t* pRegValue, uint32_t* pLength);
QX_API int IQX_InternalWriteReg(IQX_HANDLE handle, uint64_t regAddress, uint64_t regValue, uint32_t* pLength);
QX_API int IQX_InternalReadMemory(IQX_HANDLE handle, uint64_t address, void* pBuffer, uint32_t* pLength);
QX_API int IQX_InternalWriteMemory(IQX_HANDLE handle, uint64_t address, const void* pBuffer, uint32_t* pLength);

/* ---- Files and device data ---- */

/** Writes the description file of a camera that has been opened, zipped or not, as the camera serves it.
 *  IQX_ERR_GENERAL when there is none, or the file cannot be written. */
QX_API int IQX_DownLoadGenICamXML(IQX_HANDLE handle, const char* pFullFileName);

/** Writes the settings of an open camera to a configuration file. Meanwhile its selectors move and its sequencer is
 *  stopped. Features that are locked are left out, so save while it is not grabbing.
 *  IQX_ERR_GENERAL on a failure, which leaves a file of that name as it was. */
QX_API int IQX_SaveDeviceCfg(IQX_HANDLE handle, const char* pFullFileName);

/** Restores a configuration file to an open camera of the same model. Features that cannot be restored are no failure:
 *  look at the list. IQX_ERR_GENERAL when the camera is lost, and, with nothing written to it, when the file is damaged
 *  or another model's. */
QX_API int IQX_LoadDeviceCfg(IQX_HANDLE handle, const char* pFullFileName, IQX_ErrorList* pErrorList);

/** As IQX_LoadDeviceCfg, but leaves the persistent IP address, subnet mask and gateway alone: for a file that serves
 *  several cameras. */
QX_API int IQX_LoadDeviceCfgEx(IQX_HANDLE handle, const char* pFullFileName, IQX_ErrorList* pErrorList);

/* In these four, *pLength is the number of bytes to move, and on return the number moved. A transfer that fails still
 * answers IQX_OK, with a length that is short or 0. */

/** Fetches what has arrived at the camera's serial port. */
QX_API int IQX_ReadUARTData(IQX_HANDLE handle, void* pBuffer, uint32_t* pLength);

/** Sends bytes through the camera's serial port. */
QX_API int IQX_WriteUARTData(IQX_HANDLE handle, const void* pBuffer, uint32_t* pLength);

/** Reads from the start of the memory that the camera keeps for its user. */
QX_API int IQX_ReadUserPrivateData(IQX_HANDLE handle, void* pBuffer, uint32_t* pLength);

/** Writes to the start of that memory, which outlasts a restart. */
QX_API int IQX_WriteUserPrivateData(IQX_HANDLE handle, const void* pBuffer, uint32_t* pLength);

/* ---- GigE Vision. Other cameras answer IQX_ERR_NOT_SUPPORTED. ---- */

/** Has a closed camera take a dotted address until it restarts; it may be on a foreign subnet now. Give both the mask
 *  and the gateway, or a null for both to have them chosen.
 *  IQX_ERR_ALREADY_CONNECTED when the camera is open; IQX_ERR_IP when it does not take the address. */
QX_API int IQX_GIGE_ForceIpAddress(IQX_HANDLE handle, const char* pIpAddress, const char* pSubnetMask,
                                   const char* pGateway);

/** Asks the camera which IQX_EAccessPermission is held on it; IQX_ACCESS_UNKNOWN when it does not tell. The camera need
 *  not be open, and the handle may be busy. */
QX_API int IQX_GIGE_GetAccessPermission(IQX_HANDLE handle, uint32_t* pAccessPermission);

/** Sets how long a command waits for the camera's answer. IQX_ERR_ACCESS when that is refused. */
QX_API int IQX_GIGE_SetAnswerTimeout(IQX_HANDLE handle, uint16_t timeoutMs);

/** Chooses between a unicast and a multicast stream; the choice outlasts a reconnection. IQX_ERR_GENERAL unless the
 *  camera is a GigE Vision camera that is open and not grabbing. */
QX_API int IQX_GIGE_SetTransmissionType(IQX_HANDLE handle, IQX_TransmissionType transmissionType);

/** Sets the milliseconds of silence after which the rest of a frame counts as missing. */
QX_API int IQX_GIGE_SetInterPacketTimeout(IQX_HANDLE handle, uint32_t nTimeout);

/** Sets the longest run of missing packets that is asked for again; a longer one costs the frame.
 *  IQX_ERR_GENERAL unless the stream runs through the filter driver. */
QX_API int IQX_GIGE_SetSingleResendMaxPacketNum(IQX_HANDLE handle, uint32_t maxPacketNum);

/** Sets the most packets that a frame may miss before it is given up.
 *  IQX_ERR_GENERAL unless the stream runs through the filter driver. */
QX_API int IQX_GIGE_SetMaxLostPacketNum(IQX_HANDLE handle, uint32_t maxLostPacketNum);

/* ---- USB3 Vision. Other cameras answer IQX_ERR_NOT_SUPPORTED. ---- */

/** Sets the number (5 to 256) and the size (8 to 512) of the transfers in flight. IQX_ERR_PARAM outside those ranges.
 */
QX_API int IQX_USB_SetUrbTransfer(IQX_HANDLE handle, uint32_t nNum, uint32_t nSize);

#ifdef __cplusplus
}
#endif
