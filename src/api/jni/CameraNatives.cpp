#include "api/jni/Natives.h"

namespace Korva::GenICam::Jni {
namespace {

/// A text of the camera as a Java string; null when the camera gives none.
jstring cameraText(JNIEnv* env, jlong handle, const char* (ICamera::*getter)(), DUzEre::CallSite site = {})
{
    return withCamera<jstring>(
        handle, nullptr,
        [&](const CJniHandle& owner, const ICameraPtr& camera) {
            return javaString(env, owner, ((*camera).*getter)());
        },
        site);
}

} // namespace

jboolean JNICALL JNI_isOpen(JNIEnv*, jclass, jlong handle)
{
    return withCamera<jboolean>(handle, JNI_FALSE,
                                [](CJniHandle&, const ICameraPtr& camera) { return camera->isConnected(); });
}

jboolean JNICALL JNI_open(JNIEnv*, jclass, jlong handle)
{
    const DUzEre::CallSite site;
    return withCamera<jboolean>(
        handle, JNI_FALSE,
        [&](CJniHandle& owner, const ICameraPtr& camera) {
            if (owner.connectCamera(*camera) == CInternalCamera::EConnectOutcome::failed) {
                QX_JNI_ERROR("[JNI] Connect fail.");
                return false;
            }
            if (owner.createCameraEventSubscribe() && owner.createCameraStreamSource())
                return true;
            owner.disconnectCamera(*camera);
            return false;
        },
        site);
}

jboolean JNICALL JNI_close(JNIEnv*, jclass, jlong handle)
{
    return withCamera<jboolean>(
        handle, JNI_FALSE, [](CJniHandle& owner, const ICameraPtr& camera) { return owner.disconnectCamera(*camera); });
}

jobject JNICALL JNI_getCameraType(JNIEnv* env, jclass, jlong handle)
{
    return withCamera<jobject>(handle, nullptr, [&](const CJniHandle& owner, const ICameraPtr& camera) {
        return enumOf(env, owner.classes().cameraType, camera->getType());
    });
}

jstring JNICALL JNI_getName(JNIEnv* env, jclass, jlong handle)
{
    return cameraText(env, handle, &ICamera::getName);
}

jstring JNICALL JNI_getKey(JNIEnv* env, jclass, jlong handle)
{
    return cameraText(env, handle, &ICamera::getKey);
}

jstring JNICALL JNI_getVendorName(JNIEnv* env, jclass, jlong handle)
{
    return cameraText(env, handle, &ICamera::getVendorName);
}

jstring JNICALL JNI_getModelName(JNIEnv* env, jclass, jlong handle)
{
    return cameraText(env, handle, &ICamera::getModelName);
}

jstring JNICALL JNI_getSerialNumber(JNIEnv* env, jclass, jlong handle)
{
    return cameraText(env, handle, &ICamera::getSerialNumber);
}

jstring JNICALL JNI_getDeviceVersion(JNIEnv* env, jclass, jlong handle)
{
    return cameraText(env, handle, &ICamera::getDeviceVersion);
}

jstring JNICALL JNI_getManufactureInfo(JNIEnv* env, jclass, jlong handle)
{
    return cameraText(env, handle, &ICamera::getManufactureInfo);
}

jobject JNICALL JNI_getInterfaceType(JNIEnv* env, jclass, jlong handle)
{
    return withCamera<jobject>(handle, nullptr, [&](CJniHandle&, const ICameraPtr& camera) {
        return enumOf(env, "com/company/qxsdk/enumeration/EInterfaceType",
                      static_cast<uint32_t>(camera->getInterfaceType()));
    });
}

jstring JNICALL JNI_getInterfaceName(JNIEnv* env, jclass, jlong handle)
{
    return cameraText(env, handle, &ICamera::getInterfaceName);
}

jboolean JNICALL JNI_saveDeviceCfg(JNIEnv* env, jclass, jlong handle, jstring fileName)
{
    const DUzEre::CallSite site;
    return withCamera<jboolean>(
        handle, JNI_FALSE,
        [&](const CJniHandle& owner, const ICameraPtr& camera) {
            const auto path = textOf(env, owner.classes().string, fileName, "[JNI] The pXmlFile is null.", site);
            return path && camera->saveDeviceCfg(path->c_str()) == 0;
        },
        site);
}

jboolean JNICALL JNI_loadDeviceCfg(JNIEnv* env, jclass, jlong handle, jstring fileName, jobject errors)
{
    const DUzEre::CallSite site;
    return withCamera<jboolean>(
        handle, JNI_FALSE,
        [&](const CJniHandle& owner, const ICameraPtr& camera) {
            const CJniClassManager& classes = owner.classes();
            const auto path = textOf(env, classes.string, fileName, "[JNI] The pXmlFile is null.", site);
            if (!path)
                return false;
            Infra::TVector<Infra::CString> texts;
            if (camera->loadDeviceCfg(path->c_str(), texts) != 0)
                return false;
            if (!errors && texts.size() > 0)
                QX_JNI_ERROR("[JNI] The error list is null; %d texts are not handed on.",
                             static_cast<int>(texts.size()));
            for (size_t index = 0; errors && index < texts.size() && !pending(env); ++index) {
                const Local text(env, javaString(env, owner, texts[index].c_str()));
                env->CallBooleanMethod(errors, classes.list.add, text.get());
            }
            return !pending(env);
        },
        site);
}

} // namespace Korva::GenICam::Jni
