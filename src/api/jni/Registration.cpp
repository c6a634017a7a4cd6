#include "api/jni/Natives.h"
#include "qxsdk/export.h"

#include <initializer_list>

// Binding by registration: the library exports no function named after a Java method.

namespace Korva::GenICam::Jni {
namespace {

const JNINativeMethod systemMethods[] = {
    {const_cast<char*>("getVersion"), const_cast<char*>("()Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getVersion)},
    {const_cast<char*>("enumDevices"),
     const_cast<char*>("(Lcom/company/qxsdk/enumeration/EInterfaceType;)Ljava/util/ArrayList;"),
     reinterpret_cast<void*>(JNI_enumDevices)},
    {const_cast<char*>("enumDevicesEx"),
     const_cast<char*>("(Lcom/company/qxsdk/enumeration/EDiscoveryMode;Lcom/company/qxsdk/api/DiscoveryModeInfo;)Ljava/"
                       "util/ArrayList;"),
     reinterpret_cast<void*>(JNI_enumDevicesEx)},
    {const_cast<char*>("createCameraHandleByIndex"), const_cast<char*>("(I)J"),
     reinterpret_cast<void*>(JNI_createCameraHandleByIndex)},
    {const_cast<char*>("createCameraHandleByCameraKey"), const_cast<char*>("(Ljava/lang/String;)J"),
     reinterpret_cast<void*>(JNI_createCameraHandleByCameraKey)},
    {const_cast<char*>("createCameraHandleByDeviceUserID"), const_cast<char*>("(Ljava/lang/String;)J"),
     reinterpret_cast<void*>(JNI_createCameraHandleByDeviceUserID)},
    {const_cast<char*>("createCameraHandleByIPAddress"), const_cast<char*>("(Ljava/lang/String;)J"),
     reinterpret_cast<void*>(JNI_createCameraHandleByIPAddress)},
    {const_cast<char*>("destroyCameraHandle"), const_cast<char*>("(J)V"),
     reinterpret_cast<void*>(JNI_destroyCameraHandle)},
};

const JNINativeMethod cameraMethods[] = {
    {const_cast<char*>("isOpen"), const_cast<char*>("(J)Z"), reinterpret_cast<void*>(JNI_isOpen)},
    {const_cast<char*>("open"), const_cast<char*>("(J)Z"), reinterpret_cast<void*>(JNI_open)},
    {const_cast<char*>("close"), const_cast<char*>("(J)Z"), reinterpret_cast<void*>(JNI_close)},
    {const_cast<char*>("getCameraType"), const_cast<char*>("(J)Lcom/company/qxsdk/enumeration/ECameraType;"),
     reinterpret_cast<void*>(JNI_getCameraType)},
    {const_cast<char*>("getName"), const_cast<char*>("(J)Ljava/lang/String;"), reinterpret_cast<void*>(JNI_getName)},
    {const_cast<char*>("getKey"), const_cast<char*>("(J)Ljava/lang/String;"), reinterpret_cast<void*>(JNI_getKey)},
    {const_cast<char*>("getVendorName"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getVendorName)},
    {const_cast<char*>("getModelName"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getModelName)},
    {const_cast<char*>("getSerialNumber"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getSerialNumber)},
    {const_cast<char*>("getDeviceVersion"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getDeviceVersion)},
    {const_cast<char*>("getManufactureInfo"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getManufactureInfo)},
    {const_cast<char*>("getInterfaceType"), const_cast<char*>("(J)Lcom/company/qxsdk/enumeration/EInterfaceType;"),
     reinterpret_cast<void*>(JNI_getInterfaceType)},
    {const_cast<char*>("getInterfaceName"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getInterfaceName)},
    {const_cast<char*>("saveDeviceCfg"), const_cast<char*>("(JLjava/lang/String;)Z"),
     reinterpret_cast<void*>(JNI_saveDeviceCfg)},
    {const_cast<char*>("loadDeviceCfg"), const_cast<char*>("(JLjava/lang/String;Ljava/util/ArrayList;)Z"),
     reinterpret_cast<void*>(JNI_loadDeviceCfg)},
};

const JNINativeMethod streamSourceMethods[] = {
    {const_cast<char*>("startGrabbing"), const_cast<char*>("(JLcom/company/qxsdk/enumeration/EGrabStrategy;)Z"),
     reinterpret_cast<void*>(JNI_startGrabbing)},
    {const_cast<char*>("stopGrabbing"), const_cast<char*>("(J)Z"), reinterpret_cast<void*>(JNI_stopGrabbing)},
    {const_cast<char*>("isGrabbing"), const_cast<char*>("(J)Z"), reinterpret_cast<void*>(JNI_isGrabbing)},
    {const_cast<char*>("attachGrabbing"), const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;)Z"),
     reinterpret_cast<void*>(JNI_attachGrabbing)},
    {const_cast<char*>("detachGrabbing"), const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;)Z"),
     reinterpret_cast<void*>(JNI_detachGrabbing)},
    {const_cast<char*>("attachGrabbingEx"),
     const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z"),
     reinterpret_cast<void*>(JNI_attachGrabbingEx)},
    {const_cast<char*>("detachGrabbingEx"),
     const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z"),
     reinterpret_cast<void*>(JNI_detachGrabbingEx)},
    {const_cast<char*>("setBufferCount"), const_cast<char*>("(JI)Z"), reinterpret_cast<void*>(JNI_setBufferCount)},
    {const_cast<char*>("setInterPacketTimeout"), const_cast<char*>("(JI)Z"),
     reinterpret_cast<void*>(JNI_setInterPacketTimeout)},
    {const_cast<char*>("setSingleResendMaxPacketNum"), const_cast<char*>("(JI)Z"),
     reinterpret_cast<void*>(JNI_setSingleResendMaxPacketNum)},
    {const_cast<char*>("setMaxLostPacketNum"), const_cast<char*>("(JI)Z"),
     reinterpret_cast<void*>(JNI_setMaxLostPacketNum)},
    {const_cast<char*>("getStatisticsInfo"), const_cast<char*>("(J)Lcom/company/qxsdk/api/StreamStatisticsInfo;"),
     reinterpret_cast<void*>(JNI_getStatisticsInfo)},
    {const_cast<char*>("resetStatisticsInfo"), const_cast<char*>("(J)Z"),
     reinterpret_cast<void*>(JNI_resetStatisticsInfo)},
    {const_cast<char*>("clearFrameBuffer"), const_cast<char*>("(J)Z"), reinterpret_cast<void*>(JNI_clearFrameBuffer)},
    {const_cast<char*>("setImageOutFormat"), const_cast<char*>("(JLcom/company/qxsdk/enumeration/EImageOutFormat;)Z"),
     reinterpret_cast<void*>(JNI_setImageOutFormat)},
    {const_cast<char*>("setImageBayerDemosaic"),
     const_cast<char*>("(JLcom/company/qxsdk/enumeration/EBayerDemosaic;)Z"),
     reinterpret_cast<void*>(JNI_setImageBayerDemosaic)},
    {const_cast<char*>("getFrame"), const_cast<char*>("(JLcom/company/qxsdk/api/FrameData;I)Z"),
     reinterpret_cast<void*>(JNI_getFrame)},
    {const_cast<char*>("setUsbUrbTransfer"), const_cast<char*>("(JII)Z"),
     reinterpret_cast<void*>(JNI_setUsbUrbTransfer)},
};

const JNINativeMethod gigeCameraMethods[] = {
    {const_cast<char*>("getGigECameraIpAddress"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getGigECameraIpAddress)},
    {const_cast<char*>("getGigECameraSubnetMask"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getGigECameraSubnetMask)},
    {const_cast<char*>("getGigECameraGateway"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getGigECameraGateway)},
    {const_cast<char*>("getGigECameraMacAddress"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getGigECameraMacAddress)},
    {const_cast<char*>("forceGigECameraIpAddress"),
     const_cast<char*>("(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"),
     reinterpret_cast<void*>(JNI_forceGigECameraIpAddress)},
    {const_cast<char*>("getGigECameraAccessPermission"),
     const_cast<char*>("(J)Lcom/company/qxsdk/enumeration/ECameraAccessPermission;"),
     reinterpret_cast<void*>(JNI_getGigECameraAccessPermission)},
    {const_cast<char*>("getGigECameraProtocolVersion"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getGigECameraProtocolVersion)},
    {const_cast<char*>("getGigECameraIPConfiguration"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getGigECameraIPConfiguration)},
    {const_cast<char*>("setGigECameraAnswerTimeout"), const_cast<char*>("(JI)Z"),
     reinterpret_cast<void*>(JNI_setGigECameraAnswerTimeout)},
    {const_cast<char*>("getGigECameraIpConfigOptions"), const_cast<char*>("(J)I"),
     reinterpret_cast<void*>(JNI_getGigECameraIpConfigOptions)},
    {const_cast<char*>("getGigECameraIpConfigCurrent"), const_cast<char*>("(J)I"),
     reinterpret_cast<void*>(JNI_getGigECameraIpConfigCurrent)},
};

const JNINativeMethod gigeInterfaceMethods[] = {
    {const_cast<char*>("getGigEInterfaceDescription"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getGigEInterfaceDescription)},
    {const_cast<char*>("getGigEInterfaceIpAddress"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getGigEInterfaceIpAddress)},
    {const_cast<char*>("getGigEInterfaceSubnetMask"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getGigEInterfaceSubnetMask)},
    {const_cast<char*>("getGigEInterfaceGateway"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getGigEInterfaceGateway)},
    {const_cast<char*>("getGigEInterfaceMacAddress"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getGigEInterfaceMacAddress)},
};

const JNINativeMethod usbCameraMethods[] = {
    {const_cast<char*>("getUsbCameraConfigurationValid"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getUsbCameraConfigurationValid)},
    {const_cast<char*>("getUsbCameraGenCPVersion"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getUsbCameraGenCPVersion)},
    {const_cast<char*>("getUsbCameraU3VVersion"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getUsbCameraU3VVersion)},
    {const_cast<char*>("getUsbCameraDeviceGUID"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getUsbCameraDeviceGUID)},
    {const_cast<char*>("getUsbCameraFamilyName"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getUsbCameraFamilyName)},
    {const_cast<char*>("getUsbCameraU3VSerialNumber"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getUsbCameraU3VSerialNumber)},
    {const_cast<char*>("isUsbCameraLowSpeedSupported"), const_cast<char*>("(J)Z"),
     reinterpret_cast<void*>(JNI_isUsbCameraLowSpeedSupported)},
    {const_cast<char*>("isUsbCameraFullSpeedSupported"), const_cast<char*>("(J)Z"),
     reinterpret_cast<void*>(JNI_isUsbCameraFullSpeedSupported)},
    {const_cast<char*>("isUsbCameraHighSpeedSupported"), const_cast<char*>("(J)Z"),
     reinterpret_cast<void*>(JNI_isUsbCameraHighSpeedSupported)},
    {const_cast<char*>("isUsbCameraSuperSpeedSupported"), const_cast<char*>("(J)Z"),
     reinterpret_cast<void*>(JNI_isUsbCameraSuperSpeedSupported)},
    {const_cast<char*>("getUsbCameraSpeed"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getUsbCameraSpeed)},
    {const_cast<char*>("getUsbCameraMaxPower"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getUsbCameraMaxPower)},
    {const_cast<char*>("isUsbCameraDriverInstalled"), const_cast<char*>("(J)Z"),
     reinterpret_cast<void*>(JNI_isUsbCameraDriverInstalled)},
};

const JNINativeMethod usbInterfaceMethods[] = {
    {const_cast<char*>("getUsbInterfaceDescription"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getUsbInterfaceDescription)},
    {const_cast<char*>("getUsbInterfaceVendorID"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getUsbInterfaceVendorID)},
    {const_cast<char*>("getUsbInterfaceDeviceID"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getUsbInterfaceDeviceID)},
    {const_cast<char*>("getUsbInterfaceSubsystemID"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getUsbInterfaceSubsystemID)},
    {const_cast<char*>("getUsbInterfaceRevision"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getUsbInterfaceRevision)},
    {const_cast<char*>("getUsbInterfaceSpeed"), const_cast<char*>("(J)Ljava/lang/String;"),
     reinterpret_cast<void*>(JNI_getUsbInterfaceSpeed)},
};

const JNINativeMethod eventSubscriptionMethods[] = {
    {const_cast<char*>("subscribeConnectArg"), const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;)Z"),
     reinterpret_cast<void*>(JNI_subscribeConnectArg)},
    {const_cast<char*>("unsubscribeConnectArg"), const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;)Z"),
     reinterpret_cast<void*>(JNI_unsubscribeConnectArg)},
    {const_cast<char*>("subscribeConnectArgEx"),
     const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z"),
     reinterpret_cast<void*>(JNI_subscribeConnectArgEx)},
    {const_cast<char*>("unsubscribeConnectArgEx"),
     const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z"),
     reinterpret_cast<void*>(JNI_unsubscribeConnectArgEx)},
    {const_cast<char*>("subscribeStreamArg"), const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;)Z"),
     reinterpret_cast<void*>(JNI_subscribeStreamArg)},
    {const_cast<char*>("unsubscribeStreamArg"), const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;)Z"),
     reinterpret_cast<void*>(JNI_unsubscribeStreamArg)},
    {const_cast<char*>("subscribeStreamArgEx"),
     const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z"),
     reinterpret_cast<void*>(JNI_subscribeStreamArgEx)},
    {const_cast<char*>("unsubscribeStreamArgEx"),
     const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z"),
     reinterpret_cast<void*>(JNI_unsubscribeStreamArgEx)},
    {const_cast<char*>("subscribeParamUpdate"), const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;)Z"),
     reinterpret_cast<void*>(JNI_subscribeParamUpdate)},
    {const_cast<char*>("unsubscribeParamUpdate"), const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;)Z"),
     reinterpret_cast<void*>(JNI_unsubscribeParamUpdate)},
    {const_cast<char*>("subscribeParamUpdateEx"),
     const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z"),
     reinterpret_cast<void*>(JNI_subscribeParamUpdateEx)},
    {const_cast<char*>("unsubscribeParamUpdateEx"),
     const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z"),
     reinterpret_cast<void*>(JNI_unsubscribeParamUpdateEx)},
    {const_cast<char*>("subscribeMsgChannel"), const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;)Z"),
     reinterpret_cast<void*>(JNI_subscribeMsgChannel)},
    {const_cast<char*>("unsubscribeMsgChannel"), const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;)Z"),
     reinterpret_cast<void*>(JNI_unsubscribeMsgChannel)},
    {const_cast<char*>("subscribeMsgChannelEx"),
     const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z"),
     reinterpret_cast<void*>(JNI_subscribeMsgChannelEx)},
    {const_cast<char*>("unsubscribeMsgChannelEx"),
     const_cast<char*>("(JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z"),
     reinterpret_cast<void*>(JNI_unsubscribeMsgChannelEx)},
};

