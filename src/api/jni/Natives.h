#pragma once

#include "api/jni/JniHandle.h"

// The natives of the Java classes, each named "JNI_" and its Java name, in the order in which they are registered.

namespace Korva::GenICam::Jni {

/// Runs `body(handle, object)` on what `get` gives of a registered handle, or answers `failure` after logging
/// `missing`.
template <class Result, class Get, class Body>
Result withObject(jlong handle, Result failure, Get get, const char* missing, Body body, DUzEre::CallSite site)
{
    return protect(
        failure,
        [&]() -> Result {
            const std::shared_ptr<CJniHandle> owner = CJniCommon::getInstance().find(handle);
            const auto object = owner ? ((*owner).*get)() : decltype(((*owner).*get)())();
            if (!object) {
                QX_LOG_AT(site, DUzEre::priorityError, "%s", missing);
                return failure;
            }
            return body(*owner, object);
        },
        site);
}

/// The body gets the handle and its camera.
template <class Result, class Body>
Result withCamera(jlong handle, Result failure, Body body, DUzEre::CallSite site = {})
{
    return withObject(handle, failure, &CJniHandle::getCameraSptr, "[JNI] The camera point check is null.", body, site);
}

/// The body gets the handle and the stream source of its last open.
template <class Result, class Body>
Result withStream(jlong handle, Result failure, Body body, DUzEre::CallSite site = {})
{
    return withObject(
        handle, failure, &CJniHandle::getStreamSourceSptr, "[JNI] The stream point check is null.",
        [&](CJniHandle& owner, const IStreamSourcePtr& stream) { return body(owner, *stream); }, site);
}

/// The body gets the handle and the event subscription of its last open.
template <class Result, class Body>
Result withEvents(jlong handle, Result failure, Body body, DUzEre::CallSite site = {})
{
    return withObject(
        handle, failure, &CJniHandle::getEventSubscribeSptr, "[JNI] The event point check is null.",
        [&](CJniHandle& owner, const IEventSubscribePtr& events) { return body(owner, *events); }, site);
}

/// A C text as a Java string, through the handle's classes.
inline jstring javaString(JNIEnv* env, const CJniHandle& owner, const char* text)
{
    return cstringTojstring(env, owner.classes().string, text);
}

/// A Java string as bytes; nothing for a null or empty one, after logging `missing`. With no memory for the bytes,
/// nothing after logging `noMemory`, or else the common text and `missing`.
std::optional<std::string> textOf(JNIEnv* env, const StringClass& string, jstring text, const char* missing,
                                  DUzEre::CallSite site = {}, const char* noMemory = nullptr);

// System
jstring JNICALL JNI_getVersion(JNIEnv* env, jclass);
jobject JNICALL JNI_enumDevices(JNIEnv* env, jclass, jobject);
jobject JNICALL JNI_enumDevicesEx(JNIEnv* env, jclass, jobject, jobject);
jlong JNICALL JNI_createCameraHandleByIndex(JNIEnv* env, jclass, jint);
jlong JNICALL JNI_createCameraHandleByCameraKey(JNIEnv* env, jclass, jstring);
jlong JNICALL JNI_createCameraHandleByDeviceUserID(JNIEnv* env, jclass, jstring);
jlong JNICALL JNI_createCameraHandleByIPAddress(JNIEnv* env, jclass, jstring);
void JNICALL JNI_destroyCameraHandle(JNIEnv* env, jclass, jlong);

// Camera
jboolean JNICALL JNI_isOpen(JNIEnv* env, jclass, jlong);
jboolean JNICALL JNI_open(JNIEnv* env, jclass, jlong);
jboolean JNICALL JNI_close(JNIEnv* env, jclass, jlong);
jobject JNICALL JNI_getCameraType(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getName(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getKey(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getVendorName(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getModelName(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getSerialNumber(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getDeviceVersion(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getManufactureInfo(JNIEnv* env, jclass, jlong);
jobject JNICALL JNI_getInterfaceType(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getInterfaceName(JNIEnv* env, jclass, jlong);
jboolean JNICALL JNI_saveDeviceCfg(JNIEnv* env, jclass, jlong, jstring);
jboolean JNICALL JNI_loadDeviceCfg(JNIEnv* env, jclass, jlong, jstring, jobject);

// Stream
jboolean JNICALL JNI_startGrabbing(JNIEnv* env, jclass, jlong, jobject);
jboolean JNICALL JNI_stopGrabbing(JNIEnv* env, jclass, jlong);
jboolean JNICALL JNI_isGrabbing(JNIEnv* env, jclass, jlong);
jboolean JNICALL JNI_attachGrabbing(JNIEnv* env, jclass, jlong, jobject);
jboolean JNICALL JNI_detachGrabbing(JNIEnv* env, jclass, jlong, jobject);
jboolean JNICALL JNI_attachGrabbingEx(JNIEnv* env, jclass, jlong, jobject, jobject);
jboolean JNICALL JNI_detachGrabbingEx(JNIEnv* env, jclass, jlong, jobject, jobject);
jboolean JNICALL JNI_setBufferCount(JNIEnv* env, jclass, jlong, jint);
jboolean JNICALL JNI_setInterPacketTimeout(JNIEnv* env, jclass, jlong, jint);
jboolean JNICALL JNI_setSingleResendMaxPacketNum(JNIEnv* env, jclass, jlong, jint);
jboolean JNICALL JNI_setMaxLostPacketNum(JNIEnv* env, jclass, jlong, jint);
jobject JNICALL JNI_getStatisticsInfo(JNIEnv* env, jclass, jlong);
jboolean JNICALL JNI_resetStatisticsInfo(JNIEnv* env, jclass, jlong);
jboolean JNICALL JNI_clearFrameBuffer(JNIEnv* env, jclass, jlong);
jboolean JNICALL JNI_setImageOutFormat(JNIEnv* env, jclass, jlong, jobject);
jboolean JNICALL JNI_setImageBayerDemosaic(JNIEnv* env, jclass, jlong, jobject);
jboolean JNICALL JNI_getFrame(JNIEnv* env, jclass, jlong, jobject, jint);
jboolean JNICALL JNI_setUsbUrbTransfer(JNIEnv* env, jclass, jlong, jint, jint);

// Gige camera
jstring JNICALL JNI_getGigECameraIpAddress(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getGigECameraSubnetMask(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getGigECameraGateway(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getGigECameraMacAddress(JNIEnv* env, jclass, jlong);
jboolean JNICALL JNI_forceGigECameraIpAddress(JNIEnv* env, jclass, jlong, jstring, jstring, jstring);
jobject JNICALL JNI_getGigECameraAccessPermission(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getGigECameraProtocolVersion(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getGigECameraIPConfiguration(JNIEnv* env, jclass, jlong);
jboolean JNICALL JNI_setGigECameraAnswerTimeout(JNIEnv* env, jclass, jlong, jint);
jint JNICALL JNI_getGigECameraIpConfigOptions(JNIEnv* env, jclass, jlong);
jint JNICALL JNI_getGigECameraIpConfigCurrent(JNIEnv* env, jclass, jlong);

// Gige interface
jstring JNICALL JNI_getGigEInterfaceDescription(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getGigEInterfaceIpAddress(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getGigEInterfaceSubnetMask(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getGigEInterfaceGateway(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getGigEInterfaceMacAddress(JNIEnv* env, jclass, jlong);

// Usb camera
jstring JNICALL JNI_getUsbCameraConfigurationValid(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getUsbCameraGenCPVersion(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getUsbCameraU3VVersion(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getUsbCameraDeviceGUID(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getUsbCameraFamilyName(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getUsbCameraU3VSerialNumber(JNIEnv* env, jclass, jlong);
jboolean JNICALL JNI_isUsbCameraLowSpeedSupported(JNIEnv* env, jclass, jlong);
jboolean JNICALL JNI_isUsbCameraFullSpeedSupported(JNIEnv* env, jclass, jlong);
jboolean JNICALL JNI_isUsbCameraHighSpeedSupported(JNIEnv* env, jclass, jlong);
jboolean JNICALL JNI_isUsbCameraSuperSpeedSupported(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getUsbCameraSpeed(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getUsbCameraMaxPower(JNIEnv* env, jclass, jlong);
jboolean JNICALL JNI_isUsbCameraDriverInstalled(JNIEnv* env, jclass, jlong);

// Usb interface
jstring JNICALL JNI_getUsbInterfaceDescription(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getUsbInterfaceVendorID(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getUsbInterfaceDeviceID(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getUsbInterfaceSubsystemID(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getUsbInterfaceRevision(JNIEnv* env, jclass, jlong);
jstring JNICALL JNI_getUsbInterfaceSpeed(JNIEnv* env, jclass, jlong);

// Event subscription
jboolean JNICALL JNI_subscribeConnectArg(JNIEnv* env, jclass, jlong, jobject);
jboolean JNICALL JNI_unsubscribeConnectArg(JNIEnv* env, jclass, jlong, jobject);
jboolean JNICALL JNI_subscribeConnectArgEx(JNIEnv* env, jclass, jlong, jobject, jobject);
jboolean JNICALL JNI_unsubscribeConnectArgEx(JNIEnv* env, jclass, jlong, jobject, jobject);
jboolean JNICALL JNI_subscribeStreamArg(JNIEnv* env, jclass, jlong, jobject);
jboolean JNICALL JNI_unsubscribeStreamArg(JNIEnv* env, jclass, jlong, jobject);
jboolean JNICALL JNI_subscribeStreamArgEx(JNIEnv* env, jclass, jlong, jobject, jobject);
jboolean JNICALL JNI_unsubscribeStreamArgEx(JNIEnv* env, jclass, jlong, jobject, jobject);
jboolean JNICALL JNI_subscribeParamUpdate(JNIEnv* env, jclass, jlong, jobject);
jboolean JNICALL JNI_unsubscribeParamUpdate(JNIEnv* env, jclass, jlong, jobject);
jboolean JNICALL JNI_subscribeParamUpdateEx(JNIEnv* env, jclass, jlong, jobject, jobject);
jboolean JNICALL JNI_unsubscribeParamUpdateEx(JNIEnv* env, jclass, jlong, jobject, jobject);
jboolean JNICALL JNI_subscribeMsgChannel(JNIEnv* env, jclass, jlong, jobject);
jboolean JNICALL JNI_unsubscribeMsgChannel(JNIEnv* env, jclass, jlong, jobject);
jboolean JNICALL JNI_subscribeMsgChannelEx(JNIEnv* env, jclass, jlong, jobject, jobject);
jboolean JNICALL JNI_unsubscribeMsgChannelEx(JNIEnv* env, jclass, jlong, jobject, jobject);

// Parameter node
jboolean JNICALL JNI_paramIsAvailable(JNIEnv* env, jclass, jlong, jobject, jstring);
jboolean JNICALL JNI_paramIsReadable(JNIEnv* env, jclass, jlong, jobject, jstring);
jboolean JNICALL JNI_paramIsWriteable(JNIEnv* env, jclass, jlong, jobject, jstring);
jboolean JNICALL JNI_paramIsStreamable(JNIEnv* env, jclass, jlong, jobject, jstring);
jboolean JNICALL JNI_paramIsValid(JNIEnv* env, jclass, jlong, jobject, jstring);
jboolean JNICALL JNI_intParamGetMinValue(JNIEnv* env, jclass, jlong, jstring, jobject);
jboolean JNICALL JNI_intParamGetMaxValue(JNIEnv* env, jclass, jlong, jstring, jobject);
jboolean JNICALL JNI_intParamGetIncrement(JNIEnv* env, jclass, jlong, jstring, jobject);
jboolean JNICALL JNI_intParamGetValue(JNIEnv* env, jclass, jlong, jstring, jobject);
jboolean JNICALL JNI_intParamSetValue(JNIEnv* env, jclass, jlong, jstring, jlong);
jboolean JNICALL JNI_doubleParamGetMinValue(JNIEnv* env, jclass, jlong, jstring, jobject);
jboolean JNICALL JNI_doubleParamGetMaxValue(JNIEnv* env, jclass, jlong, jstring, jobject);
jboolean JNICALL JNI_doubleParamGetValue(JNIEnv* env, jclass, jlong, jstring, jobject);
jboolean JNICALL JNI_doubleParamSetValue(JNIEnv* env, jclass, jlong, jstring, jdouble);
jboolean JNICALL JNI_enumParamGetValue(JNIEnv* env, jclass, jlong, jstring, jobject);
jboolean JNICALL JNI_enumParamGetValueSymbol(JNIEnv* env, jclass, jlong, jstring, jobject);
jboolean JNICALL JNI_enumParamGetValueBySymbol(JNIEnv* env, jclass, jlong, jstring, jstring, jobject);
jboolean JNICALL JNI_enumParamGetSymbolByValue(JNIEnv* env, jclass, jlong, jstring, jint, jobject);
jobject JNICALL JNI_enumParamGetEnumSymbolList(JNIEnv* env, jclass, jlong, jstring);
jboolean JNICALL JNI_enumParamSetValue(JNIEnv* env, jclass, jlong, jstring, jint);
jboolean JNICALL JNI_enumParamSetValueSymbol(JNIEnv* env, jclass, jlong, jstring, jstring);
jboolean JNICALL JNI_booleanParamGetValue(JNIEnv* env, jclass, jlong, jstring, jobject);
jboolean JNICALL JNI_booleanParamSetValue(JNIEnv* env, jclass, jlong, jstring, jboolean);
jboolean JNICALL JNI_stringParamGetValue(JNIEnv* env, jclass, jlong, jstring, jobject);
jboolean JNICALL JNI_stringParamSetValue(JNIEnv* env, jclass, jlong, jstring, jstring);
jboolean JNICALL JNI_cmdParamCmdExecute(JNIEnv* env, jclass, jlong, jstring);

// Internal
jint JNICALL JNI_readReg(JNIEnv* env, jclass, jlong, jlong, jobject, jint);
jint JNICALL JNI_writeReg(JNIEnv* env, jclass, jlong, jlong, jlong, jint);
jint JNICALL JNI_readMemory(JNIEnv* env, jclass, jlong, jlong, jbyteArray, jint);
jint JNICALL JNI_writeMemory(JNIEnv* env, jclass, jlong, jlong, jbyteArray, jint);

} // namespace Korva::GenICam::Jni
