#pragma once

#include "sim/firmware/Board.h"

namespace Sim {

/// Sends events, one command at a time, each until it is acknowledged or its retries are spent.
class MessageChannel {
public:
    explicit MessageChannel(Board& board);

    void close();
    bool send(const std::vector<Event>& events, bool extendedIds = false, const Tamper& tamper = {});
    void receive(const Datagram& datagram);

    /// Does what is due, and says when to come again.
    Time run(Time now);

private:
    void finishFirst();

    Board& m_board;
    std::deque<Bytes> m_queue;
    uint16_t m_requestId = 0;
    uint32_t m_transmissions = 0; ///< of the first in the queue
    Time m_due;
};

} // namespace Sim
