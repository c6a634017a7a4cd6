#include "transport/gentl/GenTLInterface.h"

#include "foundation/utils/NeverDestroyed.h"
#include "genapi/Exception.h"
#include "log/Log.h"
#include "transport/gentl/GenTLLists.h"
#include "transport/gentl/GenTLProtocolAdapter.h"
#include "transport/gentl/GenTLProxy.h"
#include "transport/gentl/GenTLSystem.h"

#include <cstdio>
#include <set>

namespace Korva::KRGenTL {
namespace {

/// Every interface object alive, so that a re-initialisation of the producer can close all their handles.
struct LiveInterfaces {
    std::mutex mutex;
    std::set<CGenTLInterface*> objects;
};

LiveInterfaces& liveInterfaces()
{
    static NeverDestroyed<LiveInterfaces> live;
    return *live;
}

std::string nameOf(const CTLInfo& info)
{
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

constexpr CameraText CameraTexts[] = {
    {"DeviceVendorName", InfoKey::Vendor}, {"DeviceSerialNumber", InfoKey::SerialNumber},
    {"DeviceModelName", InfoKey::Model},   {"DeviceManufacturerInfo", InfoKey::ManufactureInfo},
    {"DeviceVersion", InfoKey::Version},   {"DeviceUserID", InfoKey::UserDefinedName},
};

} // namespace

void closeEveryInterfaceHandle()
{
    LiveInterfaces& live = liveInterfaces();
    const std::lock_guard lock(live.mutex);
    for (CGenTLInterface* interface : live.objects)
        interface->closeHandle();
}

CGenTLInterface::CGenTLInterface(const CTLInfo& info)
    : TComponent("GenTLVisionInterface"), m_info(info), m_name(nameOf(info))
{
    LiveInterfaces& live = liveInterfaces();
    const std::lock_guard lock(live.mutex);
    live.objects.insert(this);
}

CGenTLInterface::~CGenTLInterface()
{
    {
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
    const std::lock_guard lock(open.mutex);
    if (open.count == 0)
        closeHandle();
    else
        QX_LOG_INFO("IFClose skipped: %zu devices are open", open.count);
}

GenTL::IF_HANDLE CGenTLInterface::holdForDevice()
{
    OpenGenTLDevices& open = openGenTLDevices();
    const std::lock_guard lock(open.mutex);
    ++open.count;
    openInterface(CGenTLSystem::instance().tlHandle(), key().value(GenTLKey::InterfaceId), m_hIF);
    return m_hIF;
}

void CGenTLInterface::releaseForDevice()
{
    OpenGenTLDevices& open = openGenTLDevices();
    const std::lock_guard lock(open.mutex);
    --open.count;
}

bool CGenTLInterface::describeFromCamera(CTLInfo& device, const std::string& producerPath)
{
    CGenTLProtocolAdapter adapter("Device");
    const std::string deviceId = device.value(GenTLKey::DeviceId);
    GenTL::DEV_HANDLE handle = nullptr;
    GenTL::PORT_HANDLE port = nullptr;
    const DeviceHold hold(*this);
    if (!adapter.connectDevice(hold.interfaceHandle(), deviceId, handle, port)) {
        QX_LOG_ERROR("connect to device[%s] fail", deviceId.c_str());
        return false;
    }
    XmlFileInfo description;
    if (!adapter.getXMLDescription(port, description, producerPath)) {
        std::puts("get XML Description fail");
        adapter.disconnectDevice(handle);
        return false;
    }
    std::string vendor, serial, model;
    for (const CameraText& text : CameraTexts) {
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
    return !(vendor.empty() && serial.empty() && model.empty());
}

bool CGenTLInterface::discoveryDeviceList()
{
    const std::string interfaceId = key().value(GenTLKey::InterfaceId);
    QX_LOG_TRACE("discoveryDeviceList() interfaceID:[%s] Begin", interfaceId.c_str());
    {
        const std::lock_guard lock(m_devicesMutex);
        m_devices.clear();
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
            if (auto record = connectedRecord(device.value(GenTLKey::InterfaceDeviceId))) {
                devices.push_back(std::move(*record));
                QX_LOG_INFO("discoveryDevice, device[%s] is already connected.",
                            device.value(GenTLKey::InterfaceDeviceId).c_str());
                continue;
            }
            const std::string* type = device.find(GenTLKey::TLType);
            if (type && (*type == "CL" || *type == "CXP") && !describeFromCamera(device, producerPath))
                continue;
            device.addMeta(GenTLKey::CtiPath, producerPath);
            devices.push_back(std::move(device));
        }
        if (devices.empty())
            QX_LOG_INFO("no gentl camera found at Port:[%s].", interfaceId.c_str());
        const std::lock_guard lock(m_devicesMutex);
        m_devices = std::move(devices);
        return true;
    } catch (const std::exception& exception) {
        QX_LOG_ERROR("discoveryDeviceList ERROR : [%s]", exception.what());
        return false;
    }
}

} // namespace Korva::KRGenTL
