#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Korva::KRGenTL {

/// Describes an interface or a device as an ordered list of named texts. A name may occur twice; look-ups find the
/// first. The record has no lock: its owner guards it and hands out copies.
class CTLInfo {
public:
    using Entry = std::pair<std::string, std::string>;

    CTLInfo() = default;
    CTLInfo(std::initializer_list<Entry> entries) : m_entries(entries) {}

    /// Appends an entry.
    void addMeta(std::string name, std::string value);

    /// A missing name is logged, sets TLError::NotFound and leaves `value` alone.
    bool getMetaValue(const std::string& name, std::string& value) const;

    /// An index beyond the end is logged and sets TLError::InvalidParameter.
    bool getMeta(uint16_t index, std::string& name, std::string& value) const;

    /// Replaces a value and never adds an entry; a missing name is logged and sets TLError::NotFound.
    bool updateMetaValue(const std::string& name, const std::string& value);

    /// getMetaValue() as an expression: the empty text for a missing name, which is reported in the same way.
    std::string value(const std::string& name) const;

    /// For names that may well be absent: null then, and nothing is reported.
    const std::string* find(std::string_view name) const;

    size_t size() const { return m_entries.size(); }
    const std::vector<Entry>& entries() const { return m_entries; }

    /// The same names with the same values, in any order.
    bool operator==(const CTLInfo& other) const;

private:
    std::vector<Entry> m_entries;
};

/// Names in the records of network adapters and GigE Vision devices; other stacks share the general ones.
namespace InfoKey {
inline constexpr char Mac[] = "MAC";
inline constexpr char Description[] = "Description";
inline constexpr char IpAddress[] = "IP Address";
inline constexpr char SubnetMask[] = "Subnet Mask";
inline constexpr char DefaultGateway[] = "Default Gateway";
inline constexpr char Vendor[] = "Vendor";
inline constexpr char Model[] = "Model";
inline constexpr char ManufactureInfo[] = "Manufacture Info";
inline constexpr char Version[] = "Version";
inline constexpr char SerialNumber[] = "Serial Number";
inline constexpr char UserDefinedName[] = "User Defined Name";
inline constexpr char ProtocolVersion[] = "Protocal Version";
inline constexpr char DeviceClass[] = "DeviceClass";
inline constexpr char IpConfigOptions[] = "IP Config Options";
inline constexpr char IpConfigCurrent[] = "IP Config Current";
inline constexpr char ExtendedGvspPort[] = "Extended Gvsp Port";
inline constexpr char ExtendedGvcpPort[] = "Extended Gvcp Port";
inline constexpr char ExtendedDeviceType[] = "Extended Device Type";
inline constexpr char IpConfiguration[] = "IP Configuration";
inline constexpr char InterfaceName[] = "Interface Name";
} // namespace InfoKey

/// The two values of InfoKey::IpConfiguration.
namespace IpConfigurationText {
inline constexpr char Valid[] = "Valid";
inline constexpr char Invalid[] = "Invalid On This Interface";
} // namespace IpConfigurationText

} // namespace Korva::KRGenTL
