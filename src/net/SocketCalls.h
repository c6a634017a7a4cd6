#pragma once

#include "log/Log.h"
#include "qxsdk/net/Sock.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <memory>

namespace BQX {

inline constexpr uint32_t lookUpTimeoutMs = 2000;

/// An address of either family, as the system's calls take and give it.
struct SystemAddress {
    union {
        sockaddr_in6 v6{};
        sockaddr_in v4;
        sockaddr any;
    };
    socklen_t length = sizeof v6;

    SystemAddress() = default;
    explicit SystemAddress(const CSockAddr& address);

    bool isMulticast() const;

    /// False, with `out` unchanged, when it is of the other family.
    bool storeIn(CSockAddr& out) const;
};

inline bool isInternet(const CSockAddr& address)
{
    return address.GetType() == CSockAddr::typeIPv4 || address.GetType() == CSockAddr::typeIPv6;
}

/// An address that was never set has no family, which connect would take for a request to disconnect.
SystemAddress withFamily(const CSockAddr& address);

template <typename Value>
bool setOption(int socket, int level, int option, const Value& value)
{
    return ::setsockopt(socket, level, option, &value, sizeof value) == 0;
}

/// Whether the call that has just failed was only interrupted or would have blocked.
inline bool mayTryAgain()
{
    return errno == EINTR || errno == EAGAIN;
}

/// Turns the outcome of a system call into a result, logging `failure` with errno.
int resultOf(bool succeeded, const char* failure, DUzEre::CallSite site = {});

/// The count that a send gave, 0 when it may be tried again, or else -1 with `failure` logged.
int sendResult(ssize_t sent, const char* failure, DUzEre::CallSite site = {});

/// One gathering send to the connected peer, which raises no SIGPIPE. The result and errno are those of sendmsg.
ssize_t sendGathered(int socket, const iovec* buffers, int count);

} // namespace BQX
