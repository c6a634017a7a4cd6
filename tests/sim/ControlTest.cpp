/*
 * Checks the simulated camera's control channel by sending it commands from a simulated host and
 * looking at the answers, the registers and the events. Bench supplies a rig, a link, a camera and
 * a host, and tests add hosts or cameras where they need a rival or another configuration.
 * Ordinary writes need control, which host.open() or a write to Reg::Privilege takes, while reads
 * do not. What the camera does in its own time is awaited with eventually or waitUntil.
 */
#include "Host.h"
#include "support/Environment.h"

#include <gmock/gmock.h>

using namespace Sim;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Reads the URL text, which has the form Local:name;address;size with both numbers in hexadecimal,
// and then fetches that many bytes from that address.
std::string download(Host& host, const std::string& expectedName)
{
    char name[64] = {};
    unsigned address = 0, size = 0;
    EXPECT_EQ(std::sscanf(host.readMemory(Reg::FirstUrl, 512).c_str(), "Local:%63[^;];%x;%x", name, &address, &size),
              3);
    EXPECT_EQ(name, expectedName);
    return host.readMemory(address, size);
}

TEST(SimControl, OnlyTheControllingSocketWritesUntilItsHeartbeatExpires)
{
    Bench bench;
    Camera& camera = bench.camera;
    Host& host = bench.host;
    Host rival(bench.link, camera);
    EXPECT_EQ(host.write(Reg::Width, 64), Status::AccessDenied);
    host.open();
    EXPECT_EQ(host.write(Reg::Width, 64), Status::Success);
    EXPECT_EQ(rival.write(Reg::Privilege, Bit::ControlAccess), Status::AccessDenied);
    EXPECT_EQ(rival.read(Reg::Width), 64u);
    // The same write was denied before open(), and a denied write is not recorded.
    EXPECT_THAT(camera.writesTo(Reg::Width), ElementsAre(64));

    // The controlling host sends nothing after this, so its control lapses by itself.
    host.write(Reg::HeartbeatTimeout, 20);
    ASSERT_TRUE(eventually([&] { return !camera.isControlled(); }));
    EXPECT_EQ(camera.counters().heartbeatExpiries, 1u);
    // The end of control also clears the stream port, and no event can be sent until a host takes
    // control again.
    EXPECT_EQ(rival.read(Reg::StreamPort), 0u);
    EXPECT_FALSE(camera.sendEvent({}));
    EXPECT_EQ(rival.write(Reg::Privilege, Bit::ControlAccess), Status::Success);
}

