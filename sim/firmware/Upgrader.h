#pragma once

#include "sim/firmware/Board.h"

namespace Sim {

/// The upgrade registers, and the TFTP client that fetches the new firmware.
class Upgrader {
public:
    explicit Upgrader(Board& board);

    /// A power cycle locks the camera again and ends a transfer. The progress of a whole file survives it.
    void reset();
    /// What comes to the port of the file transfers: TFTP, or a piece of a pushed transfer.
    void receive(const Datagram& datagram);

    /// Does what is due, and says when to come again.
    Time run(Time now);

    const Bytes& image() const { return m_image; }

private:
    uint32_t accessValue() const;
    uint16_t start();
    uint16_t openPush(uint32_t length);
    void takePiece(const Datagram& datagram);
    void answerPush();
    void transmitSoon(Bytes packet);
    void report(uint8_t state, size_t percent);

    Board& m_board;
    Bytes m_image;
    bool m_unlocked = false;

    Endpoint m_server;
    Bytes m_received;
    uint16_t m_block = 0;
    Bytes m_packet; ///< the request or the latest acknowledge, repeated until it is answered; empty when idle
    unsigned m_transmissions = 0;
    Time m_due;

    // A transfer that the host pushes.
    std::optional<Endpoint> m_pusher;
    size_t m_pushLength = 0;
    Bytes m_pushed;
};

} // namespace Sim
