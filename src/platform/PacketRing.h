#pragma once

#include "platform/Wait.h"

#include <cstdint>
#include <optional>
#include <span>

namespace Korva::Platform {

/// Receives the IPv4 packets for one UDP port through memory that is shared with the kernel, so that reading them takes
/// no system call. Each packet can be read as soon as it has arrived. The ring gets copies, taken before the firewall
/// and before any check, and it does not join fragments. One thread uses it at a time.
class PacketRing {
public:
    struct Packet {
        std::span<const uint8_t> bytes; ///< from the IP header on; cut off if too long for the ring
        bool checksumIsGood = false;    ///< the kernel or the adapter vouches for the UDP checksum
    };

    static constexpr size_t ringSize = 32 << 20; ///< some 25 ms at 10 Gbit/s

    /// Whether the process may make one, which takes CAP_NET_RAW.
    static bool isPermitted();

    /// Only this needs the capability. Index 0 stands for all adapters. Throws std::system_error.
    PacketRing(unsigned adapterIndex, uint16_t port);
    ~PacketRing();

    /// Lets packets with up to `maxPayload` bytes of UDP payload into an empty ring. Throws std::system_error.
    void start(size_t maxPayload);
    void stop();

    /// The oldest packet, which stays valid and in place until pop().
    std::optional<Packet> front() const;
    void pop();

    /// Waits until there is a packet. May give `ready` without one.
    WaitResult wait(Deadline deadline, const WakeEvent& wake);
    /// Readable when wait() would end.
    int fd() const { return m_socket.get(); }
    /// An adapter that goes down leaves an error, which makes the descriptor readable until it has been read.
    void clearError();

private:
    void map(size_t slotSize);
    void unmap();
    uint8_t* currentSlot() const;

    const unsigned m_adapterIndex;
    const uint16_t m_port;
    UniqueFd m_socket;
    uint8_t* m_memory = nullptr;
    size_t m_slotSize = 0;
    size_t m_block = 0;  ///< the current slot's block,
    size_t m_offset = 0; ///< and its place in it
};

} // namespace Korva::Platform
