/*
 * Plays a camera's firmware upgrade by two roads: a TFTP download that the command register
 * starts, and a transfer that the host pushes to the file port. Register writes set a transfer up,
 * receive() feeds it datagrams, and run() repeats the download's pending packet until an answer
 * replaces it. A datagram from the pushing endpoint is taken as a piece before TFTP is considered.
 * Both roads end by moving the collected bytes into the image and report through one progress
 * register. The start command is refused until the access value has been written.
 */
#include "sim/firmware/Upgrader.h"

#include <arpa/inet.h>

#include <algorithm>

namespace Sim {

namespace {

constexpr uint16_t TftpPort = 69;
constexpr uint16_t ReadRequest = 1, Data = 3, Acknowledge = 4;
constexpr size_t HeaderSize = 4, BlockSize = 512;
constexpr auto RetryAfter = std::chrono::milliseconds(500);
constexpr unsigned MostTransmissions = 20;

Bytes terminated(const std::string& text)
{
    return Bytes(text.c_str(), text.c_str() + text.size() + 1);
}

} // namespace

Upgrader::Upgrader(Board& board) : m_board(board)
{
    Memory& memory = board.memory;
    memory.define({Reg::UpgradeFinish});
    memory.define({Reg::UpgradeServer, 16});
    memory.define({.address = Reg::UpgradeProgress, .writable = false});
    memory.define({.address = Reg::UpgradeAccess, .onWrite = [this](const Write& write) {
                       m_unlocked = write.value() == accessValue();
                       return m_unlocked ? Status::Success : Status::AccessDenied;
                   }});
    memory.define({.address = Reg::UpgradeCommand, .onWrite = [this](const Write& write) {
                       return write.value() == 1 && m_unlocked ? start() : Status::AccessDenied;
                   }});
    memory.define(
        {.address = Reg::UpgradeTransfer, .onWrite = [this](const Write& write) { return openPush(write.value()); }});
}

uint32_t Upgrader::accessValue() const
{
    // Rotates left by five bits and mixes in a byte, 16 times: serial bytes 1 and 2 take the value
    // from 0 to 1, then to 32 ^ 2 = 34.
    uint32_t value = 0;
    for (const uint8_t byte : m_board.memory.get(Reg::SerialNumber, 16))
        value = (value << 5 | value >> 27) ^ byte;
    return value;
}

uint16_t Upgrader::start()
{
    Bytes text = m_board.memory.get(Reg::UpgradeServer, 16);
    // The register can be filled to its last byte, so the text gets a terminator of its own.
    text.push_back(0);
    in_addr server{};
    if (inet_pton(AF_INET, reinterpret_cast<const char*>(text.data()), &server) != 1)
        return Status::InvalidParameter;

    m_server = {ntohl(server.s_addr), TftpPort};
    m_received.clear();
    m_block = 0;
    report(UpgradeState::Running, 0);
    if (const std::string& name = m_board.config.firmwareName; !name.empty())
        transmitSoon(Writer().u16(ReadRequest).bytes(terminated(name)).bytes(terminated("octet")).take());
    return Status::Success;
}

void Upgrader::reset()
{
    m_unlocked = false;
    if (!m_packet.empty() || m_pusher)
        report(UpgradeState::Failed, 0);
    m_packet.clear();
    m_pusher.reset();
}

uint16_t Upgrader::openPush(uint32_t length)
{
    if (length == 0)
        return Status::InvalidParameter;
    m_pusher = m_board.commandSender;
    m_pushLength = length;
    m_pushed.clear();
    report(UpgradeState::Running, 0);
    answerPush();
    return Status::Success;
}

void Upgrader::takePiece(const Datagram& datagram)
{
    const Bytes& piece = datagram.bytes;
    if (m_pushed.size() + piece.size() > m_pushLength) {
        m_pusher.reset();
        report(UpgradeState::Failed, 0);
        return;
    }
    m_pushed.insert(m_pushed.end(), piece.begin(), piece.end());
    answerPush();
    if (m_pushed.size() < m_pushLength) {
        report(UpgradeState::Running, 100 * m_pushed.size() / m_pushLength);
        return;
    }
    m_pusher.reset();
    m_image = std::move(m_pushed);
    report(UpgradeState::Finished, 100);
}

/// From the port of the file transfers, which the host learns from the answer.
void Upgrader::answerPush()
{
    if (m_board.reachesHost())
        m_board.towardsHost().files.send(*m_pusher, Writer().u32(m_pushed.size()).take());
}

void Upgrader::receive(const Datagram& datagram)
{
    if (m_pusher && datagram.from == *m_pusher) {
        takePiece(datagram);
        return;
    }
    // The first block tells which port the server has chosen for the transfer.
    const bool isFirst = m_server.port == TftpPort;
    const bool isFromServer = isFirst ? datagram.from.address == m_server.address : datagram.from == m_server;
    const Bytes& packet = datagram.bytes;
    // A block that comes twice fails the number test and is dropped; run() repeats the
    // acknowledge. The cast lets the block number wrap from 65535 to 0.
    if (m_packet.empty() || !isFromServer || packet.size() < HeaderSize || get16(packet, 0) != Data ||
        get16(packet, 2) != static_cast<uint16_t>(m_block + 1))
        return;

    m_server = datagram.from;
    m_received.insert(m_received.end(), packet.begin() + HeaderSize, packet.end());
    transmitSoon(Writer().u16(Acknowledge).u16(++m_block).take());
    // A block below 512 bytes ends the file, so 1024 bytes take a third, empty block.
    if (packet.size() - HeaderSize == BlockSize) {
        // TFTP does not tell the file's size, so the figure only approaches the end.
        const size_t blocks = m_received.size() / BlockSize;
        // 100 blocks show 50 percent and 300 blocks show 75.
        report(UpgradeState::Running, 100 * blocks / (blocks + 100));
        return;
    }

    // The last acknowledge goes out once, and the exchange leaves m_packet empty, which tells
    // run() that nothing is pending.
    m_board.towardsHost().files.send(m_server, std::exchange(m_packet, {}));
    m_image = std::move(m_received);
    report(UpgradeState::Finished, 100);
}

Time Upgrader::run(Time now)
{
    if (m_packet.empty())
        return Never;
    if (now < m_due)
        return m_due;
    // Twenty transmissions are made, half a second apart; the next visit gives up, and reset()
    // reports the failure while m_packet is still set.
    if (m_transmissions++ == MostTransmissions) {
        reset();
        return Never;
    }
    if (m_board.reachesHost())
        m_board.towardsHost().files.send(m_server, m_packet);
    return m_due = now + RetryAfter;
}

void Upgrader::transmitSoon(Bytes packet)
{
    m_packet = std::move(packet);
    m_transmissions = 0;
    // The default time is already past, so the next run() sends without waiting.
    m_due = {};
}

void Upgrader::report(uint8_t state, size_t percent)
{
    // The state fills the low byte and the percentage lies above it: 50 percent is 50 << 8 |
    // state.
    m_board.memory.set32(Reg::UpgradeProgress, static_cast<uint32_t>(percent << 8 | state));
}

} // namespace Sim
