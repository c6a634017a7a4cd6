// The exports that reach a camera's features by name.

#include "api/common/Feature.h"
#include "api/iqx/HandleCall.h"

using namespace Korva::GenICam;
using DUzEre::CallSite;
using DUzEre::priorityTrace;

/// The begin line, whose detail goes on with a format and its values.
#define BEGIN(...) beginLine(pFeatureName, linesAt(priorityTrace __VA_OPT__(, ) __VA_ARGS__))
#define NAMED(pointer) pointer, #pointer

namespace {

const char* orEmpty(const char* text)
{
    return text ? text : "";
}

Lines beginLine(const char* pFeatureName, const Lines& rest)
{
    return linesAt(priorityTrace, ", FeatureName=[%s]%s", orEmpty(pFeatureName), rest.detail);
}

int withFeature(IQX_HANDLE handle, const char* pFeatureName, const CallFrame& frame,
                const CFeature::Operation& operation, CallSite site = {})
{
    const auto body = [&](CCall& call, CIQXHandle& owner) {
        return CFeature::use(call, owner.getCamera(), pFeatureName, operation);
    };
    return withHandle(handle, frame, body, site);
}

template <class T>
int readFeature(IQX_HANDLE handle, const char* pFeatureName, T* output, const char* outputName,
                int (CFeature::*read)(T*), CallSite site = {})
{
    const auto operation = [&](CFeature& feature) { return (feature.*read)(output); };
    return withFeature(handle, pFeatureName, {.needs = {QX_ARG(pFeatureName), {output, outputName}}, .lines = BEGIN()},
                       operation, site);
}

template <class T>
int writeFeature(IQX_HANDLE handle, const char* pFeatureName, T value, int (CFeature::*write)(T), const Lines& begin,
                 CallSite site = {})
{
    const auto operation = [&](CFeature& feature) { return (feature.*write)(value); };
    return withFeature(handle, pFeatureName, {.needs = {QX_ARG(pFeatureName)}, .lines = begin}, operation, site);
}

int writeText(IQX_HANDLE handle, const char* pFeatureName, const char* text, const char* textName,
              int (CFeature::*write)(const char*), const Lines& begin, CallSite site = {})
{
    if (const int result = checkArguments({QX_ARG(pFeatureName), {text, textName}}, site))
        return result;
    return writeFeature(handle, pFeatureName, text, write, begin, site);
}

bool askFeature(IQX_HANDLE handle, const char* pFeatureName, bool (CFeature::Node::*question)() const,
                const char* label, CallSite site = {})
{
    bool answer = false;
    const auto operation = [&](CFeature& feature) { return feature.ask(question, label, &answer); };
    withFeature(handle, pFeatureName, {.needs = {QX_ARG(pFeatureName)}, .lines = BEGIN()}, operation, site);
    return answer;
}

} // namespace

bool IQX_FeatureIsAvailable(IQX_HANDLE handle, const char* pFeatureName)
{
    return askFeature(handle, pFeatureName, &CFeature::Node::isAvailable, "isAvailable");
}

bool IQX_FeatureIsReadable(IQX_HANDLE handle, const char* pFeatureName)
{
    return askFeature(handle, pFeatureName, &CFeature::Node::isReadable, "isReadable");
}

bool IQX_FeatureIsWriteable(IQX_HANDLE handle, const char* pFeatureName)
{
    return askFeature(handle, pFeatureName, &CFeature::Node::isWriteable, "isWriteable");
}

bool IQX_FeatureIsStreamable(IQX_HANDLE handle, const char* pFeatureName)
{
    return askFeature(handle, pFeatureName, &CFeature::Node::isStreamable, "isStreamable");
}

bool IQX_FeatureIsValid(IQX_HANDLE handle, const char* pFeatureName)
{
    return askFeature(handle, pFeatureName, &CFeature::Node::isValid, "isValid");
}

bool IQX_GetFeatureType(IQX_HANDLE handle, const char* pFeatureName, uint32_t* pFeatureType)
{
    const auto body = [&](CCall& call, CIQXHandle& owner) {
        return getFeatureType(call, owner.getCamera(), pFeatureName, *pFeatureType);
    };
    return checkArguments({QX_ARG(pFeatureName)}) == IQX_OK && pFeatureType &&
           withHandle(handle, {.lines = BEGIN()}, body) == IQX_OK;
}

int IQX_GetFeatureVisibility(IQX_HANDLE handle, const char* pFeatureName, uint32_t* pFeatureVisibility)
{
    return withFeature(handle, pFeatureName,
                       {.needs = {QX_ARG(pFeatureName), QX_ARG(pFeatureVisibility)}, .lines = linesAt(priorityTrace)},
                       [&](CFeature& feature) { return feature.getVisibility(pFeatureVisibility); });
}

int IQX_ExecuteCommandFeature(IQX_HANDLE handle, const char* pFeatureName)
{
    return withFeature(handle, pFeatureName, {.needs = {QX_ARG(pFeatureName)}, .lines = BEGIN()}, &CFeature::execute);
}

int IQX_GetIntFeatureValue(IQX_HANDLE handle, const char* pFeatureName, int64_t* pIntValue)
{
    return readFeature(handle, pFeatureName, NAMED(pIntValue), &CFeature::getIntValue);
}

