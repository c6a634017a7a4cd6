/*
 * Sends a run of packets to one destination in a single system call, and falls back to one call
 * per packet when that fails. The caller asks hasRoomFor before add, which checks nothing itself.
 * Sending leaves the packets in place, so clear has to come before the next run.
 */
#include "sim/firmware/Burst.h"

#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <cstring>

namespace Sim {

namespace {

constexpr size_t MostSegments = 64;
constexpr size_t LargestDatagram = 65000;

bool sendSegmented(const Socket& socket, Endpoint destination, std::span<const WirePacket> packets)
{
    // Header and data are separate pieces, hence two per packet; hasRoomFor keeps the count within
    // this array.
    iovec pieces[2 * MostSegments];
    size_t count = 0;
    for (const WirePacket& packet : packets) {
        pieces[count++] = {const_cast<uint8_t*>(packet.header.data()), packet.headerSize};
        pieces[count++] = {const_cast<uint8_t*>(packet.data.data()), packet.data.size()};
    }

    sockaddr_in address = toSocketAddress(destination);
    msghdr message{.msg_name = &address, .msg_namelen = sizeof address, .msg_iov = pieces, .msg_iovlen = count};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint16_t))] = {};
    if (packets.size() > 1) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* option = CMSG_FIRSTHDR(&message);
        option->cmsg_len = CMSG_LEN(sizeof(uint16_t));
        option->cmsg_level = SOL_UDP;
        option->cmsg_type = UDP_SEGMENT;
        const auto segmentSize = static_cast<uint16_t>(packets.front().size());
        std::memcpy(CMSG_DATA(option), &segmentSize, sizeof segmentSize);
    }
    // A full send buffer counts as failure instead of blocking the caller.
    return sendmsg(socket.fd(), &message, MSG_DONTWAIT) >= 0;
}

} // namespace

bool Burst::hasRoomFor(const WirePacket& packet) const
{
    if (empty())
        return true;
    // A shorter packet may join but closes the burst, as the kernel cuts at one fixed size. With
    // 1500-byte packets 43 fit (64500 bytes), and a 44th would make 66000.
    const size_t segmentSize = m_packets.front().size();
    return m_packets.back().size() == segmentSize && packet.size() <= segmentSize && m_packets.size() < MostSegments &&
           (m_packets.size() + 1) * segmentSize <= LargestDatagram;
}

void Burst::sendTo(const Socket& socket, Endpoint destination) const
{
    if (sendSegmented(socket, destination, m_packets) || m_packets.size() == 1)
        return;
    // Segments cannot be fragmented, so packets above the MTU come here.
    for (const WirePacket& packet : m_packets)
        sendSegmented(socket, destination, {&packet, 1});
}

} // namespace Sim
