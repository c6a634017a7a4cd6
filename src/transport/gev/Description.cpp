/*
 * Fetches a device's description file in two steps: the first URL register block gives the file's
 * address and length, then the file itself is read. Both reads go through readInto() into the same
 * content buffer, so the URL is copied out as text before the second read overwrites it. Every
 * outcome is reported in the returned record.
 */
#include "transport/gev/Description.h"

#include "transport/gev/Bootstrap.h"

#include <algorithm>
#include <charconv>

namespace Korva::KRGenTL {
namespace {

using Failure = DescriptionDownload::Failure;

constexpr size_t pieceSize = 512;

bool take(std::string_view& text, std::string_view prefix)
{
    if (!text.starts_with(prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

bool takeHexadecimal(std::string_view& text, uint32_t& value)
{
    // For text that is all blanks the search gives npos, which the minimum cuts to the text's
    // size. The prefix is taken off by hand because from_chars does not accept one in base 16; it
    // also fails on a number over 32 bits.
    text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
    if (!take(text, "0x"))
        take(text, "0X");
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return error == std::errc();
}

/// Appends device memory to the content. It grows only as the bytes arrive, so a false length costs no memory.
bool readInto(DescriptionDownload& download, CGigEProtocol& protocol, uint32_t address, uint32_t length)
{
    download.content.clear();
    // A length of 1200 is read as 512, 512 and 176 bytes, the last piece at address + 1024. A
    // length of 0 reads nothing and succeeds.
    for (size_t done = 0; done < length; done += pieceSize) {
        download.content.resize(std::min<size_t>(done + pieceSize, length));
        const uint32_t at = address + static_cast<uint32_t>(done);
        const auto result = protocol.readMemory(at, MutableBytes(download.content).subspan(done));
        if (!result) {
            download.status = result.status;
            download.failedAddress = at;
            return false;
        }
    }
    return true;
}

Failure readUrlAndFile(DescriptionDownload& download, CGigEProtocol& protocol)
{
    if (!readInto(download, protocol, Bootstrap::FirstUrl, Bootstrap::UrlSize))
        return Failure::urlUnreadable;
    download.url = ByteReader(download.content).text(Bootstrap::UrlSize);

    const auto location = parseDescriptionUrl(download.url);
    if (!location)
        return Failure::urlUnknown;
    download.location = *location;

    if (!readInto(download, protocol, location->address, location->length))
        return Failure::contentUnreadable;
    // resize() fills the added bytes with zero, so content ends up 4 bytes longer than
    // location.length.
    download.content.resize(download.content.size() + 4);
    return Failure::none;
}

} // namespace

std::optional<DescriptionUrl> parseDescriptionUrl(std::string_view url)
{
    // Devices spell the location word in either case.
    url.remove_prefix(std::min(std::string_view("Local").size(), url.size()));
    if (!take(url, ":"))
        return std::nullopt;

    DescriptionUrl location;
    location.fileName = url.substr(0, url.find(';'));
    url.remove_prefix(location.fileName.size());
    const bool complete = !location.fileName.empty() && take(url, ";") && takeHexadecimal(url, location.address) &&
                          take(url, ";") && takeHexadecimal(url, location.length);
    // Added in 64 bits, as a 32-bit sum would wrap. Address 0xFFFFFF00 with length 0x100 ends
    // exactly at the limit and passes; length 0x101 does not.
    if (!complete || uint64_t{location.address} + location.length > uint64_t{1} << 32)
        return std::nullopt;
    return location;
}

DescriptionDownload downloadDescription(CGigEProtocol& protocol)
{
    DescriptionDownload download;
    // The length comes from the device and may ask for more memory than there is, so that becomes
    // a failure value instead of an exception.
    try {
        download.failure = readUrlAndFile(download, protocol);
    } catch (const std::bad_alloc&) {
        download.failure = Failure::outOfMemory;
    }
    return download;
}

} // namespace Korva::KRGenTL
