// The exports that reach the features of a card, or of a camera behind one, by name.

#include "api/common/FeatureCalls.h"
#include "api/framegrabber/FGCall.h"
#include "api/framegrabber/FeatureSync.h"

using namespace Korva::GenICam;
using DUzEre::CallSite;

namespace {

/// Whether what is written to the camera of this handle is copied to its CameraLink card.
bool syncsToCard(const FGDevice& device)
{
    return device.camera && device.camera->isSyncToCard() && device.camera->getCamera()->getType() == fgCLCamera;
}

/// Where the trace lines of an export leave out what the other exports write.
struct Trace {
    bool begin = true;
    bool end = true;
    bool endNamesFeature = true;
};

constexpr Trace endOnly{.begin = false};

/// The feature calls on the device of one handle of either kind.
CFeatureCalls on(void* handle, Trace trace = {})
{
    // Set by the route before the operation runs, and read after it has written.
    auto syncs = std::make_shared<bool>(false);
    const auto route = [handle, syncs, trace](std::initializer_list<Argument> needs, const Lines& begin,
                                              const CFeatureCalls::Body& body, CallSite site) {
        const auto run = [&](CCall& call, const FGDevice& device) {
            *syncs = syncsToCard(device);
            call.begin(begin, trace.begin);
            const int result = body(call, device.handle->getCamera());
            if (result == IQX_OK && trace.end)
                call.end(trace.endNamesFeature);
            return result;
        };
        return withEitherDevice(handle, needs, run, site);
    };
    CFeatureCalls::AfterWrite after{
        .integer =
            [handle, syncs](const char* name, int64_t value) {
                if (*syncs)
                    IntFeatureSyncToCard(handle, name, value);
            },
        .symbol =
            [handle, syncs](const char* name, const char* symbol) {
                if (*syncs)
                    StringFeatureSyncToCard(handle, name, symbol);
            },
    };
    return CFeatureCalls(route, std::move(after));
}

} // namespace

bool IQX_FG_FeatureIsAvailable(void* handle, const char* pFeatureName)
{
    return on(handle).ask(pFeatureName, &CFeature::Node::isAvailable, "isAvailable");
}

bool IQX_FG_FeatureIsReadable(void* handle, const char* pFeatureName)
{
    return on(handle, endOnly).ask(pFeatureName, &CFeature::Node::isReadable, "isReadable");
}

bool IQX_FG_FeatureIsStreamable(void* handle, const char* pFeatureName)
{
    return on(handle, endOnly).ask(pFeatureName, &CFeature::Node::isStreamable, "isStreamable");
}

bool IQX_FG_FeatureIsValid(void* handle, const char* pFeatureName)
{
    return on(handle, endOnly).ask(pFeatureName, &CFeature::Node::isValid, "isValid");
}

bool IQX_FG_FeatureIsWriteable(void* handle, const char* pFeatureName)
{
    return on(handle, endOnly).ask(pFeatureName, &CFeature::Node::isWriteable, "isWriteable");
}

bool IQX_FG_GetFeatureType(void* handle, const char* pFeatureName, uint32_t* pFeatureType)
{
    return on(handle, endOnly).getType(pFeatureName, pFeatureType);
}

int IQX_FG_GetFeatureVisibility(void* handle, const char* pFeatureName, uint32_t* pFeatureVisibility)
{
    return on(handle).getVisibility(pFeatureName, pFeatureVisibility,
                                    {.beginNamesFeature = true, .label = "FeatureVisibility"});
}

int IQX_FG_GetBoolFeatureValue(void* handle, const char* pFeatureName, bool* pBoolValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pBoolValue), &CFeature::getBoolValue);
}

int IQX_FG_SetBoolFeatureValue(void* handle, const char* pFeatureName, bool boolValue)
{
    return on(handle, {.end = false}).setBool(pFeatureName, boolValue);
}

int IQX_FG_GetIntFeatureValue(void* handle, const char* pFeatureName, int64_t* pIntValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pIntValue), &CFeature::getIntValue);
}

int IQX_FG_GetIntFeatureMin(void* handle, const char* pFeatureName, int64_t* pIntValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pIntValue), &CFeature::getIntMin);
}

int IQX_FG_GetIntFeatureMax(void* handle, const char* pFeatureName, int64_t* pIntValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pIntValue), &CFeature::getIntMax);
}

int IQX_FG_GetIntFeatureInc(void* handle, const char* pFeatureName, int64_t* pIntValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pIntValue), &CFeature::getIntInc);
}

int IQX_FG_SetIntFeatureValue(void* handle, const char* pFeatureName, int64_t intValue)
{
    return on(handle).setInt(pFeatureName, intValue);
}

int IQX_FG_GetDoubleFeatureValue(void* handle, const char* pFeatureName, double* pDoubleValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pDoubleValue), &CFeature::getDoubleValue);
}

int IQX_FG_GetDoubleFeatureMin(void* handle, const char* pFeatureName, double* pDoubleValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pDoubleValue), &CFeature::getDoubleMin);
}

int IQX_FG_GetDoubleFeatureMax(void* handle, const char* pFeatureName, double* pDoubleValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pDoubleValue), &CFeature::getDoubleMax);
}

int IQX_FG_SetDoubleFeatureValue(void* handle, const char* pFeatureName, double doubleValue)
{
    return on(handle).setDouble(pFeatureName, doubleValue);
}

int IQX_FG_GetEnumFeatureValue(void* handle, const char* pFeatureName, uint64_t* pEnumValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pEnumValue), &CFeature::getEnumValue);
}

int IQX_FG_SetEnumFeatureValue(void* handle, const char* pFeatureName, uint64_t enumValue)
{
    return on(handle).setEnumValue(pFeatureName, enumValue);
}

int IQX_FG_GetEnumFeatureSymbol(void* handle, const char* pFeatureName, IQX_Text pEnumSymbol)
{
    return on(handle).read(pFeatureName, QX_NAMED(pEnumSymbol), &CFeature::getEnumSymbol);
}

int IQX_FG_SetEnumFeatureSymbol(void* handle, const char* pFeatureName, const char* pEnumSymbol)
{
    return on(handle).setEnumSymbol(pFeatureName, pEnumSymbol);
}

int IQX_FG_GetEnumFeatureEntryNum(void* handle, const char* pFeatureName, uint32_t* pEntryNum)
{
    return on(handle).read(pFeatureName, QX_NAMED(pEntryNum), &CFeature::getEnumEntryNum);
}

int IQX_FG_GetEnumFeatureEntrys(void* handle, const char* pFeatureName, IQX_EnumEntryList* pEnumEntryList)
{
    return on(handle).getEnumEntrys(pFeatureName, pEnumEntryList);
}

int IQX_FG_GetStringFeatureValue(void* handle, const char* pFeatureName, IQX_Text pStringValue)
{
    return on(handle).read(pFeatureName, QX_NAMED(pStringValue), &CFeature::getStringValue);
}

int IQX_FG_SetStringFeatureValue(void* handle, const char* pFeatureName, const char* pStringValue)
{
    return on(handle).setString(pFeatureName, pStringValue);
}

int IQX_FG_ExecuteCommandFeature(void* handle, const char* pFeatureName)
{
    return on(handle, {.endNamesFeature = false}).execute(pFeatureName);
}
