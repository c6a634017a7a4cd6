#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <sys/socket.h>

#include <cstdint>

namespace BQX {

/// Turns host texts into socket addresses and back. Any thread may call it.
class QX_API CGetHostByName {
public:
    static CGetHostByName* Instance();

    /// Waits for the look-ups that are still running and frees their resources. Later calls work as before.
    static void Destroy();

    /// Resolves `host` for `family` (AF_INET or AF_INET6) into the `size` bytes at `out`, which change only on success.
    /// Gives up after `timeoutMs` (0: never), and fails at once while ten other look-ups are running. A dotted IPv4
    /// text needs no look-up and leaves the port in `out` alone.
    static bool GetAddressInfo(const char* host, int family, sockaddr* out, uint32_t size, uint32_t timeoutMs);

    /// Writes the host name of `address`, or its numeric text, to `buffer`.
    static bool GetAddrNameInfo(const sockaddr* address, int length, char* buffer, int bufferLength, bool numeric);

private:
    struct QX_LOCAL Slots;

    CGetHostByName() = default;
    ~CGetHostByName() = default;

    QX_LOCAL static Slots& slots();
    static bool getAddressInfoAsync(const char* host, int family, sockaddr* out, uint32_t size, uint32_t timeoutMs);
};

} // namespace BQX
