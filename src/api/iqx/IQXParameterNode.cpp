// The exports that reach a camera's features by name.

#include "api/common/FeatureCalls.h"
#include "api/iqx/HandleCall.h"

using namespace Korva::GenICam;
using DUzEre::CallSite;

namespace {

/// The feature calls on the camera of one handle.
CFeatureCalls on(IQX_HANDLE handle)
{
    return CFeatureCalls([handle](std::initializer_list<Argument> needs, const Lines& begin,
                                  const CFeatureCalls::Body& body, CallSite site) {
        const auto run = [&](CCall& call, CIQXHandle& owner) { return body(call, owner.getCamera()); };
        return withHandle(handle, {.needs = needs, .lines = begin}, run, site);
    });
}

} // namespace

bool IQX_FeatureIsAvailable(IQX_HANDLE handle, const char* pFeatureName)
{
    return on(handle).ask(pFeatureName, &CFeature::Node::isAvailable, "isAvailable");
}

bool IQX_FeatureIsReadable(IQX_HANDLE handle, const char* pFeatureName)
{
    return on(handle).ask(pFeatureName, &CFeature::Node::isReadable, "isReadable");
}

bool IQX_FeatureIsWriteable(IQX_HANDLE handle, const char* pFeatureName)
{
    return on(handle).ask(pFeatureName, &CFeature::Node::isWriteable, "isWriteable");
}

bool IQX_FeatureIsStreamable(IQX_HANDLE handle, const char* pFeatureName)
{
    return on(handle).ask(pFeatureName, &CFeature::Node::isStreamable, "isStreamable");
}

bool IQX_FeatureIsValid(IQX_HANDLE handle, const char* pFeatureName)
{
    return on(handle).ask(pFeatureName, &CFeature::Node::isValid, "isValid");
}

bool IQX_GetFeatureType(IQX_HANDLE handle, const char* pFeatureName, uint32_t* pFeatureType)
{
    return on(handle).getType(pFeatureName, pFeatureType);
}

int IQX_GetFeatureVisibility(IQX_HANDLE handle, const char* pFeatureName, uint32_t* pFeatureVisibility)
{
    return on(handle).getVisibility(pFeatureName, pFeatureVisibility);
}

int IQX_ExecuteCommandFeature(IQX_HANDLE handle, const char* pFeatureName)
{
    return on(handle).execute(pFeatureName);
}

int IQX_GetIntFeatureValue(IQX_HANDLE handle, const char* pFeatureName, int64_t* pIntValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pIntValue), &CFeature::getIntValue);
}

int IQX_GetIntFeatureMin(IQX_HANDLE handle, const char* pFeatureName, int64_t* pIntValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pIntValue), &CFeature::getIntMin);
}

int IQX_GetIntFeatureMax(IQX_HANDLE handle, const char* pFeatureName, int64_t* pIntValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pIntValue), &CFeature::getIntMax);
}

int IQX_GetIntFeatureInc(IQX_HANDLE handle, const char* pFeatureName, int64_t* pIntValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pIntValue), &CFeature::getIntInc);
}

int IQX_SetIntFeatureValue(IQX_HANDLE handle, const char* pFeatureName, int64_t intValue)
{
    return on(handle).setInt(pFeatureName, intValue);
}

int IQX_GetDoubleFeatureValue(IQX_HANDLE handle, const char* pFeatureName, double* pDoubleValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pDoubleValue), &CFeature::getDoubleValue);
}

int IQX_GetDoubleFeatureMin(IQX_HANDLE handle, const char* pFeatureName, double* pDoubleValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pDoubleValue), &CFeature::getDoubleMin);
}

int IQX_GetDoubleFeatureMax(IQX_HANDLE handle, const char* pFeatureName, double* pDoubleValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pDoubleValue), &CFeature::getDoubleMax);
}

int IQX_SetDoubleFeatureValue(IQX_HANDLE handle, const char* pFeatureName, double doubleValue)
{
    return on(handle).setDouble(pFeatureName, doubleValue);
}

int IQX_GetBoolFeatureValue(IQX_HANDLE handle, const char* pFeatureName, bool* pBoolValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pBoolValue), &CFeature::getBoolValue);
}

int IQX_SetBoolFeatureValue(IQX_HANDLE handle, const char* pFeatureName, bool boolValue)
{
    return on(handle).setBool(pFeatureName, boolValue);
}

int IQX_GetStringFeatureValue(IQX_HANDLE handle, const char* pFeatureName, IQX_Text pStringValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pStringValue), &CFeature::getStringValue);
}

int IQX_SetStringFeatureValue(IQX_HANDLE handle, const char* pFeatureName, const char* pStringValue)
{
    return on(handle).setString(pFeatureName, pStringValue);
}

int IQX_GetEnumFeatureValue(IQX_HANDLE handle, const char* pFeatureName, uint64_t* pEnumValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pEnumValue), &CFeature::getEnumValue);
}

int IQX_SetEnumFeatureValue(IQX_HANDLE handle, const char* pFeatureName, uint64_t enumValue)
{
    return on(handle).setEnumValue(pFeatureName, enumValue);
}

int IQX_GetEnumFeatureSymbol(IQX_HANDLE handle, const char* pFeatureName, IQX_Text pEnumSymbol)
{
    return on(handle).read(pFeatureName, QX_NAMED(pEnumSymbol), &CFeature::getEnumSymbol);
}

int IQX_SetEnumFeatureSymbol(IQX_HANDLE handle, const char* pFeatureName, const char* pEnumSymbol)
{
    return on(handle).setEnumSymbol(pFeatureName, pEnumSymbol);
}

int IQX_GetEnumFeatureEntryNum(IQX_HANDLE handle, const char* pFeatureName, uint32_t* pEntryNum)
{
    return on(handle).read(pFeatureName, QX_NAMED(pEntryNum), &CFeature::getEnumEntryNum);
}

int IQX_GetEnumFeatureEntrys(IQX_HANDLE handle, const char* pFeatureName, IQX_EnumEntryList* pEnumEntryList)
{
    return on(handle).getEnumEntrys(pFeatureName, pEnumEntryList);
}
