#include "qxsdk/net/SockAcceptor.h"

#include "net/SocketCalls.h"

namespace BQX {
namespace {

constexpr int backlog = 1024;

bool checkType(const CSockAddr& address, DUzEre::CallSite site = {})
{
    if (!isInternet(address))
        QX_LOG_AT(site, DUzEre::priorityError, "invalid local addresst type!");
    return isInternet(address);
}

} // namespace

CSockAcceptor::CSockAcceptor() : CSock(invalidHandle, typeAcceptor) {}

CSockAcceptor::~CSockAcceptor() = default;

int CSockAcceptor::Open(const CSockAddr& local)
{
    Close();
    if (!checkType(local))
        return -1;

    const SystemAddress address = withFamily(local);
    m_sockfd = ::socket(address.any.sa_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (resultOf(IsValid(), "socket failed,") != 0)
        return -1;
    // Otherwise a listener on "::" takes the IPv4 port as well.
    if (address.any.sa_family == AF_INET6)
        setOption(m_sockfd, IPPROTO_IPV6, IPV6_V6ONLY, 1);

    if (resultOf(setOption(m_sockfd, SOL_SOCKET, SO_REUSEADDR, 1), "set reuseaddr failed!") != 0 ||
        resultOf(::bind(m_sockfd, &address.any, address.length) == 0, "bind failed!") != 0 ||
        resultOf(::listen(m_sockfd, backlog) == 0, "listen failed!") != 0)
        return -1;
    return set_block_opt();
}

int CSockAcceptor::Accept(CSockStream& out, CSockAddr* peer)
{
    if ((peer != nullptr && !checkType(*peer)) || out.IsValid())
        return -1;

    SystemAddress address;
    const int accepted = ::accept4(m_sockfd, &address.any, &address.length, SOCK_CLOEXEC);
    if (accepted < 0)
        return -1;
    if (peer != nullptr && !address.storeIn(*peer) && peer->GetType() == CSockAddr::typeIPv4)
        QX_LOG_WARN("a ipv6 address can't be put into CSockAddrIPv4!");
    return out.Attach(accepted);
}

CSockStream* CSockAcceptor::Accept(CSockAddr* peer)
{
    auto stream = std::make_unique<CSockStream>();
    return Accept(*stream, peer) == 0 ? stream.release() : nullptr;
}

} // namespace BQX
