#include "qxsdk/net/Sock.h"

#include "log/Log.h"
#include "net/SocketCalls.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

namespace BQX {
namespace {

int readAddress(int (*query)(int, sockaddr*, socklen_t*), int socket, CSockAddr* out)
{
    SystemAddress address;
    return out != nullptr && query(socket, &address.any, &address.length) == 0 && address.storeIn(*out) ? 0 : -1;
}

} // namespace

CSock::CSock() : CSock(invalidHandle, typeOther) {}

CSock::CSock(int handle, uint32_t type) : m_sockfd(handle), m_type(type) {}

CSock::~CSock()
{
    CSock::Close();
}

int CSock::Close()
{
    return m_sockfd >= 0 ? ::close(Detach()) : -1;
}

int CSock::Attach(int handle)
{
    if (IsValid())
        return -1;
    m_sockfd = handle;
    return set_block_opt();
}

int CSock::Detach()
{
    return std::exchange(m_sockfd, invalidHandle);
}

int CSock::GetHandle() const
{
    return m_sockfd;
}

bool CSock::IsValid() const
{
    return m_sockfd != invalidHandle;
}

uint32_t CSock::GetType() const
{
    return m_type;
}

bool CSock::GetBlockOpt() const
{
    return m_blocking;
}

void CSock::SetBlockOpt(bool blocking)
{
    if (std::exchange(m_blocking, blocking) != blocking)
        set_block_opt();
}

int CSock::GetLocalAddr(CSockAddr* out) const
{
    return readAddress(::getsockname, m_sockfd, out);
}

int CSock::GetRemoteAddr(CSockAddr* out) const
{
    return readAddress(::getpeername, m_sockfd, out);
}

int CSock::set_block_opt()
{
    int nonBlocking = m_blocking ? 0 : 1;
    if (m_sockfd < 0 || ::ioctl(m_sockfd, FIONBIO, &nonBlocking) == 0)
        return 0;
    QX_LOG_ERROR("set socket block failed! errornum:[%d]", errno);
    return -1;
}

} // namespace BQX
