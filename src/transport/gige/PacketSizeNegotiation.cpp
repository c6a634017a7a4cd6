/*
 * Finds the packet size for a stream channel by letting the device send test packets and watching
 * which ones arrive. The search itself is done by searchPacketSizeRegister, which calls
 * testPacketSize for each candidate. The register is then written once more with the chosen value
 * and read back.
 */
#include "transport/gige/PacketSizeNegotiation.h"

#include "transport/gev/Bootstrap.h"
#include "transport/gev/PacketSize.h"

namespace Korva::KRGenTL {
namespace {

// Each lost test packet costs this whole wait, so it adds up over the search.
constexpr std::chrono::milliseconds testPacketWait(30);

/// A firewall that tracks connections lets the stream in once something has gone out to its source.
void openFirewall(CCommandChannel& command, BQX::CSockDgram& socket, uint16_t channel)
{
    // An unreadable port becomes 0, and then nothing is sent; the negotiation goes on regardless.
    const uint32_t port = command.getRegister(Bootstrap::streamChannelSourcePort(channel)).value_or(0);
    const BQX::CSockAddrIPv4 source(command.device().address, static_cast<uint16_t>(port));
    if (source.GetPort() != 0)
        socket.Send("0", 1, &source);
}

bool receiveTestPacket(BQX::CSockDgram& socket, uint32_t size, uint32_t deviceIp)
{
    const auto wait = Platform::waitReadable(socket.GetHandle(), Platform::deadlineIn(testPacketWait));
    if (wait == Platform::WaitResult::failed) {
        QX_LOG_WARN("select error");
        return false;
    }

    // Stays 0 after a timeout, so the final warning tells silence from a packet of the wrong
    // length.
    int received = 0;
    if (wait == Platform::WaitResult::ready) {
        std::vector<char> packet(size);
        BQX::CSockAddrIPv4 sender;
        received = socket.Recv(packet.data(), size, &sender);
        const std::string from = ipHostToText(sender.GetIp());
        const std::string device = ipHostToText(deviceIp);
        // Both must match: a shorter datagram does not prove that this size gets through, and one
        // from another sender proves nothing about the device.
        if (received == static_cast<int>(size) && sender.GetIp() == deviceIp) {
            QX_LOG_INFO("recive data ret [%d], pktSize [%u], remote ip [%s], dev ip [%s]", received, size, from.c_str(),
                        device.c_str());
            return true;
        }
        QX_LOG_ERROR("recive data ret %d, pktSize [%u], remote ip [%s], dev ip [%s]", received, size, from.c_str(),
                     device.c_str());
    } else {
        QX_LOG_WARN("select timeout");
    }
    QX_LOG_WARN("test error ret=[%d] pktSize=[%u]", received, size);
    return false;
}

ProbeResult testPacketSize(CCommandChannel& command, BQX::CSockDgram& socket, uint16_t channel, uint32_t size)
{
    // A test packet that came too late for its own test must not fail this one.
    socket.clearRecvCache();
    // This one write sets the size and asks for the test packet, so the socket has to be emptied
    // before it and read after it.
    const uint32_t value = testPacketRegister(size);
    if (!command.setRegister(Bootstrap::streamChannelPacketSize(channel), value)) {
        QX_LOG_ERROR("set packet size register value 0x%X error", value);
        // No packet can be expected after a failed write, so this returns without waiting and is
        // kept apart from a lost packet.
        return ProbeResult::refused;
    }
    return receiveTestPacket(socket, size, command.device().address) ? ProbeResult::arrived : ProbeResult::lost;
}

} // namespace

std::optional<uint32_t> negotiatePacketSize(CCommandChannel& command, BQX::CSockDgram& socket, uint16_t channel,
                                            std::optional<uint32_t> mtu)
{
    openFirewall(command, socket, channel);
    const uint32_t value =
        searchPacketSizeRegister(mtu, [&](uint32_t size) { return testPacketSize(command, socket, channel, size); });
    // The last candidate tried need not be the one chosen. If 1500 arrived and 4000 was then lost,
    // the register still holds the value for 4000.
    if (!command.setRegister(Bootstrap::streamChannelPacketSize(channel), value)) {
        QX_LOG_ERROR("set packet size register value 0x%x error, streamIndex:%d", value, channel);
        return std::nullopt;
    }
    // The caller gets what the device reports, not what was written.
    return readPacketSize(command, channel);
}

std::optional<uint32_t> readPacketSize(CCommandChannel& command, uint16_t channel)
{
    const uint32_t address = Bootstrap::streamChannelPacketSize(channel);
    if (const auto value = command.getRegister(address))
        return packetSizeFromRegister(*value);
    QX_LOG_ERROR("get packet size register value 0x%x error", address);
    return std::nullopt;
}

} // namespace Korva::KRGenTL
