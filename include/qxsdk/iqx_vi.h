/* The flat variants of the main C interface, for graphical programming tools and other callers that cannot pass records
 * by value or follow pointers within them. Handles, results and threads are those of qxsdk/iqx.h. */
#pragma once

#include "qxsdk/iqx.h"

#ifdef __cplusplus
extern "C" {
#endif

/** X(flat name, the call of qxsdk/iqx.h that it is another name for, the number of its arguments). */
#define IQX_VI_SECOND_NAMES(X)                                                                                         \
    X(IQX_VI_Open, IQX_Open, 1)                                                                                        \
    X(IQX_VI_OpenEx, IQX_OpenEx, 2)                                                                                    \
    X(IQX_VI_Close, IQX_Close, 1)                                                                                      \
    X(IQX_VI_IsOpen, IQX_IsOpen, 1)                                                                                    \
    X(IQX_VI_GetDeviceInfo, IQX_GetDeviceInfo, 2)                                                                      \
    X(IQX_VI_GIGE_ForceIpAddress, IQX_GIGE_ForceIpAddress, 4)                                                          \
    X(IQX_VI_GIGE_GetAccessPermission, IQX_GIGE_GetAccessPermission, 2)                                                \
    X(IQX_VI_GIGE_SetAnswerTimeout, IQX_GIGE_SetAnswerTimeout, 2)                                                      \
    X(IQX_VI_DownLoadGenICamXML, IQX_DownLoadGenICamXML, 2)                                                            \
    X(IQX_VI_SaveDeviceCfg, IQX_SaveDeviceCfg, 2)                                                                      \
    X(IQX_VI_LoadDeviceCfg, IQX_LoadDeviceCfg, 3)                                                                      \
    X(IQX_VI_ReadUARTData, IQX_ReadUARTData, 3)                                                                        \
    X(IQX_VI_WriteUARTData, IQX_WriteUARTData, 3)                                                                      \
    X(IQX_VI_ReadUserPrivateData, IQX_ReadUserPrivateData, 3)                                                          \
    X(IQX_VI_WriteUserPrivateData, IQX_WriteUserPrivateData, 3)                                                        \
    X(IQX_VI_SubscribeConnectArg, IQX_SubscribeConnectArg, 3)                                                          \
    X(IQX_VI_SubscribeMsgChannelArg, IQX_SubscribeMsgChannelArg, 3)                                                    \
    X(IQX_VI_SubscribeParamUpdateArg, IQX_SubscribeParamUpdateArg, 3)                                                  \
    X(IQX_VI_SubscribeStreamArg, IQX_SubscribeStreamArg, 3)                                                            \
    X(IQX_VI_FlipImage, IQX_FlipImage, 2)                                                                              \
    X(IQX_VI_RotateImage, IQX_RotateImage, 2)                                                                          \
    X(IQX_VI_OpenRecord, IQX_OpenRecord, 2)                                                                            \
    X(IQX_VI_InputOneFrame, IQX_InputOneFrame, 2)                                                                      \
    X(IQX_VI_CloseRecord, IQX_CloseRecord, 1)                                                                          \
    X(IQX_VI_ExecuteCommandFeature, IQX_ExecuteCommandFeature, 2)                                                      \
    X(IQX_VI_FeatureIsAvailable, IQX_FeatureIsAvailable, 2)                                                            \
    X(IQX_VI_FeatureIsReadable, IQX_FeatureIsReadable, 2)                                                              \
    X(IQX_VI_FeatureIsStreamable, IQX_FeatureIsStreamable, 2)                                                          \
    X(IQX_VI_FeatureIsValid, IQX_FeatureIsValid, 2)                                                                    \
    X(IQX_VI_FeatureIsWriteable, IQX_FeatureIsWriteable, 2)                                                            \
    X(IQX_VI_GetFeatureType, IQX_GetFeatureType, 3)                                                                    \
    X(IQX_VI_GetBoolFeatureValue, IQX_GetBoolFeatureValue, 3)                                                          \
    X(IQX_VI_SetBoolFeatureValue, IQX_SetBoolFeatureValue, 3)                                                          \
    X(IQX_VI_GetIntFeatureValue, IQX_GetIntFeatureValue, 3)                                                            \
    X(IQX_VI_GetIntFeatureMin, IQX_GetIntFeatureMin, 3)                                                                \
    X(IQX_VI_GetIntFeatureMax, IQX_GetIntFeatureMax, 3)                                                                \
    X(IQX_VI_GetIntFeatureInc, IQX_GetIntFeatureInc, 3)                                                                \
    X(IQX_VI_SetIntFeatureValue, IQX_SetIntFeatureValue, 3)                                                            \
    X(IQX_VI_GetDoubleFeatureValue, IQX_GetDoubleFeatureValue, 3)                                                      \
    X(IQX_VI_GetDoubleFeatureMin, IQX_GetDoubleFeatureMin, 3)                                                          \
    X(IQX_VI_GetDoubleFeatureMax, IQX_GetDoubleFeatureMax, 3)                                                          \
    X(IQX_VI_SetDoubleFeatureValue, IQX_SetDoubleFeatureValue, 3)                                                      \
    X(IQX_VI_GetStringFeatureValue, IQX_GetStringFeatureValue, 3)                                                      \
    X(IQX_VI_SetStringFeatureValue, IQX_SetStringFeatureValue, 3)                                                      \
    X(IQX_VI_GetEnumFeatureEntryNum, IQX_GetEnumFeatureEntryNum, 3)                                                    \
    X(IQX_VI_GetEnumFeatureValue, IQX_GetEnumFeatureValue, 3)                                                          \
    X(IQX_VI_SetEnumFeatureValue, IQX_SetEnumFeatureValue, 3)                                                          \
    X(IQX_VI_GetEnumFeatureSymbol, IQX_GetEnumFeatureSymbol, 3)                                                        \
    X(IQX_VI_SetEnumFeatureSymbol, IQX_SetEnumFeatureSymbol, 3)                                                        \
    X(IQX_VI_StartGrabbing, IQX_StartGrabbing, 1)                                                                      \
    X(IQX_VI_StartGrabbingEx, IQX_StartGrabbingEx, 3)                                                                  \
    X(IQX_VI_StopGrabbing, IQX_StopGrabbing, 1)                                                                        \
    X(IQX_VI_IsGrabbing, IQX_IsGrabbing, 1)                                                                            \
    X(IQX_VI_AttachGrabbing, IQX_AttachGrabbing, 3)                                                                    \
    X(IQX_VI_ClearFrameBuffer, IQX_ClearFrameBuffer, 1)                                                                \
    X(IQX_VI_CloneFrame, IQX_CloneFrame, 3)                                                                            \
    X(IQX_VI_GetChunkDataByIndex, IQX_GetChunkDataByIndex, 4)                                                          \
    X(IQX_VI_GetStatisticsInfo, IQX_GetStatisticsInfo, 2)                                                              \
    X(IQX_VI_ResetStatisticsInfo, IQX_ResetStatisticsInfo, 1)                                                          \
    X(IQX_VI_SetBufferCount, IQX_SetBufferCount, 2)                                                                    \
    X(IQX_VI_GIGE_SetInterPacketTimeout, IQX_GIGE_SetInterPacketTimeout, 2)                                            \
    X(IQX_VI_GIGE_SetMaxLostPacketNum, IQX_GIGE_SetMaxLostPacketNum, 2)                                                \
    X(IQX_VI_GIGE_SetSingleResendMaxPacketNum, IQX_GIGE_SetSingleResendMaxPacketNum, 2)                                \
    X(IQX_VI_USB_SetUrbTransfer, IQX_USB_SetUrbTransfer, 3)                                                            \
    X(IQX_VI_CreateHandle, IQX_CreateHandle, 3)                                                                        \
    X(IQX_VI_DestroyHandle, IQX_DestroyHandle, 1)                                                                      \
    X(IQX_VI_EnumDevicesByUnicast, IQX_EnumDevicesByUnicast, 2)                                                        \
    X(IQX_VI_GetVersion, IQX_GetVersion, 0)

#define IQX_VI_DECLARE(flatName, name, argumentCount) QX_API __typeof__(name) flatName;
IQX_VI_SECOND_NAMES(IQX_VI_DECLARE)
#undef IQX_VI_DECLARE

/** As IQX_EnumDevices, but keeps the list and gives only its length. */
QX_API int IQX_VI_EnumDevices(uint32_t interfaceType, uint32_t* pCount);

/** The fields of the same names in IQX_DeviceInfo. */
typedef struct IQX_VI_DeviceInfo {
    uint32_t cameraType;
    IQX_Text cameraKey;
    IQX_Text cameraName;
    IQX_Text serialNumber;
    IQX_Text vendorName;
    IQX_Text modelName;
    IQX_Text manufactureInfo;
    IQX_Text deviceVersion;
    IQX_Text ipAddress; /**< Of a GigE Vision camera. */
    uint32_t interfaceType;
    IQX_Text interfaceName;
} IQX_VI_DeviceInfo;
IQX_ASSERT_SIZE(IQX_VI_DeviceInfo, 2312);

/** Copies one camera of the list that IQX_VI_EnumDevices keeps. The texts are copied without their terminators, so fill
 *  the record with zeros first. IQX_ERR_PARAM for an index outside the list. */
QX_API int IQX_VI_Assignment(IQX_VI_DeviceInfo* pDeviceInfo, int32_t index);

/** As IQX_GIGE_SetTransmissionType. */
QX_API int IQX_VI_GIGE_SetTransmissionType(IQX_HANDLE handle, const IQX_TransmissionType* pTransmissionType);

/** Joins the symbols of IQX_GetEnumFeatureEntrys into a text such as ":Off:On:", without a terminator.
 *  IQX_ERR_BUFFER_TOO_SMALL when there are more than `entryNum`, or the text would exceed 255 characters. */
QX_API int IQX_VI_GetEnumFeatureEntrys(IQX_HANDLE handle, const char* pFeatureName, uint32_t entryNum, char* pEntries);

/** As IQX_GetFrame, with the frame record in three pieces. A failure is also printed on the standard output. */
QX_API int IQX_VI_GetFrame(IQX_HANDLE handle, IQX_FrameInfo* pFrame, uint32_t timeoutMs, uint8_t** ppData,
                           void** pFrameHandle);

/** As IQX_ReleaseFrame; sets `*ppData` to null. The frame handle names nothing afterwards: given again, it gets
 *  IQX_ERR_FRAME_HANDLE, and `*ppData` stays. */
QX_API int IQX_VI_ReleaseFrame(IQX_HANDLE handle, const IQX_FrameInfo* pFrame, uint8_t** ppData, void* frameHandle);

/** As IQX_PixelConvert, of the image at `*pSrcData`; `pParams` holds IQX_VI_CONVERT_PARAM_COUNT numbers. */
QX_API int IQX_VI_PixelConvert(IQX_HANDLE handle, const uint32_t* pParams, uint8_t* const* pSrcData, uint8_t* pDstBuf);

/** Saves the image at `*pSrcData` as "<filePath>/<blockID>.bmp", without the `imagePaddingX` bytes that follow each
 *  line but the last. Any format but Mono8 and BGR8 needs an open camera and a `pConvertBuf` of width * height * 3
 *  bytes. IQX_ERR_PARAM for a null argument, a path of more than 255 characters and an `imageSize` shorter than the
 *  lines and their padding need. Otherwise IQX_OK, even when no file could be written: look for the file. */
QX_API int IQX_VI_SaveImageToBmp(IQX_HANDLE handle, const char* filePath, const IQX_FrameInfo* LbFrame,
                                 uint8_t* const* pSrcData, uint8_t* pConvertBuf);

#ifdef __cplusplus
}
#endif
