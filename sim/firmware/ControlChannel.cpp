/*
 * Takes command datagrams, checks them, executes them against the registers and sends
 * acknowledgements, at once or later. A datagram enters by receive, passes the script and the
 * header checks, goes through execute to a handler, and leaves by acknowledge and send. Register
 * access from the network passes through read and write, which enforce who is in control. The
 * owner calls run repeatedly: it expires the heartbeat, sends the delayed answers that are due,
 * and returns the next time at which it is needed.
 */
#include "sim/firmware/ControlChannel.h"

#include <netinet/in.h>

namespace Sim {

namespace {

constexpr size_t HeaderSize = 8;
constexpr size_t LargestPayload = 544;
constexpr size_t LargestMemoryPiece = 536;
constexpr size_t DiscoverySize = 248;
constexpr size_t ForceIpSize = 56;
constexpr uint32_t AnyAccess = Bit::ExclusiveAccess | Bit::ControlAccess;

Bytes acknowledgeOf(uint16_t status, uint16_t code, uint16_t requestId, ByteView payload)
{
    return Writer().u16(status).u16(code).u16(payload.size()).u16(requestId).bytes(payload).take();
}

template <typename Entry>
void record(std::deque<Entry>& log, Entry entry, size_t limit)
{
    // The entry goes in before the check, so a limit of 0 leaves the log empty.
    log.push_back(std::move(entry));
    if (log.size() > limit)
        log.pop_front();
}

bool isDiscovery(uint16_t code)
{
    return code == Code::Discovery || code == Code::ExtendedDiscovery;
}

} // namespace

// Extended ids put a 64-bit block id at offset 12 and use full 32-bit packet ids. Otherwise the
// block id is the 16 bits at offset 2, and packet ids have 24 bits: 0xFF000005 is read as packet
// 5.
ResendRequest parseResendRequest(const Command& command)
{
    const Bytes& payload = command.payload;
    if (command.flags & Flag::ExtendedId)
        return {getBig(payload, 12, 8), get32(payload, 4), get32(payload, 8)};
    return {get16(payload, 2), get32(payload, 4) & 0xFFFFFF, get32(payload, 8) & 0xFFFFFF};
}

ControlChannel::ControlChannel(Board& board, Sensor& sensor, StreamChannel& stream, MessageChannel& messages)
    : m_board(board), m_sensor(sensor), m_stream(stream), m_messages(messages)
{
    board.memory.define({Reg::HeartbeatTimeout});
    board.memory.define({Reg::ControlConfiguration});
    // Clearing both access bits is how a host gives up control. The check in write lets only the
    // controller get this far while there is one.
    board.memory.define({.address = Reg::Privilege, .onWrite = [this](const Write& write) {
                             if ((write.value() & AnyAccess) == 0)
                                 releaseControl();
                             return Status::Success;
                         }});
}

void ControlChannel::reset()
{
    releaseControl();
    m_delayed.clear();
    m_board.memory.set32(Reg::HeartbeatTimeout, m_board.config.heartbeatTimeout);
    m_board.memory.set32(Reg::ControlConfiguration, 0);
    // Comes after control is released, since a new address replaces the connectors.
    configureAddress();
}

void ControlChannel::configureAddress()
{
    Memory& memory = m_board.memory;
    const CameraConfig& config = m_board.config;
    const uint32_t persistent = memory.get32(Reg::PersistentAddress);
    // The persistent address counts only if it is enabled, nonzero and not multicast; otherwise
    // the configured one applies.
    if ((memory.get32(Reg::IpConfiguration) & Bit::PersistentIp) && persistent != 0 && !IN_MULTICAST(persistent))
        m_board.setAddress(persistent, memory.get32(Reg::PersistentMask), memory.get32(Reg::PersistentGateway));
    else
        m_board.setAddress(ipv4(config.address), ipv4(config.mask), ipv4(config.gateway));
}

// Ends a session in the same way whether the host gave up control, its heartbeat expired or the
// camera restarts. Answers still in m_delayed are left alone; reset clears those.
void ControlChannel::releaseControl()
{
    m_controller.reset();
    m_board.memory.set32(Reg::Privilege, 0);
    m_sensor.stop();
    m_stream.close();
    m_messages.close();
}

// The registers are read on each call, so a changed timeout applies at once. With the last
// heartbeat at 10 s and a timeout of 3000 ms, the deadline is 13 s. Without a controller, with the
// heartbeat disabled or with a timeout of 0 there is none.
Time ControlChannel::heartbeatDeadline() const
{
    const std::chrono::milliseconds timeout(m_board.memory.get32(Reg::HeartbeatTimeout));
    const bool disabled = m_board.memory.get32(Reg::ControlConfiguration) & Bit::HeartbeatDisable;
    return m_controller && !disabled && timeout.count() != 0 ? m_lastHeartbeat + timeout : Never;
}

Time ControlChannel::run(Time now)
{
    if (heartbeatDeadline() <= now) {
        ++m_board.counters.heartbeatExpiries;
        releaseControl();
    }
    // Answers due at the same time leave in the order they were queued, because a multimap keeps
    // insertion order among equal keys.
    while (!m_delayed.empty() && m_delayed.begin()->first <= now)
        send(m_delayed.extract(m_delayed.begin()).mapped());
    // The deadline is worked out anew, as releasing control above may have removed it.
    return std::min(heartbeatDeadline(), m_delayed.empty() ? Never : m_delayed.begin()->first);
}

void ControlChannel::receive(Origin origin, const Datagram& datagram)
{
    const Bytes& bytes = datagram.bytes;
    // Too short or without the key byte, it is not a command, and gets no answer.
    if (bytes.size() < HeaderSize || bytes[0] != CommandKey)
        return;
    const Command command{.code = get16(bytes, 2),
                          .flags = bytes[1],
                          .requestId = get16(bytes, 6),
                          .from = datagram.from,
                          .payload = Bytes(bytes.begin() + HeaderSize, bytes.end()),
                          .time = Clock::now()};
    // Logged before the script runs, so the log also has commands that are ignored or refused.
    record(m_log.commands, command, m_board.config.logLimit);

    const auto script = m_script;
    const Reply reply = script ? (*script)(command) : Reply{};
    if (reply.ignore || !concernsThisCamera(command))
        return;
    // Whatever the controller sends counts as a heartbeat, even a command refused below. Without a
    // controller the comparison is false.
    if (command.from == m_controller)
        m_lastHeartbeat = command.time;

    // The maker's extended discovery announces no payload, and has one.
    const bool lengthAgrees = get16(bytes, 4) == command.payload.size() || command.code == Code::ExtendedDiscovery;
    // A status other than Success from the script stands in for execution: the command is answered
    // with it and changes nothing.
    Answer answer{reply.status};
    if (!lengthAgrees || command.requestId == 0 || command.payload.size() > LargestPayload)
        answer.status = Status::InvalidHeader;
    // A refused write still carries four zero bytes, the same shape as the count that the write
    // handlers return.
    if (answer.status == Status::Success)
        answer = execute(command, origin);
    else if (command.code == Code::WriteRegister || command.code == Code::WriteMemory)
        answer.payload.resize(4);

    // A resend request is never acknowledged, even if it asks for it.
    if ((command.flags & Flag::Acknowledge) && command.code != Code::PacketResend)
        acknowledge(command, origin, answer, reply);
}

bool ControlChannel::concernsThisCamera(const Command& command) const
{
    // The standard has a camera under control discard FORCEIP.
    return command.code != Code::ForceIp || (getBig(command.payload, 2, 6) == m_board.config.mac && !m_controller);
}

ControlChannel::Answer ControlChannel::execute(const Command& command, Origin origin)
{
    switch (command.code) {
    case Code::Discovery:
    // The discovery answer is simply the start of the bootstrap registers, so it shows the current
    // address and names.
    case Code::ExtendedDiscovery: return {Status::Success, m_board.memory.get(Reg::Version, DiscoverySize)};
    case Code::ForceIp: return forceIp(command);
    case Code::ReadRegister: return readRegisters(command);
    case Code::WriteRegister: return writeRegisters(command, origin);
    case Code::ReadMemory: return readMemory(command);
    case Code::WriteMemory: return writeMemory(command, origin);
    case Code::PacketResend: m_stream.resend(parseResendRequest(command)); return {};
    default: return {Status::NotImplemented};
    }
}

ControlChannel::Answer ControlChannel::forceIp(const Command& command)
{
    const uint32_t address = get32(command.payload, 20);
    if (command.payload.size() != ForceIpSize || address >= INADDR_UNSPEC_GROUP)
        return {Status::InvalidParameter};
    // Address 0 makes the camera choose its address again as it does at a restart.
    if (address == 0)
        configureAddress();
    else
        m_board.setAddress(address, get32(command.payload, 36), get32(command.payload, 52));
    return {};
}

ControlChannel::Answer ControlChannel::readRegisters(const Command& command)
{
    if (command.payload.empty() || command.payload.size() % 4 != 0)
        return {Status::InvalidParameter};

    // A camera set to read only the first register answers a request for three with a single
    // value.
    const size_t end = m_board.config.readsFirstRegisterOnly ? 4 : command.payload.size();
    Writer values;
    uint16_t status = Status::Success;
    // Stops at the first failure and returns its status with the values gathered until then.
    for (size_t at = 0; at < end && status == Status::Success; at += 4) {
        Bytes value;
        status = read(command, get32(command.payload, at), 4, value);
        values.bytes(value);
    }
    return {status, values.take()};
}

ControlChannel::Answer ControlChannel::writeRegisters(const Command& command, Origin origin)
{
    const Bytes& pairs = command.payload;
    uint16_t status = pairs.empty() || pairs.size() % 8 != 0 ? Status::InvalidParameter : Status::Success;
    // Counts the pairs that succeeded, which is also the index of a failing one. If the second of
    // three fails, the answer holds its status and 1, the first stays written and the third is not
    // tried.
    size_t written = 0;
    while (status == Status::Success && 8 * written < pairs.size()) {
        const size_t at = 8 * written;
        status = write(command, origin, {get32(pairs, at), Writer().u32(get32(pairs, at + 4)).take()});
        written += status == Status::Success;
    }
    return {status, Writer().u16(0).u16(written).take()};
}

ControlChannel::Answer ControlChannel::readMemory(const Command& command)
{
    const uint16_t size = get16(command.payload, 6);
    Bytes data;
    // The size must lie between 1 and 536. The address is echoed in the answer even when the read
    // is refused.
    const bool isSound = command.payload.size() == 8 && size != 0 && size <= LargestMemoryPiece;
    const uint16_t status = isSound ? read(command, command.address(), size, data) : Status::InvalidParameter;
    return {status, Writer().u32(command.address()).bytes(data).take()};
}

ControlChannel::Answer ControlChannel::writeMemory(const Command& command, Origin origin)
{
    const Bytes& payload = command.payload;
    uint16_t status = Status::InvalidParameter;
    // The first four bytes are the address, so a payload of 20 bytes writes 16.
    if (payload.size() > 4 && payload.size() - 4 <= LargestMemoryPiece)
        status = write(command, origin, {command.address(), Bytes(payload.begin() + 4, payload.end())});
    return {status, Writer().u16(0).u16(status == Status::Success ? payload.size() - 4 : 0).take()};
}

uint16_t ControlChannel::read(const Command& command, uint32_t address, uint32_t size, Bytes& result)
{
    // Other hosts may read while someone is in control, unless that access is exclusive.
    const bool isExclusive = m_board.memory.get32(Reg::Privilege) & Bit::ExclusiveAccess;
    if (isExclusive && m_controller && command.from != m_controller)
        return Status::AccessDenied;
    return m_board.memory.read(address, size, result);
}

uint16_t ControlChannel::write(const Command& command, Origin origin, Write write)
{
    // Decided before the write, because m_controller changes below. Without a controller the
    // privilege register is the only one that can be written; with one, other hosts are refused
    // there too.
    const bool asksForControl = !m_controller && write.address == Reg::Privilege;
    if (command.from != m_controller && !asksForControl)
        return Status::AccessDenied;

    // Set before the write, so that a register's handler can already use it.
    m_board.commandSender = command.from;
    const uint16_t status = m_board.memory.write(write);
    if (status != Status::Success)
        return status;
    // Control is granted only after memory has accepted the value. From here on the stream and
    // events leave by the connector on which this command came.
    if (asksForControl && (write.value() & AnyAccess) != 0) {
        m_controller = command.from;
        m_lastHeartbeat = command.time;
        m_board.hostConnector = origin.connector;
    }
    record(m_log.writes, std::move(write), m_board.config.logLimit);
    return status;
}

void ControlChannel::acknowledge(const Command& command, Origin origin, const Answer& answer, const Reply& reply)
{
    const Endpoint to = answerAddress(command, origin);
    // The broadcast socket is bound to no particular address, so answers go out from the control
    // socket, which has the camera's own.
    if (origin.socket == &Connector::broadcasts)
        origin.socket = &Connector::control;
    const auto post = [&](Bytes datagram) {
        // The delay counts from the arrival of the command, not from now.
        if (reply.delay.count() == 0)
            send({origin, to, std::move(datagram)});
        else
            m_delayed.emplace(command.time + reply.delay, Outgoing{origin, to, std::move(datagram)});
    };

    // The pending notice goes out at once, whatever the delay, and is not tampered with.
    if (reply.pending.count() != 0) {
        const Bytes time = Writer().u16(0).u16(static_cast<uint64_t>(reply.pending.count())).take();
        send({origin, to, acknowledgeOf(Status::Success, Code::PendingAck, command.requestId, time)});
    }

    // An acknowledgement has the command's code plus one; extended discovery is answered as the
    // plain one.
    const uint16_t code = (isDiscovery(command.code) ? Code::Discovery : command.code) + 1;
    // Request 7 first gets an answer numbered 6, which the host should recognise as not its own.
    if (reply.staleFirst)
        post(acknowledgeOf(answer.status, code, command.requestId - 1, answer.payload));
    Bytes datagram = acknowledgeOf(answer.status, code, command.requestId, answer.payload);
    if (reply.tamper)
        reply.tamper(datagram);
    // With copies at 0 the real answer never leaves, as if it were lost.
    for (unsigned i = 0; i < reply.copies; ++i)
        post(datagram);
}

/// A host on another subnet that came by broadcast can be reached only by broadcast.
Endpoint ControlChannel::answerAddress(const Command& command, Origin origin) const
{
    Memory& memory = m_board.memory;
    const bool isForeign = (command.from.address ^ memory.get32(Reg::CurrentAddress)) & memory.get32(Reg::CurrentMask);
    if (isForeign && origin.socket == &Connector::broadcasts && (command.flags & Flag::AllowBroadcast))
        return {INADDR_BROADCAST, command.from.port};
    return command.from;
}

void ControlChannel::send(const Outgoing& outgoing) const
{
    // The origin is an index and a member pointer, not a socket, so an answer still finds its way
    // after setAddress has replaced the connectors, as with FORCEIP. The online check is made now,
    // so a delayed answer that comes due while the camera is down is dropped.
    const Connector& connector = *m_board.connectors[outgoing.origin.connector];
    if (m_board.isOnline())
        (connector.*outgoing.origin.socket).send(outgoing.to, outgoing.datagram);
}

} // namespace Sim
