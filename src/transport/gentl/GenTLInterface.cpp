/*
 * Keeps one producer interface's handle and its device list, and settles when that handle may be
 * opened and closed. Discovery gathers the producer's records, keeps those of connected devices as
 * they are, and opens CameraLink and CoaXPress cameras for a moment to complete theirs. Opens and
 * descriptions count themselves into the shared record of open devices through DeviceHold, and
 * setIFHandle() closes the handle only while that count is 0. The mutex of the open devices comes
 * first; the interface's own locks are taken under it.
 */
#include "transport/gentl/GenTLInterface.h"

#include "foundation/utils/NeverDestroyed.h"
#include "genapi/Exception.h"
#include "log/Log.h"
#include "transport/gentl/GenTLLists.h"
#include "transport/gentl/GenTLProtocolAdapter.h"
#include "transport/gentl/GenTLProxy.h"
#include "transport/gentl/GenTLSystem.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

namespace Korva::KRGenTL {
namespace {

/// Every interface object alive, so that a re-initialisation of the producer can close all their handles.
struct LiveInterfaces {
    std::mutex mutex;
    std::set<CGenTLInterface*> objects;
};

LiveInterfaces& liveInterfaces()
{
    // Built on the first call, and only once even when threads race for it.
    static NeverDestroyed<LiveInterfaces> live;
    return *live;
}

std::string nameOf(const CTLInfo& info)
{
    // The id "eth0" gives "GenTL  eth0" with two spaces, and a record without an id gives "GenTL "
    // with its trailing space. The constructor takes the name once, so a later setInformation()
    // does not change it.
    std::string name = "GenTL ";
    if (const std::string* id = info.find(GenTLKey::InterfaceId))
        name += " " + *id;
    return name;
}

/// The record that a connected device holds, if one with the same "Interface Device ID" is connected.
std::optional<CTLInfo> connectedRecord(const std::string& interfaceDeviceId)
{
    ConnectedGenTLDevices& connected = connectedGenTLDevices();
    const std::lock_guard lock(connected.mutex);
    // The match is returned as a copy, which stays valid after the lock ends, when a disconnect
    // may remove the record.
    for (const CTLInfo& record : connected.records) {
        const std::string* id = record.find(GenTLKey::InterfaceDeviceId);
        if (id && *id == interfaceDeviceId)
            return record;
    }
    return std::nullopt;
}

struct CameraText {
    const char* feature;
    const char* key;
};

// Pairs each feature read from the camera with the record key that its text is stored under.
constexpr CameraText CameraTexts[] = {
    {"DeviceVendorName", InfoKey::Vendor}, {"DeviceSerialNumber", InfoKey::SerialNumber},
    {"DeviceModelName", InfoKey::Model},   {"DeviceManufacturerInfo", InfoKey::ManufactureInfo},
    {"DeviceVersion", InfoKey::Version},   {"DeviceUserID", InfoKey::UserDefinedName},
};

} // namespace

void closeEveryInterfaceHandle()
{
    LiveInterfaces& live = liveInterfaces();
    // Held for the whole loop: a destructor waits at its erase, so no object in the set goes away
    // while its handle is being closed.
    const std::lock_guard lock(live.mutex);
    for (CGenTLInterface* interface : live.objects)
        interface->closeHandle();
}

CGenTLInterface::CGenTLInterface(const CTLInfo& info)
    : TComponent("GenTLVisionInterface"), m_info(info), m_name(nameOf(info))
{
    // The members are complete by now, so closeEveryInterfaceHandle() may use the object as soon
    // as it is in the set.
    LiveInterfaces& live = liveInterfaces();
    const std::lock_guard lock(live.mutex);
    live.objects.insert(this);
}

CGenTLInterface::~CGenTLInterface()
{
    {
        // Leaves the set before the handle closes. If a sweep over all interfaces got here first,
        // the handle is already null and closeHandle() does nothing.
        LiveInterfaces& live = liveInterfaces();
        const std::lock_guard lock(live.mutex);
        live.objects.erase(this);
    }
    closeHandle();
}

void CGenTLInterface::getInformation(CTLInfo& info)
{
    info = key();
}

CTLInfo CGenTLInterface::key() const
{
    const std::lock_guard lock(m_mutex);
    return m_info;
}

bool CGenTLInterface::setInformation(const CTLInfo& info)
{
    const std::lock_guard lock(m_mutex);
    m_info = info;
    return true;
}

void CGenTLInterface::getDeviceList(std::vector<CTLInfo>& devices)
{
    const std::lock_guard lock(m_devicesMutex);
    devices = m_devices;
}

void CGenTLInterface::closeHandle()
{
    // The exchange hands the handle to one caller alone, so two closes at once lead to a single
    // IFClose. The handle is forgotten even when IFClose fails.
    GenTL::IF_HANDLE handle = m_hIF.exchange(nullptr);
    if (handle == nullptr)
        return;
    if (const GenTL::GC_ERROR result = GenTLProxy::getInstance().IFClose(handle); result == GenTL::GC_ERR_SUCCESS)
        QX_LOG_INFO("IFClose success");
    else
        QX_LOG_ERROR("IFClose fail. eRet:[%d]", result);
}

void CGenTLInterface::setIFHandle(GenTL::IF_HANDLE handle)
{
    if (handle != nullptr) {
        m_hIF = handle;
        return;
    }
    OpenGenTLDevices& open = openGenTLDevices();
    // Held across the close as well as the check, so no device can count itself in between the two
    // and be given a handle that is about to close.
    const std::lock_guard lock(open.mutex);
    if (open.count == 0)
        closeHandle();
    else
        QX_LOG_INFO("IFClose skipped: %zu devices are open", open.count);
}

GenTL::IF_HANDLE CGenTLInterface::holdForDevice(const CTLInfo& device, HoldFor purpose,
                                                std::optional<CTLInfo>& openHere)
{
    const std::string id = device.value(GenTLKey::InterfaceDeviceId);
    OpenGenTLDevices& open = openGenTLDevices();
    std::unique_lock lock(open.mutex);
    if (purpose == HoldFor::describing) {
        // The producer would refuse a second open, or the device's own open would meet this one.
        if (const auto found = open.devices.find(id); found != open.devices.end()) {
            openHere = found->second;
            return nullptr;
        }
        // Marks the device until releaseForDevice(), so that an open of the same camera waits
        // below.
        open.describing.insert(id);
    } else {
        // The wait lets go of the mutex, which releaseForDevice() needs to remove the id. The
        // condition is tested again after each wake, since the end of any description wakes every
        // waiter.
        open.described.wait(lock, [&] { return !open.describing.contains(id); });
        open.devices.emplace(id, device);
    }
    // Counted before the interface is opened: a null handle still leaves one count for
    // releaseForDevice() to take back. With one camera open and another being described the count
    // is 2, and both must end before a module may close.
    ++open.count;
    openInterface(CGenTLSystem::instance().tlHandle(), key().value(GenTLKey::InterfaceId), m_hIF);
    return m_hIF;
}

void CGenTLInterface::releaseForDevice(const std::string& interfaceDeviceId, HoldFor purpose)
{
    OpenGenTLDevices& open = openGenTLDevices();
    const std::lock_guard lock(open.mutex);
    --open.count;
    if (purpose == HoldFor::describing) {
        open.describing.erase(interfaceDeviceId);
        // Wakes all, because the waiters may be waiting for different devices.
        open.described.notify_all();
    } else if (const auto found = open.devices.find(interfaceDeviceId); found != open.devices.end()) {
        // Erases one entry, not the whole key: if two opens are counted under the same id, the
        // other's record stays.
        open.devices.erase(found);
    }
}

CGenTLInterface::Description CGenTLInterface::describeFromCamera(CTLInfo& device, const std::string& producerPath)
{
    CGenTLProtocolAdapter adapter("Device");
    const std::string deviceId = device.value(GenTLKey::DeviceId);
    GenTL::DEV_HANDLE handle = nullptr;
    GenTL::PORT_HANDLE port = nullptr;
    // Lasts until the function returns, and its end lets a waiting open of this camera proceed.
    // Every path that has connected must therefore call disconnectDevice() before it returns.
    const DeviceHold hold(*this, device, HoldFor::describing);
    if (hold.openHere()) {
        device = *hold.openHere();
        return Description::openHere;
    }
    if (!adapter.connectDevice(hold.interfaceHandle(), deviceId, handle, port)) {
        QX_LOG_ERROR("connect to device[%s] fail", deviceId.c_str());
        // A refusal as in use is told apart because the caller can then fall back on the record of
        // the previous discovery; after another error the device is dropped.
        return adapter.lastOpenResult() == GenTL::GC_ERR_RESOURCE_IN_USE ? Description::openElsewhere
                                                                         : Description::failed;
    }
    XmlFileInfo description;
    if (!adapter.getXMLDescription(port, description, producerPath)) {
        std::puts("get XML Description fail");
        adapter.disconnectDevice(handle);
        return Description::failed;
    }
    std::string vendor, serial, model;
    for (const CameraText& text : CameraTexts) {
        // Fresh for each feature, so a failed read cannot carry over the text of the one before.
        // The result of the read is not checked; the text is stored even when empty.
        std::string value;
        adapter.getStringParamValue(text.feature, value);
        QX_LOG_TRACE("str%s:[%s]", text.feature, value.c_str());
        device.addMeta(text.key, value);
        if (text.key == InfoKey::Vendor)
            vendor = value;
        else if (text.key == InfoKey::SerialNumber)
            serial = value;
        else if (text.key == InfoKey::Model)
            model = value;
    }
    adapter.disconnectDevice(handle);
    // One of the three texts is enough: a camera that gives only its model counts as described,
    // while one that gives only its version or user name does not.
    return vendor.empty() && serial.empty() && model.empty() ? Description::failed : Description::made;
}

bool CGenTLInterface::discoveryDeviceList()
{
    const std::string interfaceId = key().value(GenTLKey::InterfaceId);
    QX_LOG_TRACE("discoveryDeviceList() interfaceID:[%s] Begin", interfaceId.c_str());
    std::vector<CTLInfo> previous;
    {
        const std::lock_guard lock(m_devicesMutex);
        // The list is emptied before the producer is asked, so a discovery that fails leaves no
        // devices listed. The old records serve only cameras that another program has open.
        previous = std::exchange(m_devices, {});
    }
    CGenTLSystem& system = CGenTLSystem::instance();
    if (system.getTLHandle() == nullptr) {
        QX_LOG_ERROR("TLHandle is NULL");
        return false;
    }
    try {
        const std::string producerPath = system.getCtiPath();
        CGenTLProtocolAdapter adapter("Device");
        std::vector<CTLInfo> found;
        // The handles stay in place for the devices that open meanwhile; they change only under the open devices'
        // mutex.
        adapter.discoveryDevice(system.tlHandle(), interfaceId, m_hIF, found, producerPath);

        std::vector<CTLInfo> devices;
        for (CTLInfo& device : found) {
            // Looked up first, so a connected camera is never opened again to be described.
            if (auto record = connectedRecord(device.value(GenTLKey::InterfaceDeviceId))) {
                devices.push_back(std::move(*record));
                QX_LOG_INFO("discoveryDevice, device[%s] is already connected.",
                            device.value(GenTLKey::InterfaceDeviceId).c_str());
                continue;
            }
            const std::string* type = device.find(GenTLKey::TLType);
            // Devices of other types keep the record that the producer gave and are not opened.
            if (type && (*type == "CL" || *type == "CXP")) {
                const Description description = describeFromCamera(device, producerPath);
                if (description == Description::failed)
                    continue;
                if (description == Description::openHere) {
                    devices.push_back(std::move(device));
                    continue;
                }
                // Open in another program: listed as it was, if it was.
                if (description == Description::openElsewhere) {
                    // A camera first seen while another program has it open has no earlier record
                    // and is left out; one found by the last discovery keeps its entry.
                    const std::string id = device.value(GenTLKey::InterfaceDeviceId);
                    const auto last = std::ranges::find_if(previous, [&](const CTLInfo& record) {
                        return record.value(GenTLKey::InterfaceDeviceId) == id;
                    });
                    if (last != previous.end())
                        devices.push_back(*last);
                    continue;
                }
            }
            device.addMeta(GenTLKey::CtiPath, producerPath);
            devices.push_back(std::move(device));
        }
        if (devices.empty())
            QX_LOG_INFO("no gentl camera found at Port:[%s].", interfaceId.c_str());
        // Taken only to put the finished list in place, so getDeviceList() does not wait for the
        // producer. An empty list is still a success.
        const std::lock_guard lock(m_devicesMutex);
        m_devices = std::move(devices);
        return true;
    } catch (const std::exception& exception) {
        QX_LOG_ERROR("discoveryDeviceList ERROR : [%s]", exception.what());
        return false;
    }
}

} // namespace Korva::KRGenTL
