/*
 * Sends frames from a simulated camera over a simulated link through the ring driver and checks
 * when the driver can be used, at which losses it gives a frame up and what it counts. A test sets
 * limits and packet faults by block and packet, starts the Grab, has the camera send, and then
 * compares the fetched ids, the loss texts and the counters. The last test goes round the camera's
 * sender and puts IP packets built by hand on the link.
 */
#include "../Grab.h"

#include "foundation/utils/ByteWriter.h"
#include "qxsdk/driver/gige_filter.h"
#include "support/StreamPath.h"
#include "transport/gev/IpText.h"

#include <netinet/in.h>

using namespace Korva;
using namespace Korva::KRGenTL;

namespace {

using Texts = std::vector<std::string>;

struct RingDriver : testing::Test {
    Sim::Rig rig;
    // The heartbeat must not be what notices a lost link.
    Sim::Camera& camera = rig.addCamera({.heartbeatTimeout = 600'000});
    // Declared before grab and so destroyed after it, because the device's state callback writes
    // here.
    Collected<std::string> states;
    Grab grab{camera, rig.link()};
};

TEST_F(RingDriver, IsInstalledOnEachAdapterExactlyWhileTheProcessMayOpenPacketSockets)
{
    const auto mac = parseMac(macOf(rig.link())).value();
    const uint8_t noAdapter[] = {2, 0, 0, 0, 0, 1};
    uint64_t handle = 0;
    EXPECT_TRUE(isDriverInstalled(mac.data()));
    EXPECT_NE(getDriverVersion(nullptr), nullptr);
    EXPECT_FALSE(isDriverInstalled(noAdapter) || isDriverInstalled(nullptr) || bindFilter(noAdapter, 5000, &handle));

    // As long as this object lives, the driver counts as not installed, has no version and refuses
    // to bind.
    const OnStreamPath dropped(StreamPath::socket);
    EXPECT_FALSE(isDriverInstalled(mac.data()) || bindFilter(mac.data(), 5000, &handle));
    EXPECT_EQ(getDriverVersion(nullptr), nullptr);

    // A service may give its privileges up once its cameras are open.
    grab.start();
    ASSERT_TRUE(camera.sendFrames());
    EXPECT_EQ(grab.fetch(1), Grab::Ids{1});
}

TEST_F(RingDriver, GivesFramesUpAtItsLimits)
{
    // Set before the start: runs of at most 2 packets, at most 3 lost packets in a frame, and 5
    // repeats of a request.
    ASSERT_TRUE(grab.stream->setSingleResendMaxPacketNum(2) && grab.stream->setMaxLostPacketNum(3) &&
                grab.stream->setMaxResendRequestRetryByPacket(5));
    grab.start();
    std::vector<Sim::PacketFault> faults;
    // Block 1 loses three packets in a row, over the limit of 2. Block 2 loses four in all, over
    // the limit of 3, but no more than two in a row. Block 3 sits exactly on both limits and comes
    // through, because the last field of its faults lets resent packets pass. Block 4 loses one
    // packet that never arrives.
    for (const auto& [block, packets] :
         {std::pair<uint64_t, std::vector<uint32_t>>{1, {5, 6, 7}}, {2, {5, 6, 10, 20}}, {3, {5, 6, 10}}, {4, {5}}}) {
        for (const uint32_t packet : packets)
            faults.push_back({block, packet, Sim::Dropped, block != 3});
    }
    camera.setPacketFaults(faults);
    ASSERT_TRUE(camera.sendFrames(3));
    EXPECT_EQ(grab.fetch(1), Grab::Ids{3});

    // The driver takes a setting while it runs. The retry count, set before the start, has reached it too.
    ASSERT_TRUE(grab.stream->setInterPacketTimeout(100) && camera.sendFrames());
    EXPECT_EQ(grab.losses.atLeast(3), (Texts{"1 event 6", "2 event 7", "4 event 8"}));
    EXPECT_TRUE(eventually([&] {
        // The first request for packet 5 of block 4 and its 5 repeats make 6.
        return std::ranges::count(camera.resendRequests(), Sim::ResendRequest{4, 5, 5}) == 6;
    }));

    const auto counters = grab.counters();
    EXPECT_EQ(std::tuple(counters.tooManyConsecutiveResendsBlock, counters.tooManyLostPacketBlock,
                         counters.tooManyResendRequestsBlock),
              std::tuple(1u, 1u, 1u));
    uint32_t lost = 0;
    EXPECT_TRUE(grab.stream->getLostFrameCount(lost) && lost == 3) << lost;
}

TEST_F(RingDriver, AFrameKnowsHowManyOfItsPacketsWereAskedForAgain)
{
    grab.start();
    camera.setPacketFaults({{1, 5, Sim::Dropped}, {1, 6, Sim::Dropped}});
    // The second frame has no faults, so its 0 shows that the count starts afresh with a new
    // frame.
    for (const uint32_t expected : {2u, 0u}) {
        // A value no frame here can have, so a call that writes nothing is noticed.
        uint32_t resent = 99;
        ASSERT_TRUE(camera.sendFrames());
        const TLFrameBufferPtr frame = grab.next();
        EXPECT_TRUE(frame && frame->getResendPacketCount(resent) && resent == expected) << resent;
    }
    EXPECT_GT(grab.counters().fps, 0);
    // A frame of 320 * 240 bytes is 614400 bits, so 10 frames a second would be 6.144 megabits.
    EXPECT_NEAR(grab.counters().bandwidth, grab.counters().fps * 320 * 240 * 8 / 1e6, 0.01);
}

TEST_F(RingDriver, ALostLinkIsReportedAtOnceAndTheStreamOutlivesIt)
{
    grab.device->attachState([&](const std::string& state) { states.add(state); });
    grab.start();
    uint64_t losses = 0;
    for (const auto cut : {&Sim::Link::setAdapterUp, &Sim::Link::setCable}) {
        (rig.link().*cut)(false);
        ASSERT_TRUE(eventually(
            [&] { return std::ranges::count(states.atLeast(0), "disconnected") > static_cast<long>(losses); }));
        EXPECT_FALSE(grab.device->isConnected(true));

        (rig.link().*cut)(true);
        ASSERT_TRUE(eventually([&] { return grab.device->connect(accessPermissionControl); }));
        ASSERT_TRUE(camera.sendFrames());
        // The ids go on from 1 to 2 across the reconnection, because the stream was never started
        // anew.
        EXPECT_EQ(grab.fetch(1), Grab::Ids{++losses});
    }
    EXPECT_EQ(std::ranges::count(states.atLeast(0), "disconnected"), 2);
}

// The ones' complement sum of big-endian 16-bit words, where an odd last byte counts as a high
// byte. Carries are folded back in: FF FF 00 02 adds up to 0x10001, folds to 0x0002 and gives
// 0xFFFD.
uint16_t internetChecksum(Bytes bytes)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        sum += i % 2 == 0 ? bytes[i] << 8 : bytes[i];
    while (sum > 0xFFFF)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

TEST_F(RingDriver, ChecksWhatTheKernelWouldHaveChecked)
{
    grab.start();
    const uint32_t from = Sim::ipv4(camera.address());
    const uint32_t to = camera.peek(Sim::Reg::StreamAddress);
    const auto port = static_cast<uint16_t>(camera.peek(Sim::Reg::StreamPort));

    // Each packet reports an image error in a block of its own, so the events tell which were taken.
    enum class Checksum { right, wrong, none };
    uint16_t block = 0;
    const auto send = [&](Checksum kind, int lengthError = 0) {
        // 8 bytes of UDP header and 9 of payload; lengthError alters only the length that is
        // declared, not what is sent.
        const auto length = static_cast<uint16_t>(8 + 9 + lengthError);
        // The id is raised once, when the lambda is made, so the call that computes the checksum
        // and the one that builds the packet use the same block.
        const auto udpWith = [&, id = ++block](uint16_t checksum) {
            return ByteWriter()
                .be16(20202)
                .be16(port)
                .be16(length)
                .be16(checksum)
                .be16(0x8001)
                .be16(id)
                .be32(0x03000001)
                .u8(0xAB)
                .take();
        };
        // The sum covers the pseudo-header of addresses, protocol 17 and length, with the checksum
        // field itself as 0.
        const uint16_t right =
            internetChecksum(ByteWriter().be32(from).be32(to).be16(17).be16(length).bytes(udpWith(0)).view());
        // The wrong value never equals the right one and is never 0, which in UDP means that there
        // is no checksum: 0x1234 becomes 0x1235, and 0xFFF0 becomes 1.
        const Sim::Bytes udp = udpWith(kind == Checksum::right  ? right
                                       : kind == Checksum::none ? 0
                                                                : right % 0xFFF0 + 1);
        const Sim::Bytes packet =
            ByteWriter().be32(0x45000000).be32(0).be32(0x40110000).be32(from).be32(to).bytes(udp).take();
        rig.link().runInside([&] {
            const Sim::Descriptor raw(Sim::checked(socket(AF_INET, SOCK_RAW, IPPROTO_RAW), "socket"));
            const sockaddr_in host{.sin_family = AF_INET, .sin_addr = {htonl(to)}};
            Sim::checked(sendto(raw.get(), packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&host),
                                sizeof host),
                         "sendto");
        });
    };
    send(Checksum::wrong);
    send(Checksum::none, 1);
    // Declares 17 - 10 = 7 bytes, less than the UDP header alone.
    send(Checksum::none, -10);
    send(Checksum::right);
    ASSERT_EQ(grab.losses.atLeast(1), Texts{"4 event 4"});
    send(Checksum::none);
    EXPECT_EQ(grab.losses.atLeast(2), (Texts{"4 event 4", "5 event 4"}));
    // Blocks 1 to 3 are the ones rejected: the bad checksum, the length too long and the length
    // too short.
    EXPECT_TRUE(eventually([&] { return grab.counters().invalidFormatPacket == 3; }));
}

} // namespace
