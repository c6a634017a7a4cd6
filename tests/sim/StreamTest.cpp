/*
 * Checks what the simulated camera sends: test pictures, frames with their ids and chunks,
 * injected faults, resends, pacing and packet sizes. Most tests build a Bench, open the host's
 * channels, set the camera up through registers or directly, and compare what arrives on the
 * stream socket. A picture's bytes follow from its block id, so a frame under the wrong number
 * fails as surely as a damaged one. The last test lets tshark judge the traffic independently.
 */
#include "Host.h"
#include "support/Witness.h"

#include <gmock/gmock.h>

#include <netinet/in.h>
#include <netinet/udp.h>

#include <thread>

using namespace Sim;
using namespace std::chrono_literals;
using testing::ElementsAre;

namespace {

/// Four data packets in a frame.
const CameraConfig Small{.width = 100, .height = 50};

/// As "block.packet", with "r" after a resent one.
std::string nextPackets(const Host& host, int count)
{
    // A Small frame is 5000 bytes at up to 1464 in a packet, so packet 0 is the leader, 1 to 4 are
    // data and 5 is the trailer. A status other than success or resent shows as "!".
    std::string text;
    for (int i = 0; i < count; ++i) {
        const StreamPacket packet = host.nextPacket();
        text += (i ? " " : "") + std::to_string(packet.blockId) + "." + std::to_string(packet.id);
        text += packet.status == Status::PacketResend ? "r" : packet.status == Status::Success ? "" : "!";
    }
    return text;
}

TEST(SimPicture, TheCheckNoticesAnyWrongByteFrameOrPlace)
{
    Bytes image = pattern(7, 200'000);
    EXPECT_TRUE(matchesPattern(7, image.data(), image.size()));
    EXPECT_FALSE(matchesPattern(8, image.data(), image.size()));
    EXPECT_FALSE(matchesPattern(7, image.data(), image.size(), 1));
    // Bytes from further into the picture must not pass for its beginning, or misplaced packets
    // would go unnoticed.
    EXPECT_FALSE(matchesPattern(7, image.data() + 1408, 1408));
    // Nothing at all is no match, so an empty frame cannot pass for a good one.
    EXPECT_FALSE(matchesPattern(7, image.data(), 0));
    image.back() ^= 1;
    EXPECT_FALSE(matchesPattern(7, image.data(), image.size()));
}

TEST(SimPicture, TheBayerSceneSamplesTheColourScene)
{
    const Bytes colour = scene(16, 16, Pixel::RGB8);
    const Bytes mosaic = scene(16, 16, Pixel::BayerGB8);
    // Indexes into red, green, blue for even and odd rows. Pixel 17 is row 1, column 1, hence
    // green, and is compared with colour byte 3 * 17 + 1 = 52.
    constexpr size_t Channel[2][2] = {{1, 2}, {0, 1}};
    for (size_t i = 0; i < 256; ++i)
        ASSERT_EQ(mosaic.at(i), colour.at(3 * i + Channel[i / 16 % 2][i % 2]));
    // Two pixels share three bytes: 256 * 3 / 2 = 384.
    EXPECT_EQ(scene(16, 16, Pixel::Mono12Packed).size(), 384u);
}

TEST(SimStream, FramesArriveWholeInBothIdFormsAcrossTheWrap)
{
    for (bool extended : {false, true}) {
        auto [rig, link, camera, host] = Bench({.extendedIds = extended, .firstBlockId = 65535});
        EXPECT_FALSE(camera.sendFrames());
        host.open();
        host.write(Reg::AcquisitionMode, 2);
        host.write(Reg::AcquisitionFrameCount, 2);
        host.write(Reg::AcquisitionStart, 1);
        // After 65535 the 16-bit form goes on with 1, leaving out 0, while the extended form
        // counts on to 65536.
        for (uint64_t id : {65535, extended ? 65536 : 1}) {
            const Frame frame = host.nextFrame();
            EXPECT_EQ(std::tuple(frame.blockId, frame.width, frame.height), std::tuple(id, 320u, 240u));
            EXPECT_TRUE(frame.payload == pattern(id, 320 * 240));
        }
        // The count of two frames ended the acquisition; no stop was written.
        EXPECT_FALSE(camera.isAcquiring());
    }
}

TEST(SimStream, TriggersChunksAndTheFrameHook)
{
    auto [rig, link, camera, host] = Bench({.width = 8, .height = 2, .triggered = true, .chunks = true});
    host.open();
    host.write(Reg::ChunkEnable + 8, 0);
    host.write(Reg::AcquisitionStart, 1);
    // The trigger source is not the line yet, so this pulse must give no frame. The count of two
    // at the end confirms it.
    camera.pulseLine();
    host.write(Reg::TriggerSoftware, 1);
    const Frame frame = host.nextFrame();
    EXPECT_EQ(frame.payloadType, PayloadType::ImageWithChunks);
    Writer expected;
    // Each chunk's id and length follow its data: 16 + 8 bytes for the image and 8 + 8 each for
    // the frame id and the timestamp, 56 in all. The chunk switched off above is absent.
    expected.bytes(pattern(1, 16)).u32(ChunkId::Image).u32(16).u64(1).u32(ChunkId::FrameId).u32(8);
    EXPECT_EQ(frame.payload, expected.u64(frame.timestamp).u32(ChunkId::Timestamp).u32(8).take());
    EXPECT_EQ(host.read(Reg::PayloadSize), frame.payload.size());

    camera.setFrameHook([](Frame& next) { next.payload = {1, 2, 3}; });
    host.write(Reg::TriggerSource, 1);
    camera.pulseLine();
    EXPECT_THAT(host.nextFrame().payload, ElementsAre(1, 2, 3));
    EXPECT_EQ(camera.counters().framesSent, 2u);
}

TEST(SimStream, FaultsDoWhatTheTableSays)
{
    // Byte 7 is the lowest byte of the packet id in the short header, so packet 2 arrives as 99.
    const auto renumber = [](Bytes& packet) { packet[7] = 99; };
    // An overtaken packet waits for that many later ones, even across the end of a frame. With
    // fewer than 50 left, it goes out last.
    const std::pair<std::vector<PacketFault>, std::string> cases[] = {
        {{{1, 0, Dropped}, {1, 3, Doubled}}, "1.1 1.2 1.3 1.3 1.4 1.5 2.0"},
        {{{1, 1, {.overtakenBy = 2}}}, "1.0 1.2 1.3 1.1 1.4 1.5 2.0"},
        {{{1, PacketFault::Trailer, {.overtakenBy = 1}}}, "1.0 1.1 1.2 1.3 1.4 2.0 1.5"},
        {{{1, PacketFault::AnyPacket, Dropped}, {2, 0, {.overtakenBy = 50}}}, "2.1 2.2 2.3 2.4 2.5 2.0"},
        {{{1, 2, {.tamper = renumber}}, {1, 3, {.delay = 5ms}}}, "1.0 1.1 1.99 1.3 1.4 1.5 2.0"},
    };
    for (const auto& [faults, expected] : cases) {
        auto [rig, link, camera, host] = Bench(Small);
        host.open();
        camera.setPacketFaults(faults);
        camera.sendFrames(2);
        // Each expected packet has one dot in its name, so the dots say how many to read.
        EXPECT_EQ(nextPackets(host, std::ranges::count(expected, '.')), expected);
    }
}

TEST(SimStream, ResendsWhatItStillHas)
{
    for (bool extended : {false, true}) {
        auto [rig, link, camera, host] = Bench({.width = 100, .height = 50, .extendedIds = extended, .resendDepth = 1});
        host.open();
        // The second fault drops all that is sent the first time, so what arrives below are
        // answers to requests. The first one holds for resends too, which is why 2.4 stays
        // missing.
        camera.setPacketFaults({{2, 4, Dropped, true}, {.fate = Dropped}});
        camera.sendFrames(2);
        host.askAgain(2, 3, 0xFFFFFF, extended);
        // With a depth of 1 the camera has kept block 2 alone, so it answers for block 1 with
        // another status.
        host.askAgain(1, 1, 1, extended);
        EXPECT_EQ(nextPackets(host, 3), "2.3r 2.5r 1.1!");
        host.askAgain(2, 1, 1, extended);
        const Bytes data = host.nextPacket().data;
        EXPECT_TRUE(matchesPattern(2, data.data(), data.size()));
        EXPECT_EQ(camera.resendRequests().back(), (ResendRequest{2, 1, 1}));
    }
}

TEST(SimStream, LosesAtRandomAndKeepsToItsBitRate)
{
    auto [rig, link, camera, host] = Bench({.bitsPerSecond = 100'000'000});
    host.open();
    camera.setPacketLoss(0.1);
    const auto start = std::chrono::steady_clock::now();
    camera.sendFrames(20);
    // The pictures alone are 20 * 76800 * 8 bits, about 12.3 million, which take 123 ms at this
    // rate.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 120ms);
    const Counters counters = camera.counters();
    EXPECT_EQ(counters.packetsSent + counters.packetsDropped, 20u * 55);
    // A tenth of 1100 packets is 110, and 40 is about four standard deviations.
    EXPECT_NEAR(counters.packetsDropped, 110, 40);

    // Frames after a pause keep to it too: of two with 55 packets at 1 Gbit/s, the last burst leaves 96 packets' time
    // after the first, at 12 us each.
    camera.setPacketLoss(0);
    // The register counts bytes: 125 million a second are 1 Gbit/s.
    camera.poke(Reg::ThroughputLimit, 125'000'000);
    // Longer than the 1.3 ms that both frames need, so a camera that saved up idle time would send
    // them in one burst.
    std::this_thread::sleep_for(5ms);
    const auto idle = std::chrono::steady_clock::now();
    camera.sendFrames(2);
    EXPECT_GE(std::chrono::steady_clock::now() - idle, 1ms);
}

TEST(SimStream, TestPacketsPassOnlyWhatTheLinkCarries)
{
    auto [rig, link, camera, host] = Bench({}, {.mtu = 9000, .cameraMtu = 4000});
    host.open();
    // The larger size exceeds the camera's 4000 and may not be fragmented, so it is lost. Had it
    // passed, it would be the first datagram read below, with 4 bytes more.
    for (uint32_t size : {4004, 4000})
        host.write(Reg::StreamPacketSize, Bit::FireTestPacket | Bit::DoNotFragment | size);
    const Datagram packet = host.stream.receive(Patience).value();
    EXPECT_EQ(packet.bytes.size(), 4000u - 28);
    EXPECT_EQ(packet.from.port, host.read(Reg::StreamSourcePort));

    host.write(Reg::StreamPacketSize, 8000);
    camera.sendFrames();
    EXPECT_TRUE(host.nextFrame().payload == pattern(1, 320 * 240)) << "fragmented";
}

TEST(SimStream, PacketsArriveMergedOnlyWithGro)
{
    for (bool gro : {false, true}) {
        auto [rig, link, camera, host] = Bench(Small, {.gro = gro});
        host.stream.setOption(SOL_UDP, UDP_GRO, 1);
        host.open();
        camera.sendFrames();
        // Skips the leader. Data packets behind it may arrive joined as one datagram, longer than
        // the 1464 bytes that fit one packet.
        host.nextPacket();
        EXPECT_EQ(host.nextPacket().data.size() > 1464, gro);
    }
}

TEST(SimStream, ReachesAMulticastGroup)
{
    auto [rig, link, camera, host] = Bench(Small);
    // Joins on the adapter with the host's address. The stream socket is bound to no address and
    // so can receive the group's datagrams.
    const ip_mreq group{{htonl(ipv4("239.1.2.3"))}, {htonl(host.address)}};
    ASSERT_EQ(setsockopt(host.stream.fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group), 0);
    host.open();
    host.write(Reg::StreamAddress, ipv4("239.1.2.3"));
    camera.sendFrames();
    EXPECT_EQ(host.nextFrame().payload, pattern(1, 5000));
}

// Also when the kernel picks, for the camera's end of the message channel, a port that tshark gives to another protocol
// (37008, TZSP's), and for the host's end a higher one, which tshark would try second.
TEST(SimStream, TsharkUnderstandsTheCamera)
{
    for (const auto& [cameraPort, hostPort] : {std::pair<uint16_t, uint16_t>(0, 0), {37008, 40000}}) {
        SCOPED_TRACE(cameraPort);
        CameraConfig config = Small;
        config.messageSourcePort = cameraPort;
        auto [rig, link, camera, host] = Bench(config, {}, hostPort);
        // Starts before the first request, because the serial number expected below comes from the
        // discovery.
        Witness witness(link.name());
        host.ask(Code::Discovery, {});
        host.open();
        host.readMemory(Reg::FirstUrl, 512);
        for (bool extended : {false, true}) {
            host.write(Reg::StreamConfiguration, extended ? Bit::ExtendedIds : 0);
            host.write(Reg::ChunkModeActive, extended);
            camera.sendFrames();
            camera.sendEvents({{}, {}}, extended);
            camera.sendEvents({{.data = {1, 2, 3, 4}}}, extended);
        }
        // Each round sends one message without data and one with data. Waiting for all four makes
        // sure that they have crossed the link before tshark is asked.
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(host.events.receive(Patience));

        // One row for the discovery, then one for each round's frame: the second has chunks, which
        // changes its payload type.
        const Witness::Rows expected = {{"SIM0001", "", ""}, {"", "100", "0x0001"}, {"", "100", "0x4001"}};
        EXPECT_EQ(witness.fields("gvcp.bootstrap.serialnumber || gvsp.sizex",
                                 {"gvcp.bootstrap.serialnumber", "gvsp.sizex", "gvsp.payloadtype"}),
                  expected);
        EXPECT_EQ(witness.count("gvcp.cmd.command == 0x00c0 || gvcp.cmd.command == 0x00c2"), 4U);
        EXPECT_EQ(witness.malformed(), "");

        // Cuts an answer short to show that tshark does report a malformed packet, without which
        // the empty result above would prove little.
        camera.setCommandScript(
            [](const Command&) { return Reply{.tamper = [](Bytes& answer) { answer.resize(100); }}; });
        host.send(Code::Discovery, {});
        // Reads the socket directly, since receive() would object that the length in the header no
        // longer fits.
        ASSERT_TRUE(host.control.receive(Patience));
        EXPECT_NE(witness.malformed(), "");
    }
}

} // namespace
