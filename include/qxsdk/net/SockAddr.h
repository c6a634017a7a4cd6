#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <netinet/in.h>

#include <cstdint>

namespace BQX {

/// A socket address. Addresses are values; numbers cross this interface in host byte order. Unless said otherwise an
/// int result is 0 for success and -1 for failure. A host text may be a name, whose look-up takes up to two seconds.
class QX_API CSockAddr {
public:
    enum Type : uint32_t { typeNone = 0, typeIPv4 = 1, typeIPv6 = 2 };

    virtual ~CSockAddr();

    /// Copies GetAddrLen() bytes of the system's record to `out` and returns `out`.
    virtual sockaddr* GetAddr(sockaddr* out) const = 0;
    virtual uint32_t GetAddrLen() const = 0;

    /// Writes the numeric text and returns `buffer`; null when it is shorter than 16 (IPv4) or 40 (IPv6) bytes.
    virtual char* GetIpStr(char* buffer, uint32_t length) const = 0;
    virtual uint16_t GetPort() const = 0;
    virtual bool IsValid() const = 0;

    uint32_t GetType() const;

    /// Whether this is an IPv4 address whose port the library keeps off limits.
    bool IsReserved() const;

protected:
    explicit CSockAddr(uint32_t type = typeNone);
    CSockAddr(const CSockAddr&) = default;
    CSockAddr& operator=(const CSockAddr&) = default;

private:
    uint32_t m_type;
};

class QX_API CSockAddrIPv4 : public CSockAddr {
public:
    CSockAddrIPv4();
    CSockAddrIPv4(const sockaddr_in& record);
    CSockAddrIPv4(uint32_t ip, uint16_t port);

    /// Not IsValid() when `host` cannot be resolved.
    CSockAddrIPv4(const char* host, uint16_t port);

    CSockAddrIPv4(const CSockAddrIPv4& other);
    CSockAddrIPv4& operator=(const CSockAddrIPv4& other);

    /// Addresses that are not valid equal nothing.
    bool operator==(const CSockAddrIPv4& other) const;

    sockaddr* GetAddr(sockaddr* out) const override;
    uint32_t GetAddrLen() const override;
    char* GetIpStr(char* buffer, uint32_t length) const override;
    uint16_t GetPort() const override;

    /// False only for 255.255.255.255 with port 0, which a failed look-up leaves.
    bool IsValid() const override;

    uint32_t GetIp() const;
    int SetAddr(const sockaddr_in& record);
    int SetAddr(uint32_t ip, uint16_t port);
    int SetAddr(const char* host, uint16_t port);
    int SetIp(uint32_t ip);

    /// A null or empty text gives 0.0.0.0; one that cannot be resolved gives 255.255.255.255 and -1.
    int SetIp(const char* host);
    int SetPort(uint16_t port);

private:
    sockaddr_in m_record{};
};

class QX_API CSockAddrIPv6 : public CSockAddr {
public:
    CSockAddrIPv6();

    /// Not IsValid() when `host` cannot be resolved.
    CSockAddrIPv6(const char* host, uint16_t port);
    explicit CSockAddrIPv6(const sockaddr_in6* record);
    CSockAddrIPv6(const CSockAddrIPv6& other);

    /// An address that was never set leaves this one as it is.
    CSockAddrIPv6& operator=(const CSockAddrIPv6& other);

    /// Compares address and port. Addresses that are not valid equal nothing.
    bool operator==(const CSockAddrIPv6& other) const;

    sockaddr* GetAddr(sockaddr* out) const override;
    uint32_t GetAddrLen() const override;
    char* GetIpStr(char* buffer, uint32_t length) const override;
    uint16_t GetPort() const override;

    /// True when neither the address nor the port is zero.
    bool IsValid() const override;

    int SetAddr(const char* host, uint16_t port);

    /// Refuses null and a record of another family.
    int SetAddr(const sockaddr_in6* record);

    /// A null text gives "::". A host that has only an IPv4 address gives its mapped form.
    int SetIp(const char* host);
    int SetPort(uint16_t port);

private:
    sockaddr_in6 m_record{};
};

} // namespace BQX