int IQX_GetIntFeatureMin(IQX_HANDLE handle, const char* pFeatureName, int64_t* pIntValue)
{
    return readFeature(handle, pFeatureName, NAMED(pIntValue), &CFeature::getIntMin);
}

int IQX_GetIntFeatureMax(IQX_HANDLE handle, const char* pFeatureName, int64_t* pIntValue)
{
    return readFeature(handle, pFeatureName, NAMED(pIntValue), &CFeature::getIntMax);
}

int IQX_GetIntFeatureInc(IQX_HANDLE handle, const char* pFeatureName, int64_t* pIntValue)
{
    return readFeature(handle, pFeatureName, NAMED(pIntValue), &CFeature::getIntInc);
}

int IQX_SetIntFeatureValue(IQX_HANDLE handle, const char* pFeatureName, int64_t intValue)
{
    return writeFeature(handle, pFeatureName, intValue, &CFeature::setIntValue,
                        BEGIN(", setValue=[%" PRId64 "]", intValue));
}

int IQX_GetDoubleFeatureValue(IQX_HANDLE handle, const char* pFeatureName, double* pDoubleValue)
{
    return readFeature(handle, pFeatureName, NAMED(pDoubleValue), &CFeature::getDoubleValue);
}

int IQX_GetDoubleFeatureMin(IQX_HANDLE handle, const char* pFeatureName, double* pDoubleValue)
{
    return readFeature(handle, pFeatureName, NAMED(pDoubleValue), &CFeature::getDoubleMin);
}

int IQX_GetDoubleFeatureMax(IQX_HANDLE handle, const char* pFeatureName, double* pDoubleValue)
{
    return readFeature(handle, pFeatureName, NAMED(pDoubleValue), &CFeature::getDoubleMax);
}

int IQX_SetDoubleFeatureValue(IQX_HANDLE handle, const char* pFeatureName, double doubleValue)
{
    return writeFeature(handle, pFeatureName, doubleValue, &CFeature::setDoubleValue,
                        BEGIN(", setValue=[%0.2f]", doubleValue));
}

int IQX_GetBoolFeatureValue(IQX_HANDLE handle, const char* pFeatureName, bool* pBoolValue)
{
    return readFeature(handle, pFeatureName, NAMED(pBoolValue), &CFeature::getBoolValue);
}

int IQX_SetBoolFeatureValue(IQX_HANDLE handle, const char* pFeatureName, bool boolValue)
{
    return writeFeature(handle, pFeatureName, boolValue, &CFeature::setBoolValue, BEGIN(", setValue=[%d]", boolValue));
}

int IQX_GetStringFeatureValue(IQX_HANDLE handle, const char* pFeatureName, IQX_Text pStringValue)
{
    return readFeature(handle, pFeatureName, NAMED(pStringValue), &CFeature::getStringValue);
}

int IQX_SetStringFeatureValue(IQX_HANDLE handle, const char* pFeatureName, const char* pStringValue)
{
    return writeText(handle, pFeatureName, NAMED(pStringValue), &CFeature::setStringValue,
                     BEGIN(", setValue=[%s]", orEmpty(pStringValue)));
}

int IQX_GetEnumFeatureValue(IQX_HANDLE handle, const char* pFeatureName, uint64_t* pEnumValue)
{
    return readFeature(handle, pFeatureName, NAMED(pEnumValue), &CFeature::getEnumValue);
}

int IQX_SetEnumFeatureValue(IQX_HANDLE handle, const char* pFeatureName, uint64_t enumValue)
{
    return writeFeature(handle, pFeatureName, enumValue, &CFeature::setEnumValue,
                        BEGIN(", setValue=[%" PRIu64 "]", enumValue));
}

int IQX_GetEnumFeatureSymbol(IQX_HANDLE handle, const char* pFeatureName, IQX_Text pEnumSymbol)
{
    return readFeature(handle, pFeatureName, NAMED(pEnumSymbol), &CFeature::getEnumSymbol);
}

int IQX_SetEnumFeatureSymbol(IQX_HANDLE handle, const char* pFeatureName, const char* pEnumSymbol)
{
    return writeText(handle, pFeatureName, NAMED(pEnumSymbol), &CFeature::setEnumSymbol,
                     BEGIN(", setEnumSymbol=[%s]", orEmpty(pEnumSymbol)));
}

int IQX_GetEnumFeatureEntryNum(IQX_HANDLE handle, const char* pFeatureName, uint32_t* pEntryNum)
{
    return readFeature(handle, pFeatureName, NAMED(pEntryNum), &CFeature::getEnumEntryNum);
}

int IQX_GetEnumFeatureEntrys(IQX_HANDLE handle, const char* pFeatureName, IQX_EnumEntryList* pEnumEntryList)
{
    const Argument array{pEnumEntryList ? pEnumEntryList->pEnumEntryInfo : nullptr, "pEnumEntryList->pEnumEntryInfo"};
    return withFeature(handle, pFeatureName,
                       {.needs = {QX_ARG(pFeatureName), QX_ARG(pEnumEntryList), array}, .lines = BEGIN()},
                       [&](CFeature& feature) { return feature.getEnumEntrys(pEnumEntryList); });
}
