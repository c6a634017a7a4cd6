// The camera table: each operation forwards to one of ICamera.

#include "api/tables/Cameras.h"

#include <algorithm>

namespace Korva::GenICam::Tables {
namespace {

constexpr uint32_t MostFailedFeatures = 1000;

/// The table's body, which a discovery on another thread does not free while the caller holds it; null, after
/// logging, for a null table or body.
std::shared_ptr<CameraBody> pinned(GENICAM_Camera* thiz, const char* nullTable, const char* nullBody,
                                   DUzEre::CallSite site = {})
{
    if (!thiz) {
        logError(site, nullTable);
        return nullptr;
    }
    std::shared_ptr<CameraBody> body = CCameraRegistry::getInstance().pin(thiz);
    if (!body)
        logError(site, nullBody);
    return body;
}

/// The table's camera, kept for the length of the operation.
ICameraPtr cameraFor(GENICAM_Camera* thiz, const char* nullBody = "pCameraBody is null.", DUzEre::CallSite site = {})
{
    const std::shared_ptr<CameraBody> body = pinned(thiz, "thiz is null.", nullBody, site);
    return body ? body->object : nullptr;
}

/// Forwards to a getter of ICamera, whose answer needs no change.
template <class Result, class Getter>
Result forward(GENICAM_Camera* thiz, Result failure, Getter getter, DUzEre::CallSite site = {})
{
    const ICameraPtr camera = cameraFor(thiz, "pCameraBody is null.", site);
    return camera ? guarded(
                        failure, [&] { return static_cast<Result>((camera.get()->*getter)()); }, site)
                  : failure;
}

/// Forwards to an operation of ICamera that answers a bool.
template <class Operation>
int answer(const ICameraPtr& camera, Operation operation, DUzEre::CallSite site = {})
{
    return camera ? guarded(
                        -1, [&] { return operation(*camera) ? 0 : -1; }, site)
                  : -1;
}

int addRef(GENICAM_Camera* thiz)
{
    const std::shared_ptr<CameraBody> body = pinned(thiz, "input param is invalid.", "input param is invalid.");
    if (!body)
        return -1;
    body->count.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

int release(GENICAM_Camera* thiz)
{
    const std::shared_ptr<CameraBody> body = pinned(thiz, "input param is invalid.", "input param is invalid.");
    if (!body)
        return -1;
    // A table of the registry's lives on; the registry frees its body when no entry holds it any more.
    if (body->count.fetch_sub(1, std::memory_order_acq_rel) == 1 && !body->fields.byDiscovery)
        CCameraRegistry::getInstance().releaseCreated(thiz);
    return 0;
}

int getType(GENICAM_Camera* thiz)
{
    return forward(thiz, -1, &ICamera::getType);
}

const char* getName(GENICAM_Camera* thiz)
{
    return forward<const char*>(thiz, nullptr, &ICamera::getName);
}

const char* getKey(GENICAM_Camera* thiz)
{
    const std::shared_ptr<CameraBody> body = pinned(thiz, "thiz is null.", "pCameraBody is null.");
    if (body && !body->object)
        logError({}, "ICameraPtr is null.");
    const ICameraPtr camera = body ? body->object : nullptr;
    return camera ? guarded<const char*>(nullptr, [&] { return camera->getKey(); }) : nullptr;
}

int connect(GENICAM_Camera* thiz, uint32_t accessPermission)
{
    return answer(cameraFor(thiz, "pCameraBody is NULL."), [&](ICamera& camera) {
        return camera.connect(static_cast<ICamera::ECameraAccessPermission>(accessPermission));
    });
}

int disConnect(GENICAM_Camera* thiz)
{
    return answer(cameraFor(thiz), [](ICamera& camera) { return camera.disConnect(); });
}

int isConnected(GENICAM_Camera* thiz)
{
    return answer(cameraFor(thiz), [](ICamera& camera) { return camera.isConnected(); });
}

const char* getInterfaceName(GENICAM_Camera* thiz)
{
    return forward<const char*>(thiz, nullptr, &ICamera::getInterfaceName);
}

int getInterfaceType(GENICAM_Camera* thiz)
{
    return forward(thiz, -1, &ICamera::getInterfaceType);
}

int downLoadGenICamXML(GENICAM_Camera* thiz, const char* aFileName)
{
    if (!thiz || !aFileName) {
        logError({}, "input param is invalid.");
        return -1;
    }
    return answer(cameraFor(thiz), [&](ICamera& camera) { return camera.downLoadGenICamXML(aFileName); });
}

const char* getVendorName(GENICAM_Camera* thiz)
{
    return forward<const char*>(thiz, nullptr, &ICamera::getVendorName);
}

const char* getModelName(GENICAM_Camera* thiz)
{
    return forward<const char*>(thiz, nullptr, &ICamera::getModelName);
}

const char* getSerialNumber(GENICAM_Camera* thiz)
{
    return forward<const char*>(thiz, nullptr, &ICamera::getSerialNumber);
}

const char* getDeviceVersion(GENICAM_Camera* thiz)
{
    return forward<const char*>(thiz, nullptr, &ICamera::getDeviceVersion);
}

const char* getManufactureInfo(GENICAM_Camera* thiz)
{
    return forward<const char*>(thiz, nullptr, &ICamera::getManufactureInfo);
}

int saveDeviceCfg(GENICAM_Camera* thiz, const char* aFileName)
{
    const ICameraPtr camera = cameraFor(thiz);
    return camera ? guarded(-1, [&] { return camera->saveDeviceCfg(aFileName); }) : -1;
}

int loadDeviceCfg(GENICAM_Camera* thiz, const char* aFileName, GENICAM_TextRow* pErrorList, uint32_t* pErrorCount)
{
    const ICameraPtr camera = cameraFor(thiz);
    if (!camera)
        return -1;
    if (!pErrorList || !pErrorCount) {
        logError({}, "input param is invalid.");
        return -1;
    }
    return guarded(-1, [&] {
        Infra::TVector<Infra::CString> failed;
        const int result = camera->loadDeviceCfg(aFileName, failed);
        const auto rows = std::min({static_cast<uint32_t>(failed.size()), *pErrorCount, MostFailedFeatures});
        for (uint32_t i = 0; i < rows; ++i)
            copyText(pErrorList[i], failed[i].view());
        *pErrorCount = rows;
        return result;
    });
}

uint64_t writeUARTData(GENICAM_Camera* thiz, const void* pBuffer, uint32_t length)
{
    const ICameraPtr camera = cameraFor(thiz);
    return camera ? guarded<uint64_t>(0, [&] { return camera->writeUARTData(pBuffer, length); }) : 0;
}

uint64_t readUARTData(GENICAM_Camera* thiz, void* pBuffer, uint32_t length)
{
    const ICameraPtr camera = cameraFor(thiz);
    return camera ? guarded<uint64_t>(0, [&] { return camera->readUARTData(pBuffer, length); }) : 0;
}

} // namespace

void TKind<GENICAM_Camera>::fill(GENICAM_Camera& table)
{
    table.addRef = &addRef;
    table.release = &release;
    table.getType = &getType;
    table.getName = &getName;
    table.getKey = &getKey;
    table.connect = &connect;
    table.disConnect = &disConnect;
    table.isConnected = &isConnected;
    table.getInterfaceName = &getInterfaceName;
    table.getInterfaceType = &getInterfaceType;
    table.downLoadGenICamXML = &downLoadGenICamXML;
    table.getVendorName = &getVendorName;
    table.getModelName = &getModelName;
    table.getSerialNumber = &getSerialNumber;
    table.getDeviceVersion = &getDeviceVersion;
    table.getManufactureInfo = &getManufactureInfo;
    table.saveDeviceCfg = &saveDeviceCfg;
    table.loadDeviceCfg = &loadDeviceCfg;
    table.writeUARTData = &writeUARTData;
    table.readUARTData = &readUARTData;
}

ICameraPtr cameraOf(GENICAM_Camera* table, DUzEre::CallSite site)
{
    // The key is the camera's: the body stays while it is read, though a discovery on another thread drops it.
    const std::shared_ptr<CameraBody> pin = CCameraRegistry::getInstance().pin(table);
    // A table of zeros, or one whose camera is gone, has no key and finds no camera.
    const char* key = table->getKey ? table->getKey(table) : nullptr;
    ICameraPtr camera = key ? CSystem::getInstance().getCameraPtr(key) : nullptr;
    if (!camera)
        logError(site, "getCameraPtr fail.");
    return camera;
}

} // namespace Korva::GenICam::Tables
