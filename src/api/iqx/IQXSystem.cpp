// The exports that find cameras, and make and destroy their handles.

#include "api/common/DeviceRecord.h"
#include "api/iqx/IQXCommon.h"
#include "foundation/utils/FairMutex.h"
#include "foundation/utils/NeverDestroyed.h"
#include "foundation/utils/Text.h"
#include "qxsdk/genicam/System.h"

#include <cstring>
#include <optional>

using namespace Korva;
using namespace Korva::GenICam;

namespace {

/// What the last successful enumeration found.
struct DeviceTable {
    /// Held for a whole enumeration; before the handle table's. Fair, so that a lookup waits for the enumeration under
    /// way, not for the ones that a loop starts after it.
    FairMutex mutex;
    ICameraPtr cameras[IQX_MAX_DEVICES];
    IQX_DeviceInfo records[IQX_MAX_DEVICES];
};

DeviceTable& deviceTable()
{
    static NeverDestroyed<DeviceTable> table;
    return *table;
}

/// Lists what `discover(cameras)` finds. Answers how many that were, listed or not, or nothing if it failed.
template <class Discover>
std::optional<unsigned> enumerate(IQX_DeviceList& list, Discover discover, DUzEre::CallSite site)
{
    list = {};
    DeviceTable& table = deviceTable();
    const std::lock_guard lock(table.mutex);
    CSystem::CameraList cameras;
    if (!discover(cameras))
        return std::nullopt;

    const auto found = static_cast<unsigned>(cameras.size());
    if (found > IQX_MAX_DEVICES) {
        QX_LOG_AT(site, DUzEre::priorityWarn, "Enumeration devices number[%u] is more than maximum [%u]!", found,
                  IQX_MAX_DEVICES);
    }
    std::memset(table.records, 0, sizeof table.records);
    for (unsigned i = 0; i < IQX_MAX_DEVICES; ++i) {
        table.cameras[i] = i < found ? cameras[i] : nullptr;
        table.records[i].cameraType = IQX_CAMERA_UNDEFINED;
        if (table.cameras[i])
            getDevicesInfo(table.cameras[i], table.records[i]);
    }
    list = {.count = std::min<unsigned>(found, IQX_MAX_DEVICES), .pDevInfo = table.records};
    return found;
}

int enumerateByMask(IQX_DeviceList& list, uint32_t mask, DUzEre::CallSite site)
{
    const auto discover = [mask](CSystem::CameraList& cameras) {
        return CSystem::getInstance().discoveryByAnyInterfaceType(cameras, static_cast<int>(mask));
    };
    const auto found = enumerate(list, discover, site);
    if (found)
        QX_LOG_AT(site, DUzEre::priorityTrace, "enumeration device number : %u, interfaceType = 0x%x", *found, mask);
    else
        QX_LOG_AT(site, DUzEre::priorityError, "Discovery device fail!, interfaceType = 0x%x", mask);
    return found ? IQX_OK : IQX_ERR_GENERAL;
}

int enumerateByAddress(IQX_DeviceList& list, const char* address, DUzEre::CallSite site)
{
    const auto discover = [address](CSystem::CameraList& cameras) {
        CSystem::_DiscoveryModeInfo mode = {};
        copyText(mode.unicastIp, address);
        return CSystem::getInstance().discoveryEx(cameras, CSystem::discoveryUnicast, mode);
    };
    const auto found = enumerate(list, discover, site);
    if (found)
        QX_LOG_AT(site, DUzEre::priorityTrace, "enumeration device number : %u, IpAddress = %s", *found, address);
    else
        QX_LOG_AT(site, DUzEre::priorityError, "Discovery device fail! IpAddress = %s", address);
    return found ? IQX_OK : IQX_ERR_GENERAL;
}

ICameraPtr findByText(int32_t mode, const char* text)
{
    CSystem& system = CSystem::getInstance();
    switch (mode) {
    case IQX_BY_CAMERA_KEY: return system.getCameraPtr(text);
    case IQX_BY_DEVICE_USER_ID: return system.getCameraPtrByDeviceUserID(text);
    default: return system.getCameraPtrByIP(text);
    }
}

int createHandle(IQX_HANDLE* handle, int32_t mode, const void* identifier, DUzEre::CallSite site)
{
    const CCall call("", site);
    if (mode < IQX_BY_INDEX || mode > IQX_BY_IP_ADDRESS) {
        // What an unknown mode points to need not be text.
        QX_LOG_AT(site, DUzEre::priorityInfo, "begin, mode=[%d], identifier=[%p]", mode, identifier);
        return call.fail(IQX_ERR_PARAM, "mode [%d] is invalid!", mode);
    }

    DeviceTable& table = deviceTable();
    const std::lock_guard lock(table.mutex);
    ICameraPtr camera;
    if (mode == IQX_BY_INDEX) {
        const uint32_t index = *static_cast<const uint32_t*>(identifier);
        QX_LOG_AT(site, DUzEre::priorityInfo, "begin, mode=[%d], identifier=[%u]", mode, index);
        if (index >= IQX_MAX_DEVICES || !table.cameras[index])
            return call.fail(IQX_ERR_PARAM, "index [%u] is invalid!", index);
        camera = table.cameras[index];
    } else {
        const char* text = static_cast<const char*>(identifier);
        QX_LOG_AT(site, DUzEre::priorityInfo, "begin, mode=[%d], identifier=[%s]", mode, text);
        camera = findByText(mode, text);
    }

    const int result = CIQXCCommon::getInstance().createHandle(handle, camera);
    QX_LOG_AT(site, DUzEre::priorityInfo, "end!");
    return result;
}

} // namespace

const char* IQX_GetVersion(void)
{
    const char* version = "";
    containExceptions("IQX_GetVersion", [&] { version = CSystem::getInstance().getVersion(); });
    return version;
}

int IQX_ModifyLogLevel(int32_t logLevel)
{
    QX_LOG_INFO("begin, logLevel is [%d]", logLevel);
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, logLevel);
    QX_LOG_INFO("end.");
    return IQX_OK;
}

int IQX_EnumDevices(IQX_DeviceList* pDeviceList, uint32_t interfaceType)
{
    return withArguments({QX_ARG(pDeviceList)},
                         [&](auto site) { return enumerateByMask(*pDeviceList, interfaceType, site); });
}

int IQX_EnumDevicesByUnicast(IQX_DeviceList* pDeviceList, const char* pIpAddress)
{
    return withArguments({QX_ARG(pDeviceList), QX_ARG(pIpAddress)},
                         [&](auto site) { return enumerateByAddress(*pDeviceList, pIpAddress, site); });
}

int IQX_CreateHandle(IQX_HANDLE* handle, int32_t mode, const void* pIdentifier)
{
    return withArguments({QX_ARG(handle), QX_ARG(pIdentifier)},
                         [&](auto site) { return createHandle(handle, mode, pIdentifier, site); });
}

int IQX_DestroyHandle(IQX_HANDLE handle)
{
    QX_LOG_INFO("begin!");
    const int result = guarded([&] { return CIQXCCommon::getInstance().destroyHandle(handle); });
    QX_LOG_INFO("end!");
    return result;
}
