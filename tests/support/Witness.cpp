/*
 * Records an adapter's packets through a raw packet socket into a temporary pcap file, and answers
 * questions about them by running tshark on that file. Packets wait in the socket's buffer until a
 * query, which first moves them to the file and learns from them which UDP ports carry GVCP or
 * GVSP. Those ports become decoding options of the tshark command, whose tab-separated output is
 * split into rows. The file and the learned ports grow from query to query, so later queries still
 * cover the earlier traffic.
 */
#include "support/Witness.h"

#include "sim/Protocol.h"
#include "support/Environment.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

using Sim::checked;

namespace {

// Serves both as the receive buffer's size and as the snap length in the file's header, so a
// packet that fits the one fits the other.
constexpr uint32_t LargestPacket = 65536 + ETH_HLEN;

// Writes the words in the host's byte order; a pcap reader recognises the order by the magic
// number.
void appendWords(std::ofstream& file, std::initializer_list<uint32_t> words)
{
    file.write(reinterpret_cast<const char*>(words.begin()), static_cast<std::streamsize>(4 * words.size()));
}

std::string quoted(const std::string& text)
{
    // Inside single quotes the shell leaves all else alone, so only a quote needs care: it closes
    // the word, adds an escaped quote and opens it again, as in it's to 'it'\''s'.
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::vector<std::string> split(const std::string& text, char separator)
{
    // Starts with one empty part, so the result is never empty, and empty fields keep their place:
    // "a,,b" gives "a", "" and "b".
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

uint16_t be16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

uint32_t be32(const uint8_t* at)
{
    return uint32_t(be16(at)) << 16 | be16(at + 2);
}

/// The stream channels' port registers: one for each channel, a channel's registers apart.
constexpr uint32_t StreamChannelStride = 0x40;
constexpr uint32_t StreamChannels = 512;

} // namespace

Witness::Witness(const std::string& adapter)
    : m_socket(checked(socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0), "packet socket")),
      m_path(std::filesystem::temp_directory_path() / "witness-XXXXXX")
{
    // Protocol 0 keeps the socket deaf until bind names the adapter, so no other adapter's packets
    // get in, and the options below are set before the first packet arrives.
    const int bufferSize = 64 << 20;
    const int on = 1;
    checked(setsockopt(m_socket.get(), SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize), "SO_RCVBUF");
    checked(setsockopt(m_socket.get(), SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on), "SO_TIMESTAMP");
    const sockaddr_ll address{.sll_family = AF_PACKET,
                              .sll_protocol = htons(ETH_P_ALL),
                              .sll_ifindex = static_cast<int>(if_nametoindex(adapter.c_str()))};
    if (address.sll_ifindex == 0)
        throw std::runtime_error("no adapter " + adapter);
    checked(bind(m_socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), "bind");

    // mkstemp replaces the X's in m_path itself, so the stream below and every later append open
    // the file just created.
    const Sim::Descriptor created(checked(mkstemp(m_path.data()), "mkstemp"));
    // On a little-endian host 4 << 16 | 2 lies in the file as the 16-bit numbers 2 and 4, which is
    // format version 2.4.
    constexpr uint32_t PcapMagic = 0xA1B2C3D4, Version = 4 << 16 | 2, Ethernet = 1;
    std::ofstream file(m_path, std::ios::binary);
    appendWords(file, {PcapMagic, Version, 0, 0, LargestPacket, Ethernet});
}

Witness::~Witness()
{
    std::remove(m_path.c_str());
}

void Witness::savePackets()
{
    std::ofstream file(m_path, std::ios::binary | std::ios::app);
    std::vector<char> packet(LargestPacket);
    // Empties the socket without waiting: once nothing is queued, recvmsg fails and the loop ends.
    for (;;) {
        iovec piece{packet.data(), packet.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timeval))] = {};
        msghdr message{.msg_iov = &piece, .msg_iovlen = 1, .msg_control = control, .msg_controllen = sizeof control};
        const ssize_t size = recvmsg(m_socket.get(), &message, MSG_DONTWAIT);
        if (size < 0 && errno == ENETDOWN)
            continue; // Reported once, ahead of the packets, when the adapter has been down.
        if (size < 0)
            break;

        timeval time{};
        std::memcpy(&time, CMSG_DATA(reinterpret_cast<cmsghdr*>(control)), sizeof time);
        // Each packet's record header holds seconds, microseconds, the captured size and the
        // original size.
        appendWords(file, {uint32_t(time.tv_sec), uint32_t(time.tv_usec), uint32_t(size), uint32_t(size)});
        file.write(packet.data(), size);
        learnPorts(reinterpret_cast<const uint8_t*>(packet.data()), size_t(size));
    }

    // Reading these statistics also resets them, so a query reports only the drops since the one
    // before.
    tpacket_stats statistics{};
    socklen_t size = sizeof statistics;
    checked(getsockopt(m_socket.get(), SOL_PACKET, PACKET_STATISTICS, &statistics, &size), "PACKET_STATISTICS");
    if (statistics.tp_drops != 0)
        throw std::runtime_error("the witness missed " + std::to_string(statistics.tp_drops) + " packets");
}

