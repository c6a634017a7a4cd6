// Plays the input as what a Java program hands the natives: texts of any bytes, and the sizes of the images that it
// asks for. The Java side is a small stand-in for the VM's interface, which holds the natives to the VM's rules: no
// array is read or written outside its bounds, and no array of negative length is made.

#include "Fuzz.h"
#include "api/jni/ClassCache.h"
#include "api/jni/FrameConversion.h"
#include "api/jni/Natives.h"
#include "foundation/utils/ByteReader.h"

#include <cstdarg>
#include <cstring>
#include <deque>
#include <vector>

using namespace Korva;
using namespace Korva::GenICam::Jni;

namespace {

/// A string or a byte array of the stand-in VM; either is its bytes.
struct Object {
    std::vector<uint8_t> bytes;
};

struct Vm {
    JNINativeInterface_ functions{};
    JNIEnv env{};
    std::deque<Object> objects; ///< every object of one input; references are their addresses
    int classObject = 0, getBytes = 0, fromBytes = 0, otherMember = 0;

    Object* make(std::vector<uint8_t> bytes)
    {
        objects.push_back({std::move(bytes)});
        return &objects.back();
    }
};

Vm& vm()
{
    static Vm machine;
    return machine;
}

Object& object(jobject reference)
{
    require(reference != nullptr);
    return *reinterpret_cast<Object*>(reference);
}

jobject reference(Object* object)
{
    return reinterpret_cast<jobject>(object);
}

/// Requires that [start, start + length) lies within the array, as the VM would throw otherwise.
void requireRegion(jarray array, jsize start, jsize length)
{
    const size_t size = object(array).bytes.size();
    require(start >= 0 && length >= 0 && size_t(start) + size_t(length) <= size);
}

/// String.getBytes(charset) gives the string's bytes.
jobject JNICALL callObjectMethod(JNIEnv*, jobject target, jmethodID method, va_list)
{
    if (method != reinterpret_cast<jmethodID>(&vm().getBytes))
        return nullptr;
    return reference(vm().make(object(target).bytes));
}

/// new String(bytes, charset) takes the bytes as they are.
jobject JNICALL newObject(JNIEnv*, jclass, jmethodID method, va_list arguments)
{
    if (method != reinterpret_cast<jmethodID>(&vm().fromBytes))
        return nullptr;
    return reference(vm().make(object(va_arg(arguments, jobject)).bytes));
}

void install(Vm& machine)
{
    JNINativeInterface_& f = machine.functions;
    f.FindClass = [](JNIEnv*, const char*) { return reinterpret_cast<jclass>(&vm().classObject); };
    f.GetObjectClass = [](JNIEnv*, jobject) { return reinterpret_cast<jclass>(&vm().classObject); };
    f.GetMethodID = [](JNIEnv*, jclass, const char* name, const char* signature) {
        int* id = std::strcmp(name, "getBytes") == 0 ? &vm().getBytes
                  : std::strcmp(name, "<init>") == 0 && std::strcmp(signature, "([BLjava/lang/String;)V") == 0
                      ? &vm().fromBytes
                      : &vm().otherMember;
        return reinterpret_cast<jmethodID>(id);
    };
    f.GetStaticMethodID = [](JNIEnv*, jclass, const char*, const char*) {
        return reinterpret_cast<jmethodID>(&vm().otherMember);
    };
    f.GetFieldID = [](JNIEnv*, jclass, const char*, const char*) {
        return reinterpret_cast<jfieldID>(&vm().otherMember);
    };
    f.GetStaticFieldID = f.GetFieldID;
    f.NewGlobalRef = [](JNIEnv*, jobject object) { return object; };
    f.NewLocalRef = f.NewGlobalRef;
    f.DeleteGlobalRef = [](JNIEnv*, jobject) {};
    f.DeleteLocalRef = [](JNIEnv*, jobject) {};
    f.ExceptionCheck = [](JNIEnv*) -> jboolean { return JNI_FALSE; };
    f.ExceptionOccurred = [](JNIEnv*) -> jthrowable { return nullptr; };
    f.ExceptionClear = [](JNIEnv*) {};
    f.NewStringUTF = [](JNIEnv*, const char* text) {
        return static_cast<jstring>(reference(vm().make({text, text + std::strlen(text)})));
    };
    // The variadic calls of JNIEnv come here.
    f.CallObjectMethodV = &callObjectMethod;
    f.NewObjectV = &newObject;
    f.GetArrayLength = [](JNIEnv*, jarray array) { return static_cast<jsize>(object(array).bytes.size()); };
    f.NewByteArray = [](JNIEnv*, jsize length) {
        require(length >= 0);
        return static_cast<jbyteArray>(reference(vm().make(std::vector<uint8_t>(size_t(length)))));
    };
    f.GetByteArrayRegion = [](JNIEnv*, jbyteArray array, jsize start, jsize length, jbyte* into) {
        requireRegion(array, start, length);
        std::copy_n(object(array).bytes.begin() + start, length, into);
    };
    f.SetByteArrayRegion = [](JNIEnv*, jbyteArray array, jsize start, jsize length, const jbyte* from) {
        requireRegion(array, start, length);
        std::copy_n(from, length, object(array).bytes.begin() + start);
    };
    machine.env.functions = &machine.functions;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = (install(vm()), true);
    static_cast<void>(installed);
    if (size == 0)
        return 0;
    Vm& machine = vm();
    JNIEnv* const env = &machine.env;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const auto text = static_cast<jstring>(reference(machine.make(bytes)));

    switch (data[0] % 5) {
    case 0: {
        // A text crosses both ways; C takes it up to its first zero byte.
        const CCallClasses classes(env);
        require(static_cast<bool>(classes));
        const std::optional<std::string> crossed = jstringTocstring(env, classes.string, text);
        require(crossed && std::vector<uint8_t>(crossed->begin(), crossed->end()) == bytes);
        const jstring back = cstringTojstring(env, classes.string, crossed->c_str());
        require(back && object(back).bytes == std::vector(bytes.begin(), std::ranges::find(bytes, 0)));
        break;
    }
    // No camera is known, so no text finds one.
    case 1: require(JNI_createCameraHandleByCameraKey(env, nullptr, text) == 0); break;
    case 2: require(JNI_createCameraHandleByDeviceUserID(env, nullptr, text) == 0); break;
    case 3: require(JNI_createCameraHandleByIPAddress(env, nullptr, text) == 0); break;
    default: {
        ByteReader in(bytes);
        const uint32_t width = in.le32(), height = in.le32(), pixelFormat = in.le32(), outFormat = in.le32();
        const uint64_t bytesNeeded = getBufferSize(width, height, pixelFormat, outFormat);
        // Never less than a byte a pixel, and never wrapped.
        require(bytesNeeded == 0 || bytesNeeded >= uint64_t{width} * height);
        break;
    }
    }
    machine.objects.clear();
    return 0;
}
