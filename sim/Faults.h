#pragma once

#include "sim/Protocol.h"
#include "sim/Socket.h"

#include <functional>

namespace Sim {

/// Rewrites a datagram, header included, just before it leaves: the way to lie about lengths and counts.
using Tamper = std::function<void(Bytes& datagram)>;

/// A GVCP command as the camera received it.
struct Command {
    uint16_t code = 0;
    uint8_t flags = 0;
    uint16_t requestId = 0;
    Endpoint from;
    Bytes payload; ///< all that follows the header
    std::chrono::steady_clock::time_point time;

    /// The first address of a register or memory command.
    uint32_t address() const { return get32(payload, 0); }
};

/// How the camera treats one command. The default is to behave.
struct Reply {
    bool ignore = false;                    ///< the command is lost: neither executed nor answered
    uint16_t status = Status::Success;      ///< any other refuses the command with that status
    unsigned copies = 1;                    ///< of the answer; 0 executes the command and loses the answer
    std::chrono::milliseconds pending = {}; ///< when not 0, a pending acknowledge announces this time at once
    std::chrono::milliseconds delay = {};   ///< of the answer; the camera serves other commands meanwhile
    bool staleFirst = false;                ///< the answer follows a copy of itself with the previous request id
    Tamper tamper = {};
};

using CommandScript = std::function<Reply(const Command&)>;

/// A stream packet about to be sent. The leader has id 0, and the trailer the last.
struct Packet {
    uint64_t blockId = 0;
    uint32_t id = 0;
    uint32_t trailerId = 0;
    bool resent = false;

    bool isLeader() const { return id == 0; }
    bool isTrailer() const { return id == trailerId; }
};

/// What becomes of one stream packet. The default is to send it.
struct Fate {
    unsigned copies = 1; ///< 0 drops the packet, 2 doubles it
    /// This many later packets overtake it, those of the next frame too; it leaves earlier if no frame is to follow.
    unsigned overtakenBy = 0;
    std::chrono::milliseconds delay = {}; ///< the stream stalls for this long before the packet; resends go on
    /// With a delay, the stall ends as soon as this holds: it is asked at once and after every command. It runs as
    /// a script does.
    std::function<bool()> until = {};
    Tamper tamper = {};
};

inline const Fate Dropped{.copies = 0};
inline const Fate Doubled{.copies = 2};

using PacketScript = std::function<Fate(const Packet&)>;

/// A row of a table of faults: `camera.setPacketFaults({{1, 5, Sim::Dropped}, {2, 0, {.overtakenBy = 3}}});`
struct PacketFault {
    static constexpr uint64_t AnyBlock = UINT64_MAX;
    static constexpr uint32_t AnyPacket = UINT32_MAX;
    static constexpr uint32_t Trailer = UINT32_MAX - 1;

    uint64_t blockId = AnyBlock;
    uint32_t packetId = AnyPacket;
    Fate fate = {};
    bool resentToo = false; ///< with Dropped: the packet is lost for good
};

} // namespace Sim
