/*
 * Decodes raw USB descriptor bytes into versions, endpoints, string indexes and text. Both readers
 * of a configuration go through `walk`, which cuts it into descriptors by their length bytes and
 * hands each to a callback that may end the walk early. They ignore the result of `walk`, so
 * whatever was read before a malformed descriptor still counts. String and device descriptors come
 * singly, and a malformed one yields nothing.
 */
#include "transport/usb3/UsbDescriptors.h"

#include <cstdio>
#include <functional>

namespace Korva::KRGenTL::UsbDescriptors {
namespace {

constexpr uint8_t bulkTransfer = 2;
constexpr uint8_t inDirection = 0x80;
constexpr size_t shortestDescriptor = 2;
constexpr size_t deviceDescriptorLength = 18;

/// Calls `visit` with each descriptor; false as soon as one is malformed or `visit` says stop.
bool walk(Bytes configuration, const std::function<bool(Bytes descriptor)>& visit)
{
    while (configuration.size() >= shortestDescriptor) {
        const size_t length = configuration[0];
        // A length of 0 would keep the loop on the same descriptor forever, and one beyond the
        // bytes left would overrun the span.
        if (length < shortestDescriptor || length > configuration.size())
            return false;
        if (!visit(configuration.first(length)))
            return false;
        configuration = configuration.subspan(length);
    }
    return true;
}

void appendUtf8(std::string& text, char32_t code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // Shifts bind tighter than the ors. U+20AC becomes 0xE2, 0x82, 0xAC.
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | code >> 18);
        text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

std::string versionText(Bytes fourBytes)
{
    ByteReader in(fourBytes);
    // The least significant byte comes first; a last byte of 0 is not printed, so 1.00 does not
    // read 01.00.
    const unsigned b0 = in.u8(), b1 = in.u8(), b2 = in.u8(), b3 = in.u8();
    char text[32];
    if (b3 == 0)
        std::snprintf(text, sizeof text, "%u.%u%u", b2, b1, b0);
    else
        std::snprintf(text, sizeof text, "%u%u.%u%u", b3, b2, b1, b0);
    return text;
}

DeviceInfo parseDeviceInfo(Bytes configuration)
{
    DeviceInfo info;
    walk(configuration, [&](Bytes descriptor) {
        ByteReader in(descriptor);
        const uint8_t length = in.u8();
        const uint8_t type = in.u8();
        if (type == ConfigurationType) {
            if (length != ConfigurationLength)
                return false;
            info.maxPower = descriptor[8];
        } else if (type == DeviceInfoType) {
            // The exact length is what makes the fixed offsets below valid; any other ends the
            // walk with `found` still false.
            if (length != DeviceInfoLength)
                return false;
            info.found = true;
            info.genCpVersion = versionText(descriptor.subspan(3, 4));
            info.usb3VisionVersion = versionText(descriptor.subspan(7, 4));
            // The eight indexes fill bytes 11 to 18, just before the speed byte at 19.
            for (size_t index = 0; index < stringCount; ++index)
                info.stringIndexes[index] = descriptor[11 + index];
            info.speedSupport = descriptor[19];
        }
        return true;
    });
    return info;
}

std::optional<Endpoints> findInterface(Bytes configuration, Usb3VisionInterface kind)
{
    std::optional<Endpoints> found;
    bool inside = false;
    walk(configuration, [&](Bytes descriptor) {
        ByteReader in(descriptor);
        in.skip(1);
        const uint8_t type = in.u8();
        if (type == InterfaceType && descriptor.size() >= 9) {
            // The first match wins: the next interface descriptor ends the walk, so later
            // endpoints cannot overwrite those found.
            if (found && inside)
                return false;
            const uint8_t number = descriptor[2];
            const uint8_t alternate = descriptor[3];
            inside = alternate == 0 && descriptor[5] == MiscellaneousClass && descriptor[6] == Usb3VisionSubclass &&
                     descriptor[7] == static_cast<uint8_t>(kind);
            if (inside)
                found = Endpoints{number, 0, 0};
        } else if (type == EndpointType && inside && descriptor.size() >= 7 && (descriptor[3] & 3) == bulkTransfer) {
            // `inside` is true only once `found` is set. The address keeps its direction bit: 0x81
            // is stored in `in` as 0x81.
            const uint8_t address = descriptor[2];
            (address & inDirection ? found->in : found->out) = address;
        }
        return true;
    });
    return found;
}

std::optional<std::string> stringOf(Bytes descriptor)
{
    if (descriptor.size() < shortestDescriptor || descriptor[1] != StringType || descriptor[0] > descriptor.size() ||
        descriptor[0] % 2 != 0 || descriptor[0] < shortestDescriptor)
        return std::nullopt;
    ByteReader in(descriptor.subspan(2, descriptor[0] - 2));
    std::string text;
    while (in.remaining() >= 2) {
        char32_t code = in.le16();
        if (code >= 0xD800 && code < 0xDC00 && in.remaining() >= 2) {
            // Peeks through a second reader, so a unit that is no low surrogate stays unread and
            // is decoded by itself in the next round.
            const char16_t low = ByteReader(in.rest()).le16();
            if (low >= 0xDC00 && low < 0xE000) {
                in.skip(2);
                // The pair 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
                code = 0xFFFD;
            }
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        if (code == 0)
            break;
        appendUtf8(text, code);
    }
    return text;
}

std::optional<DeviceDescriptor> parseDeviceDescriptor(Bytes descriptor)
{
    if (descriptor.size() < deviceDescriptorLength || descriptor[1] != DeviceType)
        return std::nullopt;
    ByteReader in(descriptor);
    // Passes over length, type and USB version; the later skips pass over subclass, protocol and
    // packet size, then the device release and the manufacturer and product indexes.
    in.skip(4);
    DeviceDescriptor device;
    device.deviceClass = in.u8();
    in.skip(3);
    device.vendorId = in.le16();
    device.productId = in.le16();
    in.skip(4);
    device.serialNumberIndex = in.u8();
    device.configurationCount = in.u8();
    return device;
}

} // namespace Korva::KRGenTL::UsbDescriptors
