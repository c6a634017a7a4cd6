/*
 * Wraps IPv4 UDP sockets, with addresses and ports kept in host byte order and swapped where they
 * meet the system calls. Failures during set-up throw through checked(), whereas send() reports
 * one as false and receive() as an empty optional. Sending and receiving don't block; receive()
 * waits in poll() if it is given a positive timeout.
 */
#include "sim/Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

namespace Sim {

namespace {

constexpr int BufferSize = 4 << 20;

Endpoint toEndpoint(const sockaddr_in& address)
{
    return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

} // namespace

sockaddr_in toSocketAddress(Endpoint endpoint)
{
    return {.sin_family = AF_INET, .sin_port = htons(endpoint.port), .sin_addr = {htonl(endpoint.address)}};
}

uint32_t ipv4(const std::string& dotted)
{
    in_addr address{};
    if (inet_pton(AF_INET, dotted.c_str(), &address) != 1)
        throw std::runtime_error("not an IPv4 address: " + dotted);
    return ntohl(address.s_addr);
}

std::string dotted(uint32_t address)
{
    const in_addr value{htonl(address)};
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &value, text, sizeof text);
}

// Must wrap the system call directly, since another call in between could change errno before it
// is read here.
int checked(long result, const char* what)
{
    if (result < 0)
        throw std::system_error(errno, std::generic_category(), what);
    return static_cast<int>(result);
}

Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        close(m_fd);
}

Socket::Socket(Endpoint local, const std::string& adapter)
    : m_fd(checked(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0), "socket"))
{
    if (!adapter.empty())
        checked(setsockopt(fd(), SOL_SOCKET, SO_BINDTODEVICE, adapter.c_str(), static_cast<socklen_t>(adapter.size())),
                "SO_BINDTODEVICE");
    // With address reuse, the system may give one free port to two sockets.
    setOption(SOL_SOCKET, SO_REUSEADDR, local.port != 0);
    setOption(SOL_SOCKET, SO_BROADCAST, 1);
    // Linux cuts a request above its limit down without an error, so the buffers can be smaller
    // than BufferSize.
    setOption(SOL_SOCKET, SO_SNDBUF, BufferSize);
    setOption(SOL_SOCKET, SO_RCVBUF, BufferSize);
    const sockaddr_in address = toSocketAddress(local);
    // Built ahead of bind(), so that making the text can't disturb errno after a failure.
    const std::string binding = "bind to port " + std::to_string(local.port);
    checked(bind(fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address), binding.c_str());
}

// After a bind to port 0, this tells which port the system chose.
Endpoint Socket::local() const
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    checked(getsockname(fd(), reinterpret_cast<sockaddr*>(&address), &size), "getsockname");
    return toEndpoint(address);
}

void Socket::setOption(int level, int name, int value) const
{
    checked(setsockopt(fd(), level, name, &value, sizeof value), "setsockopt");
}

bool Socket::send(Endpoint to, ByteView bytes) const
{
    const sockaddr_in address = toSocketAddress(to);
    return sendto(fd(), bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address),
                  sizeof address) >= 0;
}

bool Socket::send(Endpoint to, ByteView bytes, uint32_t from) const
{
    // 0 leaves the choice of the source address to the system.
    if (from == 0)
        return send(to, bytes);
    sockaddr_in address = toSocketAddress(to);
    // iovec has no const form; sendmsg() just reads the data.
    iovec data{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{.msg_name = &address,
                   .msg_namelen = sizeof address,
                   .msg_iov = &data,
                   .msg_iovlen = 1,
                   .msg_control = control,
                   .msg_controllen = sizeof control,
                   .msg_flags = 0};
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    // In a sent message, this field sets the source address of that one datagram, without another
    // bind().
    info.ipi_spec_dst.s_addr = htonl(from);
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    return sendmsg(fd(), &message, MSG_DONTWAIT) >= 0;
}

std::optional<Datagram> Socket::receive(std::chrono::milliseconds timeout) const
{
    pollfd readable{.fd = fd(), .events = POLLIN};
    // With a timeout of 0 or less there is no wait: it takes a datagram that is already queued, or
    // returns nothing.
    if (timeout.count() > 0 && poll(&readable, 1, static_cast<int>(timeout.count())) <= 0)
        return std::nullopt;

    // Larger than the largest UDP payload, so no datagram is cut short.
    uint8_t buffer[65536];
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t size =
        recvfrom(fd(), buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromSize);
    // A size of 0 is a valid, empty datagram and is returned as one.
    if (size < 0)
        return std::nullopt;
    return Datagram{toEndpoint(from), Bytes(buffer, buffer + size)};
}

} // namespace Sim
