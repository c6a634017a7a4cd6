// The natives of the binding's check program: the main C interface, the classes and the function tables of the
// library that the VM loaded, so that the program can work the Java binding and another front end of one process side
// by side.

#include "e2e/ConnectionFronts.h"
#include "qxsdk/iqx.h"

#include <jni.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace {

IQX_HANDLE handleOf(jlong handle)
{
    return reinterpret_cast<IQX_HANDLE>(static_cast<intptr_t>(handle));
}

/// The other front end of the scenario that has one.
std::unique_ptr<Connection::Front> other;

std::string textOf(JNIEnv* env, jstring text)
{
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (chars == nullptr)
        return {};
    std::string copy(chars);
    env->ReleaseStringUTFChars(text, chars);
    return copy;
}

} // namespace

/// A handle of the camera of the key; 0 when there is none.
extern "C" JNIEXPORT jlong JNICALL Java_JniCheck_iqxCreate(JNIEnv* env, jclass, jstring key)
{
    const char* text = env->GetStringUTFChars(key, nullptr);
    if (text == nullptr)
        return 0;
    IQX_HANDLE handle = nullptr;
    const int result = IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, text);
    env->ReleaseStringUTFChars(key, text);
    return result == IQX_OK ? static_cast<jlong>(reinterpret_cast<intptr_t>(handle)) : 0;
}

extern "C" JNIEXPORT jint JNICALL Java_JniCheck_iqxOpen(JNIEnv*, jclass, jlong handle)
{
    return IQX_Open(handleOf(handle));
}

extern "C" JNIEXPORT jint JNICALL Java_JniCheck_iqxClose(JNIEnv*, jclass, jlong handle)
{
    return IQX_Close(handleOf(handle));
}

extern "C" JNIEXPORT jboolean JNICALL Java_JniCheck_iqxIsOpen(JNIEnv*, jclass, jlong handle)
{
    return IQX_IsOpen(handleOf(handle)) ? JNI_TRUE : JNI_FALSE;
}

/// Whether a grab brings a frame within 3 s.
extern "C" JNIEXPORT jboolean JNICALL Java_JniCheck_iqxGrabs(JNIEnv*, jclass, jlong handle)
{
    if (IQX_StartGrabbing(handleOf(handle)) != IQX_OK)
        return JNI_FALSE;
    IQX_Frame frame{};
    const bool came = IQX_GetFrame(handleOf(handle), &frame, 3000) == IQX_OK;
    if (came)
        IQX_ReleaseFrame(handleOf(handle), &frame);
    IQX_StopGrabbing(handleOf(handle));
    return came ? JNI_TRUE : JNI_FALSE;
}

extern "C" JNIEXPORT void JNICALL Java_JniCheck_iqxDestroy(JNIEnv*, jclass, jlong handle)
{
    IQX_DestroyHandle(handleOf(handle));
}

extern "C" JNIEXPORT jboolean JNICALL Java_JniCheck_otherOf(JNIEnv* env, jclass, jstring kind, jstring key)
{
    const std::string name = textOf(env, kind);
    const std::string camera = textOf(env, key);
    try {
        if (name == "Main")
            other = std::make_unique<Connection::MainFront>(camera);
        else if (name == "Classes")
            other = std::make_unique<Connection::ClassesFront>(camera);
        else if (name == "Tables")
            other = std::make_unique<Connection::TablesFront>(camera);
    } catch (const std::exception&) {
        other.reset();
    }
    return other ? JNI_TRUE : JNI_FALSE;
}

extern "C" JNIEXPORT jint JNICALL Java_JniCheck_otherDoes(JNIEnv* env, jclass, jstring action)
{
    const std::string name = textOf(env, action);
    if (!other)
        return IQX_ERR_HANDLE;
    if (name == "open")
        return other->open();
    if (name == "close")
        return other->close();
    return other->isOpen() ? 1 : 0;
}

extern "C" JNIEXPORT void JNICALL Java_JniCheck_otherGoes(JNIEnv*, jclass)
{
    other.reset();
}
