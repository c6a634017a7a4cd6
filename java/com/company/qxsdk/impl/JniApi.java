package com.company.qxsdk.impl;

import com.company.qxsdk.api.DeviceInfo;
import com.company.qxsdk.api.DiscoveryModeInfo;
import com.company.qxsdk.api.EventCallBack;
import com.company.qxsdk.api.FrameData;
import com.company.qxsdk.api.ICamera;
import com.company.qxsdk.api.StreamStatisticsInfo;
import com.company.qxsdk.enumeration.EBayerDemosaic;
import com.company.qxsdk.enumeration.ECameraAccessPermission;
import com.company.qxsdk.enumeration.ECameraType;
import com.company.qxsdk.enumeration.EDiscoveryMode;
import com.company.qxsdk.enumeration.EGrabStrategy;
import com.company.qxsdk.enumeration.EImageOutFormat;
import com.company.qxsdk.enumeration.EInterfaceType;
import com.company.qxsdk.enumeration.EQxBoolean;
import com.company.qxsdk.enumeration.EQxDouble;
import com.company.qxsdk.enumeration.EQxInt;
import java.util.ArrayList;

/**
 * The natives of libQXSDK.so, which registers them when it is loaded. A camera is named by the handle that a create
 * call answers; a failure answers false, null or 0, and the library's log says why.
 */
public final class JniApi {
    private JniApi() {}

    // System
    public static native String getVersion();
    public static native ArrayList<DeviceInfo> enumDevices(EInterfaceType interfaceType);
    public static native ArrayList<DeviceInfo> enumDevicesEx(EDiscoveryMode discoveryMode, DiscoveryModeInfo info);
    public static native long createCameraHandleByIndex(int index);
    public static native long createCameraHandleByCameraKey(String cameraKey);
    public static native long createCameraHandleByDeviceUserID(String deviceUserID);
    public static native long createCameraHandleByIPAddress(String ipAddress);
    public static native void destroyCameraHandle(long handle);

    // Camera
    public static native boolean isOpen(long handle);
    public static native boolean open(long handle);
    public static native boolean close(long handle);
    public static native ECameraType getCameraType(long handle);
    public static native String getName(long handle);
    public static native String getKey(long handle);
    public static native String getVendorName(long handle);
    public static native String getModelName(long handle);
    public static native String getSerialNumber(long handle);
    public static native String getDeviceVersion(long handle);
    public static native String getManufactureInfo(long handle);
    public static native EInterfaceType getInterfaceType(long handle);
    public static native String getInterfaceName(long handle);
    public static native boolean saveDeviceCfg(long handle, String fileName);
    public static native boolean loadDeviceCfg(long handle, String fileName, ArrayList<String> errors);

    // Stream
    public static native boolean startGrabbing(long handle, EGrabStrategy grabStrategy);
    public static native boolean stopGrabbing(long handle);
    public static native boolean isGrabbing(long handle);
    public static native boolean attachGrabbing(long handle, EventCallBack callback);
    public static native boolean detachGrabbing(long handle, EventCallBack callback);
    public static native boolean attachGrabbingEx(long handle, EventCallBack callback, ICamera camera);
    public static native boolean detachGrabbingEx(long handle, EventCallBack callback, ICamera camera);
    public static native boolean setBufferCount(long handle, int count);
    public static native boolean setInterPacketTimeout(long handle, int value);
    public static native boolean setSingleResendMaxPacketNum(long handle, int value);
    public static native boolean setMaxLostPacketNum(long handle, int value);
    public static native StreamStatisticsInfo getStatisticsInfo(long handle);
    public static native boolean resetStatisticsInfo(long handle);
    public static native boolean clearFrameBuffer(long handle);
    public static native boolean setImageOutFormat(long handle, EImageOutFormat imageOutFormat);
    public static native boolean setImageBayerDemosaic(long handle, EBayerDemosaic bayerDemosaic);
    public static native boolean getFrame(long handle, FrameData frame, int timeoutMs);
    public static native boolean setUsbUrbTransfer(long handle, int count, int size);

    // Gige camera
    public static native String getGigECameraIpAddress(long handle);
    public static native String getGigECameraSubnetMask(long handle);
    public static native String getGigECameraGateway(long handle);
    public static native String getGigECameraMacAddress(long handle);
    public static native boolean forceGigECameraIpAddress(
            long handle, String ipAddress, String subnetMask, String gateway);
    public static native ECameraAccessPermission getGigECameraAccessPermission(long handle);
    public static native String getGigECameraProtocolVersion(long handle);
    public static native String getGigECameraIPConfiguration(long handle);
    public static native boolean setGigECameraAnswerTimeout(long handle, int milliseconds);
    public static native int getGigECameraIpConfigOptions(long handle);
    public static native int getGigECameraIpConfigCurrent(long handle);

    // Gige interface
    public static native String getGigEInterfaceDescription(long handle);
    public static native String getGigEInterfaceIpAddress(long handle);
    public static native String getGigEInterfaceSubnetMask(long handle);
    public static native String getGigEInterfaceGateway(long handle);
    public static native String getGigEInterfaceMacAddress(long handle);

