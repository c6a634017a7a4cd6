#pragma once

#include "api/jni/JniSupport.h"

#include <cstdint>

// The Java classes and members that the natives and callbacks of one handle use. Library threads look nothing up.

namespace Korva::GenICam::Jni {

/// The classes of "java/lang/String", with the name of the charset in which texts cross.
struct StringClass {
    jclass type = nullptr;
    jstring utf8 = nullptr;
    jmethodID fromBytes = nullptr; ///< String(byte[], String)
    jmethodID getBytes = nullptr;  ///< byte[] getBytes(String)
};

struct ListClass {
    jclass type = nullptr;
    jmethodID create = nullptr;
    jmethodID add = nullptr;
};

/// A Java enumeration with its static getEnumByValue(int).
struct EnumClass {
    jclass type = nullptr;
    jmethodID byValue = nullptr;
};

struct FrameDataClass {
    jclass type = nullptr;
    jmethodID create = nullptr;
    jfieldID valid, image, imageSize, frameStatus, imageWidth, imageHeight, imagePixelFormat, blockID, imageTimeStamp,
        imagePaddingX, imagePaddingY, payLoadTypesList, chunkCount, chunkDataList;
};

struct FrameChunkDataClass {
    jclass type = nullptr;
    jmethodID create = nullptr;
    jfieldID chunkID, chunkNameList;
};

struct StatisticsClass {
    jclass type = nullptr;
    jmethodID create = nullptr;
    jfieldID cameraType, pcieStatisticsInfo, u3vStatisticsInfo, gigeStatisticsInfo;
};

/// The counters of one technology: the int fields in their order, then fps and bandwidth.
struct CountersClass {
    static constexpr int maxInts = 12;

    jclass type = nullptr;
    jmethodID create = nullptr;
    jfieldID ints[maxInts] = {};
    int intCount = 0;
    jfieldID fps = nullptr, bandwidth = nullptr;
};

struct StreamArgClass {
    jclass type = nullptr;
    jmethodID create = nullptr;
    jfieldID channel, blockID, timestamp, streamEventStatus, status;
};

struct ParamUpdateArgClass {
    jclass type = nullptr;
    jmethodID create = nullptr;
    jfieldID isPoll, paramNamesList;
};

struct MsgChannelArgClass {
    jclass type = nullptr;
    jmethodID create = nullptr;
    jfieldID eventID, channelID, blockID, timestamp, paramNamesList;
};

/// The methods of EventCallBack, plain and Ex, for each kind of callback.
struct CallbackMethods {
    jmethodID plain[5] = {};
    jmethodID ex[5] = {};
};

/// The classes and members, looked up once. Copies share its global references; only the object that looked them up
/// deletes them.
class CJniClassManager {
public:
    /// Looks every class and member up. On failure it logs the missing one, clears the exception and holds nothing.
    bool initClassCache(JNIEnv* env);
    /// Deletes the global references of the classes.
    void releaseGlobalRefs(JNIEnv* env);

    StringClass string;
    ListClass list;
    FrameDataClass frameData;
    FrameChunkDataClass frameChunkData;
    StatisticsClass statistics;
    CountersClass pcieCounters;
    CountersClass u3vCounters;
    CountersClass gigeCounters;
    StreamArgClass streamArg;
    ParamUpdateArgClass paramUpdateArg;
    MsgChannelArgClass msgChannelArg;
    CallbackMethods callbacks;
    EnumClass pixelType, payloadType, connectStatus, streamEvent, msgEventId, cameraType;
};

/// The object of an enumeration for a number, by its getEnumByValue; null when the call failed.
jobject enumOf(JNIEnv* env, const EnumClass& enumeration, uint32_t value);

/// The same for an enumeration looked up by name for the call, such as "com/company/qxsdk/enumeration/EInterfaceType".
jobject enumOf(JNIEnv* env, const char* className, uint32_t value);

/// Sets a String field to a 64-bit number in decimal, without sign or separators.
void setDecimalField(JNIEnv* env, jobject object, jfieldID field, uint64_t value);

/// A Java string from a text's bytes, which need not be valid UTF-8; null for a null text or when Java failed.
jstring cstringTojstring(JNIEnv* env, const StringClass& string, const char* text);

/// The bytes of a Java string in UTF-8. Nothing for a null string, when Java failed (the exception left pending), or
/// after logging `noMemory` when there is no memory for them.
std::optional<std::string> jstringTocstring(JNIEnv* env, const StringClass& string, jstring text,
                                            const char* noMemory = "[JNI] Alloc cstr memory fail.",
                                            DUzEre::CallSite site = {});

/// A new list of Java strings made from the texts, or null when Java failed.
template <class Texts>
jobject listOf(JNIEnv* env, const ListClass& list, const StringClass& string, const Texts& texts)
{
    Local names(env, env->NewObject(list.type, list.create));
    if (!names)
        return nullptr;
    for (const auto& text : texts) {
        const Local element(env, cstringTojstring(env, string, text.c_str()));
        if (!element)
            return nullptr;
        env->CallBooleanMethod(names.get(), list.add, element.get());
        if (pending(env))
            return nullptr;
    }
    return names.release();
}

/// The classes that the natives without a handle use, for the length of one call.
class CCallClasses {
public:
    explicit CCallClasses(JNIEnv* env);
    ~CCallClasses();
    CCallClasses(const CCallClasses&) = delete;
    CCallClasses& operator=(const CCallClasses&) = delete;

    explicit operator bool() const { return m_found; }

    StringClass string;
    ListClass list;

private:
    JNIEnv* const m_env;
    bool m_found = false;
};

} // namespace Korva::GenICam::Jni
