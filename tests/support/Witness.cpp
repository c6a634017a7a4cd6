#include "support/Witness.h"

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

constexpr uint32_t LargestPacket = 65536 + ETH_HLEN;

void appendWords(std::ofstream& file, std::initializer_list<uint32_t> words)
{
    file.write(reinterpret_cast<const char*>(words.begin()), static_cast<std::streamsize>(4 * words.size()));
}

std::string quoted(const std::string& text)
{
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

} // namespace

Witness::Witness(const std::string& adapter)
    : m_socket(checked(socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0), "packet socket")),
      m_path(std::filesystem::temp_directory_path() / "witness-XXXXXX")
{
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

    const Sim::Descriptor created(checked(mkstemp(m_path.data()), "mkstemp"));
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
        appendWords(file, {uint32_t(time.tv_sec), uint32_t(time.tv_usec), uint32_t(size), uint32_t(size)});
        file.write(packet.data(), size);
    }

    tpacket_stats statistics{};
    socklen_t size = sizeof statistics;
    checked(getsockopt(m_socket.get(), SOL_PACKET, PACKET_STATISTICS, &statistics, &size), "PACKET_STATISTICS");
    if (statistics.tp_drops != 0)
        throw std::runtime_error("the witness missed " + std::to_string(statistics.tp_drops) + " packets");
}

Witness::Rows Witness::fields(const std::string& filter, const std::vector<std::string>& names)
{
    savePackets();
    const std::string errors = m_path + ".errors";
    std::string command = "tshark -n -r " + ::quoted(m_path) + " -Y " + ::quoted(filter) + " -T fields";
    for (const std::string& name : names)
        command += " -e " + ::quoted(name);
    const CommandResult result = runCommand(command + " 2>" + ::quoted(errors));
    const std::string complaint = readFile(errors);
    std::remove(errors.c_str());
    if (result.status != 0)
        throw std::runtime_error(command + ": " + complaint);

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