const JNINativeMethod parameterNodeMethods[] = {
    {const_cast<char*>("paramIsAvailable"),
     const_cast<char*>("(JLcom/company/qxsdk/impl/CameraImpl$EParameterNodeType;Ljava/lang/String;)Z"),
     reinterpret_cast<void*>(JNI_paramIsAvailable)},
    {const_cast<char*>("paramIsReadable"),
     const_cast<char*>("(JLcom/company/qxsdk/impl/CameraImpl$EParameterNodeType;Ljava/lang/String;)Z"),
     reinterpret_cast<void*>(JNI_paramIsReadable)},
    {const_cast<char*>("paramIsWriteable"),
     const_cast<char*>("(JLcom/company/qxsdk/impl/CameraImpl$EParameterNodeType;Ljava/lang/String;)Z"),
     reinterpret_cast<void*>(JNI_paramIsWriteable)},
    {const_cast<char*>("paramIsStreamable"),
     const_cast<char*>("(JLcom/company/qxsdk/impl/CameraImpl$EParameterNodeType;Ljava/lang/String;)Z"),
     reinterpret_cast<void*>(JNI_paramIsStreamable)},
    {const_cast<char*>("paramIsValid"),
     const_cast<char*>("(JLcom/company/qxsdk/impl/CameraImpl$EParameterNodeType;Ljava/lang/String;)Z"),
     reinterpret_cast<void*>(JNI_paramIsValid)},
    {const_cast<char*>("intParamGetMinValue"),
     const_cast<char*>("(JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxInt;)Z"),
     reinterpret_cast<void*>(JNI_intParamGetMinValue)},
    {const_cast<char*>("intParamGetMaxValue"),
     const_cast<char*>("(JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxInt;)Z"),
     reinterpret_cast<void*>(JNI_intParamGetMaxValue)},
    {const_cast<char*>("intParamGetIncrement"),
     const_cast<char*>("(JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxInt;)Z"),
     reinterpret_cast<void*>(JNI_intParamGetIncrement)},
    {const_cast<char*>("intParamGetValue"),
     const_cast<char*>("(JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxInt;)Z"),
     reinterpret_cast<void*>(JNI_intParamGetValue)},
    {const_cast<char*>("intParamSetValue"), const_cast<char*>("(JLjava/lang/String;J)Z"),
     reinterpret_cast<void*>(JNI_intParamSetValue)},
    {const_cast<char*>("doubleParamGetMinValue"),
     const_cast<char*>("(JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxDouble;)Z"),
     reinterpret_cast<void*>(JNI_doubleParamGetMinValue)},
    {const_cast<char*>("doubleParamGetMaxValue"),
     const_cast<char*>("(JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxDouble;)Z"),
     reinterpret_cast<void*>(JNI_doubleParamGetMaxValue)},
    {const_cast<char*>("doubleParamGetValue"),
     const_cast<char*>("(JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxDouble;)Z"),
     reinterpret_cast<void*>(JNI_doubleParamGetValue)},
    {const_cast<char*>("doubleParamSetValue"), const_cast<char*>("(JLjava/lang/String;D)Z"),
     reinterpret_cast<void*>(JNI_doubleParamSetValue)},
    {const_cast<char*>("enumParamGetValue"),
     const_cast<char*>("(JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxInt;)Z"),
     reinterpret_cast<void*>(JNI_enumParamGetValue)},
    {const_cast<char*>("enumParamGetValueSymbol"), const_cast<char*>("(JLjava/lang/String;Ljava/lang/StringBuffer;)Z"),
     reinterpret_cast<void*>(JNI_enumParamGetValueSymbol)},
    {const_cast<char*>("enumParamGetValueBySymbol"),
     const_cast<char*>("(JLjava/lang/String;Ljava/lang/String;Lcom/company/qxsdk/enumeration/EQxInt;)Z"),
     reinterpret_cast<void*>(JNI_enumParamGetValueBySymbol)},
    {const_cast<char*>("enumParamGetSymbolByValue"),
     const_cast<char*>("(JLjava/lang/String;ILjava/lang/StringBuffer;)Z"),
     reinterpret_cast<void*>(JNI_enumParamGetSymbolByValue)},
    {const_cast<char*>("enumParamGetEnumSymbolList"), const_cast<char*>("(JLjava/lang/String;)Ljava/util/ArrayList;"),
     reinterpret_cast<void*>(JNI_enumParamGetEnumSymbolList)},
    {const_cast<char*>("enumParamSetValue"), const_cast<char*>("(JLjava/lang/String;I)Z"),
     reinterpret_cast<void*>(JNI_enumParamSetValue)},
    {const_cast<char*>("enumParamSetValueSymbol"), const_cast<char*>("(JLjava/lang/String;Ljava/lang/String;)Z"),
     reinterpret_cast<void*>(JNI_enumParamSetValueSymbol)},
    {const_cast<char*>("booleanParamGetValue"),
     const_cast<char*>("(JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxBoolean;)Z"),
     reinterpret_cast<void*>(JNI_booleanParamGetValue)},
    {const_cast<char*>("booleanParamSetValue"), const_cast<char*>("(JLjava/lang/String;Z)Z"),
     reinterpret_cast<void*>(JNI_booleanParamSetValue)},
    {const_cast<char*>("stringParamGetValue"), const_cast<char*>("(JLjava/lang/String;Ljava/lang/StringBuffer;)Z"),
     reinterpret_cast<void*>(JNI_stringParamGetValue)},
    {const_cast<char*>("stringParamSetValue"), const_cast<char*>("(JLjava/lang/String;Ljava/lang/String;)Z"),
     reinterpret_cast<void*>(JNI_stringParamSetValue)},
    {const_cast<char*>("cmdParamCmdExecute"), const_cast<char*>("(JLjava/lang/String;)Z"),
     reinterpret_cast<void*>(JNI_cmdParamCmdExecute)},
};

