#include "transport/usb3/UsbTree.h"

#include "log/Log.h"
#include "transport/usb3/UsbDescriptors.h"
#include "transport/usb3/driver/Usb3VisionDriver.h"

#include <algorithm>
#include <map>
#include <set>

namespace Korva::KRGenTL {
namespace {

using namespace Platform;
namespace Descriptors = UsbDescriptors;

constexpr uint16_t noLanguage = 0;
constexpr char auxSuffix[] = "#Aux";
constexpr uint8_t superSpeed = 3;

uint8_t speedNumber(UsbSpeed speed)
{
    switch (speed) {
    case UsbSpeed::low: return 0;
    case UsbSpeed::full: return 1;
    case UsbSpeed::high: return 2;
    case UsbSpeed::super:
    case UsbSpeed::superPlus: return superSpeed;
    case UsbSpeed::unknown: break;
    }
    return 0xFF;
}

/// The camera's own strings, read in its first language.
class StringReader {
public:
    StringReader(UsbHost& host, const UsbDeviceRecord& record)
    {
        if (!record.mayOpen)
            return;
        UsbOpenFailure failure{};
        m_device = host.open(usbPortPath(record), failure);
        if (!m_device)
            return;
        const auto languages = m_device->stringDescriptor(0, noLanguage);
        if (languages && languages->size() >= 4 && (*languages)[1] == Descriptors::StringType) {
            m_language = static_cast<uint16_t>((*languages)[2] | (*languages)[3] << 8);
            return;
        }
        if (languages)
            QX_LOG_TRACE("type is invalid.");
        QX_LOG_TRACE("getLanguageIds fail");
    }

