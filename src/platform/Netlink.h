#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace Korva::Platform {

/// One message of the kernel's routing socket: a fixed header that depends on the type, then attributes.
class NetlinkMessage {
public:
    NetlinkMessage(uint16_t type, std::span<const uint8_t> payload)
        : m_type(type), m_payload(payload.begin(), payload.end())
    {}

    uint16_t type() const { return m_type; }

    template <typename Header>
    Header header() const
    {
        return as<Header>(m_payload).value_or(Header{});
    }

    /// The attribute's bytes; empty when the message has none of that type.
    template <typename Header>
    std::span<const uint8_t> attribute(uint16_t type) const
    {
        return findAttribute(sizeof(Header), type);
    }

    template <typename T>
    static std::optional<T> as(std::span<const uint8_t> bytes)
    {
        if (bytes.size() < sizeof(T))
            return std::nullopt;
        T value;
        std::memcpy(&value, bytes.data(), sizeof value);
        return value;
    }

private:
    std::span<const uint8_t> findAttribute(size_t headerSize, uint16_t type) const;

    uint16_t m_type;
    std::vector<uint8_t> m_payload;
};

/// The messages in one datagram of a routing socket.
std::vector<NetlinkMessage> splitNetlinkMessages(std::span<const uint8_t> datagram);

/// The kernel's whole answer to a dump request such as RTM_GETLINK. Throws std::system_error.
std::vector<NetlinkMessage> netlinkDump(uint16_t request, uint8_t family);

} // namespace Korva::Platform
