#include "transport/usb3/UsbTree.h"

#include "log/Log.h"
#include "transport/usb3/UsbDescriptors.h"
#include "transport/usb3/driver/Usb3VisionDriver.h"

#include <algorithm>

namespace Korva::KRGenTL {
namespace {

using namespace Platform;
namespace Descriptors = UsbDescriptors;

constexpr uint16_t noLanguage = 0;
constexpr char masterSuffix[] = "#Master";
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
        if (languages && languages->size() >= 4 && (*languages)[1] == Descriptors::StringType)
            m_language = static_cast<uint16_t>((*languages)[2] | (*languages)[3] << 8);
        else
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

std::optional<U3VDeviceInfo> describe(UsbHost& host, const UsbDeviceRecord& record)
{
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

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string hubOf(const U3VDeviceInfo& device)
{
    return device.hostControllerId + "/" + device.usbPortId.substr(0, device.usbPortId.rfind('-'));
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
    std::vector<U3VDeviceInfo> devices;
    for (const UsbDeviceRecord& record : host.list())
        if (controllerOf(record) == controller)
            if (auto device = describe(host, record))
                devices.push_back(std::move(*device));
    mergeTwoCableHalves(devices);
    return devices;
}

void mergeTwoCableHalves(std::vector<U3VDeviceInfo>& devices)
{
    for (auto master = devices.begin(); master != devices.end(); ++master) {
        if (!endsWith(master->modelName, masterSuffix))
            continue;
        const auto aux = std::ranges::find_if(devices, [&](const U3VDeviceInfo& other) {
            return endsWith(other.modelName, auxSuffix) && other.serialNumber == master->serialNumber &&
                   hubOf(other) == hubOf(*master);
        });
        if (aux == devices.end())
            continue;
        master->modelName = master->modelName.substr(0, master->modelName.find('#'));
        master->twoCable = 1;
        if (aux->connectionSpeed != superSpeed) {
            master->connectionSpeed = aux->connectionSpeed;
            master->maxPower = aux->maxPower;
        }
        devices.erase(aux);
        master = devices.begin(); // the erase moved what follows
    }
}

} // namespace Korva::KRGenTL