    /// Leaves `text` as it was when the string cannot be read.
    void read(uint8_t index, std::string& text)
    {
        if (!m_device || !m_language || index == 0)
            return;
        const auto descriptor = m_device->stringDescriptor(index, *m_language);
        if (const auto decoded = descriptor ? Descriptors::stringOf(*descriptor) : std::nullopt)
            text = *decoded;
    }

private:
    std::unique_ptr<UsbDevice> m_device;
    std::optional<uint16_t> m_language;
};

/// Says why a device that is not even of the class that USB3 Vision devices have is passed over.
void traceForeignClass(const UsbDeviceRecord& record)
{
    const auto& descriptor = record.deviceDescriptor;
    constexpr size_t typeAt = 1, classAt = 4, subClassAt = 5;
    if (descriptor.size() <= subClassAt)
        return;
    const uint8_t type = descriptor[typeAt], subClass = descriptor[subClassAt], deviceClass = descriptor[classAt];
    if (type != Descriptors::DeviceType || subClass != Descriptors::CommonSubclass ||
        deviceClass != Descriptors::MiscellaneousClass)
        QX_LOG_TRACE("Type:[0x%x] != 0x01, SubClass:[0x%x] != 0x02, Class:[0x%x] != 0xEF", type, subClass, deviceClass);
}

std::optional<U3VDeviceInfo> describe(UsbHost& host, const UsbDeviceRecord& record)
{
    if (!record.unreadable.empty()) {
        QX_LOG_WARN("the USB device at %s is left out, its descriptors cannot be read: %s", usbPortPath(record).c_str(),
                    record.unreadable.c_str());
        return std::nullopt;
    }
    traceForeignClass(record);
    const auto instanceId = usb3VisionInstanceId(record);
    const auto device = Descriptors::parseDeviceDescriptor(record.deviceDescriptor);
    if (!instanceId || !device)
        return std::nullopt;
    U3VDeviceInfo info;
    info.instanceId = *instanceId;
    info.usbPortId = portChainText(record);
    info.hostControllerId = controllerOf(record);
    info.connectionSpeed = speedNumber(record.speed);
    info.driverInstalled = record.mayOpen ? 1 : 0;
    info.configurationValid = record.configuration.empty() ? "False" : "True";
    // What the system read, in case the camera cannot be asked.
    info.serialNumber = record.serialNumber;
    info.vendorName = record.manufacturer;
    info.modelName = record.product;

    const Descriptors::DeviceInfo described = Descriptors::parseDeviceInfo(record.configuration);
    info.maxPower = described.maxPower;
    info.genCpVersion = described.genCpVersion;
    info.u3vVersion = described.usb3VisionVersion;
    info.speedSupport = described.speedSupport;

    StringReader strings(host, record);
    strings.read(device->serialNumberIndex, info.serialNumber);
    std::string* const fields[Descriptors::stringCount] = {
        &info.deviceGuid,    &info.vendorName,       &info.modelName,       &info.familyName,
        &info.deviceVersion, &info.manufacturerInfo, &info.u3vSerialNumber, &info.userDefinedName};
    for (size_t index = 0; index < Descriptors::stringCount; ++index)
        strings.read(described.stringIndexes[index], *fields[index]);
    return info;
}

/// A hub's place in the tree: the bus, then the hub ports from the root hub.
using HubPlace = std::vector<int>;

/// A camera as the walk of the tree meets it: its hub, and its port there.
struct Found {
    HubPlace hub;
    int port = 0;
    U3VDeviceInfo info;
};

/// The place of the device itself; a root hub's is its bus.
HubPlace placeOf(const UsbDeviceRecord& record)
{
    HubPlace place{record.bus};
    place.insert(place.end(), record.portChain.begin(), record.portChain.end());
    return place;
}

Found placed(const UsbDeviceRecord& record, U3VDeviceInfo info)
{
    Found found{placeOf(record), 0, std::move(info)};
    if (found.hub.size() > 1) {
        found.port = found.hub.back();
        found.hub.pop_back();
    }
    return found;
}

bool isHub(const UsbDeviceRecord& record)
{
    constexpr size_t classAt = 4;
    return record.deviceDescriptor.size() > classAt && record.deviceDescriptor[classAt] == Descriptors::HubClass;
}

/// The hubs that a device shows: itself when it is one, and the hub that it hangs on.
void addHubsOf(const UsbDeviceRecord& record, std::set<HubPlace>& hubs)
{
    HubPlace place = placeOf(record);
    if (isHub(record))
        hubs.insert(place);
    if (place.size() > 1)
        place.pop_back();
    hubs.insert(std::move(place));
}

/// The order in which the walk finishes the hubs: a hub after those below it, the hubs of one hub by port.
bool finishedBefore(const std::vector<int>& a, const std::vector<int>& b)
{
    constexpr int end = 256; // beyond every port
    std::vector<int> left = a;
    std::vector<int> right = b;
    left.push_back(end);
    right.push_back(end);
    return left < right;
}

std::string baseModel(const std::string& model)
{
    return model.substr(0, model.find('#'));
}

/// The camera of two cables that `main` and its auxiliary half form.
void join(U3VDeviceInfo& main, const U3VDeviceInfo& auxiliary, const std::string& model)
{
    main.modelName = model;
    main.twoCable = 1;
    if (auxiliary.connectionSpeed != superSpeed) {
        main.connectionSpeed = auxiliary.connectionSpeed;
        main.maxPower = auxiliary.maxPower;
    }
}

/// The cameras of one hub, in the order of their ports, as the device list takes them: the others by serial number,
/// each joined with an auxiliary half of the same serial number, and after them the auxiliary halves left alone. Of
/// two cameras with one serial number, the one on the lower port stays.
void appendHub(std::vector<Found>::iterator begin, std::vector<Found>::iterator end, std::vector<U3VDeviceInfo>& out)
{
    std::map<std::string, U3VDeviceInfo> main;
    std::map<std::string, U3VDeviceInfo> pending;
    for (auto found = begin; found != end; ++found) {
        U3VDeviceInfo& device = found->info;
        const std::string model = baseModel(device.modelName);
        if (device.modelName.find(auxSuffix) == std::string::npos) {
            const auto kept = main.try_emplace(device.serialNumber, device).first;
            if (const auto auxiliary = pending.find(device.serialNumber); auxiliary != pending.end()) {
                join(kept->second, auxiliary->second, model);
                pending.erase(auxiliary);
            }
        } else if (const auto kept = main.find(device.serialNumber); kept != main.end()) {
            join(kept->second, device, model);
        } else {
            pending.try_emplace(device.serialNumber, device);
        }
    }
    for (auto* cameras : {&main, &pending})
        for (auto& [serial, device] : *cameras)
            out.push_back(std::move(device));
}

void traceDeviceList(const std::vector<U3VDeviceInfo>& devices)
{
    QX_LOG_TRACE("====== the result of device enumeration on the same hub =====");
    for (size_t index = 0; index < devices.size(); ++index) {
        const U3VDeviceInfo& device = devices[index];
        QX_LOG_TRACE("m_U3VDeviceInfolist[%zu]: SerialNumber=[%s], Model=[%s], UsbPortId=[%s], ConnectionSpeed=[%u], "
                     "DriverInstalled=[%u], TwoCable=[%u]",
                     index, device.serialNumber.c_str(), device.modelName.c_str(), device.usbPortId.c_str(),
                     device.connectionSpeed, device.driverInstalled, device.twoCable);
    }
}

/// Every hub's walk of its ports ends with the list as it stands, whether the hub holds a camera or not.
std::vector<U3VDeviceInfo> walkOrder(std::vector<Found> found, std::set<HubPlace> hubs)
{
    std::ranges::stable_sort(found, [](const Found& a, const Found& b) {
        return a.hub != b.hub ? finishedBefore(a.hub, b.hub) : a.port < b.port;
    });
    for (const Found& camera : found)
        hubs.insert(camera.hub);
    std::vector<HubPlace> walked(hubs.begin(), hubs.end());
    std::ranges::sort(walked, finishedBefore);

    std::vector<U3VDeviceInfo> devices;
    auto begin = found.begin();
    for (const HubPlace& hub : walked) {
        const auto end = std::find_if(begin, found.end(), [&](const Found& other) { return other.hub != hub; });
        appendHub(begin, end, devices);
        traceDeviceList(devices);
        begin = end;
    }
    return devices;
}

} // namespace

std::string controllerOf(const UsbDeviceRecord& record)
{
    return record.controllerName.empty() ? "usb" + std::to_string(record.bus) : record.controllerName;
}

std::string portChainText(const UsbDeviceRecord& record)
{
    std::string text;
    for (const uint8_t port : record.portChain)
        text += (text.empty() ? "" : "-") + std::to_string(port);
    return text;
}

std::vector<U3VDeviceInfo> findUsb3VisionDevices(UsbHost& host, const std::string& controller)
{
    std::vector<Found> found;
    std::set<HubPlace> hubs;
    for (const UsbDeviceRecord& record : host.list()) {
        if (controllerOf(record) != controller)
            continue;
        addHubsOf(record, hubs);
        if (isHub(record))
            continue;
        if (auto device = describe(host, record))
            found.push_back(placed(record, std::move(*device)));
    }
    return walkOrder(std::move(found), std::move(hubs));
}

} // namespace Korva::KRGenTL
