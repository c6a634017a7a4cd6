#pragma once

#include "platform/UniqueFd.h"

#include <cstdint>
#include <span>

namespace Korva::Platform {

/// Sends UDP datagrams from any port, also from one that another socket holds. It receives nothing.
class RawUdpSender {
public:
    /// In host byte order.
    struct Endpoint {
        uint32_t address = 0;
        uint16_t port = 0;
    };

    /// Only this needs CAP_NET_RAW. Index 0 leaves the adapter to the routing table. Throws std::system_error.
    explicit RawUdpSender(unsigned adapterIndex);

    /// Never blocks. The source address 0 stands for the adapter's.
    bool send(Endpoint from, Endpoint to, std::span<const uint8_t> payload) const;

private:
    UniqueFd m_socket;
};

} // namespace Korva::Platform
