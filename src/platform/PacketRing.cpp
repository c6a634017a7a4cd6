#include "platform/PacketRing.h"

#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace Korva::Platform {
namespace {

// Version 2 of the ring hands over packet by packet. Version 3 hands over whole blocks, and would keep the end of a
// frame back until its block timed out.
constexpr int ringVersion = TPACKET_V2;

constexpr size_t blockSize = 128 << 10;
constexpr size_t blockCount = PacketRing::ringSize / blockSize;

/// The kernel's header, the longest IP header, and the UDP header.
constexpr size_t slotOverhead = TPACKET_ALIGN(TPACKET2_HDRLEN) + 16 + 60 + 8;
constexpr size_t cacheLine = 64;
constexpr size_t pageSize = 4096;

void check(bool succeeded, const char* what)
{
    if (!succeeded)
        throw std::system_error(errno, std::generic_category(), what);
}

template <typename T>
bool setOption(int socket, int level, int name, const T& value)
{
    return ::setsockopt(socket, level, name, &value, sizeof value) == 0;
}

bool attachFilter(int socket, std::span<sock_filter> program)
{
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return setOption(socket, SOL_SOCKET, SO_ATTACH_FILTER, filter);
}

bool acceptPort(int socket, uint16_t port)
{
    constexpr uint32_t packetType = SKF_AD_OFF + SKF_AD_PKTTYPE;
    constexpr uint32_t protocolField = 9;
    constexpr uint32_t fragmentField = 6;
    constexpr uint32_t fragmentBits = 0x3FFF;
    constexpr uint32_t destinationPortField = 2;
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, packetType),
        BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, PACKET_MULTICAST, 8, 0), // for another host
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, protocolField),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_UDP, 0, 6),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, fragmentField),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, fragmentBits, 4, 0),
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0), // the length of the IP header
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, destinationPortField),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, port, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, UINT32_MAX),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    return attachFilter(socket, program);
}

tpacket2_hdr& headerOf(uint8_t* slot)
{
    return *reinterpret_cast<tpacket2_hdr*>(slot);
}

} // namespace

bool PacketRing::isPermitted()
{
    // Closing a packet socket takes the kernel many milliseconds. It checks the capability before the socket's type, so
    // asking for a type that it does not have gives the answer without making one.
    const UniqueFd probe(::socket(AF_PACKET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return probe || errno == ESOCKTNOSUPPORT;
}

PacketRing::PacketRing(unsigned adapterIndex, uint16_t port)
    : m_adapterIndex(adapterIndex), m_port(port), m_socket(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    check(m_socket && setOption(m_socket.get(), SOL_PACKET, PACKET_VERSION, ringVersion), "packet socket");
}

PacketRing::~PacketRing()
{
    if (m_memory != nullptr)
        ::munmap(m_memory, ringSize);
}

void PacketRing::start(size_t maxPayload)
{
    const size_t slotSize = (slotOverhead + maxPayload + cacheLine - 1) / cacheLine * cacheLine;
    if (m_memory == nullptr || slotSize > m_slotSize) {
        unmap();
        map(slotSize);
    }
    while (front())
        pop();

    const sockaddr_ll source{
        .sll_family = AF_PACKET, .sll_protocol = htons(ETH_P_IP), .sll_ifindex = static_cast<int>(m_adapterIndex)};
    check(acceptPort(m_socket.get(), m_port), "packet filter");
    check(::bind(m_socket.get(), reinterpret_cast<const sockaddr*>(&source), sizeof source) == 0, "packet bind");
}

/// The ring is kept for the next start: making one and removing one each take many milliseconds.
void PacketRing::stop()
{
    sock_filter acceptNothing[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
    attachFilter(m_socket.get(), acceptNothing);
}

void PacketRing::map(size_t slotSize)
{
    const tpacket_req geometry{.tp_block_size = blockSize,
                               .tp_block_nr = blockCount,
                               .tp_frame_size = static_cast<unsigned>(slotSize),
                               .tp_frame_nr = static_cast<unsigned>(blockSize / slotSize * blockCount)};
    check(setOption(m_socket.get(), SOL_PACKET, PACKET_RX_RING, geometry), "packet ring");
    m_slotSize = slotSize;
    m_block = m_offset = 0;

    void* memory = ::mmap(nullptr, ringSize, PROT_READ | PROT_WRITE, MAP_SHARED, m_socket.get(), 0);
    check(memory != MAP_FAILED, "packet ring mapping");
    m_memory = static_cast<uint8_t*>(memory);
    // In a virtual machine the first write to a page is slow enough to cost packets, so it is made now.
    for (size_t offset = 0; offset < ringSize; offset += pageSize)
        m_memory[offset] = 0;
}

void PacketRing::unmap()
{
    if (m_memory != nullptr)
        ::munmap(std::exchange(m_memory, nullptr), ringSize);
    if (std::exchange(m_slotSize, 0) != 0)
        setOption(m_socket.get(), SOL_PACKET, PACKET_RX_RING, tpacket_req{});
}

uint8_t* PacketRing::currentSlot() const
{
    return m_memory + m_block * blockSize + m_offset;
}

std::optional<PacketRing::Packet> PacketRing::front() const
{
    uint8_t* slot = currentSlot();
    tpacket2_hdr& header = headerOf(slot);
    const uint32_t status = std::atomic_ref(header.tp_status).load(std::memory_order_acquire);
    if ((status & TP_STATUS_USER) == 0)
        return std::nullopt;
    // A checksum that is "not ready" belongs to a packet that never left the machine.
    return Packet{{slot + header.tp_net, header.tp_snaplen},
                  (status & (TP_STATUS_CSUM_VALID | TP_STATUS_CSUMNOTREADY)) != 0};
}

void PacketRing::pop()
{
    std::atomic_ref(headerOf(currentSlot()).tp_status).store(TP_STATUS_KERNEL, std::memory_order_release);
    m_offset += m_slotSize;
    if (m_offset + m_slotSize > blockSize) {
        m_offset = 0;
        m_block = (m_block + 1) % blockCount;
    }
}

WaitResult PacketRing::wait(Deadline deadline, const WakeEvent& wake)
{
    const WaitResult result = waitReadable(m_socket.get(), deadline, &wake);
    if (result == WaitResult::ready && !front())
        clearError();
    return result;
}

void PacketRing::clearError()
{
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(m_socket.get(), SOL_SOCKET, SO_ERROR, &error, &length);
}

} // namespace Korva::Platform
