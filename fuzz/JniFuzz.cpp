// Plays the input as what a Java program hands the natives: texts of any bytes, and the sizes of the images that it
// asks for, through the stand-in VM.

#include "JavaStandIn.h"
#include "api/jni/ClassCache.h"
#include "api/jni/FrameConversion.h"
#include "api/jni/Natives.h"
#include "foundation/utils/ByteReader.h"

using namespace Korva;
using namespace Korva::GenICam::Jni;
using Fuzzing::JavaStandIn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static JavaStandIn machine;
    if (size == 0)
        return 0;
    JNIEnv* const env = machine.env();
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const auto text = static_cast<jstring>(JavaStandIn::reference(machine.make(bytes)));

    switch (data[0] % 5) {
    case 0: {
        // A text crosses both ways; C takes it up to its first zero byte.
        const CCallClasses classes(env);
        require(static_cast<bool>(classes));
        const std::optional<std::string> crossed = jstringTocstring(env, classes.string, text);
        require(crossed && std::vector<uint8_t>(crossed->begin(), crossed->end()) == bytes);
        const jstring back = cstringTojstring(env, classes.string, crossed->c_str());
        require(back && JavaStandIn::object(back).bytes == std::vector(bytes.begin(), std::ranges::find(bytes, 0)));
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
    machine.dropWhatIsNew();
    return 0;
}
