#pragma once

#include "sim/CameraConfig.h"
#include "sim/Faults.h"
#include "sim/Frame.h"

#include <memory>

namespace Sim {

class Link;

/// A register or memory write that the camera accepted. A command with several registers gives one each.
struct Write {
    uint32_t address = 0;
    Bytes bytes; ///< as on the wire

    uint32_t value() const { return get32(bytes, 0); }
    bool operator==(const Write&) const = default;
};

struct ResendRequest {
    uint64_t blockId = 0;
    uint32_t firstPacket = 0;
    uint32_t lastPacket = 0;

    bool operator==(const ResendRequest&) const = default;
};

struct Event {
    uint16_t id = EventId::Test;
    uint64_t blockId = 0;
    uint64_t timestamp = 0; ///< 0: the camera's clock
    Bytes data = {};        ///< any makes it an EVENTDATA command
    uint16_t channel = 0xFFFF;
};

/// Since the camera was made.
struct Counters {
    uint64_t framesSent = 0; ///< frames whose trailer has had its turn, whatever the faults did to them
    uint64_t packetsSent = 0;
    uint64_t packetsDropped = 0; ///< by a script or random loss
    uint64_t packetsResent = 0;  ///< asked for and available, whatever the faults then did to them
    uint64_t resendRequests = 0;
    uint64_t testPackets = 0;
    uint64_t eventsSent = 0; ///< commands, without their repetitions
    uint64_t eventsAcknowledged = 0;
    uint64_t heartbeatExpiries = 0;
    std::chrono::steady_clock::time_point lastTrailer; ///< just before the latest frame's last packets were sent
};

/// A range of the camera's address space, for Camera::define.
struct Region {
    uint32_t address = 0;
    uint32_t size = 4;
    bool writable = true;
    /// Runs after the host's bytes were stored. Any status but Success refuses the write and undoes it.
    std::function<uint16_t(const Write&)> onWrite = {};
    /// Runs before the host reads, and may poke what it is to get.
    std::function<void(uint32_t address, uint32_t size)> onRead = {};
};

/// A GigE Vision camera with one stream channel and a message channel; Rig makes them. Protocol.h has its registers,
/// Camera.xml its features, Picture.h the check of its frames.
///
/// It keeps the standard's rules: only the socket that wrote the privilege register may write; control expires with
/// the heartbeat time-out; releasing or losing control closes both channels and stops the acquisition.
///
/// Every call may come from any thread. Scripts and hooks run on the camera's one thread, under its
/// lock. They may call the camera back, except to wait; one that has been replaced is not running any more.
class Camera {
public:
    Camera(Link& link, CameraConfig config);
    ~Camera();

    const CameraConfig& config() const;
    std::string address() const; ///< the current one, which FORCEIP changes
    std::string mac() const;     ///< "02:51:58:00:00:01"

    // Power and cables. See also Link::setCable.

    /// Makes the camera reachable through a further link, under the same address.
    void plugInto(Link& link);
    /// A silent camera hears and sends nothing, but lives on: its heartbeat timer runs and its frames are lost.
    void setSilent(bool silent);
    /// A power cycle that takes `downFor`; the call returns at once. Control, channels, settings and a forced address
    /// are lost; the user name, the persistent address, user sets, committed user data and defined regions are kept.
    void restart(std::chrono::milliseconds downFor = {});

    // Memory, behind the host's back: no access check, no side effect, no log entry. The next frame follows it.

    uint32_t peek(uint32_t address) const;
    Bytes peek(uint32_t address, size_t size) const;
    void poke(uint32_t address, uint32_t value);
    void poke(uint32_t address, ByteView bytes);
    void pokeText(uint32_t address, const std::string& text); ///< with its terminator

    /// Writes a register with its side effects, as the controlling host would, and returns the status.
    uint16_t write(uint32_t address, uint32_t value);

    /// Adds registers or memory, or takes over some of the camera's own. Reg::Spare is free.
    void define(Region region);

    // What the host did.

    std::vector<Command> commands() const;
    std::vector<Command> commands(uint16_t code) const;
    std::vector<Write> writes() const;
    std::vector<uint32_t> writesTo(uint32_t address) const; ///< the values, oldest first
    std::vector<ResendRequest> resendRequests() const;
    void clearLog();

    /// The file that the latest complete upgrade fetched; empty before.
    Bytes firmwareImage() const;

    Counters counters() const;
    bool isControlled() const;
    bool isAcquiring() const;

    /// Waits until the condition holds, which is tested after every command, event and frame. False on time-out.
    bool waitUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

    // Frames. After AcquisitionStart they come by themselves, or with `triggered` one for each trigger.

    /// Sends that many frames now, acquiring or not, and returns when they have left. False, at once, if the stream
    /// channel is closed.
    bool sendFrames(unsigned count = 1);
    /// A pulse on an input line (1 or 2), which triggers a frame if TriggerMode and TriggerSource say so.
    void pulseLine(unsigned line = 1);
    void setNextBlockId(uint64_t blockId);
    /// The hook sees each frame before it is sent, payload included, and may change all of it: to compress it, to
    /// exceed PayloadSize, to lie in the leader.
    void setFrameHook(std::function<void(Frame&)> hook);
    /// Sends any bytes from the stream channel's port to its destination. False if the channel is closed.
    bool sendOnStreamChannel(ByteView datagram);

    // Events. They queue, and each command is repeated until it is acknowledged, as MCTT and MCRC say.

    /// False if the message channel is closed. EventNotification is not consulted.
    bool sendEvent(const Event& event);
    /// Several events in one command.
    bool sendEvents(const std::vector<Event>& events, bool extendedIds = false, const Tamper& tamper = {});

    // Faults. An empty script ends them.

    void setCommandScript(CommandScript script);
    void setPacketScript(PacketScript script);
    /// A script from a table, in which the first matching row decides.
    void setPacketFaults(std::vector<PacketFault> table);
    /// Loses stream packets at random, resent ones too, on top of the script.
    void setPacketLoss(double probability, uint32_t seed = 1);

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace Sim
