/*
 * Receives one camera's packets on a plain UDP socket and counts the whole frames in the shared
 * report. grab() starts a thread that fills a batch of slots with recvmmsg, cuts each message into
 * packets and lets each packet start a frame, add to it or end it. The buffer index and byte count
 * belong to that thread alone and need no lock, while the results it shares are atomics.
 */
#include "bench/stream/Source.h"
#include "sim/Protocol.h"
#include "sim/Socket.h"

#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <cstring>
#include <thread>
#include <vector>

namespace Bench {
namespace {

constexpr int receiveBufferBytes = 16 << 20; ///< what the library asks for
constexpr size_t batchSize = 32;
constexpr size_t headerSize = 8;
// With 28 bytes of IPv4 and UDP headers, 1444 - 28 - 8 leaves 1408 bytes of image in a full
// packet.
constexpr size_t packetCapacity = packetSize - Sim::IpAndUdpHeaders - headerSize;

enum Format : uint8_t { leader = 1, trailer, payload };

/// The least that receives frames: one thread that blocks in recvmmsg, and copies each payload to its place in one of
/// as many buffers as the library has. It checks nothing, asks for nothing again, and hands nothing over.
class FloorSource final : public Source {
public:
    // m_slots is sized from m_slotSize, so the members must stay declared in this order. With
    // merging a slot has 67072 bytes, enough for the largest merged datagram; without it 1536
    // bytes hold one packet.
    FloorSource(Report& report, uint32_t camera)
        : m_report(report), m_socket({report.hostAddresses.at(camera), floorPort}),
          m_slotSize(report.path == Path::floor ? 65536 + 1536 : 1536), m_slots(batchSize * m_slotSize),
          m_frames(size_t{bufferCount} * report.frameSize)
    {
        m_socket.setOption(SOL_SOCKET, SO_RCVBUF, receiveBufferBytes);
        m_socket.setOption(SOL_UDP, UDP_GRO, report.path == Path::floor);
    }

    ~FloorSource() override
    {
        // The request must come first: shutdown wakes the blocked recvmmsg, and the loop then has
        // to find the stop already requested.
        m_receiver.request_stop();
        shutdown(m_socket.fd(), SHUT_RD);
    }

    void grab() override
    {
        m_receiver = std::jthread([this](const std::stop_token& stop) { receiveUntil(stop); });
    }

private:
    void receiveUntil(const std::stop_token& stop)
    {
        struct alignas(cmsghdr) Control {
            char bytes[CMSG_SPACE(sizeof(int))];
        } controls[batchSize];
        iovec slots[batchSize];
        mmsghdr messages[batchSize];
        for (size_t i = 0; i < batchSize; ++i) {
            slots[i] = {&m_slots[i * m_slotSize], m_slotSize};
            messages[i].msg_hdr = {
                .msg_iov = &slots[i], .msg_iovlen = 1, .msg_control = &controls[i], .msg_controllen = sizeof(Control)};
        }

        while (!stop.stop_requested()) {
            // Blocks for the first message only, then takes what else is waiting. On an error the
            // count is -1, the inner loop is skipped and the stop request is looked at again.
            const int count = recvmmsg(m_socket.fd(), messages, batchSize, MSG_WAITFORONE, nullptr);
            for (int i = 0; i < count; ++i) {
                takeMessage(messages[i]);
                // The kernel overwrites this length with what it wrote, so without the reset a
                // later message would have no room for its segment size.
                messages[i].msg_hdr.msg_controllen = sizeof(Control);
            }
        }
    }

    void takeMessage(const mmsghdr& message)
    {
        const auto* bytes = static_cast<const uint8_t*>(message.msg_hdr.msg_iov->iov_base);
        // Without a control message the whole datagram is one packet. With a segment size of 1416,
        // a message of 3000 bytes gives packets at 0, 1416 and 2832, the last with 168 - 8 = 160
        // bytes of payload.
        uint32_t segmentSize = message.msg_len;
        if (const cmsghdr* merged = CMSG_FIRSTHDR(&message.msg_hdr))
            std::memcpy(&segmentSize, CMSG_DATA(merged), sizeof segmentSize);
        for (uint32_t offset = 0; offset + headerSize <= message.msg_len; offset += segmentSize)
            takePacket(bytes + offset, std::min(segmentSize, message.msg_len - offset) - headerSize);
    }

    void takePacket(const uint8_t* packet, size_t length)
    {
        // Payload packets count from 1, so packet 1 goes to offset 0 and packet 2 to 1408. Number
        // 0 wraps round to a huge offset.
        const size_t offset = ((packet[5] << 16 | packet[6] << 8 | packet[7]) - size_t{1}) * packetCapacity;
        // The offset is tested alone first, because a wrapped one plus the length could come out
        // small and pass the second test.
        if (packet[4] == payload && offset < m_report.frameSize && offset + length <= m_report.frameSize) {
            std::memcpy(&m_frames[m_buffer * m_report.frameSize + offset], packet + headerSize, length);
            m_received += length;
        } else if (packet[4] == leader) {
            m_buffer = (m_buffer + 1) % bufferCount;
            m_received = 0;
        } else if (packet[4] == trailer && m_received == m_report.frameSize) {
            m_report.lastArrival = Clock::now();
            ++m_report.wholeFrames;
        }
    }

    Report& m_report;
    const Sim::Socket m_socket;
    const size_t m_slotSize;
    std::vector<uint8_t> m_slots;
    std::vector<uint8_t> m_frames;
    size_t m_buffer = 0;
    size_t m_received = 0;
    // Declared last and so destroyed first: its join ends the thread before the buffers and the
    // socket go.
    std::jthread m_receiver;
};

} // namespace

std::unique_ptr<Source> openFloor(Report& report, uint32_t camera)
{
    return std::make_unique<FloorSource>(report, camera);
}

} // namespace Bench
