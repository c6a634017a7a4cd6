#pragma once

#include "sim/Bytes.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

struct sockaddr_in;

namespace Sim {

/// Between dotted text and a number in host order. A malformed text throws.
uint32_t ipv4(const std::string& dotted);
std::string dotted(uint32_t address);

/// Returns the result of a system call, or throws std::system_error if it is negative.
int checked(long result, const char* what);

struct Endpoint {
    uint32_t address = 0; ///< host order
    uint16_t port = 0;

    bool operator==(const Endpoint&) const = default;
};

sockaddr_in toSocketAddress(Endpoint endpoint);

struct Datagram {
    Endpoint from;
    Bytes bytes;
};

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Descriptor();

    int get() const { return m_fd; }

private:
    int m_fd = -1;
};

/// A UDP socket that may broadcast, in the network namespace of the thread that makes it. Bound to an adapter, it
/// sends and receives only there, and may share its port with sockets bound to other adapters.
class Socket {
public:
    explicit Socket(Endpoint local, const std::string& adapter = {});

    int fd() const { return m_fd.get(); }
    Endpoint local() const;

    void setOption(int level, int name, int value) const;
    bool send(Endpoint to, ByteView bytes) const;
    /// Sends from `from`, one of the host's own addresses; with 0 the system chooses, as above.
    bool send(Endpoint to, ByteView bytes, uint32_t from) const;
    std::optional<Datagram> receive(std::chrono::milliseconds timeout) const;

private:
    Descriptor m_fd;
};

} // namespace Sim
