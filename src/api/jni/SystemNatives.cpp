#include "api/jni/Natives.h"

#include "foundation/utils/NeverDestroyed.h"
#include "qxsdk/genicam/System.h"

#include <cstring>

namespace Korva::GenICam::Jni {
namespace {

struct CameraList {
    std::mutex mutex; ///< taken before the registry's
    CSystem::CameraList cameras;
};

CameraList& cameraList()
{
    static NeverDestroyed<CameraList> list;
    return *list;
}

/// The classes that a list of DeviceInfo needs, for one call.
struct DeviceInfoClasses {
    explicit DeviceInfoClasses(JNIEnv* caller)
        : env(caller), type(env, env->FindClass("com/company/qxsdk/api/DeviceInfo")),
          cameraType(env, type ? env->FindClass("com/company/qxsdk/enumeration/ECameraType") : nullptr)
    {
        if (!cameraType) {
            fail("DeviceInfo or ECameraType");
            return;
        }
        create = env->GetMethodID(type.get(), "<init>", "()V");
        byValue = env->GetStaticMethodID(cameraType.get(), "getEnumByValue",
                                         "(I)Lcom/company/qxsdk/enumeration/ECameraType;");
        typeField = env->GetFieldID(type.get(), "type", "Lcom/company/qxsdk/enumeration/ECameraType;");
        for (size_t index = 0; typeField && index < std::size(textFields); ++index)
            textFields[index] = env->GetFieldID(type.get(), textNames[index], "Ljava/lang/String;");
        if (!create || !byValue || !typeField || !textFields[std::size(textFields) - 1])
            fail("a member of DeviceInfo");
    }

    explicit operator bool() const { return found; }

    void fail(const char* what)
    {
        env->ExceptionClear();
        found = false;
        QX_LOG_ERROR("[JNI] The Java class or member [%s] is missing.", what);
    }

    static constexpr const char* textNames[] = {"key",          "manufactureInfo", "modelName",    "name",
                                                "serialNumber", "vendorName",      "deviceVersion"};

