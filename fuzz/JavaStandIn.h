#pragma once

// A small stand-in for the VM's interface, which holds the natives to the VM's rules: no array is read or written
// outside its bounds, no array of negative length is made, and no shared box of java.lang.Long is written into.
// Strings and byte arrays are their bytes; a Long is its value. It serves one thread at a time.

#include "Fuzz.h"

#include <jni.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <vector>

namespace Korva::Fuzzing {

/// A string, a byte array or a java.lang.Long of the stand-in VM.
struct Object {
    std::vector<uint8_t> bytes;
    jlong value = 0;
    bool box = false;    ///< a java.lang.Long
    bool shared = false; ///< one of the boxes that Long.valueOf gives for -128 to 127
};

class JavaStandIn {
public:
    JavaStandIn() { install(); }
    JavaStandIn(const JavaStandIn&) = delete;
    JavaStandIn& operator=(const JavaStandIn&) = delete;

    JNIEnv* env() { return &m_env; }

    Object* make(std::vector<uint8_t> bytes)
    {
        m_objects.push_back({.bytes = std::move(bytes)});
        return &m_objects.back();
    }
    /// new Long(value), which is never a shared box.
    Object* makeLong(jlong value)
    {
        m_objects.push_back({.value = value, .box = true});
        return &m_objects.back();
    }
    /// Long.valueOf(value): one of the shared boxes for -128 to 127.
    Object* valueOf(jlong value)
    {
        if (value < -128 || value > 127)
            return makeLong(value);
        Object& box = m_shared[static_cast<size_t>(value + 128)];
        require(box.value == value); // nobody wrote into it
        return &box;
    }

    /// Lets go of the objects made since the last call, and keeps those made before it, which the library may hold.
    void keepWhatIsMade() { m_kept = m_objects.size(); }
    void dropWhatIsNew() { m_objects.resize(m_kept); }

    static Object& object(jobject reference)
    {
        require(reference != nullptr);
        return *reinterpret_cast<Object*>(reference);
    }
    static jobject reference(Object* object) { return reinterpret_cast<jobject>(object); }

    static JavaStandIn& of(JNIEnv* env) { return *reinterpret_cast<JavaStandIn*>(env->functions->reserved0); }

private:
    /// Requires that [start, start + length) lies within the array, as the VM would throw otherwise.
    static void requireRegion(jarray array, jsize start, jsize length)
    {
        const size_t size = object(array).bytes.size();
        require(start >= 0 && length >= 0 && size_t(start) + size_t(length) <= size);
    }

    template <class Id>
    Id id(int& member)
    {
        return reinterpret_cast<Id>(&member);
    }

