#include "api/jni/Natives.h"
#include "qxsdk/genicam/GigECamera.h"
#include "qxsdk/genicam/GigEInterface.h"
#include "qxsdk/genicam/UsbCamera.h"
#include "qxsdk/genicam/UsbInterface.h"

// The natives of the views of a GigE Vision or USB3 Vision camera and of its interface. They need no open.

namespace Korva::GenICam::Jni {
namespace {

/// Runs `body` on the camera's view, or answers `none` after logging `notOfType`.
template <class View, class Result, class Body>
Result withView(jlong handle, Result failure, Result none, const char* notOfType, Body body, DUzEre::CallSite site = {})
{
    return withCamera<Result>(
        handle, failure,
        [&](CJniHandle& owner, const ICameraPtr& camera) -> Result {
            const Memory::TSharedPtr<View> view = View::getInstance(camera);
            if (!view) {
                QX_JNI_ERROR("%s", notOfType);
                return none;
            }
            return body(owner, *view);
        },
        site);
}

constexpr const char* notGigE = "[JNI] Camera type is not gige";
constexpr const char* notUsb = "[JNI] Camera type is not u3v";

template <class View>
jstring viewString(JNIEnv* env, jlong handle, Infra::CString (View::*getter)(), DUzEre::CallSite site = {})
{
    return withView<View, jstring>(
        handle, nullptr, nullptr, notGigE,
        [&](const CJniHandle& owner, View& view) { return javaString(env, owner, (view.*getter)().c_str()); }, site);
}

template <class View>
jstring viewText(JNIEnv* env, jlong handle, const char* (View::*getter)(), DUzEre::CallSite site = {})
{
    return withView<View, jstring>(
        handle, nullptr, nullptr, notUsb,
        [&](const CJniHandle& owner, View& view) { return javaString(env, owner, (view.*getter)()); }, site);
}

jboolean usbFlag(jlong handle, bool (IUsbCamera::*getter)(), DUzEre::CallSite site = {})
{
    return withView<IUsbCamera, jboolean>(
        handle, JNI_FALSE, JNI_FALSE, notUsb, [&](CJniHandle&, IUsbCamera& view) { return (view.*getter)(); }, site);
}

jint gigeNumber(jlong handle, uint32_t (IGigECamera::*getter)(), DUzEre::CallSite site = {})
{
    return withView<IGigECamera, jint>(
        handle, 0, 0, notGigE, [&](CJniHandle&, IGigECamera& view) { return static_cast<jint>((view.*getter)()); },
        site);
}

} // namespace

#define QX_VIEW_STRING(Name, View, getter)                                                                             \
    jstring JNICALL JNI_##Name(JNIEnv* env, jclass, jlong handle)                                                      \
    {                                                                                                                  \
        return viewString(env, handle, &View::getter);                                                                 \
    }
#define QX_VIEW_TEXT(Name, View, getter)                                                                               \
    jstring JNICALL JNI_##Name(JNIEnv* env, jclass, jlong handle)                                                      \
    {                                                                                                                  \
        return viewText(env, handle, &View::getter);                                                                   \
    }
#define QX_USB_FLAG(Name, getter)                                                                                      \
    jboolean JNICALL JNI_##Name(JNIEnv*, jclass, jlong handle)                                                         \
    {                                                                                                                  \
        return usbFlag(handle, &IUsbCamera::getter);                                                                   \
    }

// GigE camera

QX_VIEW_STRING(getGigECameraIpAddress, IGigECamera, getIpAddress)
QX_VIEW_STRING(getGigECameraSubnetMask, IGigECamera, getSubnetMask)
QX_VIEW_STRING(getGigECameraGateway, IGigECamera, getGateway)
QX_VIEW_STRING(getGigECameraMacAddress, IGigECamera, getMacAddress)
QX_VIEW_STRING(getGigECameraProtocolVersion, IGigECamera, getProtocolVersion)
QX_VIEW_STRING(getGigECameraIPConfiguration, IGigECamera, getIPConfiguration)

jboolean JNICALL JNI_forceGigECameraIpAddress(JNIEnv* env, jclass, jlong handle, jstring ipAddress, jstring subnetMask,
                                              jstring gateway)
{
    return withView<IGigECamera, jboolean>(
        handle, JNI_FALSE, JNI_FALSE, notGigE, [&](const CJniHandle& owner, IGigECamera& view) {
            const StringClass& string = owner.classes().string;
            std::optional<std::string> texts[3];
            const jstring given[3] = {ipAddress, subnetMask, gateway};
            for (int index = 0; index < 3; ++index) {
                texts[index] = jstringTocstring(env, string, given[index]);
                if (pending(env))
                    return false;
            }
            // A missing or empty text goes as none, which the camera refuses.
            const auto textOf = [](const std::optional<std::string>& text) {
                return text && !text->empty() ? text->c_str() : nullptr;
            };
            return view.forceIpAddress(textOf(texts[0]), textOf(texts[1]), textOf(texts[2]));
        });
}

jobject JNICALL JNI_getGigECameraAccessPermission(JNIEnv* env, jclass, jlong handle)
{
    const DUzEre::CallSite site;
    return withCamera<jobject>(
        handle, nullptr,
        [&](CJniHandle&, const ICameraPtr& camera) {
            // Without a view the answer is the constant for "unknown", not null.
            uint32_t permission = ICamera::accessPermissionUnknown;
            if (const Memory::TSharedPtr<IGigECamera> view = IGigECamera::getInstance(camera))
                permission = view->getAccessPermission();
            else
                QX_JNI_ERROR("%s", notGigE);
            return enumOf(env, "com/company/qxsdk/enumeration/ECameraAccessPermission", permission);
        },
        site);
}

jboolean JNICALL JNI_setGigECameraAnswerTimeout(JNIEnv*, jclass, jlong handle, jint milliseconds)
{
    return withView<IGigECamera, jboolean>(handle, JNI_FALSE, JNI_FALSE, notGigE, [&](CJniHandle&, IGigECamera& view) {
        return view.setAnswerTimeout(static_cast<uint16_t>(milliseconds));
    });
}

jint JNICALL JNI_getGigECameraIpConfigOptions(JNIEnv*, jclass, jlong handle)
{
    return gigeNumber(handle, &IGigECamera::getIpConfigOptions);
}

jint JNICALL JNI_getGigECameraIpConfigCurrent(JNIEnv*, jclass, jlong handle)
{
    return gigeNumber(handle, &IGigECamera::getIpConfigCurrent);
}

// GigE interface

QX_VIEW_STRING(getGigEInterfaceDescription, IGigEInterface, getDescription)
QX_VIEW_STRING(getGigEInterfaceIpAddress, IGigEInterface, getIpAddress)
QX_VIEW_STRING(getGigEInterfaceSubnetMask, IGigEInterface, getSubnetMask)
QX_VIEW_STRING(getGigEInterfaceGateway, IGigEInterface, getGateway)
QX_VIEW_STRING(getGigEInterfaceMacAddress, IGigEInterface, getMacAddress)

// USB camera

QX_VIEW_TEXT(getUsbCameraConfigurationValid, IUsbCamera, getConfigurationValid)
QX_VIEW_TEXT(getUsbCameraGenCPVersion, IUsbCamera, getGenCPVersion)
QX_VIEW_TEXT(getUsbCameraU3VVersion, IUsbCamera, getU3VVersion)
QX_VIEW_TEXT(getUsbCameraDeviceGUID, IUsbCamera, getDeviceGUID)
QX_VIEW_TEXT(getUsbCameraFamilyName, IUsbCamera, getFamilyName)
QX_VIEW_TEXT(getUsbCameraU3VSerialNumber, IUsbCamera, getU3VSerialNumber)
QX_USB_FLAG(isUsbCameraLowSpeedSupported, isLowSpeedSupported)
QX_USB_FLAG(isUsbCameraFullSpeedSupported, isFullSpeedSupported)
QX_USB_FLAG(isUsbCameraHighSpeedSupported, isHighSpeedSupported)
QX_USB_FLAG(isUsbCameraSuperSpeedSupported, isSuperSpeedSupported)
QX_VIEW_TEXT(getUsbCameraSpeed, IUsbCamera, getSpeed)
QX_VIEW_TEXT(getUsbCameraMaxPower, IUsbCamera, getMaxPower)
QX_USB_FLAG(isUsbCameraDriverInstalled, isDriverInstalled)

// USB interface

QX_VIEW_TEXT(getUsbInterfaceDescription, IUsbInterface, getDescription)
QX_VIEW_TEXT(getUsbInterfaceVendorID, IUsbInterface, getVendorID)
QX_VIEW_TEXT(getUsbInterfaceDeviceID, IUsbInterface, getDeviceID)
QX_VIEW_TEXT(getUsbInterfaceSubsystemID, IUsbInterface, getSubsystemID)
QX_VIEW_TEXT(getUsbInterfaceRevision, IUsbInterface, getRevision)
QX_VIEW_TEXT(getUsbInterfaceSpeed, IUsbInterface, getSpeed)

} // namespace Korva::GenICam::Jni
