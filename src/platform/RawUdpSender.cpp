#include "platform/RawUdpSender.h"

#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <cerrno>
#include <iterator>
#include <system_error>

namespace Korva::Platform {

RawUdpSender::RawUdpSender(unsigned adapterIndex)
    : m_socket(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_RAW))
{
    if (!m_socket)
        throw std::system_error(errno, std::generic_category(), "raw socket");
    // A kernel before 5.0 refuses, and then follows its routes.
    ::setsockopt(m_socket.get(), SOL_SOCKET, SO_BINDTOIFINDEX, &adapterIndex, sizeof adapterIndex);
}

bool RawUdpSender::send(Endpoint from, Endpoint to, std::span<const uint8_t> payload) const
{
    // The kernel fills in the IP header's length, id and checksum. A UDP checksum of 0 means that there is none.
    iphdr ip{};
    ip.version = IPVERSION;
    ip.ihl = sizeof ip / 4;
    ip.ttl = IPDEFTTL;
    ip.protocol = IPPROTO_UDP;
    ip.saddr = htonl(from.address);
    ip.daddr = htonl(to.address);

    udphdr udp{};
    udp.source = htons(from.port);
    udp.dest = htons(to.port);
    udp.len = htons(static_cast<uint16_t>(sizeof udp + payload.size()));

    sockaddr_in destination{.sin_family = AF_INET, .sin_addr = {ip.daddr}};
    iovec parts[] = {{&ip, sizeof ip}, {&udp, sizeof udp}, {const_cast<uint8_t*>(payload.data()), payload.size()}};
    const msghdr message{
        .msg_name = &destination, .msg_namelen = sizeof destination, .msg_iov = parts, .msg_iovlen = std::size(parts)};
    return ::sendmsg(m_socket.get(), &message, MSG_NOSIGNAL) >= 0;
}

} // namespace Korva::Platform
