#pragma once

#include "sim/Socket.h"
#include "sim/firmware/Block.h"

namespace Sim {

/// Packets that leave in one system call, which the kernel cuts apart again (UDP_SEGMENT). All have one size, but for
/// a shorter last one. Their data is not copied.
class Burst {
public:
    bool empty() const { return m_packets.empty(); }
    bool hasRoomFor(const WirePacket& packet) const;
    void add(const WirePacket& packet) { m_packets.push_back(packet); }
    void sendTo(const Socket& socket, Endpoint destination) const;
    void clear() { m_packets.clear(); }

private:
    std::vector<WirePacket> m_packets;
};

} // namespace Sim
