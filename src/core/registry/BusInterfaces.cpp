#include "core/registry/BusInterfaces.h"

#include "platform/UsbHost.h"
#include "transport/usb3/UsbTree.h"

#include <fstream>
#include <set>

namespace Korva::GenICam {
namespace {

/// A PCI number of the controller, as "0x%X"; empty when the system does not say.
std::string pciNumber(const std::string& controller, const char* name)
{
    std::ifstream file("/sys/bus/pci/devices/" + controller + "/" + name);
    unsigned value = 0;
    if (!(file >> std::hex >> value))
        return {};
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

} // namespace

size_t getUsbInterfaceInfo(std::vector<KRGenTL::CTLInfo>& interfaces)
{
    std::set<std::string> controllers;
    for (const Platform::UsbDeviceRecord& record : Platform::usbHost()->list())
        controllers.insert(KRGenTL::controllerOf(record));
    for (const std::string& controller : controllers) {
        // The controller's name stays with its slot, so that a camera keeps its "Port ID" across boots.
        const std::string driverKey = "usb\\" + controller;
        interfaces.push_back({
            {"Description", "USB Host Controller#" + controller},
            {"Vendor ID", pciNumber(controller, "vendor")},
            {"Device ID", pciNumber(controller, "device")},
            {"Subsystem ID", pciNumber(controller, "subsystem_device")},
            {"Revision", pciNumber(controller, "revision")},
            {"Speed", "Super"},
            {"DriverKey", driverKey},
            {"Host Controller ID", controller},
        });
    }
    return interfaces.size();
}

size_t getPCIeInterfaceInfo(std::vector<KRGenTL::CTLInfo>& interfaces)
{
    interfaces.push_back({{"Port ID", "01"}, {"Vendor Name", "BreNix"}, {"Port Name", "PCIe"}});
    return interfaces.size();
}

} // namespace Korva::GenICam