void Witness::learnPorts(const uint8_t* packet, size_t size)
{
    constexpr size_t UdpHeader = 8, GvcpHeader = 8;
    // The shortest packet of interest has 14 bytes of Ethernet and 20 of IPv4 header.
    if (size < ETH_HLEN + 20 || be16(packet + 12) != ETH_P_IP)
        return;
    const uint8_t* ip = packet + ETH_HLEN;
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, and options make it
    // longer.
    const size_t ipHeader = size_t(ip[0] & 0x0F) * 4;
    if (ip[9] != IPPROTO_UDP || ipHeader < 20 || size < ETH_HLEN + ipHeader + UdpHeader)
        return;
    const uint8_t* udp = ip + ipHeader;
    const uint16_t source = be16(udp), destination = be16(udp + 2);
    const uint8_t* payload = udp + UdpHeader;
    const size_t length = size - ETH_HLEN - ipHeader - UdpHeader;
    if (destination == Sim::ControlPort || source == Sim::ControlPort)
        m_ports.gvcp.insert(destination == Sim::ControlPort ? source : destination);
    // Packets come in capture order, so the device's port is learned once it sends to a host port
    // that an earlier write has named.
    if (m_ports.messageHost.contains(destination))
        m_ports.gvcp.insert(source);
    if (m_ports.streamHost.contains(destination))
        m_ports.gvsp.insert(source);
    if (destination != Sim::ControlPort || length < GvcpHeader || payload[0] != Sim::CommandKey ||
        be16(payload + 2) != Sim::Code::WriteRegister)
        return;
    // Each entry is a 4-byte address and a 4-byte value, so a length of 24 holds two, at 8 and 16.
    // An incomplete last entry is ignored.
    for (size_t at = GvcpHeader; at + 8 <= length; at += 8) {
        const uint32_t address = be32(payload + at);
        const uint16_t port = static_cast<uint16_t>(be32(payload + at + 4));
        if (address == Sim::Reg::MessagePort) {
            m_ports.messageHost.insert(port);
            m_ports.gvcp.insert(port);
        }
        const uint32_t offset = address - Sim::Reg::StreamPort;
        // An address below the first register wraps the unsigned offset, hence the first test. An
        // offset of 0x80 is channel 2; 0x84 is another register of that channel and is passed
        // over.
        if (address >= Sim::Reg::StreamPort && offset % StreamChannelStride == 0 &&
            offset / StreamChannelStride < StreamChannels) {
            m_ports.streamHost.insert(port);
            m_ports.gvsp.insert(port);
        }
    }
}

std::string Witness::decodeOptions() const
{
    std::string options;
    for (const auto& [ports, protocol] : {std::pair(&m_ports.gvcp, "gvcp"), std::pair(&m_ports.gvsp, "gvsp")}) {
        for (const uint16_t port : *ports) {
            // A write of 0 puts port 0 into the sets, where it names no channel to decode.
            if (port != 0 && port != Sim::ControlPort)
                options += " -d udp.port==" + std::to_string(port) + "," + protocol;
        }
    }
    return options;
}

Witness::Rows Witness::fields(const std::string& filter, const std::vector<std::string>& names)
{
    // Must come before decodeOptions(), which uses the ports learned here.
    savePackets();
    const std::string errors = m_path + ".errors";
    std::string command =
        "tshark -n -r " + ::quoted(m_path) + decodeOptions() + " -Y " + ::quoted(filter) + " -T fields";
    for (const std::string& name : names)
        command += " -e " + ::quoted(name);
    // The errors go to their own file, so that warnings cannot pass for rows.
    const CommandResult result = runCommand(command + " 2>" + ::quoted(errors));
    const std::string complaint = readFile(errors);
    std::remove(errors.c_str());
    if (result.status != 0)
        throw std::runtime_error(command + ": " + complaint);

    // The output ends in a newline, so the last part is empty: "1\n2\n" gives "1", "2" and "".
    // With no packet the only part goes and no row is left.
    std::vector<std::string> lines = split(result.output, '\n');
    lines.pop_back();
    Rows rows;
    for (const std::string& line : lines)
        rows.push_back(split(line, '\t'));
    return rows;
}

std::vector<std::string> Witness::values(const std::string& filter, const std::string& name)
{
    std::vector<std::string> column;
    for (const auto& row : fields(filter, {name}))
        column.push_back(row.front());
    return column;
}

size_t Witness::count(const std::string& filter)
{
    // Every frame has a number, so each matching packet gives one row.
    return fields(filter, {"frame.number"}).size();
}

std::string Witness::malformed()
{
    // An ICMP error quotes only the beginning of the packet that it complains of.
    std::string report;
    for (const auto& row : fields("(_ws.malformed || _ws.expert.severity == error) && !icmp",
                                  {"frame.number", "frame.protocols", "_ws.expert.message", "udp.payload"}))
        report += row.at(0) + " " + row.at(1) + " " + row.at(2) + " " + row.at(3).substr(0, 80) + "\n";
    return report;
}
