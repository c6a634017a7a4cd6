#include "transport/gige/filter/UdpDatagram.h"

#include <cstring>

namespace Korva::KRGenTL::Filter {
namespace {

constexpr size_t leastIpHeaderSize = 20;
constexpr size_t addressesOffset = 12;
constexpr size_t udpHeaderSize = 8;
constexpr uint8_t udpProtocol = 17;

/// The Internet checksum does not depend on the byte order or the width of the words that are added.
uint64_t sumOfWords(Bytes bytes)
{
    uint64_t sum = 0;
    uint32_t word = 0;
    size_t offset = 0;
    for (; offset + sizeof word <= bytes.size(); offset += sizeof word) {
        std::memcpy(&word, bytes.data() + offset, sizeof word);
        sum += word;
    }
    word = 0;
    std::memcpy(&word, bytes.data() + offset, bytes.size() - offset);
    return sum + word;
}

bool addsUp(uint64_t sum)
{
    return sum % 0xFFFF == 0;
}

bool udpChecksumAddsUp(Bytes ipHeader, Bytes udp)
{
    const uint8_t protocolAndLength[] = {0, udpProtocol, udp[4], udp[5]};
    return addsUp(sumOfWords(ipHeader.subspan(addressesOffset, 8)) + sumOfWords(protocolAndLength) + sumOfWords(udp));
}

} // namespace

std::optional<UdpDatagram> parseUdpDatagram(Bytes packet, bool checksumIsGood)
{
    UdpDatagram datagram;
    ByteReader ip(packet);
    const uint8_t versionAndLength = ip.u8();
    const size_t headerSize = (versionAndLength & 0x0F) * size_t{4};
    ip.skip(1);
    const size_t totalSize = ip.be16();
    ip.skip(addressesOffset - 4);
    datagram.sender = ip.be32();
    datagram.destination = ip.be32();
    if (versionAndLength >> 4 != 4 || headerSize < leastIpHeaderSize || totalSize < headerSize + udpHeaderSize ||
        totalSize > packet.size() || !addsUp(sumOfWords(packet.first(headerSize))))
        return std::nullopt;

    const Bytes udp = packet.subspan(headerSize, totalSize - headerSize);
    ByteReader in(udp);
    in.skip(4); // the ports
    const size_t udpSize = in.be16();
    const bool hasChecksum = in.be16() != 0;
    if (udpSize < udpHeaderSize || udpSize > udp.size() ||
        (hasChecksum && !checksumIsGood && !udpChecksumAddsUp(packet, udp.first(udpSize))))
        return std::nullopt;

    datagram.payload = udp.subspan(udpHeaderSize, udpSize - udpHeaderSize);
    return datagram;
}

} // namespace Korva::KRGenTL::Filter
