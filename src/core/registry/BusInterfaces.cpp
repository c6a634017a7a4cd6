#include "core/registry/BusInterfaces.h"

#include "platform/UsbHost.h"
#include "transport/usb3/UsbTree.h"

#include <algorithm>
#include <map>

namespace Korva::GenICam {
namespace {

struct Controller {
    std::string name;
    std::string description;
    std::optional<Platform::PciNumbers> pci;
};

std::string hexText(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

/// "0x%X" of the PCI device number; empty off PCI.
std::string deviceIdOf(const Controller& controller)
{
    return controller.pci ? hexText(controller.pci->device) : std::string();
}

KRGenTL::CTLInfo interfaceRecord(const Controller& controller)
{
    // The controller's name stays with its slot, so that a camera keeps its "Port ID" across boots.
    const std::string driverKey = "usb\\" + controller.name;
    const std::optional<Platform::PciNumbers>& pci = controller.pci;
    return {
        {"Description", controller.description + "#" + driverKey.substr(driverKey.find('\\') + 1)},
        {"Vendor ID", pci ? hexText(pci->vendor) : ""},
        {"Device ID", deviceIdOf(controller)},
        {"Subsystem ID", pci ? hexText(pci->subsystem) : ""},
        {"Revision", pci ? std::to_string(pci->revision) : ""},
        {"Speed", "Super"},
        {"DriverKey", driverKey},
        {"Host Controller ID", pci ? controller.name : ""},
    };
}

} // namespace

size_t getUsbInterfaceInfo(std::vector<KRGenTL::CTLInfo>& interfaces)
{
    std::map<std::string, Controller> byName;
    for (const Platform::UsbDeviceRecord& record : Platform::usbHost()->list()) {
        const std::string name = KRGenTL::controllerOf(record);
        byName.try_emplace(name, Controller{name, record.controllerDescription, record.controllerPci});
    }
    std::vector<Controller> controllers;
    for (auto& [name, controller] : byName)
        controllers.push_back(std::move(controller));
    // By the text of the device number, byte by byte: a controller off PCI comes first.
    std::ranges::stable_sort(controllers, {}, deviceIdOf);
    for (const Controller& controller : controllers)
        interfaces.push_back(interfaceRecord(controller));
    return interfaces.size();
}

size_t getPCIeInterfaceInfo(std::vector<KRGenTL::CTLInfo>& interfaces)
{
    interfaces.push_back({{"Port ID", "01"}, {"Vendor Name", "BreNix"}, {"Port Name", "PCIe"}});
    return interfaces.size();
}

} // namespace Korva::GenICam