TEST(SimControl, RefusesBadAccessesWithTheirStatusAndIndex)
{
    auto [rig, link, camera, host] = Bench();
    host.open();
    EXPECT_EQ(host.write(Reg::Spare, 1), Status::InvalidAddress);
    EXPECT_EQ(host.write(Reg::Width + 2, 1), Status::BadAlignment);
    EXPECT_EQ(host.write(Reg::Width, 100'000), Status::InvalidParameter);
    EXPECT_EQ(camera.peek(Reg::Width), 320u);
    // 540 is a multiple of four, so it is the length that is refused here, not the alignment.
    EXPECT_EQ(host.ask(Code::ReadMemory, Writer().u32(0).u32(540).take()).status, Status::InvalidParameter);
    EXPECT_EQ(host.ask(0x0F00, {}).status, Status::NotImplemented);

    // One command carries two writes. The first sets the height to 10, the second aims at a
    // read-only register, and the index 1 in the answer tells which of them failed.
    const Acknowledge answer =
        host.ask(Code::WriteRegister, Writer().u32(Reg::Height).u32(10).u32(Reg::PayloadSize).u32(1).take());
    EXPECT_EQ(answer.status, Status::WriteProtect);
    EXPECT_EQ(get16(answer.payload, 2), 1);
    // 320 by 10 pixels of one byte make 3200, so the first write held although the second was
    // refused.
    EXPECT_EQ(host.read(Reg::PayloadSize), 3200u);
}

TEST(SimControl, ServesItsDescriptionPlainOrZippedWithExtras)
{
    auto [rig, link, camera, host] = Bench();
    EXPECT_EQ(download(host, "SimCam.xml"), readFile(sourcePath("sim/Camera.xml")));

    Host second(link, rig.addCamera({.extraNodes = "<Integer Name=\"Knob\"/>", .extraFeatures = {"Knob"}}));
    EXPECT_THAT(download(second, "SimCam.xml"), testing::AllOf(HasSubstr("<pFeature>Extras</pFeature></Category>"),
                                                               HasSubstr("<Integer Name=\"Knob\"/>")));

    Host third(link, rig.addCamera({.zipped = true}));
    const std::string archive = download(third, "SimCam.zip");
    EXPECT_THAT(archive, testing::StartsWith("PK\3\4"));
    // The end record of a zip archive without a comment is 22 bytes long, so its signature stands
    // that far from the end.
    EXPECT_EQ(archive.substr(archive.size() - 22, 4), "PK\5\6");
}

TEST(SimControl, AForeignDescriptionHasMemoryEverywhere)
{
    auto [rig, link, camera, host] =
        Bench({.description = "<a/>", .blankMemory = [](uint32_t at) { return uint8_t(at); }});
    host.open();
    EXPECT_EQ(download(host, "SimCam.xml"), "<a/>");
    // Each blank byte is the low byte of its address, so 0x30204 onwards holds 04 05 06 07, read
    // with the highest byte first.
    EXPECT_EQ(host.read(0x30204), 0x04050607u);
    EXPECT_EQ(host.write(0x30204, 7), Status::Success);
    EXPECT_EQ(host.read(0x30204), 7u);
}

TEST(SimControl, DefinedRegionsSeeTheirShareOfAnAccess)
{
    Bench bench;
    std::vector<Write> seen;
    bench.camera.define({.address = Reg::Spare, .size = 12});
    // This region lies over the middle word of the 12 bytes defined above, and its handlers take
    // that word's share of each access.
    bench.camera.define({.address = Reg::Spare + 4,
                         .onWrite =
                             [&](const Write& write) {
                                 seen.push_back(write);
                                 return Status::Success;
                             },
                         .onRead = [&](uint32_t at, uint32_t) { bench.camera.poke(at, 0x2E2E2E2E); }});
    bench.host.open();
    // One command writes three words: "aaaa", the number 2 and "cccc".
    bench.host.ask(Code::WriteMemory, Writer().u32(Reg::Spare).u32(0x61616161).u32(2).u32(0x63636363).take());
    // Reading runs onRead first, which puts four dots (0x2E) where the 2 was written.
    EXPECT_EQ(bench.host.readMemory(Reg::Spare, 12), "aaaa....cccc");
    // The handlers use seen, which is declared after bench and so destroyed before it. The camera
    // is removed first, so that no handler runs while seen is read or after it is gone.
    bench.rig.removeCamera(bench.camera);
    EXPECT_THAT(seen, ElementsAre(Write{Reg::Spare + 4, {0, 0, 0, 2}}));
}

TEST(SimControl, ScriptsDisturbAnswers)
{
    Bench bench;
    Camera& camera = bench.camera;
    Host& host = bench.host;
    // Sends one read under the given script and returns once the camera has logged the command.
    // Without that wait, the next call could replace the script before the camera had used it.
    // Ignored commands are logged too.
    const auto readWith = [&](Reply reply) {
        const size_t before = camera.commands().size();
        camera.setCommandScript([reply](const Command&) { return reply; });
        host.send(Code::ReadRegister, Writer().u32(Reg::Width).take());
        ASSERT_TRUE(camera.waitUntil([&] { return camera.commands().size() > before; }));
    };

    readWith({.ignore = true});
    readWith({.copies = 0});
    readWith({.status = Status::Busy});
    // The two reads before this one get no answer, so the first to arrive must be the busy one.
    EXPECT_EQ(host.receive().status, Status::Busy);

    const auto start = std::chrono::steady_clock::now();
    readWith({.copies = 2, .pending = 500ms, .delay = 30ms, .staleFirst = true});
    const Acknowledge pending = host.receive();
    EXPECT_EQ(std::pair(pending.code, get16(pending.payload, 2)), std::pair(Code::PendingAck, uint16_t{500}));
    // After the pending notice come the stale answer, with the id before, and the two copies. The
    // unary plus gives an int, as host.id - 1 does, because the list needs a single type.
    for (int id : {host.id - 1, +host.id, +host.id})
        EXPECT_EQ(host.receive().id, id);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

    readWith({.tamper = [](Bytes& answer) { answer.resize(3); }});
    // Three bytes are too few for an acknowledge header, so the raw datagram is taken from the
    // socket.
    EXPECT_EQ(host.control.receive(Patience).value().bytes.size(), 3u);
}

TEST(SimControl, QuirkyCamerasOmitWhatTheyShould)
{
    auto [rig, link, camera, host] =
        Bench({.readsFirstRegisterOnly = true, .sendsTestPackets = false, .hasMessageChannel = false});
    EXPECT_EQ(host.ask(Code::ReadRegister, Writer().u32(Reg::Width).u32(Reg::Height).take()).payload.size(), 4u);
    EXPECT_EQ(host.read(Reg::MessageChannelCount), 0u);
    host.write(Reg::Privilege, Bit::ControlAccess);
    EXPECT_NE(host.write(Reg::MessagePort, 1), Status::Success);
    host.write(Reg::StreamAddress, host.address);
    host.write(Reg::StreamPort, host.stream.local().port);
    EXPECT_EQ(host.write(Reg::StreamPacketSize, Bit::FireTestPacket | 1500), Status::Success);
    camera.sendFrames();
    // A test packet would have arrived ahead of the frame, so finding format 1 first shows that
    // none was sent, although the write that asked for it succeeded.
    EXPECT_EQ(host.nextPacket().format, 1);
}

TEST(SimControl, ARestartKeepsOnlyWhatWasSaved)
{
    auto [rig, link, camera, host] = Bench();
    host.open();
    // The order matters. Width 64 is saved in set 1, which becomes the default, before 128
    // replaces it, and the user data is committed at 5 before it becomes 6, so the restart must
    // bring back 64 and 5.
    const std::pair<uint32_t, uint32_t> writes[] = {{Reg::Width, 64},
                                                    {Reg::UserSetSelector, 1},
                                                    {Reg::UserSetSave, 1},
                                                    {Reg::UserSetDefault, 1},
                                                    {Reg::Width, 128},
                                                    {Reg::UserData, 5},
                                                    {Reg::UserDataCommit, 1},
                                                    {Reg::UserData, 6},
                                                    {Reg::PersistentAddress, ipv4("192.168.10.77")},
                                                    {Reg::PersistentMask, ipv4("255.255.255.0")},
                                                    {Reg::IpConfiguration, Bit::PersistentIp}};
    for (auto [address, value] : writes)
        ASSERT_EQ(host.write(address, value), Status::Success);

    camera.restart();
    // The persistent address takes effect with the restart, so the host has to aim at the new one.
    host.target.address = ipv4("192.168.10.77");
    EXPECT_EQ(host.read(Reg::Privilege), 0u);
    EXPECT_EQ(host.read(Reg::Width), 64u);
    EXPECT_EQ(host.read(Reg::UserData), 5u);
}

TEST(SimControl, EventsAreRepeatedUntilAcknowledged)
{
    Bench bench;
    bench.host.open();
    bench.host.write(Reg::MessageTimeout, 10);
    // With so many retries and a short timeout, the event keeps coming until the test acknowledges
    // it.
    bench.host.write(Reg::MessageRetries, 100'000);
    ASSERT_TRUE(bench.camera.sendEvent({.id = 0x9100, .blockId = 7, .timestamp = 9, .data = {1, 2, 3, 4}}));

    const Datagram event = bench.host.events.receive(Patience).value();
    // The length 20 counts what follows the 8-byte header: 4 for the id, 4 for the word that ends
    // in block 7, 8 for the timestamp and 4 of data.
    EXPECT_EQ(event.bytes,
              Writer().u32(0x420100C2).u16(20).u16(1).u32(0x9100).u32(0xFFFF0007).u64(9).u32(0x01020304).take());
    EXPECT_EQ(bench.host.events.receive(Patience).value().bytes, event.bytes);
    // The last number repeats the event's request id, 1, and the answer goes to the port that the
    // event came from.
    bench.host.events.send(event.from, Writer().u32(0x00C3).u32(1).take());
    EXPECT_TRUE(bench.camera.waitUntil([&] { return bench.camera.counters().eventsAcknowledged == 1; }));
}

} // namespace
