// The natives of the binding's check program: the main C interface of the library that the VM loaded, so that the
// program can work both front ends of one process side by side.

#include "qxsdk/iqx.h"

#include <jni.h>

#include <cstdint>

namespace {

IQX_HANDLE handleOf(jlong handle)
{
    return reinterpret_cast<IQX_HANDLE>(static_cast<intptr_t>(handle));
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
