#include "core/upgrade/TftpSocket.h"

#include <cerrno>

namespace Korva::GenICam {

namespace {

constexpr size_t LongestPacket = 1024;
/// A datagram that overflows the buffer is a failure to receive, by which any sender could close the server.
constexpr size_t LongestDatagram = 65535;

} // namespace

CTftpSocket::CTftpSocket(Receiver receiver, CUpgradeLog* log)
    : m_receiver(std::move(receiver)), m_log(log), m_buffer(LongestDatagram)
{}

CTftpSocket::~CTftpSocket()
{
    Shutdown();
}

bool CTftpSocket::open(SUdpEndpoint local)
{
    const std::lock_guard lock(m_mutex);
    closeLocked();

    const BQX::CSockAddrIPv4 address(local.ip, local.port);
    const bool bound = m_socket.Open(&address) == 0;
    const int reason = bound ? ENOBUFS : errno;
    // Without a pool, registering reports success but makes no id.
    if (bound && RegisterSock(m_socket, READ_MASK) == 0 && GetOID() != 0)
        return true;
    m_socket.Close();
    errno = reason;
    return false;
}

void CTftpSocket::close()
{
    const std::lock_guard lock(m_mutex);
    closeLocked();
}

void CTftpSocket::closeLocked()
{
    RemoveSock(m_socket);
    m_socket.Close();
}

int CTftpSocket::send(Bytes packet, SUdpEndpoint to)
{
    const BQX::CSockAddrIPv4 address(to.ip, to.port);
    const std::lock_guard lock(m_mutex);
    return m_socket.Send(reinterpret_cast<const char*>(packet.data()), static_cast<uint32_t>(packet.size()), &address);
}

int CTftpSocket::handle_input(int handle)
{
    std::unique_lock lock(m_mutex);
    if (handle != m_socket.GetHandle())
        return 0;

    BQX::CSockAddrIPv4 sender;
    const int size = m_socket.Recv(reinterpret_cast<char*>(m_buffer.data()), LongestDatagram, &sender);
    if (size < 0) {
        if (m_log)
            m_log->add("data socket recv fail.., errNo=%d\n", errno);
        closeLocked();
        return -1;
    }

    lock.unlock();
    if (const Bytes datagram(m_buffer.data(), static_cast<size_t>(size)); size > 0 && datagram.size() <= LongestPacket)
        m_receiver(datagram, {sender.GetIp(), sender.GetPort()});
    return 0;
}

} // namespace Korva::GenICam
