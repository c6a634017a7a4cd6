#include "transport/gige/UdpLink.h"

#include "platform/SocketOptions.h"
#include "transport/common/Failure.h"

#include <cerrno>

namespace Korva::KRGenTL {

bool CUdpLink::setLocalAddr(const std::string& adapterIp)
{
    return open(adapterIp, false) ||
           QX_FAIL(TLError::Socket, "open socket error(%d), pszAddr(%s), port(%d)", -1, adapterIp.c_str(), 0);
}

bool CUdpLink::setLocalAddrBroadcast(const std::string& adapterIp)
{
    setRemoteAddr({BroadcastIp, Gvcp::Port});
    return open(adapterIp, true) ||
           QX_FAIL(TLError::Socket, "open socket Broadcast error(%d), pszAddr(%s), port(%d)", -1, adapterIp.c_str(), 0);
}

bool CUdpLink::open(const std::string& adapterIp, bool broadcast)
{
    close();
    const auto address = parseIp(adapterIp);
    const auto adapter = address ? Platform::findAdapter(*address) : std::nullopt;
    if (!adapter)
        return false;

    // A device on a foreign subnet answers by broadcast, which a socket bound to the adapter's address never hears.
    const BQX::CSockAddrIPv4 local(broadcast ? 0 : *address, 0);
    if (m_socket.Open(&local) != 0 || (broadcast && m_socket.EnableSendBroadcast() != 0)) {
        close();
        return false;
    }
    m_adapterIp = *address;
    m_adapterIndex = adapter->index;

    // Not fatal: each send names its adapter too, and an answer comes back to this socket's own port.
    if (broadcast && !Platform::bindToAdapter(m_socket.GetHandle(), *adapter))
        QX_LOG_WARN("bind socket to adapter [%s] failed! errornum:[%d]", adapter->name.c_str(), errno);
    return true;
}

void CUdpLink::setRemoteAddr(Endpoint peer)
{
    m_peerAddress = peer.address;
    m_peerPort = peer.port;
}

Endpoint CUdpLink::remoteAddr() const
{
    return {m_peerAddress, m_peerPort};
}

Endpoint CUdpLink::localAddr() const
{
    BQX::CSockAddrIPv4 local;
    return m_socket.GetLocalAddr(&local) == 0 ? Endpoint{local.GetIp(), local.GetPort()} : Endpoint{};
}

bool CUdpLink::send(Bytes datagram)
{
    return sendTo(remoteAddr(), datagram);
}

bool CUdpLink::sendTo(Endpoint destination, Bytes datagram)
{
    const auto sendOnce = [&] {
        const Platform::DatagramPath path{m_adapterIndex, m_adapterIp, destination.address, destination.port};
        return Platform::sendAlong(m_socket.GetHandle(), path, datagram);
    };
    if (sendOnce() || (errno == ENODEV && findAdapterAgain() && sendOnce()))
        return true;
    if (errno != EAGAIN)
        QX_LOG_ERROR("send to failed! errornum:[%d]", errno);
    return false;
}

/// An adapter that was plugged in anew, or whose driver was reloaded, has its old address under a new index.
bool CUdpLink::findAdapterAgain()
{
    const auto adapter = Platform::findAdapter(m_adapterIp);
    if (adapter)
        m_adapterIndex = adapter->index;
    else
        errno = ENODEV;
    return adapter.has_value();
}

std::optional<Bytes> CUdpLink::receive(MutableBytes buffer, std::chrono::microseconds timeout)
{
    Platform::WaitResult ended = Platform::WaitResult::timedOut;
    const auto datagram = receiveUntil(buffer, Platform::deadlineIn(timeout), nullptr, &ended);
    if (!datagram && ended == Platform::WaitResult::failed)
        QX_LOG_TRACE("select error");
    else if (!datagram && timeout.count() > 0)
        QX_LOG_TRACE("select timeout");
    return datagram ? std::optional(datagram->bytes) : std::nullopt;
}

std::optional<CUdpLink::Datagram> CUdpLink::receiveUntil(MutableBytes buffer, Platform::Deadline deadline,
                                                         const Platform::WakeEvent* wake, Platform::WaitResult* ended)
{
    Platform::WaitResult last = Platform::WaitResult::failed;
    while (m_socket.IsValid() &&
           (last = Platform::waitReadable(m_socket.GetHandle(), deadline, wake)) == Platform::WaitResult::ready) {
        BQX::CSockAddrIPv4 sender;
        const int size =
            m_socket.Recv(reinterpret_cast<char*>(buffer.data()), static_cast<uint32_t>(buffer.size()), &sender);
        const uint32_t peer = m_peerAddress;
        if (size > 0 && (peer == BroadcastIp || peer == sender.GetIp()))
            return Datagram{buffer.first(static_cast<size_t>(size)), {sender.GetIp(), sender.GetPort()}};
        // A flood from strangers must not prolong the wait.
        if (std::chrono::steady_clock::now() >= deadline) {
            last = Platform::WaitResult::timedOut;
            break;
        }
    }
    // A socket closed after a wait that found it readable has failed, not timed out.
    if (last == Platform::WaitResult::ready)
        last = Platform::WaitResult::failed;
    if (ended != nullptr)
        *ended = last;
    return std::nullopt;
}

} // namespace Korva::KRGenTL
