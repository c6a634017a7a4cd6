/*
 * Tests the image stream of a GigE camera from the first packet to the fetched frame. Each
 * GigeStream test runs once for each stream path, through the filter driver and through the packet
 * threads, and both must give the same result except where onDriver() says otherwise. A test
 * usually opens a camera and its Grab, starts the stream, lets the camera send frames with chosen
 * faults, and compares the block ids from fetch, the counters and the reported losses. Frames
 * taken with next must be queued again by the test, or their buffers are missing from the stream.
 */
#include "Grab.h"

#include "qxsdk/core/GrabStrategy.h"
#include "support/PrintedLines.h"
#include "support/StreamPath.h"
#include "support/Witness.h"

#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <thread>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace std::chrono_literals;

namespace {

using Ids = Grab::Ids;
using Texts = std::vector<std::string>;
constexpr uint32_t Trailer = Sim::PacketFault::Trailer;

/// The threads whose names begin so, and how often each has gone to sleep.
std::map<std::string, std::string> sleepsOf(const std::string& prefix)
{
    // The key is the thread's name, so threads with equal names share one entry and the size of
    // the map counts names, not threads.
    std::map<std::string, std::string> sleeps;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string name = readFile(task.path() / "comm");
        const std::string status = readFile(task.path() / "status");
        // The newline in front matters: the status also has a line "nonvoluntary_ctxt_switches",
        // which contains the same words. The kernel raises the voluntary count whenever a thread
        // blocks, so an unchanged text means that the thread has not woken and slept again.
        if (const size_t count = status.find("\nvoluntary_ctxt");
            name.starts_with(prefix) && count != std::string::npos)
            sleeps[name] = status.substr(count, status.find('\n', count + 1) - count);
    }
    return sleeps;
}

struct GigeStream : testing::TestWithParam<StreamPath> {
    // Each call adds a new link and camera to the same rig and then replaces the Grab, so a test
    // that loops over cases starts each one with a new camera and its own block ids.
    Grab& open(Sim::CameraConfig config = {}, Sim::LinkConfig linkConfig = {})
    {
        Sim::Link& link = rig.addLink(std::move(linkConfig));
        return grab.emplace(rig.addCamera(link, std::move(config)), link);
    }

    bool onDriver() const { return GetParam() == StreamPath::driver; }

    // The order of these members matters. The path is chosen before anything is opened, and
    // destruction runs backwards, so the Grab goes before the rig whose camera and link it uses.
    OnStreamPath path{GetParam()};
    Sim::Rig rig;
    std::optional<Grab> grab;
};

INSTANTIATE_TEST_SUITE_P(, GigeStream, bothStreamPaths(), testing::PrintToStringParamName());

