/*
 * Sends datagrams one by one and as a segmented batch, then checks that the receiver returns them
 * complete and in order. A run holds one or more datagrams from one sender, and the test takes it
 * apart before asking for the next batch.
 */
#include "platform/BatchReceiver.h"

#include "platform/Wait.h"
#include "sim/Socket.h"

#include <gtest/gtest.h>
#include <netinet/udp.h>

#include <numeric>

namespace Korva::Platform {
namespace {

TEST(BatchReceiverTest, GivesEveryDatagramInOrderWhetherCoalescedOrNot)
{
    const Sim::Socket socket({Sim::ipv4("127.0.0.1"), 0});
    const Sim::Socket sender({Sim::ipv4("127.0.0.7"), 0});
    BatchReceiver receiver(socket.fd());
    EXPECT_TRUE(receiver.receive().empty());

    std::vector<Sim::Bytes> sent;
    // Sends five datagrams more than maxRuns, so that receiving takes several calls. Their lengths
    // all differ, as datagram i has 10 + i bytes.
    for (uint8_t i = 0; i < BatchReceiver::maxRuns + 5; ++i)
        ASSERT_TRUE(sender.send(socket.local(), sent.emplace_back(size_t{10} + i, i)));
    Sim::Bytes segments(250);
    std::iota(segments.begin(), segments.end(), 0);
    // The system cuts the following 250 bytes into datagrams of 100, 100 and 50.
    sender.setOption(SOL_UDP, UDP_SEGMENT, 100);
    ASSERT_TRUE(sender.send(socket.local(), segments));
    sent.emplace_back(segments.begin(), segments.begin() + 100);
    sent.emplace_back(segments.begin() + 100, segments.begin() + 200);
    sent.emplace_back(segments.begin() + 200, segments.end());

    std::vector<Sim::Bytes> received;
    size_t runs = 0;
    while (received.size() < sent.size()) {
        ASSERT_EQ(waitReadable(socket.fd(), deadlineIn(std::chrono::seconds(20))), WaitResult::ready);
        for (const BatchReceiver::Run& run : receiver.receive()) {
            ++runs;
            EXPECT_EQ(run.sender, sender.local().address);
            run.forEachDatagram([&](auto datagram) { received.emplace_back(datagram.begin(), datagram.end()); });
        }
    }
    EXPECT_EQ(received, sent);
    // The three segments must arrive as one run, which makes two runs fewer than datagrams.
    EXPECT_EQ(runs, sent.size() - 2) << "the three segments were not coalesced";
}

} // namespace
} // namespace Korva::Platform
