#pragma once

#include "sim/firmware/Sensor.h"

namespace Sim {

/// Serves GVCP: discovery, FORCEIP, registers and memory, control access and its heartbeat.
class ControlChannel {
public:
    /// The socket of a connector on which a command came.
    struct Origin {
        size_t connector;
        const Socket Connector::*socket;
    };

    struct Log {
        std::deque<Command> commands;
        std::deque<Write> writes;
    };

    ControlChannel(Board& board, Sensor& sensor, StreamChannel& stream, MessageChannel& messages);

    /// Forgets the controlling host and the answers still owed, and takes up the address of a fresh start.
    void reset();
    bool isControlled() const { return m_controller.has_value(); }
    void setScript(CommandScript script) { m_script = makeHook(std::move(script)); }
    Log& log() { return m_log; }

    void receive(Origin origin, const Datagram& datagram);

    /// Does what is due, and says when to come again.
    Time run(Time now);

private:
    struct Answer {
        uint16_t status = Status::Success;
        Bytes payload = {};
    };

    struct Outgoing {
        Origin origin;
        Endpoint to;
        Bytes datagram;
    };

    bool concernsThisCamera(const Command& command) const;
    Answer execute(const Command& command, Origin origin);
    Answer forceIp(const Command& command);
    Answer readRegisters(const Command& command);
    Answer writeRegisters(const Command& command, Origin origin);
    Answer readMemory(const Command& command);
    Answer writeMemory(const Command& command, Origin origin);
    uint16_t read(const Command& command, uint32_t address, uint32_t size, Bytes& result);
    uint16_t write(const Command& command, Origin origin, Write write);

    void acknowledge(const Command& command, Origin origin, const Answer& answer, const Reply& reply);
    Endpoint answerAddress(const Command& command, Origin origin) const;
    void send(const Outgoing& outgoing) const;

    void configureAddress();
    void releaseControl();
    Time heartbeatDeadline() const;

    Board& m_board;
    Sensor& m_sensor;
    StreamChannel& m_stream;
    MessageChannel& m_messages;
    std::optional<Endpoint> m_controller;
    Time m_lastHeartbeat;
    Hook<CommandScript> m_script;
    std::multimap<Time, Outgoing> m_delayed;
    Log m_log;
};

ResendRequest parseResendRequest(const Command& command);

} // namespace Sim
