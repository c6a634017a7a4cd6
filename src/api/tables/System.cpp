// The system table: discovery, lookups, device records and createDevice.

#include "api/tables/Cameras.h"
#include "foundation/utils/NeverDestroyed.h"
#include "qxsdk/genicam/GigECamera.h"

#include <cstring>

using namespace Korva;
using namespace Korva::GenICam;
using namespace Korva::GenICam::Tables;

namespace {

// The system table is one static object for the whole process, so there is no count to keep and
// release frees nothing.
int doNothing(GENICAM_System*)
{
    return 0;
}

// Stops at the first null and logs once; the text does not say which argument it was. Callers run
// it before they dereference their arguments.
bool isGiven(std::initializer_list<const void*> pointers, DUzEre::CallSite site = {})
{
    for (const void* pointer : pointers) {
        if (!pointer) {
            logError(site, "input param is invalid.");
            return false;
        }
    }
    return true;
}

CCameraRegistry& registry()
{
    return CCameraRegistry::getInstance();
}

int discovery(GENICAM_System* thiz, GENICAM_Camera** ppCameraList, uint32_t* pCameraCnt, uint32_t interfaceType)
{
    const DUzEre::CallSite site;
    if (!isGiven({thiz, ppCameraList, pCameraCnt}))
        return -1;
    return guarded(-1, [&] {
        const auto discover = [&](CSystem::CameraList& cameras) {
            return CSystem::getInstance().discovery(cameras, static_cast<CSystem::EInterfaceType>(interfaceType));
        };
        // The count goes to a local first, so on failure the caller's list and count keep their
        // old values.
        uint32_t count = 0;
        GENICAM_Camera* list = registry().discover(discover, count, site);
        if (!list)
            return -1;
        *ppCameraList = list;
        *pCameraCnt = count;
        return 0;
    });
}

// `find` is a member function of CCameraRegistry; the three lookups below differ in nothing else.
// A null argument is answered with null, after a log line.
template <class Find>
GENICAM_Camera* lookUp(GENICAM_System* thiz, const char* text, Find find, DUzEre::CallSite site = {})
{
    if (!isGiven({thiz, text}, site))
        return nullptr;
    // The answer type is spelled out because nullptr alone has the type std::nullptr_t.
    return guarded<GENICAM_Camera*>(
        nullptr, [&] { return (registry().*find)(text); }, site);
}

GENICAM_Camera* getCamera(GENICAM_System* thiz, const char* pCameraKey)
{
    return lookUp(thiz, pCameraKey, &CCameraRegistry::findByKey);
}

GENICAM_Camera* getCameraByDeviceUserID(GENICAM_System* thiz, const char* pDeviceUserID)
{
    return lookUp(thiz, pDeviceUserID, &CCameraRegistry::findByName);
}

GENICAM_Camera* getCameraByIP(GENICAM_System* thiz, const char* pIpAddress)
{
    return lookUp(thiz, pIpAddress, &CCameraRegistry::findByIp);
}

const char* getVersion(GENICAM_System* thiz)
{
    if (!thiz) {
        logError({}, "thiz is null.");
        return nullptr;
    }
    // The pointer comes straight from CSystem and is not copied for the caller, who must not free
    // it.
    return CSystem::getInstance().getVersion();
}

// The common part of both enumerations, which differ only in the callable that fills the camera
// list.
template <class Discover>
int enumerate(GENICAM_DeviceInfo** list, uint32_t* count, Discover discover, DUzEre::CallSite site)
{
    return guarded(
        -1,
        [&] {
            uint32_t found = 0;
            GENICAM_DeviceInfo* records = registry().describe(discover, found, site);
            if (!records)
                return -1;
            *list = records;
            *count = found;
            return 0;
        },
        site);
}

int enumDevicesInfo(GENICAM_System* thiz, GENICAM_DeviceInfo** ppDeviceInfoList, uint32_t* pDeviceInfoCnt,
                    uint32_t interfaceType)
{
    if (!isGiven({thiz, ppDeviceInfoList, pDeviceInfoCnt}))
        return -1;
    const auto discover = [&](CSystem::CameraList& cameras) {
        return CSystem::getInstance().discovery(cameras, static_cast<CSystem::EInterfaceType>(interfaceType));
    };
    return enumerate(ppDeviceInfoList, pDeviceInfoCnt, discover, {});
}

int enumDevicesInfoEx(GENICAM_System* thiz, GENICAM_DeviceInfo** ppDeviceInfoList, uint32_t* pDeviceInfoCnt,
                      uint32_t discoveryMode, const GENICAM_DiscoveryModeInfo* pDiscoveryModeInfo)
{
    if (!isGiven({thiz, ppDeviceInfoList, pDeviceInfoCnt, pDiscoveryModeInfo}))
        return -1;
    CSystem::_DiscoveryModeInfo modeInfo;
    // The C structure is copied byte by byte into its C++ twin. Only the size is checked, so a
    // field that changes in one must change in the other.
    static_assert(sizeof modeInfo == sizeof *pDiscoveryModeInfo);
    std::memcpy(&modeInfo, pDiscoveryModeInfo, sizeof modeInfo);
    const auto discover = [&](CSystem::CameraList& cameras) {
        return CSystem::getInstance().discoveryEx(cameras, static_cast<CSystem::EDiscoveryMode>(discoveryMode),
                                                  modeInfo);
    };
    return enumerate(ppDeviceInfoList, pDeviceInfoCnt, discover, {});
}

/// The camera that the record names, if it is still the one that the record describes.
ICameraPtr cameraDescribedBy(const GENICAM_DeviceInfo& record, DUzEre::CallSite site = {})
{
    // cameraKey must be terminated by now; createDevice sees to that. cameraName need not be, as
    // its comparison below is bounded by the size of its array.
    const ICameraPtr camera = CSystem::getInstance().getCameraPtr(record.cameraKey);
    if (!camera) {
        logError(site, "fail to get camera by key");
        return nullptr;
    }
    const char* name = camera->getName();
    // The key alone is not enough: if the record says "Left" and the camera under that key is now
    // called "Right", the record is refused.
    if (!name || std::strncmp(name, record.cameraName, sizeof record.cameraName) != 0) {
        logError(site, "can't find camera");
        return nullptr;
    }
    // gigeInfo is read for this type only, and its address must match as well; for other types the
    // key and the name decide.
    if (record.cameraType == ICamera::typeGige) {
        const IGigECameraPtr view = IGigECamera::getInstance(camera);
        if (!view) {
            logError(site, "IGigECamera::getInstance fail!");
            return nullptr;
        }
        if (std::strncmp(view->getIpAddress().c_str(), record.deviceSpecificInfo.gigeInfo.ipAddress, 256) != 0) {
            logError(site, "can't find camera");
            return nullptr;
        }
    }
    return camera;
}

int createDevice(GENICAM_System* thiz, const GENICAM_DeviceInfo* pDeviceInfo, GENICAM_Camera** ppCamera)
{
    const DUzEre::CallSite site;
    if (!isGiven({thiz, pDeviceInfo, ppCamera}))
        return -1;
    return guarded(-1, [&] {
        // The record is the caller's: its texts need not be terminated.
        GENICAM_DeviceInfo record = *pDeviceInfo;
        // Ends a key that fills its whole array, at the cost of its last character; a shorter key
        // reads as before. This is done on the copy, as the caller's record is const.
        record.cameraKey[sizeof record.cameraKey - 1] = '\0';
        const ICameraPtr camera = cameraDescribedBy(record, site);
        if (!camera)
            return -1;
        using Owners = TOwners<GENICAM_Camera>;
        // Until `own` takes them, the table and the body belong to unique_ptrs, so each early
        // return frees what was made so far.
        std::unique_ptr<GENICAM_Camera> table = Owners::make();
        if (!table) {
            logError(site, "malloc pCamera memory fail.");
            return -1;
        }
        std::unique_ptr<CameraBody> body(new (std::nothrow) CameraBody);
        if (!body) {
            logError(site, "alloc pCameraBody memory fail.");
            return -1;
        }
        body->object = camera;
        GENICAM_Camera* created = Owners::own(std::move(table), std::move(body));
        // The registry learns of the table before the caller does, so the caller never holds one
        // that was not yet added.
        registry().addCreated(created);
        *ppCamera = created;
        return 0;
    });
}

GENICAM_System systemTable()
{
    // Designated initialisers must follow the slot order of GENICAM_System. The functions above
    // only test `thiz` for null and reach CSystem through getInstance, so none of them reads priv.
    return {
        .priv = &CSystem::getInstance(),
        .addRef = &doNothing,
        .release = &doNothing,
        .discovery = &discovery,
        .getCamera = &getCamera,
        .getCameraByDeviceUserID = &getCameraByDeviceUserID,
        .getCameraByIP = &getCameraByIP,
        .getVersion = &getVersion,
        .enumDevicesInfo = &enumDevicesInfo,
        .createDevice = &createDevice,
        .enumDevicesInfoEx = &enumDevicesInfoEx,
    };
}

} // namespace

int GENICAM_getSystemInstance(GENICAM_System** ppSystem)
{
    if (!ppSystem) {
        logError({}, "ppSystem is null.");
        return -1;
    }
    // If building the static table throws, it counts as not built and the next call tries again.
    // Successful calls all give the same address.
    return guarded(-1, [&] {
        // Written once, as callers on other threads may be reading it.
        static NeverDestroyed<GENICAM_System> table(systemTable());
        *ppSystem = &*table;
        return 0;
    });
}