    void install()
    {
        for (size_t index = 0; index < std::size(m_shared); ++index)
            m_shared[index] = {.value = static_cast<jlong>(index) - 128, .box = true, .shared = true};

        JNINativeInterface_& f = m_functions;
        f.reserved0 = this;
        f.GetJavaVM = [](JNIEnv* env, JavaVM** vm) {
            *vm = &of(env).m_vm;
            return JNI_OK;
        };
        f.FindClass = [](JNIEnv* env, const char*) { return of(env).id<jclass>(of(env).m_class); };
        f.GetObjectClass = [](JNIEnv* env, jobject) { return of(env).id<jclass>(of(env).m_class); };
        f.GetMethodID = [](JNIEnv* env, jclass, const char* name, const char* signature) {
            JavaStandIn& vm = of(env);
            int& member = std::strcmp(name, "getBytes") == 0    ? vm.m_getBytes
                          : std::strcmp(name, "longValue") == 0 ? vm.m_longValue
                          : std::strcmp(name, "<init>") == 0 && std::strcmp(signature, "([BLjava/lang/String;)V") == 0
                              ? vm.m_fromBytes
                              : vm.m_otherMember;
            return vm.id<jmethodID>(member);
        };
        f.GetStaticMethodID = [](JNIEnv* env, jclass, const char* name, const char* signature) {
            JavaStandIn& vm = of(env);
            const bool boxing = std::strcmp(name, "valueOf") == 0 && std::strcmp(signature, "(J)Ljava/lang/Long;") == 0;
            return vm.id<jmethodID>(boxing ? vm.m_valueOf : vm.m_otherMember);
        };
        f.GetFieldID = [](JNIEnv* env, jclass, const char* name, const char* signature) {
            JavaStandIn& vm = of(env);
            const bool value = std::strcmp(name, "value") == 0 && std::strcmp(signature, "J") == 0;
            return vm.id<jfieldID>(value ? vm.m_value : vm.m_otherMember);
        };
        f.GetStaticFieldID = f.GetFieldID;
        f.NewGlobalRef = [](JNIEnv*, jobject object) { return object; };
        f.NewLocalRef = f.NewGlobalRef;
        f.DeleteGlobalRef = [](JNIEnv*, jobject) {};
        f.DeleteLocalRef = [](JNIEnv*, jobject) {};
        f.IsSameObject = [](JNIEnv*, jobject one, jobject other) -> jboolean { return one == other; };
        f.ExceptionCheck = [](JNIEnv*) -> jboolean { return JNI_FALSE; };
        f.ExceptionOccurred = [](JNIEnv*) -> jthrowable { return nullptr; };
        f.ExceptionClear = [](JNIEnv*) {};
        f.PushLocalFrame = [](JNIEnv*, jint) { return JNI_OK; };
        f.PopLocalFrame = [](JNIEnv*, jobject result) { return result; };
        f.NewStringUTF = [](JNIEnv* env, const char* text) {
            return static_cast<jstring>(reference(of(env).make({text, text + std::strlen(text)})));
        };
        // The variadic calls of JNIEnv come here.
        f.CallObjectMethodV = [](JNIEnv* env, jobject target, jmethodID method, va_list) -> jobject {
            // String.getBytes(charset) gives the string's bytes.
            JavaStandIn& vm = of(env);
            if (method != vm.id<jmethodID>(vm.m_getBytes))
                return nullptr;
            return reference(vm.make(object(target).bytes));
        };
        f.NewObjectV = [](JNIEnv* env, jclass, jmethodID method, va_list arguments) -> jobject {
            // new String(bytes, charset) takes the bytes as they are.
            JavaStandIn& vm = of(env);
            if (method != vm.id<jmethodID>(vm.m_fromBytes))
                return nullptr;
            return reference(vm.make(object(va_arg(arguments, jobject)).bytes));
        };
        f.CallLongMethodV = [](JNIEnv* env, jobject target, jmethodID method, va_list) -> jlong {
            JavaStandIn& vm = of(env);
            require(method == vm.id<jmethodID>(vm.m_longValue) && object(target).box);
            return object(target).value;
        };
        f.CallStaticObjectMethodV = [](JNIEnv* env, jclass, jmethodID method, va_list arguments) -> jobject {
            JavaStandIn& vm = of(env);
            if (method != vm.id<jmethodID>(vm.m_valueOf))
                return nullptr;
            return reference(vm.valueOf(va_arg(arguments, jlong)));
        };
        f.SetLongField = [](JNIEnv* env, jobject target, jfieldID field, jlong value) {
            JavaStandIn& vm = of(env);
            Object& box = object(target);
            require(field == vm.id<jfieldID>(vm.m_value) && box.box && !box.shared);
            box.value = value;
        };
        f.GetArrayLength = [](JNIEnv*, jarray array) { return static_cast<jsize>(object(array).bytes.size()); };
        f.NewByteArray = [](JNIEnv* env, jsize length) {
            require(length >= 0);
            return static_cast<jbyteArray>(reference(of(env).make(std::vector<uint8_t>(size_t(length)))));
        };
        f.GetByteArrayRegion = [](JNIEnv*, jbyteArray array, jsize start, jsize length, jbyte* into) {
            requireRegion(array, start, length);
            std::copy_n(object(array).bytes.begin() + start, length, into);
        };
        f.SetByteArrayRegion = [](JNIEnv*, jbyteArray array, jsize start, jsize length, const jbyte* from) {
            requireRegion(array, start, length);
            std::copy_n(from, length, object(array).bytes.begin() + start);
        };
        m_env.functions = &m_functions;

        JNIInvokeInterface_& invoke = m_invoke;
        invoke.reserved0 = this;
        invoke.GetEnv = [](JavaVM* vm, void** env, jint) {
            *env = &static_cast<JavaStandIn*>(vm->functions->reserved0)->m_env;
            return JNI_OK;
        };
        invoke.AttachCurrentThread = [](JavaVM* vm, void** env, void*) {
            *env = &static_cast<JavaStandIn*>(vm->functions->reserved0)->m_env;
            return JNI_OK;
        };
        invoke.AttachCurrentThreadAsDaemon = invoke.AttachCurrentThread;
        invoke.DetachCurrentThread = [](JavaVM*) { return JNI_OK; };
        m_vm.functions = &m_invoke;
    }

    JNINativeInterface_ m_functions{};
    JNIEnv m_env{};
    JNIInvokeInterface_ m_invoke{};
    JavaVM m_vm{};
    std::deque<Object> m_objects; ///< references are their addresses
    size_t m_kept = 0;
    Object m_shared[256];
    // Their addresses are the ids of the classes, methods and fields.
    int m_class = 0, m_getBytes = 0, m_fromBytes = 0, m_longValue = 0, m_valueOf = 0, m_value = 0, m_otherMember = 0;
};

} // namespace Korva::Fuzzing