    JNIEnv* const env;
    const Local<jclass> type;
    const Local<jclass> cameraType;
    bool found = true;
    jmethodID create = nullptr;
    jmethodID byValue = nullptr;
    jfieldID typeField = nullptr;
    jfieldID textFields[std::size(textNames)] = {};
};

/// The Java list of the cameras of the last discovery.
jobject deviceList(JNIEnv* env, const CSystem::CameraList& cameras, const CCallClasses& calls,
                   DUzEre::CallSite site = {})
{
    const ListClass& list = calls.list;
    const DeviceInfoClasses classes(env);
    Local devices(env, classes ? env->NewObject(list.type, list.create) : nullptr);
    for (size_t index = 0; devices && index < cameras.size(); ++index) {
        const ICameraPtr& camera = cameras[index];
        if (!camera) {
            QX_LOG_AT(site, DUzEre::priorityError, "[JNI] The cameraPtr[index:%d] is null.", static_cast<int>(index));
            continue;
        }
        const Local info(env, env->NewObject(classes.type.get(), classes.create));
        const Local type(env, info ? env->CallStaticObjectMethod(classes.cameraType.get(), classes.byValue,
                                                                 static_cast<jint>(camera->getType()))
                                   : nullptr);
        if (pending(env))
            return nullptr;
        env->SetObjectField(info.get(), classes.typeField, type.get());
        const char* texts[] = {camera->getKey(),          camera->getManufactureInfo(), camera->getModelName(),
                               camera->getName(),         camera->getSerialNumber(),    camera->getVendorName(),
                               camera->getDeviceVersion()};
        for (size_t field = 0; field < std::size(texts); ++field) {
            // The camera's bytes, which need not be valid UTF-8, cross as such.
            const Local text(env, cstringTojstring(env, calls.string, texts[field] ? texts[field] : ""));
            if (!text)
                return nullptr;
            env->SetObjectField(info.get(), classes.textFields[field], text.get());
        }
        env->CallBooleanMethod(devices.get(), list.add, info.get());
        if (pending(env))
            return nullptr;
    }
    return devices.release();
}

/// Copies a text of at most `limit` bytes into `into`; false, after logging `tooLong`, for a longer one.
bool copyText(JNIEnv* env, const StringClass& string, jstring text, char* into, size_t limit, const char* tooLong,
              DUzEre::CallSite site = {})
{
    const std::optional<std::string> bytes = jstringTocstring(env, string, text);
    if (!bytes) {
        if (!pending(env))
            QX_LOG_AT(site, DUzEre::priorityError, "[JNI] The text of the DiscoveryModeInfo is null.");
        return false;
    }
    if (bytes->size() > limit) {
        QX_LOG_AT(site, DUzEre::priorityError, "%s", tooLong);
        return false;
    }
    std::memcpy(into, bytes->data(), bytes->size());
    return true;
}

/// Fills the record of a discovery mode; false for a mode that has none or a text that does not fit.
bool fillModeInfo(JNIEnv* env, const StringClass& string, jint mode, jobject info, CSystem::_DiscoveryModeInfo& record,
                  DUzEre::CallSite site = {})
{
    if (mode == CSystem::discoveryBroadcast)
        return true;
    if (mode != CSystem::discoveryUnicast && mode != CSystem::discoveryExtendBroadcast)
        return false;
    if (!info) {
        QX_LOG_AT(site, DUzEre::priorityError, "[JNI] The DiscoveryModeInfo is null.");
        return false;
    }
    const Local type(env, env->GetObjectClass(info));
    if (mode == CSystem::discoveryUnicast) {
        const jmethodID getIpAddr = env->GetMethodID(type.get(), "getIpAddr", "()Ljava/lang/String;");
        const Local address(env, getIpAddr ? static_cast<jstring>(env->CallObjectMethod(info, getIpAddr)) : nullptr);
        return !pending(env) &&
               copyText(env, string, address.get(), record.unicastIp, 15, "[JNI] ipAddrStrSize is Invalid!", site);
    }
    const jmethodID getForce = env->GetMethodID(type.get(), "getForceDiscoveryValue", "()I");
    const jint force = getForce ? env->CallIntMethod(info, getForce) : 0;
    if (pending(env))
        return false;
    record.extendInfo.value = static_cast<uint32_t>(force);
    if (force == 1 || force == 255)
        return true;
    const jmethodID getVendorType = env->GetMethodID(type.get(), "getVendorType", "()Ljava/lang/String;");
    const Local vendor(env, getVendorType ? static_cast<jstring>(env->CallObjectMethod(info, getVendorType)) : nullptr);
    return !pending(env) &&
           copyText(env, string, vendor.get(), record.extendInfo.text, 11, "[JNI] vendorTypeSize is Invalid!", site);
}

/// The handle of the camera that `find` gives for the text.
template <class Find>
jlong handleByText(JNIEnv* env, jstring text, const char* missing, const char* noMemory, Find find,
                   DUzEre::CallSite site = {})
{
    return protect<jlong>(
        0,
        [&]() -> jlong {
            const CCallClasses classes(env);
            if (!classes)
                return 0;
            const std::optional<std::string> bytes = textOf(env, classes.string, text, missing, site, noMemory);
            if (!bytes)
                return 0;
            const std::lock_guard lock(cameraList().mutex);
            return CJniCommon::getInstance().createHandle(env, find(CSystem::getInstance(), bytes->c_str()));
        },
        site);
}

} // namespace

std::optional<std::string> textOf(JNIEnv* env, const StringClass& string, jstring text, const char* missing,
                                  DUzEre::CallSite site, const char* noMemory)
{
    std::optional<std::string> bytes =
        noMemory ? jstringTocstring(env, string, text, noMemory, site) : jstringTocstring(env, string, text);
    if (pending(env) || (noMemory && text && !bytes))
        return std::nullopt;
    if (!bytes || bytes->empty()) {
        QX_LOG_AT(site, DUzEre::priorityError, "%s", missing);
        return std::nullopt;
    }
    return bytes;
}

jstring JNICALL JNI_getVersion(JNIEnv* env, jclass)
{
    const DUzEre::CallSite site;
    return protect<jstring>(
        nullptr,
        [&]() -> jstring {
            const char* text = CSystem::getInstance().getVersion();
            if (!text) {
                QX_JNI_ERROR("[JNI] The version is null.");
                return nullptr;
            }
            const CCallClasses classes(env);
            return classes ? cstringTojstring(env, classes.string, text) : nullptr;
        },
        site);
}

jobject JNICALL JNI_enumDevices(JNIEnv* env, jclass, jobject interfaceType)
{
    const DUzEre::CallSite site;
    return protect<jobject>(
        nullptr,
        [&]() -> jobject {
            const std::optional<jint> type = valueOf(env, interfaceType, site);
            const CCallClasses classes(env);
            if (!type || !classes)
                return nullptr;
            CameraList& list = cameraList();
            const std::lock_guard lock(list.mutex);
            list.cameras.clear();
            if (!CSystem::getInstance().discovery(list.cameras, static_cast<CSystem::EInterfaceType>(*type)))
                return nullptr;
            return deviceList(env, list.cameras, classes, site);
        },
        site);
}

jobject JNICALL JNI_enumDevicesEx(JNIEnv* env, jclass, jobject discoveryMode, jobject info)
{
    const DUzEre::CallSite site;
    return protect<jobject>(
        nullptr,
        [&]() -> jobject {
            const std::optional<jint> mode = valueOf(env, discoveryMode, site);
            const CCallClasses classes(env);
            if (!mode || !classes)
                return nullptr;
            CameraList& list = cameraList();
            const std::lock_guard lock(list.mutex);
            list.cameras.clear();
            CSystem::_DiscoveryModeInfo record{};
            if (!fillModeInfo(env, classes.string, *mode, info, record, site))
                return nullptr;
            if (!CSystem::getInstance().discoveryEx(list.cameras, static_cast<CSystem::EDiscoveryMode>(*mode), record))
                return nullptr;
            return deviceList(env, list.cameras, classes, site);
        },
        site);
}

jlong JNICALL JNI_createCameraHandleByIndex(JNIEnv* env, jclass, jint index)
{
    const DUzEre::CallSite site;
    return protect<jlong>(
        0,
        [&]() -> jlong {
            CameraList& list = cameraList();
            const std::lock_guard lock(list.mutex);
            if (index < 0 || static_cast<size_t>(index) >= list.cameras.size()) {
                QX_JNI_ERROR("[JNI] index [%d] is invalid!", index);
                return 0;
            }
            return CJniCommon::getInstance().createHandle(env, list.cameras[static_cast<size_t>(index)]);
        },
        site);
}

jlong JNICALL JNI_createCameraHandleByCameraKey(JNIEnv* env, jclass, jstring cameraKey)
{
    const DUzEre::CallSite site;
    return handleByText(
        env, cameraKey, "[JNI] The cameraKey is null.", "[JNI] Alloc pCameraKey memory fail.",
        [](CSystem& system, const char* text) { return system.getCameraPtr(text); }, site);
}

jlong JNICALL JNI_createCameraHandleByDeviceUserID(JNIEnv* env, jclass, jstring deviceUserID)
{
    const DUzEre::CallSite site;
    return handleByText(
        env, deviceUserID, "[JNI] The deviceUserID is null.", "[JNI] Alloc pDeviceUserID memory fail.",
        [](CSystem& system, const char* text) { return system.getCameraPtrByDeviceUserID(text); }, site);
}

jlong JNICALL JNI_createCameraHandleByIPAddress(JNIEnv* env, jclass, jstring ipAddress)
{
    const DUzEre::CallSite site;
    return handleByText(
        env, ipAddress, "[JNI] The IPAddress is null.", "[JNI] Alloc pIPAddress memory fail.",
        [](CSystem& system, const char* text) { return system.getCameraPtrByIP(text); }, site);
}

void JNICALL JNI_destroyCameraHandle(JNIEnv* env, jclass, jlong handle)
{
    const DUzEre::CallSite site;
    protect<int>(
        0,
        [&] {
            CJniCommon::getInstance().destroyHandle(env, handle);
            return 0;
        },
        site);
}

} // namespace Korva::GenICam::Jni
