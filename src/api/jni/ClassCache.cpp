#include "api/jni/ClassCache.h"

#include <cinttypes>
#include <cstdio>
#include <initializer_list>
#include <vector>

namespace Korva::GenICam::Jni {
namespace {

#define QX_JAVA_API "com/company/qxsdk/api/"
#define QX_JAVA_ENUM "com/company/qxsdk/enumeration/"

/// Looks classes and members up in turn, and stops at the first that is missing.
class Lookup {
public:
    explicit Lookup(JNIEnv* env) : m_env(env) {}

    bool found() const { return m_missing == nullptr; }
    const char* missing() const { return m_missing; }
    /// The global references made so far, which the caller deletes on failure.
    const std::vector<jobject>& references() const { return m_references; }

    jclass type(const char* name)
    {
        if (!found())
            return nullptr;
        const Local local(m_env, m_env->FindClass(name));
        return local ? static_cast<jclass>(hold(local.get())) : fail<jclass>(name);
    }

    jobject hold(jobject local)
    {
        jobject global = m_env->NewGlobalRef(local);
        m_references.push_back(global);
        return global;
    }

    jmethodID method(jclass type, const char* name, const char* signature)
    {
        if (!found())
            return nullptr;
        const jmethodID id = m_env->GetMethodID(type, name, signature);
        return id ? id : fail<jmethodID>(name);
    }

    jmethodID staticMethod(jclass type, const char* name, const char* signature)
    {
        if (!found())
            return nullptr;
        const jmethodID id = m_env->GetStaticMethodID(type, name, signature);
        return id ? id : fail<jmethodID>(name);
    }

    jfieldID field(jclass type, const char* name, const char* signature)
    {
        if (!found())
            return nullptr;
        const jfieldID id = m_env->GetFieldID(type, name, signature);
        return id ? id : fail<jfieldID>(name);
    }

    template <class Class>
    void fields(const Class& owner, std::initializer_list<std::pair<jfieldID Class::*, const char*>> names,
                const char* signature, Class& into)
    {
        for (const auto& [member, name] : names)
            into.*member = field(owner.type, name, signature);
    }

    void enumeration(EnumClass& into, const char* name, const char* signature)
    {
        into.type = type(name);
        into.byValue = staticMethod(into.type, "getEnumByValue", signature);
    }

    void counters(CountersClass& into, const char* name, std::initializer_list<const char*> ints)
    {
        into.type = type(name);
        into.create = method(into.type, "<init>", "()V");
        for (const char* each : ints)
            into.ints[into.intCount++] = field(into.type, each, "I");
        into.fps = field(into.type, "fps", "D");
        into.bandwidth = field(into.type, "bandwidth", "D");
    }

private:
    template <class T>
    T fail(const char* name)
    {
        m_env->ExceptionClear();
        m_missing = name;
        return nullptr;
    }

