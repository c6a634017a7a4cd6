/*
 * Reads IPv4 and MAC addresses from text and writes them back. Both parsers go through one
 * template, which splits the text, demands the exact number of pieces and converts each into a
 * byte. The functions for text validity and for the broadcast fallback build on parseIp, so they
 * accept exactly the same spellings.
 */
#include "transport/gev/IpText.h"

#include <bit>
#include <charconv>
#include <cstdio>

namespace Korva::KRGenTL {
namespace {

template <size_t Count>
std::optional<std::array<uint8_t, Count>> parseBytes(std::string_view text, std::string_view delimiter, int base)
{
    const std::vector<std::string> parts = splitText(text, delimiter);
    if (parts.size() != Count)
        return std::nullopt;
    std::array<uint8_t, Count> bytes{};
    for (size_t i = 0; i < Count; ++i) {
        // from_chars skips no blanks and takes no plus sign or "0x", and an empty piece or 256 is
        // an error. Demanding that it stops at the end refuses "1a" in decimal. Leading zeros
        // pass.
        const char* end = parts[i].data() + parts[i].size();
        const auto [stop, error] = std::from_chars(parts[i].data(), end, bytes[i], base);
        if (error != std::errc() || stop != end)
            return std::nullopt;
    }
    return bytes;
}

} // namespace

std::optional<uint32_t> parseIp(std::string_view text)
{
    const auto bytes = parseBytes<4>(text, ".", 10);
    if (!bytes)
        return std::nullopt;
    uint32_t address = 0;
    for (const uint8_t byte : *bytes)
        address = address << 8 | byte;
    return address;
}

uint32_t ipTextToHost(std::string_view text)
{
    return parseIp(text).value_or(BroadcastIp);
}

std::string ipHostToText(uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, address >> 16 & 0xFF, address >> 8 & 0xFF,
                  address & 0xFF);
    return text;
}

bool isValidIpText(std::string_view text, bool zeroFirstPartAllowed)
{
    const auto address = parseIp(text);
    return address && (zeroFirstPartAllowed || *address >> 24 != 0);
}

bool isValidSubnetMask(uint32_t mask)
{
    const int leadingOnes = std::countl_one(mask);
    return leadingOnes >= 8 && leadingOnes == std::popcount(mask);
}

std::optional<MacAddress> parseMac(std::string_view text)
{
    return parseBytes<6>(text, ":", 16);
}

std::string macToText(const MacAddress& mac)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

std::vector<std::string> splitText(std::string_view text, std::string_view delimiter)
{
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    // An empty delimiter would be found at 0 for ever, so the text then stays one piece.
    for (size_t end; !delimiter.empty() && (end = text.find(delimiter)) != text.npos;) {
        pieces.emplace_back(text.substr(0, end));
        text.remove_prefix(end + delimiter.size());
    }
    pieces.emplace_back(text);
    return pieces;
}

} // namespace Korva::KRGenTL
