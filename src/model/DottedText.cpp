/*
 * Converts a 32-bit address to dotted text and back, and picks out the integer nodes whose
 * representation calls for it.
 */
#include "model/DottedText.h"

#include <cstdio>

namespace Korva::GenICam {

using Infra::CString;

bool isAddress(const CInternalParameterNode& node)
{
    if (node.getType() != featureTypeInt)
        return false;
    const FeatureTypes::ERepresent form = node.getRepresentation();
    return form == FeatureTypes::representHexNumber || form == FeatureTypes::representIpV4Address ||
           form == FeatureTypes::representMacAddress;
}

CString dottedText(uint32_t address)
{
    // The sizeof includes the terminator, so 16 bytes hold the longest result.
    char text[sizeof "255.255.255.255"];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, address >> 16 & 0xFF, address >> 8 & 0xFF,
                  address & 0xFF);
    return text;
}

std::optional<uint32_t> parseDotted(const CString& text)
{
    // As long long, where a number that is too long saturates; as int it would wrap into the valid range.
    long long parts[] = {-1, -1, -1, -1};
    // A part that is not read stays -1 and fails the range check: "1.2.3" gives no address.
    std::sscanf(text.c_str(), "%lld.%lld.%lld.%lld", &parts[0], &parts[1], &parts[2], &parts[3]);

    uint32_t address = 0;
    for (const long long part : parts) {
        if (part < 0 || part > 0xFF)
            return std::nullopt;
        // Parts 1, 2, 3 and 4 build up to 0x01020304.
        address = address << 8 | static_cast<uint32_t>(part);
    }
    return address;
}

} // namespace Korva::GenICam