TEST_P(GigeStream, FramesArriveByteExact)
{
    const struct {
        const char* name;
        Sim::CameraConfig camera;
        Sim::LinkConfig link;
        Ids ids;
    } cases[] = {
        {"across the wrap", {.firstBlockId = 65534}, {}, {65534, 65535, 1, 2}},
        {"extended ids", {.extendedIds = true, .firstBlockId = 0xFFFFFFFF}, {}, {0xFFFFFFFF, 1ull << 32}},
        {"coalesced by the adapter", {.width = 640, .height = 480, .bitsPerSecond = 0}, {.gro = true}, {1, 2}},
        {"jumbo packets", {}, {.mtu = 9000}, {1, 2}},
        {"a camera with every quirk",
         {.readsFirstRegisterOnly = true, .sendsTestPackets = false, .hasMessageChannel = false},
         {.mtu = 9000},
         {1, 2}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        open(row.camera, row.link).start();
        ASSERT_TRUE(grab->camera.sendFrames(row.ids.size()));
        EXPECT_EQ(grab->fetch(row.ids.size()), row.ids);

        // Starts at 1 so that a call that returns true without writing the count is noticed.
        uint32_t lost = 1;
        EXPECT_TRUE(grab->stream->getLostFrameCount(lost) && lost == 0) << lost;
        EXPECT_EQ(grab->counters().imageReceived, row.ids.size());
    }
}

TEST_P(GigeStream, EachFrameHasItsOwnChunks)
{
    for (const uint16_t type : {Sim::PayloadType::ImageWithChunks, Sim::PayloadType::Chunks}) {
        // With a single buffer the second frame can arrive only after the first has been queued
        // again. Its chunks then land in the same memory, which would show any left over from the
        // frame before.
        open({.chunks = true, .chunkPayloadType = type}).start(0, 1);
        for (uint8_t block = 1; block <= 2; ++block) {
            ASSERT_TRUE(grab->camera.sendFrames());
            const TLFrameBufferPtr frame = grab->next();
            ASSERT_TRUE(hasPattern(frame));

            uint32_t count = 0;
            SPayloadPart part;
            ASSERT_TRUE(frame->getChunkCount(count) && count == 4) << count;
            ASSERT_TRUE(frame->getChunkDataByIndex(2, part));
            EXPECT_EQ(part.chunkId, Sim::ChunkId::FrameId);
            // The frame id chunk is a big-endian number of eight bytes, so the block number stands
            // in the last one.
            EXPECT_EQ(Sim::Bytes(part.data, part.data + part.length), (Sim::Bytes{0, 0, 0, 0, 0, 0, 0, block}));
            grab->stream->queueBuffer(frame);
        }
    }
}

TEST_P(GigeStream, RepairsDropsDoublesAndReorders)
{
    const Sim::Fate truncated{.tamper = [](Sim::Bytes& datagram) { datagram.resize(100); }};
    const struct {
        const char* name;
        std::vector<std::pair<uint32_t, Sim::Fate>> faults;
        uint32_t requests, packetsAsked, recovered, redundant, invalid;
    } cases[] = {
        {"one drop", {{5, Sim::Dropped}}, 1, 1, 1, 0, 0},
        {"the leader", {{0, Sim::Dropped}}, 1, 1, 1, 0, 0},
        {"two gaps", {{3, Sim::Dropped}, {4, Sim::Dropped}, {30, Sim::Dropped}}, 2, 3, 3, 0, 0},
        {"doubles", {{0, Sim::Doubled}, {7, Sim::Doubled}}, 0, 0, 0, 2, 0},
        {"a truncated packet", {{9, truncated}}, 1, 1, 1, 0, 1},
    };
    for (const bool extendedIds : {false, true}) {
        open({.extendedIds = extendedIds}).start();
        // Each round has a new camera whose blocks start at 1. The count runs on through all the
        // rows, since each call of sendWith sends one frame.
        uint64_t block = 0;
        const auto sendWith = [&](const std::vector<std::pair<uint32_t, Sim::Fate>>& faults) {
            std::vector<Sim::PacketFault> table;
            for (const auto& [packet, fate] : faults)
                table.push_back({Sim::PacketFault::AnyBlock, packet, fate});
            grab->camera.setPacketFaults(table);
            // The counters are cleared before each frame, so a row sees its own numbers only. A
            // failed ASSERT in here leaves the lambda, not the test.
            ASSERT_TRUE(grab->stream->resetStatisticsInfo() && grab->camera.sendFrames());
            EXPECT_EQ(grab->fetch(1), Ids{++block});
        };

        for (const auto& row : cases) {
            SCOPED_TRACE(row.name);
            sendWith(row.faults);
            const auto counters = grab->counters();
            EXPECT_EQ(std::tuple(counters.resendRequest, counters.resendPacket, counters.recoveredPacket,
                                 counters.redundantPacket, counters.invalidFormatPacket, counters.lostPacket),
                      std::tuple(row.requests, row.packetsAsked, row.recovered, row.redundant, row.invalid, 0u));
        }

        // Whether the late packet or its resent copy comes first is open.
        sendWith({{0, {.overtakenBy = 2}}, {10, {.overtakenBy = 20}}});
        EXPECT_EQ(grab->counters().resendRequest, 2u);

        // Nothing follows that would give a lost trailer away, so only the time-out can.
        ASSERT_TRUE(grab->stream->setInterPacketTimeout(100) && grab->stream->setMaxResendRequestRetryByPacket(200));
        sendWith({{Trailer, Sim::Dropped}});
        EXPECT_GE(grab->counters().recoveredPacket, 1u);
        // Covers the whole round: none of the faults above may have been reported as a lost frame.
        EXPECT_EQ(grab->losses.atLeast(0), Texts{});
    }
}

TEST_P(GigeStream, AFrameIsRepairedBeforeTheOneRightBehindItIsComplete)
{
    // The second frame follows the first on the wire at once, and the first is given up when the second is complete.
    // The camera holds the second's trailer until it has been asked for the first's packet, however slow reception
    // is; a stream that does not ask by then loses the first frame once the wait is over.
    open().start();
    Sim::Camera& camera = grab->camera;
    constexpr uint32_t pairs = 6;
    // The pairs are (1, 2), (3, 4) up to (11, 12). Blocks 1, 5 and 9 lose packet 5, while 3, 7 and
    // 11 lose packet 0, the leader, so both kinds of gap are tried three times.
    for (uint64_t block = 1; block < 2 * pairs; block += 2) {
        // The block is captured by value because the camera evaluates this condition later, while
        // it sends. It becomes true once a resend request for the first frame of the pair has
        // arrived.
        const auto asked = [&camera, block] {
            return std::ranges::any_of(camera.resendRequests(),
                                       [&](const Sim::ResendRequest& request) { return request.blockId == block; });
        };
        camera.setPacketFaults(
            {{block, block % 4 == 1 ? 5u : 0u, Sim::Dropped}, {block + 1, Trailer, {.delay = 5s, .until = asked}}});
        ASSERT_TRUE(camera.sendFrames(2));
        ASSERT_EQ(grab->fetch(2), (Ids{block, block + 1}));
    }
    const auto counters = grab->counters();
    EXPECT_EQ(std::tuple(counters.recoveredPacket, counters.lostPacketBlock), std::tuple(pairs, 0u));
}

TEST_P(GigeStream, ReportsTheFramesThatCannotBeRepaired)
{
    open().start();
    // The first two bytes of a stream packet are its status, here 0x8001, an error. The camera
    // thus says that it cannot deliver this packet.
    const Sim::Fate failed{.tamper = [](Sim::Bytes& datagram) { datagram[0] = 0x80, datagram[1] = 0x01; }};
    // Frame 1 lacks one packet for good and frame 4 lacks all of them, while packet 7 of frame 3
    // comes with the error status. Blocks 2, 5 and 7 remain whole.
    grab->camera.setPacketFaults(
        {{1, 5, Sim::Dropped, true}, {3, 7, failed}, {4, Sim::PacketFault::AnyPacket, Sim::Dropped, true}});
    // Its leader and trailer claim a line more than it brings.
    grab->camera.setFrameHook([](Sim::Frame& frame) { frame.height += frame.blockId == 6 ? 1 : 0; });
    ASSERT_TRUE(grab->camera.sendFrames(7));

    EXPECT_EQ(grab->fetch(3), (Ids{2, 5, 7}));
    Texts losses = grab->losses.atLeast(3);
    // The order in which the losses are reported is not part of the promise, so they are sorted
    // before the comparison. Frame 4 left no trace of its own and raises no event; it appears only
    // as a missing block id.
    std::ranges::sort(losses);
    EXPECT_EQ(losses, (Texts{"1 event 3", "3 event 4", "6 event 3"}));
    const auto counters = grab->counters();
    EXPECT_EQ(std::tuple(counters.imageReceived, counters.lostPacket, counters.lostPacketBlock, counters.imageError,
                         counters.missingBlockID),
              std::tuple(3u, 1u, 2u, 1u, 1u));
    uint32_t lost = 0;
    // The sum of the kinds above: two frames with lost packets (1 and 6), one with an image error
    // (3) and one missing block (4), which are the seven sent less the three received.
    EXPECT_TRUE(grab->stream->getLostFrameCount(lost) && lost == 4) << lost;
}

TEST_P(GigeStream, TheStrategyPicksTheFrame)
{
    open().start(GenICam::grabStrategySequential, 3);
    // Three buffers for five frames: 4 and 5 take the places of 1 and 2, so the oldest frames left
    // are 3 and 4. Waiting for all five to be received first keeps this from depending on timing.
    ASSERT_TRUE(grab->camera.sendFrames(5) && grab->received(5));
    EXPECT_EQ(grab->fetch(2), (Ids{3, 4}));
    EXPECT_EQ(grab->counters().overrideImage, 2u);
    // Frame 5 is still waiting at this point. After clearing, a fetch that does not wait must come
    // back empty.
    EXPECT_TRUE(grab->stream->clearFrameBuffer());
    EXPECT_FALSE(grab->next(0));
    grab->stream->acquisitionStop();

    grab->start(GenICam::grabStrategyLatestImage);
    ASSERT_TRUE(grab->camera.sendFrames(3) && grab->received(3));
    // The blocks go on from the first grab, so this one receives 6, 7 and 8. Fetching the latest
    // also drops the older two, as the empty fetch after it shows.
    EXPECT_EQ(grab->fetch(1), Ids{8});
    EXPECT_FALSE(grab->next(0));
    grab->stream->acquisitionStop();

    grab->start(GenICam::grabStrategyUpcomingImage);
    ASSERT_TRUE(grab->camera.sendFrames(2) && grab->received(2));
    std::future<Ids> upcoming = std::async(std::launch::async, [&] { return grab->fetch(1); });
    // The test cannot see when the other thread begins to wait, so it sends frames until one has
    // been taken. Blocks 9 and 10 came before the fetch and must not be delivered.
    while (upcoming.wait_for(20ms) != std::future_status::ready)
        grab->camera.sendFrames();
    EXPECT_GT(upcoming.get().at(0), 10u);
}

TEST_P(GigeStream, ResendRequestsComeFromTheControlPortAndWaitForNoExchange)
{
    for (const bool extendedIds : {false, true}) {
        Sim::Link& link = rig.addLink();
        // The temporary lives until the end of the full expression, so the witness is built while
        // the driver path is selected, whatever path the test itself runs on.
        Witness witness = (OnStreamPath(StreamPath::driver), Witness(link.name()));
        Sim::Camera& camera = rig.addCamera(link, {.extendedIds = extendedIds});
        grab.emplace(camera, link).start();
        camera.setPacketFaults({{1, 3, Sim::Dropped}, {1, 4, Sim::Dropped}});

        // An exchange that lasts until the camera answers it again.
        replyTo(camera, Sim::Code::ReadRegister, Sim::Reg::Width, {.ignore = true});
        // The log is emptied so that the first register read found in it below belongs to the
        // exchange started next, and not to the opening of the camera.
        camera.clearLog();
        auto exchange = std::async(std::launch::async, [&] { return readRegister(grab->device, Sim::Reg::Width); });
        const auto reads = [&] {
            return std::ranges::count(camera.commands(Sim::Code::ReadRegister), Sim::Reg::Width,
                                      &Sim::Command::address);
        };
        // Frames are sent only once the read is known to be under way; otherwise the repair might
        // be over before there was an exchange to wait for.
        ASSERT_TRUE(camera.waitUntil([&] { return reads() != 0; }) && camera.sendFrames());
        EXPECT_EQ(grab->fetch(1), Ids{1});
        // The frame was repaired while the read still hangs, so the request did not queue behind
        // the exchange. Removing the script afterwards lets the read finish, and the future's
        // destructor waits for it before the next round replaces the Grab.
        EXPECT_EQ(exchange.wait_for(0s), std::future_status::timeout);
        camera.setCommandScript({});

        // The two neighbouring packets make one request, from 3 to 4. Its sender's address and
        // port must equal those of the register read, which is how the camera recognises its
        // controller.
        EXPECT_EQ(camera.resendRequests(), (std::vector<Sim::ResendRequest>{{1, 3, 4}}));
        EXPECT_EQ(camera.commands(Sim::Code::PacketResend).at(0).from,
                  camera.commands(Sim::Code::ReadRegister).at(0).from);
        EXPECT_EQ(witness.count("gvcp.cmd.resend.firstpacketid == 3 && gvcp.cmd.resend.lastpacketid == 4"), 1u);
        EXPECT_EQ(witness.malformed(), "");
    }
}

TEST_P(GigeStream, ACameraThatCannotResendIsNotAsked)
{
    open({.resends = false}).start();
    grab->camera.setPacketFaults({{1, 5, Sim::Dropped}});
    ASSERT_TRUE(grab->camera.sendFrames(2));
    // Frame 1 cannot be completed and is skipped, so the first frame fetched is block 2, and no
    // request may have been sent in the attempt.
    EXPECT_EQ(grab->fetch(1), Ids{2});
    EXPECT_EQ(grab->counters().resendRequest, 0u);
}

TEST_P(GigeStream, TakesPacketsOnlyFromItsCamera)
{
    open().start();
    const Sim::Socket forger = rig.link().openSocket("192.168.10.66");
    const Sim::Endpoint host{grab->camera.peek(Sim::Reg::StreamAddress),
                             static_cast<uint16_t>(grab->camera.peek(Sim::Reg::StreamPort))};
    // The low 16 bits of the register hold the packet size including 20 bytes of IP and 8 bytes of
    // UDP header. At a size of 1500 the forged datagram gets 1472 bytes, just like a real full
    // packet.
    Sim::Bytes forged(grab->camera.peek(Sim::Reg::StreamPacketSize) % 65536 - 28, 0xEE);
    // A valid stream header: status 0, block 1, format 3 for image data, packet 1. Nothing but the
    // sender's address tells it apart from the camera's own packet 1.
    std::ranges::copy(Sim::Bytes{0, 0, 0, 1, 3, 0, 0, 1}, forged.begin());
    // The forged packet goes out just before the leader, which is held back by 20 ms. If it were
    // accepted it would take the place of packet 1, and the real one would be counted as
    // redundant.
    grab->camera.setPacketScript([&](const Sim::Packet& packet) {
        EXPECT_TRUE(!packet.isLeader() || forger.send(host, forged));
        return Sim::Fate{.delay = packet.isLeader() ? 20ms : 0ms};
    });
    ASSERT_TRUE(grab->camera.sendFrames());
    EXPECT_EQ(grab->fetch(1), Ids{1});
    EXPECT_EQ(grab->counters().redundantPacket, 0u);
    // The script refers to local variables of this test, while the camera lives on in the fixture,
    // so it is removed before they go out of scope.
    grab->camera.setPacketScript({});
}

TEST_P(GigeStream, ACameraFoundByUnicastUnderAnotherAddressStreamsAndSendsEvents)
{
    Sim::Link& link = rig.addLink();
    Sim::Camera& camera = rig.addCamera(link);
    // As behind a translating router, the camera knows itself under an address that does not reach it.
    camera.setCommandScript([](const Sim::Command& command) {
        if (command.code != Sim::Code::Discovery)
            return Sim::Reply{};
        return Sim::Reply{.tamper = [](Sim::Bytes& answer) { answer[44] = 10; }};
    });
    const TLInterfacePtr adapter = adapterOn(link);
    useUnicast(adapter, camera.address());
    const TLDevicePtr device = makeDevice(discover(adapter).front(), adapter);
    camera.setCommandScript({});
    EXPECT_EQ(infoOf(device).value("IP Address"), camera.address());
    KRGenTL::open(device);

    Collected<uint16_t> events;
    const ITLDevice::EventProc subscriber = [&](const SEventParam& event) { events.add(event.eventId); };
    ASSERT_TRUE(device->attachEvent(subscriber));
    camera.poke(Sim::Reg::MessageTimeout, 20'000);
    ASSERT_TRUE(device->openMessageChannel(0));
    ASSERT_TRUE(camera.sendEvent({0x9100}));
    EXPECT_EQ(events.atLeast(1), std::vector<uint16_t>{0x9100});

    grab.emplace(camera, adapter, device).start();
    // A repair needs a request that reaches the camera. Sent to the address the camera gave for
    // itself it would get nowhere, and frame 2 would not be recovered.
    grab->camera.setPacketFaults({{2, 5, Sim::Dropped}});
    ASSERT_TRUE(grab->camera.sendFrames(2));
    EXPECT_EQ(grab->fetch(2), (Ids{1, 2}));
    EXPECT_EQ(grab->counters().recoveredPacket, 1u);
    // The Grab goes first, while the test's own device reference keeps the connection for the
    // message channel that is closed next.
    grab.reset();
    EXPECT_TRUE(device->closeMessageChannel(0));
    // The subscriber refers to the list of events, a local that is destroyed before the device, so
    // it has to be detached here.
    EXPECT_TRUE(device->detachEvent(subscriber, true));
}

TEST_P(GigeStream, AControllerAndAMonitorShareAMulticastStream)
{
    // 0xEF010203 is the multicast address 239.1.2.3. Controller and monitor must be given the same
    // group and port, and both before their streams start.
    const _STRANSMISSION_TYPE group{_STRANSMISSION_TYPE::multicast, 0xEF010203, 5000};
    open();
    Grab monitor(grab->camera, rig.link(), accessPermissionMonitor);
    ASSERT_EQ(grab->device->setTransmissionType(group), 0);
    ASSERT_EQ(monitor.device->setTransmissionType(group), 0);

    // What is sent before a start is not delivered after it.
    grab->start();
    ASSERT_TRUE(grab->camera.sendFrames());
    EXPECT_EQ(grab->fetch(1), Ids{1});
    monitor.start();
    // Frame 2 loses a packet on its way to the group, and both receivers must still deliver it
    // whole. The monitor started after frame 1 and so sees frame 2 first.
    grab->camera.setPacketFaults({{2, 5, Sim::Dropped}});
    ASSERT_TRUE(grab->camera.sendFrames());
    EXPECT_EQ(grab->fetch(1), Ids{2});
    EXPECT_EQ(monitor.fetch(1), Ids{2});

    grab->stream->acquisitionStop();
    // An empty setting ends the multicast. The stream is stopped before the change and started
    // after it, and one more frame shows that the ordinary way works again.
    ASSERT_EQ(grab->device->setTransmissionType({}), 0);
    grab->start();
    ASSERT_TRUE(grab->camera.sendFrames());
    EXPECT_EQ(grab->fetch(1).size(), 1u);
}

TEST_P(GigeStream, StreamsAgainAfterTheCameraHasRestarted)
{
    Collected<std::string> states;
    open({.heartbeatTimeout = 1000}).start();
    grab->device->attachState([&](const std::string& state) { states.add(state); });
    ASSERT_TRUE(grab->camera.sendFrames(3));
    EXPECT_EQ(grab->fetch(3), (Ids{1, 2, 3}));

    grab->camera.restart();
    // The second state reported must be the return of the connection; the test waits for it before
    // it touches the stream.
    ASSERT_EQ(states.atLeast(2).at(1), "connected");
    grab->stream->acquisitionStop();
    // The restarted camera has lost its settings, so the stream is closed and the device
    // disconnected before both are opened again. The same stream object is reused, and the
    // camera's blocks begin at 1 once more.
    grab->device->closeStreamChannel(grab->stream);
    grab->device->disConnect();
    KRGenTL::open(grab->device);
    ASSERT_TRUE(grab->device->openStreamChannel(grab->stream, 0));
    grab->start();
    ASSERT_TRUE(grab->camera.sendFrames());
    EXPECT_EQ(grab->fetch(1), Ids{1});
    // The state callback writes to a local of this test, which is destroyed before the fixture's
    // Grab. The Grab is therefore ended here.
    grab.reset();
}

TEST_P(GigeStream, AFrameLargerThanAnnouncedEnlargesItsBuffer)
{
    // There is a single buffer, so the larger frame cannot get by with another one: this very
    // buffer has to grow, twice.
    open().start(0, 1);
    for (const uint32_t height : {480u, 960u}) {
        // The register is changed in the camera itself, past the host, so the stream learns of the
        // new height only from the frames.
        grab->camera.poke(Sim::Reg::Height, height);
        if (onDriver()) {
            // The driver learns the size from the first such frame, and loses that one.
            const uint32_t errors = grab->counters().imageError;
            ASSERT_TRUE(grab->camera.sendFrames() && eventually([&] { return grab->counters().imageError > errors; }));
            EXPECT_FALSE(grab->next(0));
        }
        ASSERT_TRUE(grab->camera.sendFrames());
        const TLFrameBufferPtr frame = grab->next();
        uint32_t size = 0;
        ASSERT_TRUE(hasPattern(frame));
        // One byte for each of 320 pixels in a line: 153600 bytes at height 480 and 307200 at 960.
        EXPECT_TRUE(frame->getImageSize(size) && size == 320 * height) << size;
        grab->stream->queueBuffer(frame);
    }
}

TEST_P(GigeStream, AHeldFrameSurvivesARestartAndAClose)
{
    open().start(0, 2);
    ASSERT_TRUE(grab->camera.sendFrames());
    const TLFrameBufferPtr acrossRestart = grab->next();
    grab->stream->acquisitionStop();

    grab->start(0, 2);
    // The new grab has two buffers for blocks 2 to 5, so 4 and 5 are left. The held block 1 must
    // not count against them; with one buffer fewer, block 4 would have been overwritten too.
    ASSERT_TRUE(grab->camera.sendFrames(4) && grab->received(4));
    const TLFrameBufferPtr acrossClose = grab->next();
    EXPECT_EQ(grab->fetch(1), Ids{5}) << "the held frame has cost the new grab a buffer";
    grab->device->closeStreamChannel(grab->stream);
    // Stream and device are gone from here on. What the test still holds are the two frames, whose
    // ids and pixels must stay readable.
    grab.reset();

    EXPECT_EQ(std::pair(blockIdOf(acrossRestart), blockIdOf(acrossClose)), std::pair(uint64_t{1}, uint64_t{4}));
    EXPECT_TRUE(hasPattern(acrossRestart));
    EXPECT_TRUE(hasPattern(acrossClose));
    // Held frames must not keep the stream's threads alive, on either path. The threads may need a
    // moment to end, hence the repeated look.
    EXPECT_TRUE(eventually([] { return sleepsOf("packet").empty() && sleepsOf("filter").empty(); }));
}

TEST_P(GigeStream, RefusesABufferBeyondItsCountOrForTheSecondTime)
{
    open().start(0, 8);
    EXPECT_THROW(grab->announceBuffers(1), std::runtime_error);
    ASSERT_TRUE(grab->camera.sendFrames(2));
    const TLFrameBufferPtr first = grab->next();
    const TLFrameBufferPtr second = grab->next();
    EXPECT_TRUE(grab->stream->queueBuffer(first));
    // A buffer that already waits in the queue is refused, since queued twice it could be filled
    // with two frames at once. The refusal must not disturb the other buffer.
    EXPECT_FALSE(grab->stream->queueBuffer(first));
    EXPECT_TRUE(grab->stream->queueBuffer(second));
}

TEST_P(GigeStream, EachGrabUsesThePacketSizeThatIsSetThen)
{
    open({}, {.mtu = 9000});
    // The sizes go up and down again on one open stream, so a grab that kept the previous size or
    // its buffer layout would fail in one of the rounds.
    for (const uint32_t packetSize : {576u, 9000u, 1500u}) {
        ASSERT_TRUE(writeRegister(grab->device, Sim::Reg::StreamPacketSize, packetSize));
        grab->start();
        ASSERT_TRUE(grab->camera.sendFrames());
        EXPECT_EQ(grab->fetch(1).size(), 1u) << packetSize;
        grab->stream->acquisitionStop();
    }
}

TEST_P(GigeStream, AnInvalidPacketSizeIsReportedButTheStreamStarts)
{
    open().camera.poke(Sim::Reg::StreamPacketSize, 40);
    // Starts listening before the grab does, since the message is printed during the start.
    const PrintedLines printed;
    grab->start();
    EXPECT_EQ(lastError(), "0x2000000f acquisitionStart(0) packetSize is not valid");
    // In the foundation's print log, as the text stands.
    const std::vector<std::string> lines = printed.holding("packetSize is not valid");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines.front(),
                testing::MatchesRegex("[^\n]* tid:[0-9]+ acquisitionStart\\(0\\) packetSize is not valid\n"));
    // These two limits are accepted on the driver path only; on the packet path the calls are
    // expected to return false.
    EXPECT_EQ(grab->stream->setMaxLostPacketNum(5), onDriver());
    EXPECT_EQ(grab->stream->setSingleResendMaxPacketNum(5), onDriver());
}

TEST_P(GigeStream, ItsThreadsSleepWhileNothingComesAndAStopEndsEveryFetch)
{
    open().stream->setInterPacketTimeout(50);
    grab->start();
    // Ten minutes, far longer than the test runs, so a fetch that comes back has been ended by the
    // stop and not by its own time-out.
    const auto fetch = [&] { return grab->next(600'000); };
    std::future<TLFrameBufferPtr> fetches[] = {std::async(std::launch::async, fetch),
                                               std::async(std::launch::async, fetch)};

    const std::string threads = onDriver() ? "filter" : "packet";
    // All three threads must keep their counts over 200 ms, four times the packet time-out of 50
    // ms, so a thread that wakes at each time-out is caught. It is tried repeatedly because the
    // threads need time to settle after the start.
    EXPECT_TRUE(eventually([&] {
        const auto before = sleepsOf(threads);
        std::this_thread::sleep_for(200ms);
        return before.size() == 3 && sleepsOf(threads) == before;
    }));
    EXPECT_EQ(sleepsOf(onDriver() ? "packet" : "filter").size(), 0u);

    grab->stream->acquisitionStop();
    for (auto& each : fetches)
        EXPECT_FALSE(each.get());
    // A fetch that begins after the stop must return empty too, instead of waiting for its ten
    // minutes.
    EXPECT_FALSE(fetch());
}

TEST_P(GigeStream, AFetchThatWaitsTakesItsFrameWithoutWakingTheReceivingThread)
{
    constexpr int frames = 10;
    open({.width = 64, .height = 64, .triggered = true});
    grab->start();
    ASSERT_TRUE(writeRegister(grab->device, Sim::Reg::AcquisitionStart, 1));
    std::atomic<int> fetched = 0;
    std::future<void> fetching = std::async(std::launch::async, [&] {
        while (fetched < frames) {
            const TLFrameBufferPtr frame = grab->next();
            if (!frame)
                return;
            EXPECT_TRUE(hasPattern(frame));
            grab->stream->queueBuffer(frame);
            // Counted only after the buffer is back in the queue, so the main thread triggers the
            // next frame when this one is completely done.
            ++fetched;
        }
    });

    const auto sleeps = [this] {
        const auto receiver = sleepsOf(onDriver() ? "filterReceive" : "packetRecvThr");
        // The literal has 25 characters, and sizeof adds one for its terminating zero. Cutting 26
        // characters therefore also removes the tab that follows the colon and leaves just the
        // number.
        return receiver.size() == 1 ? std::stoul(receiver.begin()->second.substr(sizeof "\nvoluntary_ctxt_switches:"))
                                    : 0;
    };
    // Gives the fetching thread time to be waiting already and the receiving thread time to fall
    // asleep before the first count is taken.
    std::this_thread::sleep_for(50ms);
    const unsigned long before = sleeps();
    for (int frame = 1; frame <= frames; ++frame) {
        ASSERT_TRUE(writeRegister(grab->device, Sim::Reg::TriggerSoftware, 1));
        ASSERT_TRUE(eventually([&] { return fetched == frame; }));
        // The pause lets the fetch return to its waiting place before the next trigger; a frame
        // that came earlier would rightly wake the receiving thread.
        std::this_thread::sleep_for(10ms);
    }
    fetching.get();
    // A thread that handed each frame over would have slept again after each.
    EXPECT_LT(sleeps() - before, frames / 2u);
}

TEST_P(GigeStream, AFrameLeftUnfinishedByAFetchThatGaveUpIsStillAskedForAfterTheSilence)
{
    // The times are chosen to overlap: the frame is sent about 30 ms after the fetch begins, the
    // fetch gives up at 150 ms, and the silence of 300 ms ends well after that.
    open().stream->setInterPacketTimeout(300);
    grab->start();
    grab->camera.setPacketFaults({{1, Trailer, Sim::Dropped}});
    std::future<TLFrameBufferPtr> fetch = std::async(std::launch::async, [&] { return grab->next(150); });
    // The fetch reads the frame's packets, and leaves before the silence is long enough to ask for the trailer.
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(grab->camera.sendFrames());
    EXPECT_FALSE(fetch.get());

    // Nobody fetches now, and nothing more comes.
    EXPECT_TRUE(grab->received(1));
    EXPECT_FALSE(grab->camera.resendRequests().empty());
    EXPECT_EQ(grab->fetch(1), Ids{1});
}

TEST_P(GigeStream, LiesAndLossNeverGiveAWrongFrameAndACloseUnderTrafficIsClean)
{
    open({.width = 160, .height = 120, .frameRate = 500}).stream->setInterPacketTimeout(20);
    grab->camera.setPacketLoss(0.02);
    // A fixed seed gives the same row of random numbers on each run. The lambda is mutable because
    // the generator it owns advances with each packet.
    grab->camera.setPacketScript([random = std::minstd_rand(7)](const Sim::Packet& packet) mutable -> Sim::Fate {
        const size_t size = random() % 1500;
        // Nothing but the image's size limits the last packet, so a longer one cannot be told from padding.
        const bool mayGrow = packet.id + 1 != packet.trailerId;
        // About five packets in a hundred are disturbed, one for each case, in addition to the two
        // in a hundred that are lost.
        switch (random() % 100) {
        case 0: return {.tamper = [=](Sim::Bytes& bytes) { bytes.resize(mayGrow ? size : size % bytes.size()); }};
        // Formats 1 to 3 are leader, trailer and image data; this writes 4 to 15, which the
        // receiver must not take for any of them.
        case 1: return {.tamper = [=](Sim::Bytes& bytes) { bytes[4] = static_cast<uint8_t>(4 + size % 12); }};
        // Sets the high or the middle byte of the 24-bit packet id, so the packet claims a place
        // from 0x7F00 upwards, far behind the end of so small an image.
        case 2: return {.tamper = [=](Sim::Bytes& bytes) { bytes[5 + size % 2] = 0x7F; }};
        case 3: return Sim::Doubled;
        case 4: return {.overtakenBy = static_cast<unsigned>(size % 30)};
        default: return {};
        }
    });
    ASSERT_TRUE(writeRegister(grab->device, Sim::Reg::AcquisitionStart, 1));

    for (int round = 0; round < 3; ++round) {
        // The camera keeps sending between the rounds, so each start falls into the middle of
        // running traffic and has to find the beginning of a frame by itself.
        grab->start();
        EXPECT_EQ(grab->fetch(50).size(), 50u);
        grab->stream->acquisitionStop();
    }

    grab->start();
    std::future<void> fetching = std::async(std::launch::async, [&] {
        // Ends when next returns no frame, which here happens through the close. The future's
        // destructor waits for this loop, so the test could not finish if the close left a fetch
        // waiting.
        while (const TLFrameBufferPtr frame = grab->next()) {
            EXPECT_TRUE(hasPattern(frame));
            grab->stream->queueBuffer(frame);
        }
    });
    ASSERT_TRUE(grab->received(20));
    // Closed with no stop before it, while packets arrive and the other thread is fetching, once
    // at least 20 frames have come in.
    EXPECT_TRUE(grab->device->closeStreamChannel(grab->stream));
}

} // namespace
