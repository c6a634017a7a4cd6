/*
 * Wraps the Linux socket options and control messages that tie traffic to one adapter and size the
 * receive buffer. The calls keep no state and report failure through their return value; addresses
 * and ports are turned to network byte order here.
 */
#include "platform/SocketOptions.h"

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace Korva::Platform {

bool bindToAdapter(int socket, const Adapter& adapter)
{
    const auto length = static_cast<socklen_t>(adapter.name.size());
    // Needs a name that is not empty: with length zero, Linux lifts an existing binding instead.
    return ::setsockopt(socket, SOL_SOCKET, SO_BINDTODEVICE, adapter.name.c_str(), length) == 0;
}

bool sendAlong(int socket, const DatagramPath& path, std::span<const uint8_t> datagram)
{
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = htonl(path.destination);
    destination.sin_port = htons(path.port);

    in_pktinfo origin{};
    // The index chooses the adapter that the datagram leaves by, and ipi_spec_dst becomes its
    // source address, so the socket itself need not be bound to either.
    origin.ipi_ifindex = static_cast<int>(path.adapterIndex);
    origin.ipi_spec_dst.s_addr = htonl(path.source);

    iovec data{const_cast<uint8_t*>(datagram.data()), datagram.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof origin)] = {};
    msghdr message{};
    message.msg_name = &destination;
    message.msg_namelen = sizeof destination;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;

    cmsghdr* option = CMSG_FIRSTHDR(&message);
    option->cmsg_level = IPPROTO_IP;
    option->cmsg_type = IP_PKTINFO;
    option->cmsg_len = CMSG_LEN(sizeof origin);
    std::memcpy(CMSG_DATA(option), &origin, sizeof origin);

    return ::sendmsg(socket, &message, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(datagram.size());
}

std::optional<size_t> setReceiveBuffer(int socket, int bytes)
{
    // SO_RCVBUFFORCE passes over net.core.rmem_max but needs CAP_NET_ADMIN. The plain option,
    // tried next, is cut to that limit without an error, so the size is read back.
    if (::setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0 &&
        ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0)
        return std::nullopt;
    return receiveBufferSize(socket);
}

std::optional<size_t> receiveBufferSize(int socket)
{
    int granted = 0;
    socklen_t length = sizeof granted;
    if (::getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0)
        return std::nullopt;
    // The kernel reports twice what was asked for; the other half is for its own bookkeeping.
    return static_cast<size_t>(granted) / 2;
}

} // namespace Korva::Platform
