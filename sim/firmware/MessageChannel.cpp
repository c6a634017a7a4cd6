#include "sim/firmware/MessageChannel.h"

#include <algorithm>

namespace Sim {

namespace {

constexpr size_t QueueLimit = 65536;

} // namespace

MessageChannel::MessageChannel(Board& board) : m_board(board)
{
    Memory& memory = board.memory;
    memory.set32(Reg::MessageChannelCount, board.config.hasMessageChannel);
    if (!board.config.hasMessageChannel)
        return;

    for (uint32_t address : {Reg::MessageAddress, Reg::MessageTimeout, Reg::MessageRetries})
        memory.define({address});
    memory.define({.address = Reg::MessagePort, .onWrite = [this](const Write& write) {
                       if (static_cast<uint16_t>(write.value()) == 0)
                           close();
                       return Status::Success;
                   }});
    memory.define({.address = Reg::MessageSourcePort, .writable = false, .onRead = [&board](uint32_t, uint32_t) {
                       board.memory.set32(Reg::MessageSourcePort, board.towardsHost().messages.local().port);
                   }});
}

void MessageChannel::close()
{
    m_board.memory.set32(Reg::MessagePort, 0);
    while (!m_queue.empty())
        finishFirst();
}

bool MessageChannel::send(const std::vector<Event>& events, bool extendedIds, const Tamper& tamper)
{
    if (m_board.memory.get32(Reg::MessagePort) == 0 || m_queue.size() >= QueueLimit)
        return false;

    Writer records;
    for (const Event& event : events) {
        if (extendedIds)
            records.u16(24 + event.data.size()).u16(event.id).u16(event.channel).u16(0).u64(event.blockId);
        else
            records.u16(0).u16(event.id).u16(event.channel).u16(event.blockId);
        records.u64(event.timestamp != 0 ? event.timestamp : m_board.timestamp()).bytes(event.data);
    }
    const Bytes payload = records.take();

    const bool hasData = std::ranges::any_of(events, [](const Event& event) { return !event.data.empty(); });
    const bool wantsAcknowledge = m_board.memory.get32(Reg::MessageTimeout) != 0;
    m_requestId = m_requestId % UINT16_MAX + 1;
    Writer command;
    command.u8(CommandKey).u8((wantsAcknowledge ? Flag::Acknowledge : 0) | (extendedIds ? Flag::ExtendedId : 0));
    command.u16(hasData ? Code::EventData : Code::Event).u16(payload.size()).u16(m_requestId).bytes(payload);
    Bytes datagram = command.take();
    if (tamper)
        tamper(datagram);
    m_queue.push_back(std::move(datagram));
    return true;
}

void MessageChannel::receive(const Datagram& datagram)
{
    if (m_transmissions == 0 || get16(datagram.bytes, 0) != Status::Success)
        return;
    const Bytes& command = m_queue.front();
    if (get16(datagram.bytes, 2) == get16(command, 2) + 1 && get16(datagram.bytes, 6) == get16(command, 6)) {
        ++m_board.counters.eventsAcknowledged;
        finishFirst();
    }
}

Time MessageChannel::run(Time now)
{
    Memory& memory = m_board.memory;
    while (!m_queue.empty() && m_due <= now) {
        if (m_transmissions > memory.get32(Reg::MessageRetries)) {
            finishFirst();
            continue;
        }
        const Endpoint host{memory.get32(Reg::MessageAddress), static_cast<uint16_t>(memory.get32(Reg::MessagePort))};
        if (m_board.reachesHost())
            m_board.towardsHost().messages.send(host, m_queue.front());
        if (m_transmissions++ == 0)
            ++m_board.counters.eventsSent;

        const std::chrono::milliseconds timeout(memory.get32(Reg::MessageTimeout));
        m_due = now + timeout;
        if (timeout.count() == 0)
            finishFirst();
    }
    return m_queue.empty() ? Never : m_due;
}

void MessageChannel::finishFirst()
{
    m_queue.pop_front();
    m_transmissions = 0;
    m_due = {};
}

} // namespace Sim
