/*
 * Answers questions about a camera from the named text entries that its device reports. The
 * constructor keeps only a weak pointer to the device; a typical getter locks it, fetches a whole
 * record and picks one entry by name, as text, as a decimal number or as a flag. The access
 * permission is an exception: it is asked of the device directly. Since no record is kept between
 * calls, two getters called in a row can see different records.
 */
#include "core/registry/CameraInfo.h"

#include "core/camera/CameraImpl.h"
#include "core/camera/TLDeviceWrap.h"

#include <cstdlib>
#include <optional>

namespace Korva::GenICam {

using Infra::CString;

namespace {

using Device = Memory::TWeakPtr<CTLDeviceWrap>;

// Keeps the lowest three bits: an entry of 13 is read as 5.
constexpr long IpConfigBits = 0b111;

// The locked pointer keeps the device alive until its record is copied out. An empty result means
// only that the device is gone; callers have to notice a missing entry themselves.
std::optional<KRGenTL::CTLInfo> recordOf(const Device& weakDevice)
{
    const auto device = weakDevice.lock();
    if (!device)
        return std::nullopt;
    KRGenTL::CTLInfo record;
    device->getInformation(record);
    return record;
}

bool readText(const Device& device, const char* name, CString& value)
{
    const auto record = recordOf(device);
    if (!record)
        return false;
    std::string text;
    const bool found = record->getMetaValue(name, text);
    // Assigned even when the entry is missing, so no text from an earlier call stays behind.
    value = text.c_str();
    return found;
}

// Answers true once the entry exists, whatever it holds: strtol stops at the first character that
// does not belong to a decimal number, so "12x" gives 12 and a text without digits gives 0. The
// default mask keeps every bit.
template <class Number>
bool readNumber(const Device& device, const char* name, Number& value, long bits = ~0L)
{
    CString text;
    if (!readText(device, name, text))
        return false;
    value = static_cast<Number>(std::strtol(text.c_str(), nullptr, 10) & bits);
    return true;
}

bool readFlag(const Device& device, const char* name, bool& value)
{
    CString text;
    if (!readText(device, name, text))
        return false;
    // Only the exact text "True" sets the flag. For "true" or "1" it becomes false, and the getter
    // still answers true, as the entry was there.
    value = text == "True";
    return true;
}

} // namespace

CInternalCameraInfo::CInternalCameraInfo(const Memory::TSharedPtr<CInternalCamera>& camera)
{
    // With a null camera the weak pointer stays empty, and getters fail just as they do once a
    // camera is gone.
    if (camera)
        m_device = camera->impl().getTLDevice();
}

// Protected and not virtual: outside code cannot delete an object through a pointer to this base
// class.
CInternalCameraInfo::~CInternalCameraInfo() = default;

bool CInternalCameraInfo::getManufactureInfo(CString& value) const
{
    return readText(m_device, "Manufacture Info", value);
}

bool CInternalCameraInfo::getModelName(CString& value) const
{
    return readText(m_device, "Model", value);
}

bool CInternalCameraInfo::getSerialNum(CString& value) const
{
    return readText(m_device, "Serial Number", value);
}

bool CInternalCameraInfo::getVenderName(CString& value) const
{
    return readText(m_device, "Vendor", value);
}

bool CInternalCameraInfo::getVersion(CString& value) const
{
    return readText(m_device, "Version", value);
}

bool CInternalCLCameraInfo::getDeviceId(CString& value) const
{
    return readText(m_device, "Device ID", value);
}

bool CInternalCLCameraInfo::getPortId(CString& value) const
{
    return readText(m_device, "Port ID", value);
}

bool CInternalCXPCameraInfo::getDeviceId(CString& value) const
{
    return readText(m_device, "Device ID", value);
}

bool CInternalCXPCameraInfo::getPortId(CString& value) const
{
    return readText(m_device, "Port ID", value);
}

bool CInternalGenTLCameraInfo::getDeviceID(CString& value) const
{
    return readText(m_device, "Device ID", value);
}

bool CInternalGenTLCameraInfo::getDisplayName(CString& value) const
{
    return readText(m_device, "Display Name", value);
}

bool CInternalGenTLCameraInfo::getTLType(CString& value) const
{
    return readText(m_device, "TL Type", value);
}

bool CInternalGenTLCameraInfo::getAccessStatus(int32_t& value) const
{
    return readNumber(m_device, "Access Status", value);
}

bool CInternalGigECameraInfo::getGateway(CString& value) const
{
    return readText(m_device, "Default Gateway", value);
}

bool CInternalGigECameraInfo::getIpAddress(CString& value) const
{
    return readText(m_device, "IP Address", value);
}

bool CInternalGigECameraInfo::getIpconfig(CString& value) const
{
    return readText(m_device, "IP Configuration", value);
}

bool CInternalGigECameraInfo::getMacAddress(CString& value) const
{
    return readText(m_device, "MAC", value);
}

bool CInternalGigECameraInfo::getProtocolVersion(CString& value) const
{
    return readText(m_device, "Protocal Version", value);
}

bool CInternalGigECameraInfo::getSubnetMask(CString& value) const
{
    return readText(m_device, "Subnet Mask", value);
}

bool CInternalGigECameraInfo::getExtendDeviceType(uint32_t& value) const
{
    return readNumber(m_device, "Extended Device Type", value);
}

bool CInternalGigECameraInfo::getIpConfigCurrent(uint32_t& value) const
{
    return readNumber(m_device, "IP Config Current", value, IpConfigBits);
}

bool CInternalGigECameraInfo::getIpConfigOptions(uint32_t& value) const
{
    return readNumber(m_device, "IP Config Options", value, IpConfigBits);
}

// The pointer stays locked for the whole call to the device. The output is written only after
// success, by a cast that does not check the range.
bool CInternalGigECameraInfo::getAccessPermission(ECameraAccessPermission& value) const
{
    const auto device = m_device.lock();
    uint32_t permission = 0;
    if (!device || !device->getAccessPermission(permission))
        return false;
    value = static_cast<ECameraAccessPermission>(permission);
    return true;
}

bool CInternalGigECameraInfo::getGenCPVersion(CString&) const
{
    return false;
}

bool CInternalUsbCameraInfo::getConfigurationValid(CString& value) const
{
    return readText(m_device, "Configuration Valid", value);
}

bool CInternalUsbCameraInfo::getDeviceGuid(CString& value) const
{
    return readText(m_device, "Device GUID", value);
}

bool CInternalUsbCameraInfo::getDriverValid(CString& value) const
{
    return readText(m_device, "Driver Installed", value);
}

bool CInternalUsbCameraInfo::getFamilyName(CString& value) const
{
    return readText(m_device, "Family Name", value);
}

bool CInternalUsbCameraInfo::getGenCPVersion(CString& value) const
{
    return readText(m_device, "GenCP Version", value);
}

// Reads the same entry as getDeviceGuid, so the two answer alike for the same record.
bool CInternalUsbCameraInfo::getGuid(CString& value) const
{
    return readText(m_device, "Device GUID", value);
}

bool CInternalUsbCameraInfo::getMaxPower(CString& value) const
{
    return readText(m_device, "Max Power", value);
}

bool CInternalUsbCameraInfo::getPortId(CString& value) const
{
    return readText(m_device, "Port ID", value);
}

bool CInternalUsbCameraInfo::getProtocolVersion(CString& value) const
{
    return readText(m_device, "U3V Version", value);
}

bool CInternalUsbCameraInfo::getSpeedType(CString& value) const
{
    return readText(m_device, "Speed", value);
}

bool CInternalUsbCameraInfo::getU3VSerialNumber(CString& value) const
{
    return readText(m_device, "U3V Serial Number", value);
}

bool CInternalUsbCameraInfo::getUsbPortId(CString& value) const
{
    return readText(m_device, "USB Port ID", value);
}

bool CInternalUsbCameraInfo::getUserDefinedName(CString& value) const
{
    return readText(m_device, "User Defined Name", value);
}

bool CInternalUsbCameraInfo::isLowSpeedSupported(bool& value) const
{
    return readFlag(m_device, "Low Speed Support", value);
}

bool CInternalUsbCameraInfo::isFullSpeedSupported(bool& value) const
{
    return readFlag(m_device, "Full Speed Support", value);
}

bool CInternalUsbCameraInfo::isHighSpeedSupported(bool& value) const
{
    return readFlag(m_device, "High Speed Support", value);
}

bool CInternalUsbCameraInfo::isSuperSpeedSupported(bool& value) const
{
    return readFlag(m_device, "Super Speed Support", value);
}

// One record serves all four speeds, so they come from the same reading. The list is not cleared
// first: four texts are added behind what it holds, or none if the device is gone. With High and
// Super "True", Low "False" and Full missing, it gains "", "", "High", "Super" and the answer is
// false.
bool CInternalUsbCameraInfo::getSpeedSupportType(Infra::TVector<CString>& speeds) const
{
    const auto record = recordOf(m_device);
    if (!record)
        return false;

    bool allReported = true;
    for (const std::string speed : {"Low", "Full", "High", "Super"}) {
        // Declared inside the loop so that it starts empty, and a "True" from the previous speed
        // cannot stand in for a missing entry.
        std::string supported;
        // A missing entry turns the answer false for good, but the later speeds are still read.
        allReported &= record->getMetaValue(speed + " Speed Support", supported);
        speeds.push_back(supported == "True" ? speed.c_str() : "");
    }
    return allReported;
}

} // namespace Korva::GenICam
