#include "api/jni/Natives.h"
#include "qxsdk/genicam/Nodes.h"

// The natives on a camera's features by name. Each call makes its node and drops it again.

namespace Korva::GenICam::Jni {
namespace {

/// Runs `body(camera, name)` once the handle and the feature name are good.
template <class Result, class Body>
Result withFeature(JNIEnv* env, jlong handle, jstring featureName, Result failure, Body body,
                   DUzEre::CallSite site = {})
{
    return withCamera<Result>(
        handle, failure,
        [&](const CJniHandle& owner, const ICameraPtr& camera) -> Result {
            const auto name = textOf(env, owner.classes().string, featureName, "[JNI] The pParamName is null.", site);
            return name ? body(owner, camera, name->c_str()) : failure;
        },
        site);
}

/// The same, with a second text: the symbol or the value to write.
template <class Body>
jboolean withFeatureAndText(JNIEnv* env, jlong handle, jstring featureName, jstring text, Body body,
                            DUzEre::CallSite site = {})
{
    return withFeature<jboolean>(
        env, handle, featureName, JNI_FALSE,
        [&](const CJniHandle& owner, const ICameraPtr& camera, const char* name) {
            const auto value = textOf(env, owner.classes().string, text, "[JNI] The pStr is null.", site);
            return value && body(camera, name, Infra::CString(value->c_str()));
        },
        site);
}

/// Writes the `value` field of an EQxInt, EQxDouble or EQxBoolean. A missing object or field is logged and fails.
template <class Value, class Setter>
bool writeOut(JNIEnv* env, jobject out, const char* className, const char* signature, Setter setter, Value value,
              DUzEre::CallSite site)
{
    if (!out) {
        QX_JNI_ERROR("[JNI] The out-value object is null.");
        return false;
    }
    const Local type(env, env->FindClass(className));
    const jfieldID field = type ? env->GetFieldID(type.get(), "value", signature) : nullptr;
    if (!field)
        return false;
    (env->*setter)(out, field, value);
    return !pending(env);
}

bool writeInt(JNIEnv* env, jobject out, int64_t value, DUzEre::CallSite site)
{
    return writeOut(env, out, "com/company/qxsdk/enumeration/EQxInt", "I", &JNIEnv::SetIntField,
                    static_cast<jint>(value), site);
}

/// Replaces what the StringBuffer holds by the text.
bool writeText(JNIEnv* env, const CJniHandle& owner, jobject buffer, const Infra::CString& text, DUzEre::CallSite site)
{
    if (!buffer) {
        QX_JNI_ERROR("[JNI] The StringBuffer is null.");
        return false;
    }
    const Local type(env, env->GetObjectClass(buffer));
    const jmethodID setLength = env->GetMethodID(type.get(), "setLength", "(I)V");
    const jmethodID append =
        setLength ? env->GetMethodID(type.get(), "append", "(Ljava/lang/String;)Ljava/lang/StringBuffer;") : nullptr;
    if (!append)
        return false;
    const Local value(env, javaString(env, owner, text.c_str()));
    if (!value)
        return false;
    env->CallVoidMethod(buffer, setLength, 0);
    if (pending(env))
        return false;
    const Local returned(env, env->CallObjectMethod(buffer, append, value.get()));
    return !pending(env);
}

/// A getter of a node of `Node` whose value goes into an out-value object.
template <class Node, class Value, class Write>
jboolean readInto(JNIEnv* env, jlong handle, jstring featureName, bool (Node::*getter)(Value&) const, Write write,
                  DUzEre::CallSite site = {})
{
    return withFeature<jboolean>(
        env, handle, featureName, JNI_FALSE,
        [&](const CJniHandle& owner, const ICameraPtr& camera, const char* name) {
            Value value{};
            return (Node(camera, name).*getter)(value) && write(owner, value);
        },
        site);
}

/// A flag of a feature, through the node of the kind that Java names.
jboolean flag(JNIEnv* env, jlong handle, jobject nodeType, jstring featureName, bool (CNodeBase::*getter)() const,
              DUzEre::CallSite site = {})
{
    return withFeature<jboolean>(
        env, handle, featureName, JNI_FALSE,
        [&](const CJniHandle&, const ICameraPtr& camera, const char* name) {
            const std::optional<jint> type = valueOf(env, nodeType, site);
            if (!type)
                return false;
            switch (static_cast<uint32_t>(*type)) {
            case 0: return (CIntNode(camera, name).*getter)();
            case 1: return (CDoubleNode(camera, name).*getter)();
            case 2: return (CEnumNode(camera, name).*getter)();
            case 3: return (CBoolNode(camera, name).*getter)();
            case 4: return (CStringNode(camera, name).*getter)();
            case 5: return (CCmdNode(camera, name).*getter)();
            default: QX_JNI_ERROR("[JNI] The paramType [%d] is not expected.", *type); return false;
            }
        },
        site);
}

template <class Node, class Value>
jboolean write(JNIEnv* env, jlong handle, jstring featureName, bool (Node::*setter)(Value), Value value,
               DUzEre::CallSite site = {})
{
    return withFeature<jboolean>(
        env, handle, featureName, JNI_FALSE,
        [&](const CJniHandle&, const ICameraPtr& camera, const char* name) {
            Node node(camera, name);
            return (node.*setter)(value);
        },
        site);
}

} // namespace

#define QX_FLAG_NATIVE(Name, getter)                                                                                   \
    jboolean JNICALL JNI_##Name(JNIEnv* env, jclass, jlong handle, jobject nodeType, jstring featureName)              \
    {                                                                                                                  \
        return flag(env, handle, nodeType, featureName, &CNodeBase::getter);                                           \
    }

QX_FLAG_NATIVE(paramIsAvailable, isAvailable)
QX_FLAG_NATIVE(paramIsReadable, isReadable)
QX_FLAG_NATIVE(paramIsWriteable, isWriteable)
QX_FLAG_NATIVE(paramIsStreamable, isStreamable)
QX_FLAG_NATIVE(paramIsValid, isValid)

#define QX_INT_GETTER(Name, Node, Value, getter)                                                                       \
    jboolean JNICALL JNI_##Name(JNIEnv* env, jclass, jlong handle, jstring featureName, jobject out)                   \
    {                                                                                                                  \
        const DUzEre::CallSite site;                                                                                   \
        return readInto<Node, Value>(                                                                                  \
            env, handle, featureName, &Node::getter,                                                                   \
            [&](const CJniHandle&, Value value) { return writeInt(env, out, static_cast<int64_t>(value), site); },     \
            site);                                                                                                     \
    }

QX_INT_GETTER(intParamGetMinValue, CIntNode, int64_t, getMinVal)
QX_INT_GETTER(intParamGetMaxValue, CIntNode, int64_t, getMaxVal)
QX_INT_GETTER(intParamGetIncrement, CIntNode, int64_t, getIncrement)
QX_INT_GETTER(intParamGetValue, CIntNode, int64_t, getValue)
QX_INT_GETTER(enumParamGetValue, CEnumNode, uint64_t, getValue)

jboolean JNICALL JNI_intParamSetValue(JNIEnv* env, jclass, jlong handle, jstring featureName, jlong value)
{
    return write<CIntNode, int64_t>(env, handle, featureName, &CIntNode::setValue, value);
}

#define QX_DOUBLE_GETTER(Name, getter)                                                                                 \
    jboolean JNICALL JNI_##Name(JNIEnv* env, jclass, jlong handle, jstring featureName, jobject out)                   \
    {                                                                                                                  \
        const DUzEre::CallSite site;                                                                                   \
        return readInto<CDoubleNode, double>(                                                                          \
            env, handle, featureName, &CDoubleNode::getter,                                                            \
            [&](const CJniHandle&, double value) {                                                                     \
                return writeOut(env, out, "com/company/qxsdk/enumeration/EQxDouble", "D", &JNIEnv::SetDoubleField,     \
                                value, site);                                                                          \
            },                                                                                                         \
            site);                                                                                                     \
    }

QX_DOUBLE_GETTER(doubleParamGetMinValue, getMinVal)
QX_DOUBLE_GETTER(doubleParamGetMaxValue, getMaxVal)
QX_DOUBLE_GETTER(doubleParamGetValue, getValue)

jboolean JNICALL JNI_doubleParamSetValue(JNIEnv* env, jclass, jlong handle, jstring featureName, jdouble value)
{
    return write<CDoubleNode, double>(env, handle, featureName, &CDoubleNode::setValue, value);
}

jboolean JNICALL JNI_enumParamGetValueSymbol(JNIEnv* env, jclass, jlong handle, jstring featureName, jobject out)
{
    const DUzEre::CallSite site;
    return readInto<CEnumNode, Infra::CString>(
        env, handle, featureName, &CEnumNode::getValueSymbol,
        [&](const CJniHandle& owner, const Infra::CString& symbol) { return writeText(env, owner, out, symbol, site); },
        site);
}

jboolean JNICALL JNI_enumParamGetValueBySymbol(JNIEnv* env, jclass, jlong handle, jstring featureName, jstring symbol,
                                               jobject out)
{
    const DUzEre::CallSite site;
    return withFeatureAndText(
        env, handle, featureName, symbol,
        [&](const ICameraPtr& camera, const char* name, const Infra::CString& text) {
            uint64_t value = 0;
            return CEnumNode(camera, name).getValueBySymbol(text, value) &&
                   writeInt(env, out, static_cast<int64_t>(value), site);
        },
        site);
}

jboolean JNICALL JNI_enumParamGetSymbolByValue(JNIEnv* env, jclass, jlong handle, jstring featureName, jint value,
                                               jobject out)
{
    const DUzEre::CallSite site;
    return withFeature<jboolean>(
        env, handle, featureName, JNI_FALSE,
        [&](const CJniHandle& owner, const ICameraPtr& camera, const char* name) {
            Infra::CString symbol;
            // Widened with its sign: -1 names the entry whose value has all bits set.
            return CEnumNode(camera, name).getSymbolByValue(static_cast<uint64_t>(int64_t{value}), symbol) &&
                   writeText(env, owner, out, symbol, site);
        },
        site);
}

jobject JNICALL JNI_enumParamGetEnumSymbolList(JNIEnv* env, jclass, jlong handle, jstring featureName)
{
    return withFeature<jobject>(
        env, handle, featureName, nullptr, [&](const CJniHandle& owner, const ICameraPtr& camera, const char* name) {
            const CJniClassManager& classes = owner.classes();
            const Infra::TVector<Infra::CString> symbols = CEnumNode(camera, name).getEnumSymbolList();
            return listOf(env, classes.list, classes.string, symbols);
        });
}

jboolean JNICALL JNI_enumParamSetValue(JNIEnv* env, jclass, jlong handle, jstring featureName, jint value)
{
    return write<CEnumNode, uint64_t>(env, handle, featureName, &CEnumNode::setValue,
                                      static_cast<uint64_t>(int64_t{value}));
}

jboolean JNICALL JNI_enumParamSetValueSymbol(JNIEnv* env, jclass, jlong handle, jstring featureName, jstring symbol)
{
    return withFeatureAndText(env, handle, featureName, symbol,
                              [](const ICameraPtr& camera, const char* name, const Infra::CString& text) {
                                  return CEnumNode(camera, name).setValueBySymbol(text);
                              });
}

jboolean JNICALL JNI_booleanParamGetValue(JNIEnv* env, jclass, jlong handle, jstring featureName, jobject out)
{
    const DUzEre::CallSite site;
    return readInto<CBoolNode, bool>(
        env, handle, featureName, &CBoolNode::getValue,
        [&](const CJniHandle&, bool value) {
            return writeOut(env, out, "com/company/qxsdk/enumeration/EQxBoolean", "Z", &JNIEnv::SetBooleanField,
                            static_cast<jboolean>(value), site);
        },
        site);
}

jboolean JNICALL JNI_booleanParamSetValue(JNIEnv* env, jclass, jlong handle, jstring featureName, jboolean value)
{
    return write<CBoolNode, bool>(env, handle, featureName, &CBoolNode::setValue, value == 1);
}

jboolean JNICALL JNI_stringParamGetValue(JNIEnv* env, jclass, jlong handle, jstring featureName, jobject out)
{
    const DUzEre::CallSite site;
    return withFeature<jboolean>(
        env, handle, featureName, JNI_FALSE,
        [&](const CJniHandle& owner, const ICameraPtr& camera, const char* name) {
            Infra::CString value;
            return CStringNode(camera, name).getValue(value) && writeText(env, owner, out, value, site);
        },
        site);
}

jboolean JNICALL JNI_stringParamSetValue(JNIEnv* env, jclass, jlong handle, jstring featureName, jstring value)
{
    return withFeatureAndText(env, handle, featureName, value,
                              [](const ICameraPtr& camera, const char* name, const Infra::CString& text) {
                                  return CStringNode(camera, name).setValue(text);
                              });
}

jboolean JNICALL JNI_cmdParamCmdExecute(JNIEnv* env, jclass, jlong handle, jstring featureName)
{
    return withFeature<jboolean>(
        env, handle, featureName, JNI_FALSE,
        [](const CJniHandle&, const ICameraPtr& camera, const char* name) { return CCmdNode(camera, name).execute(); });
}

} // namespace Korva::GenICam::Jni
