#include "api/framegrabber/FeatureSync.h"

#include "api/framegrabber/FGCommon.h"
#include "core/parameters/InternalParameterNode.h"
#include "core/registry/InternalSystem.h"
#include "qxsdk/genicam/Nodes.h"

#include <cstring>

namespace Korva::GenICam {
namespace {

/// The value nearest to `value` on the card's grid: a remainder of half an increment rounds down. A value rounded down
/// is only raised to the minimum, one rounded up only lowered to the maximum; the card refuses what is left outside.
int64_t roundToCard(int64_t value, int64_t minimum, int64_t maximum, int64_t increment)
{
    if (increment <= 0)
        return value;
    const int64_t remainder = (value - minimum) % increment;
    if (remainder <= increment / 2)
        return std::max(value - remainder, minimum);
    return std::min(value + (increment - remainder), maximum);
}

/// The card's handle object behind a camera handle, or null with the result after logging why.
std::shared_ptr<FG_DeviceHandle> cardOf(void* cameraHandle, const char* name, int& result)
{
    IQX_FGCommon& registry = IQX_FGCommon::getInstance();
    void* const card = registry.getFGDeviceHandleByDevHandle(cameraHandle);
    if (!card) {
        QX_LOG_ERROR("sync node(%s) getFGDeviceHandleByDevHandle failed.", name);
        result = IQX_ERR_ACCESS;
        return nullptr;
    }
    std::shared_ptr<FG_DeviceHandle> handle = registry.getFGDeviceHandleSptr(card);
    if (!handle) {
        QX_LOG_ERROR("The handleSptr is NULL!");
        result = IQX_ERR_HANDLE;
    }
    return handle;
}

int notSynchronised(void* cameraHandle, const char* name)
{
    IQX_FGCommon& registry = IQX_FGCommon::getInstance();
    const auto card = registry.getFGDeviceHandleSptr(registry.getFGDeviceHandleByDevHandle(cameraHandle));
    if (!card) {
        QX_LOG_ERROR("The handleSptr is NULL!");
        return IQX_ERR_HANDLE;
    }
    QX_LOG_TRACE("FeatureName=[%s] is not support Feature Sync. SerialNumber=[%s], ", name, card->getSerialNumber());
    return IQX_OK;
}

int setSymbolOnCard(void* card, const char* name, const char* symbol)
{
    const int result = IQX_FG_SetEnumFeatureSymbol(card, name, symbol);
    if (result != IQX_OK)
        QX_LOG_WARN("Failed to sync card %s feature. ret:%d", name, result);
    return result;
}

/// Copies one integer feature of the camera, as the camera now holds it.
int copyIntToCard(const ICameraPtr& camera, void* card, const char* name)
{
    int64_t value = 0;
    CIntNode(camera, name).getValue(value);
    const int result = IQX_FG_SetIntFeatureValue(card, name, value);
    if (result != IQX_OK)
        QX_LOG_WARN("Failed to sync card %s feature. ret:%d", name, result);
    return result;
}

int copySymbolToCard(const ICameraPtr& camera, void* card, const char* name)
{
    Infra::CString symbol;
    CEnumNode(camera, name).getValueSymbol(symbol);
    return setSymbolOnCard(card, name, symbol.c_str());
}

/// The card's geometry after a change of the camera's: Height first.
int refreshGeometry(void* cameraHandle, void* card)
{
    const auto camera = IQX_FGCommon::getInstance().getDeviceHandleSptr(cameraHandle);
    if (!camera) {
        QX_LOG_ERROR("The handleSptr is NULL!");
        return IQX_ERR_HANDLE;
    }
    if (const int result = copyIntToCard(camera->getCamera(), card, "Height"))
        return result;
    return copyIntToCard(camera->getCamera(), card, "Width");
}

} // namespace

int IntFeatureSyncToCard(void* cameraHandle, const char* name, int64_t value)
{
    if (std::strcmp(name, "Width") != 0 && std::strcmp(name, "Height") != 0)
        return notSynchronised(cameraHandle, name);
    int missing = IQX_OK;
    const auto card = cardOf(cameraHandle, name, missing);
    if (!card)
        return missing;
    const ICameraPtr cardCamera = card->getCamera();
    const auto internal = CInternalSystem::getInstance()->getCameraPtr(cardCamera->getKey());
    if (!internal) {
        QX_LOG_ERROR("The sptrInternalCamera is NULL!");
        return IQX_ERR_OBJECT_MISSING;
    }
    CInternalParameterNode node(internal, name);
    int64_t maximum = 0, minimum = 0, increment = 0;
    if (!node.getIntMaxMin(maximum, minimum)) {
        QX_LOG_ERROR("get %s node MaxMinVal failed! SerialNumber=[%s]", name, card->getSerialNumber());
        return IQX_ERR_ACCESS;
    }
    if (!node.getIntIncrement(increment)) {
        QX_LOG_ERROR("get %s node increment value failed! SerialNumber=[%s]", name, card->getSerialNumber());
        return IQX_ERR_ACCESS;
    }
    const int64_t rounded = roundToCard(value, minimum, maximum, increment);
    if (!node.setIntValue(rounded)) {
        QX_LOG_ERROR("set %s node value=[%" PRId64 "] failed! SerialNumber=[%s]", name, rounded,
                     card->getSerialNumber());
        return IQX_ERR_ACCESS;
    }
    return IQX_OK;
}

int StringFeatureSyncToCard(void* cameraHandle, const char* name, const char* symbol)
{
    const bool isPixelFormat = std::strcmp(name, "PixelFormat") == 0;
    const bool isTapGeometry = std::strcmp(name, "DeviceTapGeometry") == 0;
    const bool changesGeometry = std::strcmp(name, "Binning") == 0 || std::strcmp(name, "LineSpellingSelector") == 0;
    if (!isPixelFormat && !isTapGeometry && !changesGeometry)
        return notSynchronised(cameraHandle, name);
    void* const card = IQX_FGCommon::getInstance().getFGDeviceHandleByDevHandle(cameraHandle);
    if (!changesGeometry) {
        if (const int result = setSymbolOnCard(card, name, symbol); result != IQX_OK || isPixelFormat)
            return result;
    }
    return refreshGeometry(cameraHandle, card);
}

int UserSetLoadSyncToCard(void* cameraHandle)
{
    const auto camera = IQX_FGCommon::getInstance().getDeviceHandleSptr(cameraHandle);
    if (!camera) {
        QX_LOG_ERROR("The handleSptr is NULL!");
        return IQX_ERR_HANDLE;
    }
    void* const card = IQX_FGCommon::getInstance().getFGDeviceHandleByDevHandle(cameraHandle);
    const ICameraPtr device = camera->getCamera();
    for (const char* name : {"PixelFormat", "DeviceTapGeometry"}) {
        if (const int result = copySymbolToCard(device, card, name))
            return result;
    }
    for (const char* name : {"Height", "Width"}) {
        if (const int result = copyIntToCard(device, card, name))
            return result;
    }
    return IQX_OK;
}

} // namespace Korva::GenICam
