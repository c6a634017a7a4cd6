/*
 * Lists the USB3 Vision cameras below one host controller and turns their raw records into the
 * name-and-text entries of a CTLInfo. discoveryDeviceList walks the USB tree and stores the result
 * in m_found; getDeviceList copies that to m_details and appends the entries to the caller's list,
 * so it shows nothing until a discovery has run. m_mutex guards the stored information and both
 * record lists, while the name is fixed at construction and read without it.
 */
#include "transport/usb3/U3vInterface.h"

#include "log/Log.h"

namespace Korva::KRGenTL {
namespace {

constexpr char defaultName[] = "USB HCI Interface";
constexpr uint8_t superSpeed = 3;

const char* trueOrFalse(bool value)
{
    return value ? "True" : "False";
}

std::string speedText(uint8_t speed)
{
    // The speed code is the index, so superSpeed (3) reads "Super"; 4 or more reads "Unknown"
    // instead of running past the array.
    static constexpr const char* names[] = {"Low", "Full", "High", "Super"};
    return speed < std::size(names) ? names[speed] : "Unknown";
}

std::string interfaceName(const CTLInfo& info)
{
    const std::string* description = info.find("Description");
    return description ? *description : defaultName;
}

} // namespace

CTLInfo deviceInformationOf(const U3VDeviceInfo& device, const std::string& driverKey, const std::string& interfaceName)
{
    // Keeps what follows the last backslash: a key ending in "\4&1" and port "2" make the Port ID
    // "4&1-2". Without a backslash, npos + 1 wraps to 0 and the whole key is kept.
    const std::string keyTail = driverKey.substr(driverKey.rfind('\\') + 1);
    // A unit of maxPower counts 8 mA at super speed and 2 mA otherwise: 112 gives 896 mA at speed
    // 3, 50 gives 100 mA at speed 2.
    const unsigned power = device.maxPower * (device.connectionSpeed == superSpeed ? 8u : 2u);
    return {
        {"Vendor", device.vendorName},
        {"Model", device.modelName},
        {"Version", device.deviceVersion},
        {"Manufacture Info", device.manufacturerInfo},
        {"Serial Number", device.serialNumber},
        {"User Defined Name", device.userDefinedName},
        {"Configuration Valid", device.configurationValid},
        {"GenCP Version", device.genCpVersion},
        {"U3V Version", device.u3vVersion},
        {"Device GUID", device.deviceGuid},
        {"Family Name", device.familyName},
        {"U3V Serial Number", device.u3vSerialNumber},
        {"USB Port ID", device.usbPortId},
        {"Double Usb Connected", trueOrFalse(device.twoCable)},
        {"Port ID", keyTail + "-" + device.usbPortId},
        {"Low Speed Support", trueOrFalse(device.speedSupport & 1)},
        {"Full Speed Support", trueOrFalse(device.speedSupport & 2)},
        {"High Speed Support", trueOrFalse(device.speedSupport & 4)},
        {"Super Speed Support", trueOrFalse(device.speedSupport & 8)},
        {"Speed", speedText(device.connectionSpeed)},
        {"Max Power", std::to_string(power) + " mA"},
        {"Driver Installed", trueOrFalse(device.driverInstalled)},
        {"Interface Name", interfaceName},
    };
}

CU3VInterface::CU3VInterface(const CTLInfo& info)
    : TComponent("USB3VisionInterface"), m_name(interfaceName(info)), m_info(info)
{}

CTLInfo CU3VInterface::key() const
{
    const std::lock_guard lock(m_mutex);
    return m_info;
}

// Replaces the whole record, but m_name keeps the text taken from the constructor's.
bool CU3VInterface::setInformation(const CTLInfo& info)
{
    const std::lock_guard lock(m_mutex);
    m_info = info;
    return true;
}

bool CU3VInterface::discoveryDeviceList()
{
    QX_LOG_TRACE("Begin");
    const CTLInfo info = key();
    const std::string* driverKey = info.find("DriverKey");
    // The two IDs need only be present; a refusal leaves m_found as it was.
    if (!info.find("Device ID") || !info.find("Vendor ID") || !driverKey)
        return false;
    // The driver key names the controller after its first backslash.
    const std::string controller = driverKey->substr(driverKey->find('\\') + 1);
    // The walk runs without m_mutex, so readers wait only for the short move below.
    std::vector<U3VDeviceInfo> found = findUsb3VisionDevices(*Platform::usbHost(), controller);
    {
        const std::lock_guard lock(m_mutex);
        m_found = std::move(found);
    }
    QX_LOG_TRACE("End");
    return true;
}

void CU3VInterface::getDeviceList(std::vector<CTLInfo>& devices)
{
    QX_LOG_TRACE("Begin");
    // key() locks m_mutex itself, and that mutex is not recursive, so this call has to come before
    // the lock.
    const CTLInfo info = key();
    const std::lock_guard lock(m_mutex);
    m_details = m_found;
    for (size_t index = 0; index < m_details.size(); ++index) {
        const U3VDeviceInfo& device = m_details[index];
        // A camera without a model name stays in m_details, so the logged index can run ahead of
        // its position in devices.
        if (device.modelName.empty())
            continue;
        devices.push_back(deviceInformationOf(device, info.value("DriverKey"), m_name));
        const CTLInfo& listed = devices.back();
        QX_LOG_TRACE(
            "m_U3VDeviceDetail[%d]:\n\tModelName:[%s]\n\tSerialNumber:[%s]\n\tUserDefinedName:[%s]\n\t"
            "ConfigurationValid:[%s]\n\tGenCPVersion:[%s]\n\tU3VVersion:[%s]\n\tDeviceGUID:[%s]\n\tPortID:[%s]\n\t"
            "SpeedSupport:[%u]\n\tSpeed:[%s]\n\tMaxPower:[%s]\n\tDriverInstalled:[%u]\n\tName:[%s]",
            static_cast<int>(index), device.modelName.c_str(), device.serialNumber.c_str(),
            device.userDefinedName.c_str(), device.configurationValid.c_str(), device.genCpVersion.c_str(),
            device.u3vVersion.c_str(), device.deviceGuid.c_str(), device.usbPortId.c_str(),
            unsigned{device.speedSupport}, listed.value("Speed").c_str(), listed.value("Max Power").c_str(),
            unsigned{device.driverInstalled}, listed.value("Interface Name").c_str());
    }
    QX_LOG_TRACE("End");
}

std::vector<U3VDeviceInfo> CU3VInterface::getDeviceDetailList() const
{
    const std::lock_guard lock(m_mutex);
    return m_details.empty() ? m_found : m_details;
}

} // namespace Korva::KRGenTL
