#pragma once

#include "transport/gev/GigEProtocol.h"

/// The description file in a device's memory.
namespace Korva::KRGenTL {

struct DescriptionUrl {
    std::string fileName;
    uint32_t address = 0;
    uint32_t length = 0;
};

/// Reads "Local:<file name>;<hexadecimal address>;<hexadecimal length>". The file must lie within the address space.
std::optional<DescriptionUrl> parseDescriptionUrl(std::string_view url);

struct DescriptionDownload {
    enum class Failure { none, urlUnreadable, urlUnknown, outOfMemory, contentUnreadable };

    Failure failure = Failure::none;
    Gvcp::Status status = Gvcp::Status::success; ///< of the read that failed
    uint32_t failedAddress = 0;

    std::string url;
    DescriptionUrl location;
    std::vector<uint8_t> content; ///< the file and then four zero bytes, so that a plain one is a C text
};

/// Reads the first URL and the file that it names.
DescriptionDownload downloadDescription(CGigEProtocol& protocol);

} // namespace Korva::KRGenTL
