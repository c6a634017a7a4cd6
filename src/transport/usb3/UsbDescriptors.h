#pragma once

#include "foundation/utils/ByteReader.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// What a USB3 Vision camera says of itself in its USB descriptors.
namespace Korva::KRGenTL::UsbDescriptors {

inline constexpr uint8_t DeviceType = 1;
inline constexpr uint8_t ConfigurationType = 2;
inline constexpr uint8_t StringType = 3;
inline constexpr uint8_t InterfaceType = 4;
inline constexpr uint8_t EndpointType = 5;
inline constexpr uint8_t DeviceInfoType = 0x24;
inline constexpr uint8_t DeviceInfoLength = 20;
inline constexpr uint8_t ConfigurationLength = 9;

/// Interfaces of class "miscellaneous", subclass USB3 Vision.
inline constexpr uint8_t MiscellaneousClass = 0xEF;
inline constexpr uint8_t Usb3VisionSubclass = 0x05;
/// The device itself: class "miscellaneous", subclass "common", as a device of several associated interfaces is.
inline constexpr uint8_t CommonSubclass = 0x02;
/// The class of a hub's device descriptor.
inline constexpr uint8_t HubClass = 0x09;
enum class Usb3VisionInterface : uint8_t { control = 0, event = 1, stream = 2 };

/// The strings of the device information descriptor, in the order of their indexes.
enum DeviceInfoString {
    guid,
    vendorName,
    modelName,
    familyName,
    deviceVersion,
    manufacturerInfo,
    serialNumber,
    userDefinedName,
    stringCount
};

struct DeviceInfo {
    uint8_t maxPower = 0;
    std::string genCpVersion;
    std::string usb3VisionVersion;
    std::array<uint8_t, stringCount> stringIndexes{};
    uint8_t speedSupport = 0; ///< bit 0 low, 1 full, 2 high, 3 super
    bool found = false;       ///< whether the configuration has a device information descriptor
};

/// Walks a configuration descriptor and what follows it. A malformed descriptor ends the walk.
DeviceInfo parseDeviceInfo(Bytes configuration);

/// "1.00" for the bytes 0, 0, 1, 0; "43.21" for 1, 2, 3, 4.
std::string versionText(Bytes fourBytes);

struct Endpoints {
    uint8_t interfaceNumber = 0;
    uint8_t in = 0;  ///< 0 when there is none
    uint8_t out = 0; ///< 0 when there is none
};

/// The bulk endpoints of one of the USB3 Vision interfaces; nothing when the configuration lacks it.
std::optional<Endpoints> findInterface(Bytes configuration, Usb3VisionInterface kind);

/// The text of a string descriptor, as UTF-8; nothing for a malformed one. Unpaired surrogates become U+FFFD.
std::optional<std::string> stringOf(Bytes descriptor);

struct DeviceDescriptor {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t serialNumberIndex = 0;
    uint8_t configurationCount = 0;
    uint8_t deviceClass = 0;
};

std::optional<DeviceDescriptor> parseDeviceDescriptor(Bytes descriptor);

} // namespace Korva::KRGenTL::UsbDescriptors
