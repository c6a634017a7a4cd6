#include "qxsdk/net/SockDgram.h"

#include "log/Log.h"
#include "net/SocketCalls.h"
#include "qxsdk/net/GetHostByName.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <optional>

namespace BQX {
namespace {

constexpr int socketBufferBytes = 256000;
constexpr int mostDiscardedDatagrams = 21;

enum class Membership { join, leave };

/// The adapter index in a text such as "fe80::1%eth0"; 0 for an address without a scope.
std::optional<unsigned> adapterIndexOf(const char* ipv6Text)
{
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    addrinfo* first = nullptr;
    if (::getaddrinfo(ipv6Text, nullptr, &hints, &first) != 0)
        return std::nullopt;
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> answer(first, ::freeaddrinfo);
    return reinterpret_cast<const sockaddr_in6*>(answer->ai_addr)->sin6_scope_id;
}

bool countsAsBroadcast(const SystemAddress& address)
{
    return address.any.sa_family == AF_INET && (ntohl(address.v4.sin_addr.s_addr) & 0xF) == 0xF;
}

} // namespace

struct CSockDgram::Internal {
    std::optional<SystemAddress> peer;
    bool isPeerValid = false;
    std::optional<SystemAddress> group;
    bool isIPv4 = true;

    void configure(int socket) const;
    int bind(int socket, const CSockAddr& local, bool reuse, uint32_t interface);
    int change(Membership membership, int socket, uint32_t interface, uint32_t groupIp) const;
    int change(Membership membership, int socket, const char* interface, const char* groupText) const;
    int changeIPv6(Membership membership, int socket, const char* interface, const char* groupText) const;
};

void CSockDgram::Internal::configure(int socket) const
{
    resultOf(setOption(socket, SOL_SOCKET, SO_RCVBUF, socketBufferBytes), "udp RCVBUF setsockopt failed!");
    resultOf(setOption(socket, SOL_SOCKET, SO_SNDBUF, socketBufferBytes), "udp SNDBUF setsockopt failed!");

    // Otherwise Linux delivers every group that any socket of the machine has joined on this port.
    setOption(socket, isIPv4 ? IPPROTO_IP : IPPROTO_IPV6, isIPv4 ? IP_MULTICAST_ALL : IPV6_MULTICAST_ALL, 0);
}

int CSockDgram::Internal::bind(int socket, const CSockAddr& local, bool reuse, uint32_t interface)
{
    const SystemAddress address = withFamily(local);
    SystemAddress bound = address;
    if (isIPv4 && address.isMulticast())
        bound.v4.sin_addr.s_addr = htonl(INADDR_ANY);

    if (reuse && local.GetPort() != 0 &&
        resultOf(setOption(socket, SOL_SOCKET, SO_REUSEADDR, 1), "set reuseaddr failed!") != 0)
        return -1;
    if (::bind(socket, &bound.any, bound.length) != 0)
        return -1;

    if (address.isMulticast()) {
        group = address;
        if (isIPv4)
            change(Membership::join, socket, ntohl(interface), ownGroup);
        else
            changeIPv6(Membership::join, socket, "::", nullptr);
    }
    return 0;
}

int CSockDgram::Internal::change(Membership membership, int socket, uint32_t interface, uint32_t groupIp) const
{
    if (socket < 0 || !isIPv4 || (groupIp == ownGroup && !group))
        return -1;

    ip_mreq request{};
    request.imr_multiaddr.s_addr = groupIp == ownGroup ? group->v4.sin_addr.s_addr : htonl(groupIp);
    request.imr_interface.s_addr = htonl(interface);
    if (membership == Membership::leave)
        return setOption(socket, IPPROTO_IP, IP_DROP_MEMBERSHIP, request) ? 0 : -1;
    return resultOf(setOption(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, request), "IP_ADD_MEMBERSHIP failed!");
}

int CSockDgram::Internal::change(Membership membership, int socket, const char* interface, const char* groupText) const
{
    if (socket < 0 || interface == nullptr || (groupText == nullptr && !group))
        return -1;
    if (!isIPv4)
        return changeIPv6(membership, socket, interface, groupText);

    const uint32_t groupIp = groupText != nullptr ? ntohl(::inet_addr(groupText)) : ownGroup;
    if (groupText != nullptr && groupIp == INADDR_NONE)
        return -1;
    return change(membership, socket, ntohl(::inet_addr(interface)), groupIp);
}

int CSockDgram::Internal::changeIPv6(Membership membership, int socket, const char* interface,
                                     const char* groupText) const
{
    const std::optional<unsigned> index = adapterIndexOf(interface);
    SystemAddress address = group.value_or(SystemAddress());
    if (!index || (groupText != nullptr && !CGetHostByName::GetAddressInfo(groupText, AF_INET6, &address.any,
                                                                           sizeof address.v6, lookUpTimeoutMs)))
        return -1;

    const ipv6_mreq request{address.v6.sin6_addr, *index};
    if (membership == Membership::leave)
        return setOption(socket, IPPROTO_IPV6, IPV6_LEAVE_GROUP, request) ? 0 : -1;
    return resultOf(setOption(socket, IPPROTO_IPV6, IPV6_JOIN_GROUP, request), "IPV6_JOIN_GROUP failed!");
}

CSockDgram::CSockDgram() : CSock(invalidHandle, typeDgram), m_internal(std::make_unique<Internal>()) {}

CSockDgram::~CSockDgram() = default;

int CSockDgram::Close()
{
    if (IsValid()) {
        CSock::Close();
        *m_internal = {};
    }
    return 0;
}

int CSockDgram::Open(const CSockAddr* local)
{
    return Open(local, false, 0);
}

int CSockDgram::Open(const CSockAddr* local, bool reuse)
{
    return Open(local, reuse, 0);
}

int CSockDgram::Open(const CSockAddr* local, bool reuse, uint32_t interface)
{
    Close();
    if (local != nullptr ? !local->IsValid() : reuse)
        return -1;

    m_internal->isIPv4 = local == nullptr || local->GetType() == CSockAddr::typeIPv4;
    m_sockfd = ::socket(m_internal->isIPv4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (resultOf(IsValid(), "create socket failed!") != 0 || set_block_opt() != 0)
        return -1;
    m_internal->configure(m_sockfd);
    return local != nullptr ? m_internal->bind(m_sockfd, *local, reuse, interface) : 0;
}

int CSockDgram::Send(const char* buffer, uint32_t length, const CSockAddr* to)
{
    if (buffer == nullptr || length == 0 || !IsValid() || !(to != nullptr ? to->IsValid() : m_internal->isPeerValid))
        return -1;
    const SystemAddress address = to != nullptr ? SystemAddress(*to) : *m_internal->peer;
    return sendResult(::sendto(m_sockfd, buffer, length, MSG_NOSIGNAL, &address.any, address.length),
                      "send to failed!");
}

int CSockDgram::Recv(char* buffer, uint32_t length, CSockAddr* from)
{
    const char* refusal = nullptr;
    if (buffer == nullptr || length == 0)
        refusal = "buf == NULL || len <= 0";
    else if (from != nullptr && !isInternet(*from))
        refusal = "remote error";
    else if (!IsValid())
        refusal = "m_sockfd is INVALID_SOCKET_HANDLE";
    if (refusal != nullptr) {
        QX_LOG_ERROR("%s", refusal);
        return -1;
    }

    SystemAddress sender;
    const ssize_t size = ::recvfrom(m_sockfd, buffer, length, MSG_TRUNC, &sender.any, &sender.length);
    if (size < 0 && mayTryAgain()) {
        QX_LOG_ERROR("recv from failed! SNET_ERRNO == SNET_EINTR || SNET_ERRNO == SNET_EWOULDBLOCK errornum:[%d]",
                     errno);
        return 0;
    }
    if (size > length)
        errno = EMSGSIZE;
    if (resultOf(size >= 0 && size <= length, "recv from failed!") != 0)
        return -1;

    if (from != nullptr && !sender.storeIn(*from) && from->GetType() == CSockAddr::typeIPv4)
        QX_LOG_ERROR("a ipv6 address can not put into CSockAddrIPv4!");
    return static_cast<int>(size);
}

int CSockDgram::WriteV(const iovec* buffers, int count)
{
    if (buffers == nullptr || !m_internal->peer || !IsValid())
        return -1;
    return sendResult(sendGathered(m_sockfd, buffers, count), "send failed!");
}

int CSockDgram::SetRemote(const CSockAddr* peer)
{
    if (peer == nullptr) {
        QX_LOG_ERROR("invalid remote addresst type!");
        return -1;
    }

    m_internal->peer.reset();
    m_internal->isPeerValid = false;
    if (!isInternet(*peer)) {
        QX_LOG_ERROR("CSockDgram::SetRemote error!");
        return -1;
    }

    const SystemAddress& address = m_internal->peer.emplace(withFamily(*peer));
    m_internal->isPeerValid = peer->IsValid();
    if (countsAsBroadcast(address))
        EnableSendBroadcast();
    if (countsAsBroadcast(address) || address.isMulticast())
        return 0;
    return resultOf(::connect(m_sockfd, &address.any, address.length) == 0, "connect faield!");
}

int CSockDgram::EnableSendBroadcast()
{
    return m_internal->isIPv4 && setOption(m_sockfd, SOL_SOCKET, SO_BROADCAST, 1) ? 0 : -1;
}

int CSockDgram::JoinMulticastGroup(uint32_t interface, uint32_t group)
{
    return m_internal->change(Membership::join, m_sockfd, interface, group);
}

int CSockDgram::JoinMulticastGroup(const char* interface, const char* group)
{
    return m_internal->change(Membership::join, m_sockfd, interface, group);
}

int CSockDgram::LeaveMulticastGroup(uint32_t interface, uint32_t group)
{
    return m_internal->change(Membership::leave, m_sockfd, interface, group);
}

int CSockDgram::LeaveMulticastGroup(const char* interface, const char* group)
{
    return m_internal->change(Membership::leave, m_sockfd, interface, group);
}

int CSockDgram::SetMulticastIF(uint32_t interface)
{
    if (!IsValid())
        return -1;
    const in_addr address{htonl(interface)};
    return resultOf(setOption(m_sockfd, IPPROTO_IP, IP_MULTICAST_IF, address), "IP_MULTICAST_IF failed!");
}

int CSockDgram::SetMulticastIF(const char* interface)
{
    if (!IsValid() || interface == nullptr)
        return -1;
    if (m_internal->isIPv4) {
        const uint32_t ip = ntohl(::inet_addr(interface));
        return resultOf(ip != INADDR_NONE, "inet_addr failed!") == 0 ? SetMulticastIF(ip) : -1;
    }
    const std::optional<unsigned> index = adapterIndexOf(interface);
    if (!index)
        return -1;
    return resultOf(setOption(m_sockfd, IPPROTO_IPV6, IPV6_MULTICAST_IF, *index), "IPV6_MULTICAST_IF faied!");
}

int CSockDgram::SetMulticastTTL(int ttl)
{
    if (!IsValid())
        return -1;
    if (m_internal->isIPv4)
        return resultOf(setOption(m_sockfd, IPPROTO_IP, IP_MULTICAST_TTL, ttl), "IP_MULTICAST_TTL failed!");
    return resultOf(setOption(m_sockfd, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, ttl), "IP_MULTICAST_HOPS failed!");
}

int CSockDgram::SetMulticastLoop(bool on)
{
    if (!IsValid())
        return -1;
    const int value = on ? 1 : 0;
    if (m_internal->isIPv4)
        return resultOf(setOption(m_sockfd, IPPROTO_IP, IP_MULTICAST_LOOP, value), "IP_MULTICAST_LOOP failed!");
    return resultOf(setOption(m_sockfd, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, value), "IPV6_MULTICAST_LOOP failed!");
}

void CSockDgram::clearRecvCache()
{
    for (int i = 0; i < mostDiscardedDatagrams; ++i) {
        // A refusal left by an earlier send is reported once, ahead of the datagrams.
        if (::recv(m_sockfd, nullptr, 0, MSG_DONTWAIT) < 0 && errno != ECONNREFUSED)
            return;
    }
    QX_LOG_WARN("clear cache error, socket has been continuous data incoming.");
}

} // namespace BQX
