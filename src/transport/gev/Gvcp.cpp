#include "transport/gev/Gvcp.h"

#include "log/Log.h"
#include "transport/contract/TLErrors.h"

#include <algorithm>

namespace Korva::KRGenTL::Gvcp {
namespace {

constexpr uint8_t Key = 0x42;

namespace Flag {
constexpr uint8_t Acknowledge = 0x01;
constexpr uint8_t AllowBroadcastAnswer = 0x10; // discovery and FORCEIP
constexpr uint8_t ExtendedIds = 0x10;          // resend requests and events
} // namespace Flag

struct StatusRow {
    Status status;
    int code;
    const char* text;
};

constexpr StatusRow statusTable[] = {
    {Status::packetResend, TLError::ResendPacket, "Resend packet"},
    {Status::notImplemented, TLError::NotSupportedByDevice, "Not Support By The Device"},
    {Status::invalidParameter, TLError::InvalidParameter, "Invalid Parameter"},
    {Status::invalidAddress, TLError::InvalidAddress, "Invalid Address"},
    {Status::writeProtect, TLError::WriteProtect, "Address Register Write Protect"},
    {Status::badAlignment, TLError::BadAlignment, "Bad Aligned Address"},
    {Status::accessDenied, TLError::AccessDenied, "Access Denied"},
    {Status::busy, TLError::Busy, "A Required Resource Is Not Currently Available"},
    {Status::packetUnavailable, TLError::PacketUnavailable, "The Request Packet Is Not Available Anymore"},
    {Status::error, TLError::Status, "Status Error"},
    {Status::noAnswer, TLError::Timeout, "Command Timeout"},
};

constexpr size_t wholeWords(size_t bytes)
{
    return (bytes + 3) & ~size_t{3};
}

ByteWriter& header(ByteWriter& out, Command command, uint8_t flags, size_t length, uint16_t id)
{
    out.clear();
    return out.u8(Key).u8(flags).be16(static_cast<uint16_t>(command)).be16(static_cast<uint16_t>(length)).be16(id);
}

/// Two bits of the device mode mark the extended devices of our own make.
void addExtendedEntries(CTLInfo& info, uint32_t deviceMode, uint16_t gvcpPort, uint16_t gvspPort)
{
    const bool scanner = deviceMode & 1u << 20;
    const bool base = deviceMode & 1u << 21;
    if (scanner != base) {
        info.addMeta(InfoKey::ExtendedGvspPort, std::to_string(gvspPort));
        info.addMeta(InfoKey::ExtendedGvcpPort, std::to_string(gvcpPort));
        QX_LOG_INFO("Extended %s: cam gvcp port:%d cam gvsp port:%d", scanner ? "Scanner" : "Base", gvcpPort, gvspPort);
    }
    if (scanner || base)
        info.addMeta(InfoKey::ExtendedDeviceType, std::to_string((scanner ? 0x01 : 0) | (base ? 0x10 : 0)));
}

SEventParam parseEvent(ByteReader in, bool extendedIds)
{
    SEventParam event;
    in.skip(2);
    event.eventId = in.be16();
    event.channelId = in.be16();
    event.blockId = in.be16();
    if (extendedIds)
        event.blockId = in.be64();
    event.timeStamp = in.be64();
    return event;
}

} // namespace

int errorFromStatus(Status status)
{
    const auto row = std::ranges::find(statusTable, status, &StatusRow::status);
    return row == std::end(statusTable) ? TLError::Status : row->code;
}

const char* errorText(int code)
{
    const auto row = std::ranges::find(statusTable, code, &StatusRow::code);
    return row == std::end(statusTable) ? "Generic Error" : row->text;
}

void encodeReadRegisters(ByteWriter& out, uint16_t id, std::span<const uint32_t> addresses, bool acknowledge)
{
    header(out, Command::readRegisters, acknowledge ? Flag::Acknowledge : 0, 4 * addresses.size(), id);
    for (const uint32_t address : addresses)
        out.be32(address);
}

void encodeWriteRegisters(ByteWriter& out, uint16_t id, std::span<const RegisterWrite> writes, bool acknowledge)
{
    header(out, Command::writeRegisters, acknowledge ? Flag::Acknowledge : 0, 8 * writes.size(), id);
    for (const RegisterWrite& write : writes)
        out.be32(write.address).be32(write.value);
}

void encodeReadMemory(ByteWriter& out, uint16_t id, uint32_t address, size_t count)
{
    header(out, Command::readMemory, Flag::Acknowledge, 8, id);
    out.be32(address).zeros(2).be16(static_cast<uint16_t>(wholeWords(count)));
}

void encodeWriteMemory(ByteWriter& out, uint16_t id, uint32_t address, Bytes data)
{
    const size_t padded = wholeWords(data.size());
    header(out, Command::writeMemory, Flag::Acknowledge, 4 + padded, id);
    out.be32(address).bytes(data).zeros(padded - data.size());
}

void encodePacketResend(ByteWriter& out, uint16_t id, const ResendRequest& request)
{
    const bool extended = request.extendedIds;
    header(out, Command::packetResend, extended ? Flag::ExtendedIds : 0, extended ? 20 : 12, id);
    out.be16(request.channel).be16(extended ? 0 : static_cast<uint16_t>(request.blockId));
    out.be32(request.firstPacketId).be32(request.lastPacketId);
    if (extended)
        out.be64(request.blockId);
}

void encodeDiscovery(ByteWriter& out, uint16_t id, const DiscoveryRequest& request)
{
    const uint8_t flags = Flag::Acknowledge | (request.broadcast ? Flag::AllowBroadcastAnswer : 0);
    // The devices expect a length of 0 even where the extension follows.
    header(out, request.extension ? Command::extendedDiscovery : Command::discovery, flags, 0, id);
    if (!request.extension)
        return;

    constexpr size_t maxTextLength = 11;
    constexpr size_t packetSize = 40;
    out.le32(request.extension->info);
    for (const char character : request.extension->text.substr(0, maxTextLength))
        out.u8(static_cast<uint8_t>(character));
    out.zeros(packetSize - out.size());
}

void encodeForceIp(ByteWriter& out, uint16_t id, const MacAddress& mac, const IpSettings& settings)
{
    header(out, Command::forceIp, Flag::Acknowledge | Flag::AllowBroadcastAnswer, 56, id);
    out.zeros(2).bytes(mac);
    for (const uint32_t field : {settings.address, settings.subnetMask, settings.gateway})
        out.zeros(12).be32(field);
}

std::optional<Acknowledge> parseAcknowledge(ByteReader in)
{
    Acknowledge ack;
    ack.status = static_cast<Status>(in.be16());
    ack.answer = in.be16();
    const size_t length = in.be16();
    ack.id = in.be16();
    ack.body = in.rest();
    ack.payload = ack.body.first(std::min(length, ack.body.size()));
    return in.overran() ? std::nullopt : std::optional(ack);
}

std::optional<CTLInfo> parseDeviceInfo(ByteReader in)
{
    const uint16_t majorVersion = in.be16();
    const uint16_t minorVersion = in.be16();
    const uint32_t deviceMode = in.be32();
    in.skip(2);
    MacAddress mac{};
    std::ranges::copy(in.bytes(mac.size()), mac.begin());
    const auto ipConfigOptions = static_cast<int32_t>(in.be32());
    const auto ipConfigCurrent = static_cast<int32_t>(in.be32());
    const uint16_t gvcpPort = in.le16();
    const uint16_t gvspPort = in.le16();
    in.skip(8);
    const uint32_t address = in.be32();
    in.skip(12);
    const uint32_t subnetMask = in.be32();
    in.skip(12);
    const uint32_t gateway = in.be32();
    const std::string vendor = in.text(32);
    const std::string model = in.text(32);
    const std::string version = in.text(32);
    const std::string manufactureInfo = in.text(48);
    const std::string serialNumber = in.text(16);
    const std::string userDefinedName = in.text(16);
    if (in.overran())
        return std::nullopt;

    CTLInfo info{
        {InfoKey::Mac, macToText(mac)},
        {InfoKey::IpAddress, ipHostToText(address)},
        {InfoKey::SubnetMask, ipHostToText(subnetMask)},
        {InfoKey::DefaultGateway, ipHostToText(gateway)},
        {InfoKey::Vendor, vendor},
        {InfoKey::Model, model},
        {InfoKey::ManufactureInfo, manufactureInfo},
        {InfoKey::Version, version},
        {InfoKey::SerialNumber, serialNumber},
        {InfoKey::UserDefinedName, userDefinedName},
        {InfoKey::ProtocolVersion, std::to_string(majorVersion) + "." + std::to_string(minorVersion)},
        {InfoKey::DeviceClass, "Transmitter"},
        {InfoKey::IpConfigOptions, std::to_string(ipConfigOptions)},
        {InfoKey::IpConfigCurrent, std::to_string(ipConfigCurrent)},
    };
    addExtendedEntries(info, deviceMode, gvcpPort, gvspPort);
    return info;
}

std::optional<EventMessage> parseEventMessage(ByteReader in)
{
    EventMessage message;
    in.skip(1);
    const bool extendedIds = in.u8() & Flag::ExtendedIds;
    message.command = static_cast<Command>(in.be16());
    const size_t length = in.be16();
    message.id = in.be16();
    if (in.overran() || (message.command != Command::event && message.command != Command::eventData))
        return std::nullopt;

    const Bytes payload = in.rest();
    const uint32_t headerSize = extendedIds ? 24 : 16;
    const size_t announced = message.command == Command::event ? length / headerSize : 1;
    const size_t count = std::min(announced, payload.size() / headerSize);
    for (size_t i = 0; i < count; ++i) {
        const size_t eventSize = payload.size() / count;
        const Bytes record = payload.subspan(i * eventSize, eventSize);
        SEventParam& event = message.events.emplace_back(parseEvent(record, extendedIds));
        event.data = record.data();
        event.dataLength = i == 0 ? static_cast<uint32_t>(payload.size()) : 0;
        event.eventSize = static_cast<uint32_t>(eventSize);
        event.headerSize = headerSize;
    }
    return message;
}

void encodeEventAcknowledge(ByteWriter& out, const EventMessage& message)
{
    out.clear();
    out.be16(static_cast<uint16_t>(Status::success)).be16(static_cast<uint16_t>(message.command) + 1);
    out.be16(0).be16(message.id);
}

} // namespace Korva::KRGenTL::Gvcp