    JNIEnv* const m_env;
    const char* m_missing = nullptr;
    std::vector<jobject> m_references;
};

void lookUpString(Lookup& lookup, StringClass& string, JNIEnv* env)
{
    string.type = lookup.type("java/lang/String");
    if (lookup.found()) {
        const Local utf8(env, env->NewStringUTF("utf-8"));
        string.utf8 = utf8 ? static_cast<jstring>(lookup.hold(utf8.get())) : nullptr;
    }
    string.fromBytes = lookup.method(string.type, "<init>", "([BLjava/lang/String;)V");
    string.getBytes = lookup.method(string.type, "getBytes", "(Ljava/lang/String;)[B");
}

void lookUpList(Lookup& lookup, ListClass& list)
{
    list.type = lookup.type("java/util/ArrayList");
    list.create = lookup.method(list.type, "<init>", "()V");
    list.add = lookup.method(list.type, "add", "(Ljava/lang/Object;)Z");
}

void releaseAll(JNIEnv* env, const std::vector<jobject>& references)
{
    for (jobject reference : references) {
        if (reference)
            env->DeleteGlobalRef(reference);
    }
}

} // namespace

std::optional<jint> valueOf(JNIEnv* env, jobject enumeration, DUzEre::CallSite site)
{
    if (!enumeration) {
        QX_LOG_AT(site, DUzEre::priorityError, "[JNI] The enumeration argument is null.");
        return std::nullopt;
    }
    const Local type(env, env->GetObjectClass(enumeration));
    const jmethodID getValue = env->GetMethodID(type.get(), "getValue", "()I");
    if (!getValue)
        return std::nullopt;
    const jint value = env->CallIntMethod(enumeration, getValue);
    return pending(env) ? std::nullopt : std::optional(value);
}

bool CJniClassManager::initClassCache(JNIEnv* env)
{
    Lookup lookup(env);
    lookUpString(lookup, string, env);
    lookUpList(lookup, list);

    frameData.type = lookup.type(QX_JAVA_API "FrameData");
    frameData.create = lookup.method(frameData.type, "<init>", "()V");
    lookup.fields<FrameDataClass>(frameData,
                                  {{&FrameDataClass::imageSize, "imageSize"},
                                   {&FrameDataClass::frameStatus, "frameStatus"},
                                   {&FrameDataClass::imageWidth, "imageWidth"},
                                   {&FrameDataClass::imageHeight, "imageHeight"},
                                   {&FrameDataClass::imagePaddingX, "imagePaddingX"},
                                   {&FrameDataClass::imagePaddingY, "imagePaddingY"},
                                   {&FrameDataClass::chunkCount, "chunkCount"}},
                                  "I", frameData);
    lookup.fields<FrameDataClass>(frameData, {{&FrameDataClass::valid, "valid"}}, "Z", frameData);
    lookup.fields<FrameDataClass>(frameData, {{&FrameDataClass::image, "image"}}, "[B", frameData);
    lookup.fields<FrameDataClass>(frameData, {{&FrameDataClass::imagePixelFormat, "imagePixelFormat"}},
                                  "L" QX_JAVA_ENUM "EPixelType;", frameData);
    lookup.fields<FrameDataClass>(
        frameData, {{&FrameDataClass::blockID, "blockID"}, {&FrameDataClass::imageTimeStamp, "imageTimeStamp"}},
        "Ljava/lang/String;", frameData);
    lookup.fields<FrameDataClass>(
        frameData,
        {{&FrameDataClass::payLoadTypesList, "payLoadTypesList"}, {&FrameDataClass::chunkDataList, "chunkDataList"}},
        "Ljava/util/ArrayList;", frameData);

    frameChunkData.type = lookup.type(QX_JAVA_API "FrameChunkData");
    frameChunkData.create = lookup.method(frameChunkData.type, "<init>", "()V");
    frameChunkData.chunkID = lookup.field(frameChunkData.type, "chunkID", "I");
    frameChunkData.chunkNameList = lookup.field(frameChunkData.type, "chunkNameList", "Ljava/util/ArrayList;");

    statistics.type = lookup.type(QX_JAVA_API "StreamStatisticsInfo");
    statistics.create = lookup.method(statistics.type, "<init>", "()V");
    statistics.cameraType = lookup.field(statistics.type, "cameraType", "L" QX_JAVA_ENUM "ECameraType;");
    statistics.pcieStatisticsInfo =
        lookup.field(statistics.type, "pcieStatisticsInfo", "L" QX_JAVA_API "PCIEStreamStatisticsInfo;");
    statistics.u3vStatisticsInfo =
        lookup.field(statistics.type, "u3vStatisticsInfo", "L" QX_JAVA_API "U3VStreamStatisticsInfo;");
    statistics.gigeStatisticsInfo =
        lookup.field(statistics.type, "gigeStatisticsInfo", "L" QX_JAVA_API "GigEStreamStatisticsInfo;");
    const std::initializer_list<const char*> compact = {"imageError", "lostPacketBlock", "missingBlockID",
                                                        "imageReceived"};
    lookup.counters(pcieCounters, QX_JAVA_API "PCIEStreamStatisticsInfo", compact);
    lookup.counters(u3vCounters, QX_JAVA_API "U3VStreamStatisticsInfo", compact);
    lookup.counters(gigeCounters, QX_JAVA_API "GigEStreamStatisticsInfo",
                    {"lostPacket", "resendPacket", "resendRequest", "redundantPacket", "recoveredPacket",
                     "invalidFormatPacket", "imageError", "lostPacketBlock", "tooManyConsecutiveResendsBlock",
                     "tooManyLostPacketBlock", "missingBlockID", "imageReceived"});

    streamArg.type = lookup.type(QX_JAVA_API "SStreamArg");
    streamArg.create = lookup.method(streamArg.type, "<init>", "()V");
    streamArg.channel = lookup.field(streamArg.type, "channel", "I");
    streamArg.blockID = lookup.field(streamArg.type, "blockID", "Ljava/lang/String;");
    streamArg.timestamp = lookup.field(streamArg.type, "timestamp", "Ljava/lang/String;");
    streamArg.streamEventStatus = lookup.field(streamArg.type, "streamEventStatus", "L" QX_JAVA_ENUM "EStreamEvent;");
    streamArg.status = lookup.field(streamArg.type, "status", "I");

    paramUpdateArg.type = lookup.type(QX_JAVA_API "SParamUpdataArg");
    paramUpdateArg.create = lookup.method(paramUpdateArg.type, "<init>", "()V");
    paramUpdateArg.isPoll = lookup.field(paramUpdateArg.type, "isPoll", "Z");
    paramUpdateArg.paramNamesList = lookup.field(paramUpdateArg.type, "paramNamesList", "Ljava/util/ArrayList;");

    msgChannelArg.type = lookup.type(QX_JAVA_API "SMsgChannelArg");
    msgChannelArg.create = lookup.method(msgChannelArg.type, "<init>", "()V");
    msgChannelArg.eventID = lookup.field(msgChannelArg.type, "eventID", "L" QX_JAVA_ENUM "EMsgEventID;");
    msgChannelArg.channelID = lookup.field(msgChannelArg.type, "channelID", "I");
    msgChannelArg.blockID = lookup.field(msgChannelArg.type, "blockID", "Ljava/lang/String;");
    msgChannelArg.timestamp = lookup.field(msgChannelArg.type, "timestamp", "Ljava/lang/String;");
    msgChannelArg.paramNamesList = lookup.field(msgChannelArg.type, "paramNamesList", "Ljava/util/ArrayList;");

    if (lookup.found()) {
        // No reference to the interface is kept: its method identifiers serve every class that implements it.
        const Local callBack(env, env->FindClass(QX_JAVA_API "EventCallBack"));
        if (!callBack)
            env->ExceptionClear();
        static constexpr const char* kinds[5][3] = {
            {"frameArgProc", "(L" QX_JAVA_API "FrameData;)V", "(L" QX_JAVA_API "FrameData;L" QX_JAVA_API "ICamera;)V"},
            {"connectArgProc", "(L" QX_JAVA_ENUM "EConnectStatus;)V",
             "(L" QX_JAVA_ENUM "EConnectStatus;L" QX_JAVA_API "ICamera;)V"},
            {"streamArgProc", "(L" QX_JAVA_API "SStreamArg;)V",
             "(L" QX_JAVA_API "SStreamArg;L" QX_JAVA_API "ICamera;)V"},
            {"paramUpdataProc", "(L" QX_JAVA_API "SParamUpdataArg;)V",
             "(L" QX_JAVA_API "SParamUpdataArg;L" QX_JAVA_API "ICamera;)V"},
            {"msgChannelProc", "(L" QX_JAVA_API "SMsgChannelArg;)V",
             "(L" QX_JAVA_API "SMsgChannelArg;L" QX_JAVA_API "ICamera;)V"},
        };
        for (int kind = 0; callBack && kind < 5 && lookup.found(); ++kind) {
            const std::string exName = std::string(kinds[kind][0]) + "Ex";
            callbacks.plain[kind] = lookup.method(callBack.get(), kinds[kind][0], kinds[kind][1]);
            callbacks.ex[kind] = lookup.method(callBack.get(), exName.c_str(), kinds[kind][2]);
        }
        if (!callBack)
            lookup.type(QX_JAVA_API "EventCallBack"); // records it as missing
    }

    lookup.enumeration(pixelType, QX_JAVA_ENUM "EPixelType", "(I)L" QX_JAVA_ENUM "EPixelType;");
    lookup.enumeration(payloadType, QX_JAVA_ENUM "EPayloadType", "(I)L" QX_JAVA_ENUM "EPayloadType;");
    lookup.enumeration(connectStatus, QX_JAVA_ENUM "EConnectStatus", "(I)L" QX_JAVA_ENUM "EConnectStatus;");
    lookup.enumeration(streamEvent, QX_JAVA_ENUM "EStreamEvent", "(I)L" QX_JAVA_ENUM "EStreamEvent;");
    lookup.enumeration(msgEventId, QX_JAVA_ENUM "EMsgEventID", "(I)L" QX_JAVA_ENUM "EMsgEventID;");
    lookup.enumeration(cameraType, QX_JAVA_ENUM "ECameraType", "(I)L" QX_JAVA_ENUM "ECameraType;");

    if (lookup.found())
        return true;
    QX_LOG_ERROR("[JNI] The Java class or member [%s] is missing.", lookup.missing());
    releaseAll(env, lookup.references());
    *this = {};
    return false;
}

void CJniClassManager::releaseGlobalRefs(JNIEnv* env)
{
    for (jobject reference : std::initializer_list<jobject>{
             string.type, string.utf8, list.type, frameData.type, frameChunkData.type, statistics.type,
             pcieCounters.type, u3vCounters.type, gigeCounters.type, streamArg.type, paramUpdateArg.type,
             msgChannelArg.type, pixelType.type, payloadType.type, connectStatus.type, streamEvent.type,
             msgEventId.type, cameraType.type}) {
        if (reference)
            env->DeleteGlobalRef(reference);
    }
    *this = {};
}

jobject enumOf(JNIEnv* env, const EnumClass& enumeration, uint32_t value)
{
    jobject object = env->CallStaticObjectMethod(enumeration.type, enumeration.byValue, static_cast<jint>(value));
    return pending(env) ? nullptr : object;
}

jobject enumOf(JNIEnv* env, const char* className, uint32_t value)
{
    const Local type(env, env->FindClass(className));
    const std::string signature = std::string("(I)L") + className + ";";
    const jmethodID byValue = type ? env->GetStaticMethodID(type.get(), "getEnumByValue", signature.c_str()) : nullptr;
    return byValue ? enumOf(env, EnumClass{type.get(), byValue}, value) : nullptr;
}

void setDecimalField(JNIEnv* env, jobject object, jfieldID field, uint64_t value)
{
    char text[25] = {};
    std::snprintf(text, sizeof text, "%" PRIu64, value);
    const Local number(env, env->NewStringUTF(text));
    if (number)
        env->SetObjectField(object, field, number.get());
}

jstring cstringTojstring(JNIEnv* env, const StringClass& string, const char* text)
{
    if (!text)
        return nullptr;
    const auto length = static_cast<jsize>(std::char_traits<char>::length(text));
    const Local bytes(env, env->NewByteArray(length));
    if (!bytes)
        return nullptr;
    env->SetByteArrayRegion(bytes.get(), 0, length, reinterpret_cast<const jbyte*>(text));
    auto* result = static_cast<jstring>(env->NewObject(string.type, string.fromBytes, bytes.get(), string.utf8));
    return pending(env) ? nullptr : result;
}

std::optional<std::string> jstringTocstring(JNIEnv* env, const StringClass& string, jstring text, const char* noMemory,
                                            DUzEre::CallSite site)
{
    if (!text)
        return std::nullopt;
    const Local bytes(env, static_cast<jbyteArray>(env->CallObjectMethod(text, string.getBytes, string.utf8)));
    if (pending(env) || !bytes)
        return std::nullopt;
    const auto length = static_cast<size_t>(env->GetArrayLength(bytes.get()));
    std::optional<std::string> result = allocateOr(
        noMemory, [length] { return std::string(length, '\0'); }, site);
    if (result)
        env->GetByteArrayRegion(bytes.get(), 0, static_cast<jsize>(length), reinterpret_cast<jbyte*>(result->data()));
    return result;
}

CCallClasses::CCallClasses(JNIEnv* env) : m_env(env)
{
    Lookup lookup(env);
    lookUpString(lookup, string, env);
    lookUpList(lookup, list);
    m_found = lookup.found();
    if (!m_found) {
        QX_LOG_ERROR("[JNI] The Java class or member [%s] is missing.", lookup.missing());
        releaseAll(env, lookup.references());
        string = {};
        list = {};
    }
}

CCallClasses::~CCallClasses()
{
    for (jobject reference :
         {static_cast<jobject>(string.type), static_cast<jobject>(string.utf8), static_cast<jobject>(list.type)}) {
        if (reference)
            m_env->DeleteGlobalRef(reference);
    }
}

} // namespace Korva::GenICam::Jni
