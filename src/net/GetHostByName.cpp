#include "qxsdk/net/GetHostByName.h"

#include "foundation/infra/Print.h"
#include "foundation/utils/NeverDestroyed.h"
#include "net/SocketCalls.h"
#include "qxsdk/infra/Timer.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

namespace BQX {
namespace {

constexpr size_t mostRunningLookUps = 10;

/// The result of getaddrinfo; on success `found` is the first address of the family, if there is one.
int askSystem(const std::string& host, int family, std::optional<SystemAddress>& found)
{
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* first = nullptr;
    const int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &first);
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> answer(first, ::freeaddrinfo);

    for (const addrinfo* entry = first; entry != nullptr && !found; entry = entry->ai_next) {
        if (entry->ai_family == family && entry->ai_addr != nullptr && entry->ai_addrlen <= sizeof(sockaddr_in6)) {
            found.emplace().length = entry->ai_addrlen;
            std::memcpy(&found->v6, entry->ai_addr, entry->ai_addrlen);
        }
    }
    return error;
}

SystemAddress mappedToIPv6(const SystemAddress& ipv4)
{
    SystemAddress mapped;
    mapped.v6.sin6_family = AF_INET6;
    mapped.v6.sin6_addr.s6_addr32[2] = htonl(0xFFFF);
    mapped.v6.sin6_addr.s6_addr32[3] = ipv4.v4.sin_addr.s_addr;
    return mapped;
}

std::optional<SystemAddress> resolve(const std::string& host, int family)
{
    std::optional<SystemAddress> found;
    int error = askSystem(host, family, found);
    if (error != 0 && family == AF_INET6) {
        QX_PRINT_STATIC(Error, "getaddrinfo failed for ipv6, try ipv4, host %s, err %d!\n", host.c_str(), error);
        error = askSystem(host, AF_INET, found);
        if (found)
            found = mappedToIPv6(*found);
    }
    if (error != 0)
        QX_PRINT_STATIC(Error, "getaddrinfo failed, host %s, err %d!\n", host.c_str(), error);
    return found;
}

/// One look-up. The caller and the timer's call share it, so either may be the first to leave.
class Request {
public:
    Request(const char* host, int family) : m_host(host), m_family(family) {}

    void run()
    {
        const std::optional<SystemAddress> address = resolve(m_host, m_family);
        const std::lock_guard lock(m_mutex);
        m_address = address;
        m_done = true;
        m_finished.notify_all();
    }

    bool wait(uint32_t timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        const auto done = [this] { return isDone(); };
        if (timeoutMs != 0)
            return m_finished.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
        m_finished.wait(lock, done);
        return true;
    }

    bool isDone() const { return m_done; }

    /// Only once done.
    const std::optional<SystemAddress>& address() const { return m_address; }

private:
    const std::string m_host;
    const int m_family;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::atomic<bool> m_done = false;
    std::optional<SystemAddress> m_address;
};

} // namespace

struct CGetHostByName::Slots {
    struct Slot {
        std::shared_ptr<Request> request;
        std::unique_ptr<Korva::Infra::CTimer> timer;
    };

    /// False when every slot is busy.
    bool start(const std::shared_ptr<Request>& request)
    {
        // A timer skips a call while its last one has not returned, so each request gets a new one. The old one waits
        // for that return when it is destroyed, after the lock is released.
        Slot slot{request, std::make_unique<Korva::Infra::CTimer>("GetHostByName")};
        const std::lock_guard lock(mutex);
        const auto free = std::ranges::find_if(slots, [](const Slot& s) { return !s.request || s.request->isDone(); });
        if (free == slots.end() || !slot.timer->start([request](uint32_t) { request->run(); }, 0, 0, 0, 0))
            return false;
        std::swap(*free, slot);
        return true;
    }

    void finishAll()
    {
        decltype(slots) taken;
        const std::lock_guard lock(mutex);
        taken.swap(slots);
    }

    std::mutex mutex;
    std::array<Slot, mostRunningLookUps> slots;
};

CGetHostByName::Slots& CGetHostByName::slots()
{
    static Korva::NeverDestroyed<Slots> slots;
    return *slots;
}

CGetHostByName* CGetHostByName::Instance()
{
    static CGetHostByName instance;
    return &instance;
}

void CGetHostByName::Destroy()
{
    slots().finishAll();
}

bool CGetHostByName::GetAddressInfo(const char* host, int family, sockaddr* out, uint32_t size, uint32_t timeoutMs)
{
    const size_t leastSize = family == AF_INET6 ? sizeof(sockaddr_in6) : family == AF_INET ? sizeof(sockaddr_in) : 0;
    if (host == nullptr || *host == '\0' || out == nullptr || size < leastSize) {
        QX_PRINT_STATIC(Error, "GetHostByName failed, bad name or buffer too small, family %d, size %d\n", family,
                        size);
        return false;
    }

    if (const in_addr_t dotted = ::inet_addr(host); family == AF_INET && dotted != INADDR_NONE) {
        auto* record = reinterpret_cast<sockaddr_in*>(out);
        record->sin_family = AF_INET;
        record->sin_addr.s_addr = dotted;
        return true;
    }
    return getAddressInfoAsync(host, family, out, size, timeoutMs);
}

bool CGetHostByName::getAddressInfoAsync(const char* host, int family, sockaddr* out, uint32_t size, uint32_t timeoutMs)
{
    const auto request = std::make_shared<Request>(host, family);
    if (!slots().start(request)) {
        QX_PRINT_STATIC(Warn, "getAddr [%s] failed, there is no more resource to deal the request!\n", host);
        return false;
    }
    if (!request->wait(timeoutMs)) {
        QX_PRINT_STATIC(Error, "getAddr [%s] failed, request timeout! timeout %d\n", host, timeoutMs);
        return false;
    }

    const std::optional<SystemAddress>& address = request->address();
    if (!address) {
        QX_PRINT_STATIC(Error, "getAddr [%s] failed, hostname can't resolved.", host);
        return false;
    }
    if (size < address->length) {
        QX_PRINT_STATIC(Error, "getAddr [%s] failed, the buffer too small, size %d, addr_len %d\n", host, size,
                        address->length);
        return false;
    }
    std::memcpy(out, &address->v6, address->length);
    return true;
}

bool CGetHostByName::GetAddrNameInfo(const sockaddr* address, int length, char* buffer, int bufferLength, bool numeric)
{
    return address != nullptr && buffer != nullptr && length > 0 && bufferLength > 0 &&
           ::getnameinfo(address, length, buffer, bufferLength, nullptr, 0, numeric ? NI_NUMERICHOST : 0) == 0;
}

} // namespace BQX