const JNINativeMethod registerAccessMethods[] = {
    {const_cast<char*>("readReg"), const_cast<char*>("(JJLjava/lang/Long;I)I"), reinterpret_cast<void*>(JNI_readReg)},
    {const_cast<char*>("writeReg"), const_cast<char*>("(JJJI)I"), reinterpret_cast<void*>(JNI_writeReg)},
    {const_cast<char*>("readMemory"), const_cast<char*>("(JJ[BI)I"), reinterpret_cast<void*>(JNI_readMemory)},
    {const_cast<char*>("writeMemory"), const_cast<char*>("(JJ[BI)I"), reinterpret_cast<void*>(JNI_writeMemory)},
};

struct Group {
    const JNINativeMethod* methods;
    jint count;
};

template <size_t N>
constexpr Group group(const JNINativeMethod (&methods)[N])
{
    return {methods, static_cast<jint>(N)};
}

struct JavaClass {
    const char* name;
    std::initializer_list<Group> groups;
};

const JavaClass javaClasses[] = {
    {"com/company/qxsdk/impl/JniApi",
     {group(systemMethods), group(cameraMethods), group(streamSourceMethods), group(gigeCameraMethods),
      group(gigeInterfaceMethods), group(usbCameraMethods), group(usbInterfaceMethods), group(eventSubscriptionMethods),
      group(parameterNodeMethods)}},
    {"com/company/qxsdk/internal/impl/JniInternalApi", {group(registerAccessMethods)}},
};

/// Registers the groups of each class in turn, and stops at a missing class or a refused group. Whatever is pending
/// then is cleared, so that loading the library does not throw.
void registerNativeMethods(JNIEnv* env)
{
    for (const JavaClass& each : javaClasses) {
        const Local type(env, env->FindClass(each.name));
        if (!type) {
            env->ExceptionClear();
            return;
        }
        for (const Group& methods : each.groups) {
            if (env->RegisterNatives(type.get(), methods.methods, methods.count) < 0) {
                env->ExceptionClear();
                QX_LOG_ERROR("[JNI] Registering the natives of [%s] failed at [%s]; the rest stay unbound.", each.name,
                             methods.methods[0].name);
                return;
            }
        }
    }
}

} // namespace
} // namespace Korva::GenICam::Jni

extern "C" QX_API jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/)
{
    using namespace Korva::GenICam::Jni;
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), version) != JNI_OK || !env)
        return JNI_ERR;
    Korva::containExceptions("JNI_OnLoad", [&] { registerNativeMethods(env); });
    return version;
}
