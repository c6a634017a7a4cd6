#include "qxsdk/net/SockAddr.h"

#include "net/SocketCalls.h"
#include "qxsdk/net/GetHostByName.h"

#include <algorithm>
#include <cstring>

namespace BQX {
namespace {

struct PortRange {
    uint16_t first;
    uint16_t last;
};

constexpr PortRange reservedPorts[] = {{0, 1024},    {1900, 1900}, {3800, 3800},   {5000, 5000},   {5050, 5050},
                                       {8090, 8121}, {9999, 9999}, {37776, 37778}, {37780, 37880}, {39999, 39999}};

char* numericText(const CSockAddr& address, char* buffer, uint32_t length, uint32_t leastLength)
{
    if (buffer == nullptr || length < leastLength)
        return nullptr;
    const SystemAddress record(address);
    if (!CGetHostByName::GetAddrNameInfo(&record.any, record.length, buffer, length, true))
        buffer[0] = '\0';
    buffer[length - 1] = '\0';
    return buffer;
}

} // namespace

CSockAddr::CSockAddr(uint32_t type) : m_type(type) {}

CSockAddr::~CSockAddr() = default;

uint32_t CSockAddr::GetType() const
{
    return m_type;
}

bool CSockAddr::IsReserved() const
{
    return m_type == typeIPv4 && std::ranges::any_of(reservedPorts, [port = GetPort()](PortRange range) {
               return port >= range.first && port <= range.last;
           });
}

CSockAddrIPv4::CSockAddrIPv4() : CSockAddr(typeIPv4) {}

CSockAddrIPv4::CSockAddrIPv4(const sockaddr_in& record) : CSockAddr(typeIPv4), m_record(record) {}

CSockAddrIPv4::CSockAddrIPv4(uint32_t ip, uint16_t port) : CSockAddrIPv4()
{
    SetAddr(ip, port);
}

CSockAddrIPv4::CSockAddrIPv4(const char* host, uint16_t port) : CSockAddrIPv4()
{
    SetAddr(host, port);
}

CSockAddrIPv4::CSockAddrIPv4(const CSockAddrIPv4& other) : CSockAddrIPv4(other.GetIp(), other.GetPort()) {}

CSockAddrIPv4& CSockAddrIPv4::operator=(const CSockAddrIPv4& other)
{
    if (this != &other)
        SetAddr(other.GetIp(), other.GetPort());
    return *this;
}

bool CSockAddrIPv4::operator==(const CSockAddrIPv4& other) const
{
    return IsValid() && GetIp() == other.GetIp() && GetPort() == other.GetPort();
}

sockaddr* CSockAddrIPv4::GetAddr(sockaddr* out) const
{
    std::memcpy(out, &m_record, sizeof m_record);
    return out;
}

uint32_t CSockAddrIPv4::GetAddrLen() const
{
    return sizeof m_record;
}

char* CSockAddrIPv4::GetIpStr(char* buffer, uint32_t length) const
{
    return numericText(*this, buffer, length, sizeof "255.255.255.255");
}

uint16_t CSockAddrIPv4::GetPort() const
{
    return ntohs(m_record.sin_port);
}

bool CSockAddrIPv4::IsValid() const
{
    return GetIp() != INADDR_NONE || GetPort() != 0;
}

uint32_t CSockAddrIPv4::GetIp() const
{
    return ntohl(m_record.sin_addr.s_addr);
}

int CSockAddrIPv4::SetAddr(const sockaddr_in& record)
{
    m_record = record;
    return 0;
}

int CSockAddrIPv4::SetAddr(uint32_t ip, uint16_t port)
{
    SetIp(ip);
    return SetPort(port);
}

int CSockAddrIPv4::SetAddr(const char* host, uint16_t port)
{
    return SetIp(host) == 0 ? SetPort(port) : -1;
}

int CSockAddrIPv4::SetIp(uint32_t ip)
{
    m_record.sin_family = AF_INET;
    m_record.sin_addr.s_addr = htonl(ip);
    return 0;
}

int CSockAddrIPv4::SetIp(const char* host)
{
    if (host == nullptr || *host == '\0')
        return SetIp(INADDR_ANY);

    SystemAddress found;
    const bool resolved = CGetHostByName::GetAddressInfo(host, AF_INET, &found.any, sizeof found.v4, lookUpTimeoutMs);
    SetIp(resolved ? ntohl(found.v4.sin_addr.s_addr) : INADDR_NONE);
    return resolved ? 0 : -1;
}

int CSockAddrIPv4::SetPort(uint16_t port)
{
    m_record.sin_port = htons(port);
    return 0;
}

CSockAddrIPv6::CSockAddrIPv6() : CSockAddr(typeIPv6) {}

CSockAddrIPv6::CSockAddrIPv6(const char* host, uint16_t port) : CSockAddrIPv6()
{
    SetAddr(host, port);
}

CSockAddrIPv6::CSockAddrIPv6(const sockaddr_in6* record) : CSockAddrIPv6()
{
    SetAddr(record);
}

CSockAddrIPv6::CSockAddrIPv6(const CSockAddrIPv6& other) : CSockAddrIPv6(&other.m_record) {}

CSockAddrIPv6& CSockAddrIPv6::operator=(const CSockAddrIPv6& other)
{
    SetAddr(&other.m_record);
    return *this;
}

bool CSockAddrIPv6::operator==(const CSockAddrIPv6& other) const
{
    return IsValid() && m_record.sin6_family == other.m_record.sin6_family && GetPort() == other.GetPort() &&
           std::ranges::equal(m_record.sin6_addr.s6_addr, other.m_record.sin6_addr.s6_addr);
}

sockaddr* CSockAddrIPv6::GetAddr(sockaddr* out) const
{
    std::memcpy(out, &m_record, sizeof m_record);
    return out;
}

uint32_t CSockAddrIPv6::GetAddrLen() const
{
    return sizeof m_record;
}

char* CSockAddrIPv6::GetIpStr(char* buffer, uint32_t length) const
{
    return numericText(*this, buffer, length, sizeof "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff");
}

uint16_t CSockAddrIPv6::GetPort() const
{
    return ntohs(m_record.sin6_port);
}

bool CSockAddrIPv6::IsValid() const
{
    return GetPort() != 0 && !std::ranges::equal(m_record.sin6_addr.s6_addr, in6addr_any.s6_addr);
}

int CSockAddrIPv6::SetAddr(const char* host, uint16_t port)
{
    m_record = {};
    return SetIp(host) == 0 ? SetPort(port) : -1;
}

int CSockAddrIPv6::SetAddr(const sockaddr_in6* record)
{
    if (record == nullptr || record->sin6_family != AF_INET6)
        return -1;
    m_record = *record;
    return 0;
}

int CSockAddrIPv6::SetIp(const char* host)
{
    const uint16_t port = GetPort();
    bool resolved = true;
    if (host == nullptr) {
        m_record.sin6_addr = in6addr_any;
    } else {
        resolved = CGetHostByName::GetAddressInfo(host, AF_INET6, reinterpret_cast<sockaddr*>(&m_record),
                                                  sizeof m_record, lookUpTimeoutMs);
    }
    SetPort(port);
    return resolved ? 0 : -1;
}

int CSockAddrIPv6::SetPort(uint16_t port)
{
    m_record.sin6_family = AF_INET6;
    m_record.sin6_port = htons(port);
    return 0;
}

} // namespace BQX
