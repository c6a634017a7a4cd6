#include "api/jni/Natives.h"
#include "core/camera/InternalAssistant.h"

#include <vector>

// The natives of JniInternalApi: a camera's registers and memory, below its features.

namespace Korva::GenICam::Jni {

namespace {

/// Runs an access of `length` bytes, and answers the length after it, or 0.
template <class Access>
jint withAssistant(jlong handle, jint length, const char* zeroLength, Access access, DUzEre::CallSite site = {})
{
    if (length == 0) {
        QX_JNI_ERROR("%s", zeroLength);
        return 0;
    }
    return withCamera<jint>(
        handle, 0,
        [&](CJniHandle&, const ICameraPtr& camera) -> jint {
            const Memory::TSharedPtr<IAssistant> assistant = CInternalAssistantEx::getInstance(camera);
            if (!assistant) {
                QX_JNI_ERROR("[JNI] The assistantPtr check is null.");
                return 0;
            }
            auto count = static_cast<uint32_t>(length);
            return access(*assistant, count) ? static_cast<jint>(count) : 0;
        },
        site);
}

/// Whether a memory access of `length` bytes fits the Java array; it logs when it does not.
bool fits(JNIEnv* env, jbyteArray data, jint length, DUzEre::CallSite site)
{
    if (!data) {
        QX_JNI_ERROR("[JNI] The data array is null.");
        return false;
    }
    const jsize size = env->GetArrayLength(data);
    if (length < 0 || length > size) {
        QX_JNI_ERROR("[JNI] The length %d does not fit the array of %d bytes.", length, size);
        return false;
    }
    return true;
}

} // namespace

jint JNICALL JNI_readReg(JNIEnv* env, jclass, jlong handle, jlong address, jobject value, jint length)
{
    const DUzEre::CallSite site;
    return withAssistant(
        handle, length, "[JNI] The readReg length is 0",
        [&](IAssistant& assistant, uint32_t& count) {
            if (!value) {
                QX_JNI_ERROR("[JNI] The Long that receives the value is null.");
                return false;
            }
            // valueOf(long) shares its boxes of -128 to 127 across the VM: writing into one changes that number.
            const Local type(env, env->GetObjectClass(value));
            const jmethodID longValue = env->GetMethodID(type.get(), "longValue", "()J");
            const jfieldID field = longValue ? env->GetFieldID(type.get(), "value", "J") : nullptr;
            const Local longClass(env, field ? env->FindClass("java/lang/Long") : nullptr);
            const jmethodID boxOf =
                longClass ? env->GetStaticMethodID(longClass.get(), "valueOf", "(J)Ljava/lang/Long;") : nullptr;
            if (!boxOf)
                return false;
            const jlong current = env->CallLongMethod(value, longValue);
            if (pending(env))
                return false;
            const Local cached(env, env->CallStaticObjectMethod(longClass.get(), boxOf, current));
            if (pending(env))
                return false;
            if (env->IsSameObject(cached.get(), value)) {
                QX_JNI_ERROR("[JNI] The Long is a cached box; pass a new Long to receive the value.");
                return false;
            }
            uint64_t read = 0;
            if (!assistant.readReg(static_cast<uint64_t>(address), &read, count)) {
                QX_JNI_ERROR("[JNI] read register address  0x%llX size %d failed",
                             static_cast<unsigned long long>(address), length);
                return false;
            }
            env->SetLongField(value, field, static_cast<jlong>(read));
            return true;
        },
        site);
}

jint JNICALL JNI_writeReg(JNIEnv*, jclass, jlong handle, jlong address, jlong value, jint length)
{
    const DUzEre::CallSite site;
    return withAssistant(
        handle, length, "[JNI] The writeReg length is 0",
        [&](IAssistant& assistant, uint32_t& count) {
            if (assistant.writeReg(static_cast<uint64_t>(address), static_cast<uint64_t>(value), count))
                return true;
            QX_JNI_ERROR("[JNI] write register address  0x%llX size %d failed",
                         static_cast<unsigned long long>(address), length);
            return false;
        },
        site);
}

jint JNICALL JNI_readMemory(JNIEnv* env, jclass, jlong handle, jlong address, jbyteArray data, jint length)
{
    const DUzEre::CallSite site;
    return withAssistant(
        handle, length, "[JNI] The readMemory length is 0",
        [&](IAssistant& assistant, uint32_t& count) {
            if (!fits(env, data, length, site))
                return false;
            auto allocated = allocateOr(
                "[JNI] Alloc pBuffer memory fail.", [count] { return std::vector<uint8_t>(count); }, site);
            if (!allocated)
                return false;
            std::vector<uint8_t>& buffer = *allocated;
            if (!assistant.readMemory(static_cast<uint64_t>(address), buffer.data(), count)) {
                QX_JNI_ERROR("[JNI] read memory address  0x%llX size %d failed",
                             static_cast<unsigned long long>(address), length);
                return false;
            }
            const auto copied = static_cast<jsize>(std::min<size_t>(count, buffer.size()));
            env->SetByteArrayRegion(data, 0, copied, reinterpret_cast<const jbyte*>(buffer.data()));
            return !pending(env);
        },
        site);
}

jint JNICALL JNI_writeMemory(JNIEnv* env, jclass, jlong handle, jlong address, jbyteArray data, jint length)
{
    const DUzEre::CallSite site;
    return withAssistant(
        handle, length, "[JNI] The writeMemory length is 0",
        [&](IAssistant& assistant, uint32_t& count) {
            if (!fits(env, data, length, site))
                return false;
            std::vector<uint8_t> buffer(count);
            env->GetByteArrayRegion(data, 0, length, reinterpret_cast<jbyte*>(buffer.data()));
            if (pending(env))
                return false;
            if (assistant.writeMemory(static_cast<uint64_t>(address), buffer.data(), count))
                return true;
            QX_JNI_ERROR("[JNI] write memory address  0x%llX size %d failed", static_cast<unsigned long long>(address),
                         length);
            return false;
        },
        site);
}

} // namespace Korva::GenICam::Jni