    // Usb camera
    public static native String getUsbCameraConfigurationValid(long handle);
    public static native String getUsbCameraGenCPVersion(long handle);
    public static native String getUsbCameraU3VVersion(long handle);
    public static native String getUsbCameraDeviceGUID(long handle);
    public static native String getUsbCameraFamilyName(long handle);
    public static native String getUsbCameraU3VSerialNumber(long handle);
    public static native boolean isUsbCameraLowSpeedSupported(long handle);
    public static native boolean isUsbCameraFullSpeedSupported(long handle);
    public static native boolean isUsbCameraHighSpeedSupported(long handle);
    public static native boolean isUsbCameraSuperSpeedSupported(long handle);
    public static native String getUsbCameraSpeed(long handle);
    public static native String getUsbCameraMaxPower(long handle);
    public static native boolean isUsbCameraDriverInstalled(long handle);

    // Usb interface
    public static native String getUsbInterfaceDescription(long handle);
    public static native String getUsbInterfaceVendorID(long handle);
    public static native String getUsbInterfaceDeviceID(long handle);
    public static native String getUsbInterfaceSubsystemID(long handle);
    public static native String getUsbInterfaceRevision(long handle);
    public static native String getUsbInterfaceSpeed(long handle);

    // Event subscription
    public static native boolean subscribeConnectArg(long handle, EventCallBack callback);
    public static native boolean unsubscribeConnectArg(long handle, EventCallBack callback);
    public static native boolean subscribeConnectArgEx(long handle, EventCallBack callback, ICamera camera);
    public static native boolean unsubscribeConnectArgEx(long handle, EventCallBack callback, ICamera camera);
    public static native boolean subscribeStreamArg(long handle, EventCallBack callback);
    public static native boolean unsubscribeStreamArg(long handle, EventCallBack callback);
    public static native boolean subscribeStreamArgEx(long handle, EventCallBack callback, ICamera camera);
    public static native boolean unsubscribeStreamArgEx(long handle, EventCallBack callback, ICamera camera);
    public static native boolean subscribeParamUpdate(long handle, EventCallBack callback);
    public static native boolean unsubscribeParamUpdate(long handle, EventCallBack callback);
    public static native boolean subscribeParamUpdateEx(long handle, EventCallBack callback, ICamera camera);
    public static native boolean unsubscribeParamUpdateEx(long handle, EventCallBack callback, ICamera camera);
    public static native boolean subscribeMsgChannel(long handle, EventCallBack callback);
    public static native boolean unsubscribeMsgChannel(long handle, EventCallBack callback);
    public static native boolean subscribeMsgChannelEx(long handle, EventCallBack callback, ICamera camera);
    public static native boolean unsubscribeMsgChannelEx(long handle, EventCallBack callback, ICamera camera);

    // Parameter node
    public static native boolean paramIsAvailable(
            long handle, CameraImpl.EParameterNodeType nodeType, String featureName);
    public static native boolean paramIsReadable(
            long handle, CameraImpl.EParameterNodeType nodeType, String featureName);
    public static native boolean paramIsWriteable(
            long handle, CameraImpl.EParameterNodeType nodeType, String featureName);
    public static native boolean paramIsStreamable(
            long handle, CameraImpl.EParameterNodeType nodeType, String featureName);
    public static native boolean paramIsValid(long handle, CameraImpl.EParameterNodeType nodeType, String featureName);
    public static native boolean intParamGetMinValue(long handle, String featureName, EQxInt out);
    public static native boolean intParamGetMaxValue(long handle, String featureName, EQxInt out);
    public static native boolean intParamGetIncrement(long handle, String featureName, EQxInt out);
    public static native boolean intParamGetValue(long handle, String featureName, EQxInt out);
    public static native boolean intParamSetValue(long handle, String featureName, long value);
    public static native boolean doubleParamGetMinValue(long handle, String featureName, EQxDouble out);
    public static native boolean doubleParamGetMaxValue(long handle, String featureName, EQxDouble out);
    public static native boolean doubleParamGetValue(long handle, String featureName, EQxDouble out);
    public static native boolean doubleParamSetValue(long handle, String featureName, double value);
    public static native boolean enumParamGetValue(long handle, String featureName, EQxInt out);
    public static native boolean enumParamGetValueSymbol(long handle, String featureName, StringBuffer out);
    public static native boolean enumParamGetValueBySymbol(long handle, String featureName, String symbol, EQxInt out);
    public static native boolean enumParamGetSymbolByValue(
            long handle, String featureName, int value, StringBuffer out);
    public static native ArrayList<String> enumParamGetEnumSymbolList(long handle, String featureName);
    public static native boolean enumParamSetValue(long handle, String featureName, int value);
    public static native boolean enumParamSetValueSymbol(long handle, String featureName, String symbol);
    public static native boolean booleanParamGetValue(long handle, String featureName, EQxBoolean out);
    public static native boolean booleanParamSetValue(long handle, String featureName, boolean value);
    public static native boolean stringParamGetValue(long handle, String featureName, StringBuffer out);
    public static native boolean stringParamSetValue(long handle, String featureName, String value);
    public static native boolean cmdParamCmdExecute(long handle, String featureName);
}
