#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// IPv4 and MAC addresses as the information records spell them. Numbers are in host byte order.
namespace Korva::KRGenTL {

using MacAddress = std::array<uint8_t, 6>;

inline constexpr uint32_t BroadcastIp = 0xFFFFFFFF;

/// Exactly four decimal numbers of 0 to 255 with dots between them.
std::optional<uint32_t> parseIp(std::string_view text);

/// As parseIp, with BroadcastIp for a text that is no address.
uint32_t ipTextToHost(std::string_view text);

std::string ipHostToText(uint32_t address);

bool isValidIpText(std::string_view text, bool zeroFirstPartAllowed = false);

constexpr bool isNotLoopback(uint32_t address)
{
    return address >> 24 != 127;
}

constexpr bool isBelowMulticast(uint32_t address)
{
    return address >> 24 < 224;
}

/// At least eight leading ones, and only zeros after them.
bool isValidSubnetMask(uint32_t mask);

/// Six hexadecimal bytes with colons between them.
std::optional<MacAddress> parseMac(std::string_view text);

/// In lower case.
std::string macToText(const MacAddress& mac);

/// The pieces between the delimiters, empty ones included; none for an empty text.
std::vector<std::string> splitText(std::string_view text, std::string_view delimiter);

} // namespace Korva::KRGenTL
