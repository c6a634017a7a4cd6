#include "platform/BatchReceiver.h"

#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <cstring>

namespace Korva::Platform {
namespace {

/// Room for the longest run. The odd size keeps the slots' first bytes from sharing the same cache sets.
constexpr size_t slotSize = 65536 + 1536;

/// A kernel that cannot coalesce refuses, and every run is then one datagram.
void setCoalescing(int socket, int on)
{
    ::setsockopt(socket, SOL_UDP, UDP_GRO, &on, sizeof on);
}

size_t segmentSizeOf(mmsghdr& message)
{
    cmsghdr* control = CMSG_FIRSTHDR(&message.msg_hdr);
    for (; control != nullptr; control = CMSG_NXTHDR(&message.msg_hdr, control)) {
        if (control->cmsg_level == SOL_UDP && control->cmsg_type == UDP_GRO) {
            int size = 0;
            std::memcpy(&size, CMSG_DATA(control), sizeof size);
            if (size > 0)
                return static_cast<size_t>(size);
        }
    }
    return message.msg_len;
}

} // namespace

struct BatchReceiver::Batch {
    struct Slot {
        iovec data;
        sockaddr_in sender;
        alignas(cmsghdr) char control[128];
    };

    mmsghdr messages[maxRuns];
    Slot slots[maxRuns];
    Run runs[maxRuns];
    alignas(64) uint8_t bytes[maxRuns][slotSize];

    /// The kernel overwrites the lengths of the messages that it fills.
    void prepare(size_t i)
    {
        Slot& slot = slots[i];
        slot.data = {bytes[i], slotSize};
        messages[i].msg_hdr = {.msg_name = &slot.sender,
                               .msg_namelen = sizeof slot.sender,
                               .msg_iov = &slot.data,
                               .msg_iovlen = 1,
                               .msg_control = slot.control,
                               .msg_controllen = sizeof slot.control};
    }
};

BatchReceiver::BatchReceiver(int socket) : m_socket(socket), m_batch(std::make_unique_for_overwrite<Batch>())
{
    // All of the room is written once here: otherwise its pages come in one by one, the first time that a stall leaves
    // that many runs waiting, at the thread that must catch up then, and the process grows while it streams.
    std::memset(m_batch->bytes, 0, sizeof m_batch->bytes);
    for (size_t i = 0; i < maxRuns; ++i)
        m_batch->prepare(i);
    setCoalescing(m_socket, 1);
}

BatchReceiver::~BatchReceiver()
{
    setCoalescing(m_socket, 0);
}

std::span<const BatchReceiver::Run> BatchReceiver::receive()
{
    Batch& batch = *m_batch;
    const auto count =
        static_cast<size_t>(std::max(0, ::recvmmsg(m_socket, batch.messages, maxRuns, MSG_DONTWAIT, nullptr)));
    for (size_t i = 0; i < count; ++i) {
        mmsghdr& message = batch.messages[i];
        batch.runs[i] = {
            ntohl(batch.slots[i].sender.sin_addr.s_addr), {batch.bytes[i], message.msg_len}, segmentSizeOf(message)};
        batch.prepare(i);
    }
    return {batch.runs, count};
}

void BatchReceiver::discardWaiting()
{
    constexpr int maxBatches = 1024;
    for (int i = 0; i < maxBatches && receive().size() == maxRuns; ++i) {
    }
}

} // namespace Korva::Platform
