/*
 * Converts between CSockAddr and the system's address records, and maps the outcome of system
 * calls to the results that the socket classes return. resultOf and sendResult read errno, so they
 * must directly follow the call they judge.
 */
#include "net/SocketCalls.h"

#include <algorithm>
#include <vector>

namespace BQX {

SystemAddress::SystemAddress(const CSockAddr& address) : length(address.GetAddrLen())
{
    address.GetAddr(&any);
}

bool SystemAddress::isMulticast() const
{
    // IN_MULTICAST expects host byte order, hence ntohl; IPv6 multicast addresses all begin with
    // the byte 0xFF.
    return any.sa_family == AF_INET6 ? v6.sin6_addr.s6_addr[0] == 0xFF : IN_MULTICAST(ntohl(v4.sin_addr.s_addr));
}

bool SystemAddress::storeIn(CSockAddr& out) const
{
    if (any.sa_family == AF_INET && out.GetType() == CSockAddr::typeIPv4)
        return static_cast<CSockAddrIPv4&>(out).SetAddr(v4) == 0;
    if (any.sa_family == AF_INET6 && out.GetType() == CSockAddr::typeIPv6)
        return static_cast<CSockAddrIPv6&>(out).SetAddr(&v6) == 0;
    return false;
}

SystemAddress withFamily(const CSockAddr& address)
{
    SystemAddress record(address);
    record.any.sa_family = address.GetType() == CSockAddr::typeIPv4 ? AF_INET : AF_INET6;
    return record;
}

int resultOf(bool succeeded, const char* failure, DUzEre::CallSite site)
{
    if (!succeeded)
        QX_LOG_AT(site, DUzEre::priorityError, "%s errornum:[%d]", failure, errno);
    return succeeded ? 0 : -1;
}

int sendResult(ssize_t sent, const char* failure, DUzEre::CallSite site)
{
    if (sent >= 0)
        return static_cast<int>(sent);
    return resultOf(mayTryAgain(), failure, site);
}

ssize_t sendGathered(int socket, const iovec* buffers, int count)
{
    // A negative count would convert to a huge vector size below.
    if (count < 0) {
        errno = EINVAL;
        return -1;
    }
    // The library's own iovec is a different type from the system's, so the entries are copied;
    // the data they point to is not.
    std::vector<::iovec> pieces(count);
    std::transform(buffers, buffers + count, pieces.begin(), [](const iovec& buffer) {
        return ::iovec{const_cast<void*>(buffer.iov_base), buffer.iov_len};
    });

    msghdr message{};
    message.msg_iov = pieces.data();
    message.msg_iovlen = pieces.size();
    return ::sendmsg(socket, &message, MSG_NOSIGNAL);
}

} // namespace BQX
