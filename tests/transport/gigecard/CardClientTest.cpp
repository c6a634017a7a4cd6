/*
 * Drives the PCIE_GIGE C interface against a simulated card, with no hardware and no kernel
 * driver. Each test gets a fresh fixture that installs a recording driver in front of the
 * simulated card, so a call goes through the interface to that driver and on to the card, while
 * the fixture notes what passed. Control traffic is answered by a simulated camera; stream data
 * comes from a plain socket that sends hand-built packets over the same link. Stream tests follow
 * one order: create the socket, open a handle, start the stream, send blocks, then fetch buffers
 * and close the handle.
 */
#include "qxsdk/driver/pcie_gige.h"

#include "platform/Driver.h"
#include "sim/Rig.h"
#include "sim/card/Card.h"
#include "support/RecordingDriver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>

using namespace Korva::Platform;
using namespace std::chrono_literals;

// Defined with C linkage so that a C source can supply it. The callback and its context let the C
// side choose the moment at which a block is sent, and a result of 0 means success.
extern "C" int cardCycle(uint32_t cameraAddress, void (*sendBlock)(void* context), void* context);

namespace {

// Request codes as the recording driver sees them; the tests compare them with what the interface
// sends down.
constexpr uint32_t ReleaseBlock = 0x2220AC, StartStream = 0x2220A0;
const char* const sender = "192.168.10.50"; // stands in for a camera that streams

// The members depend on their order of declaration: the card needs the rig's link, the driver
// needs the card, and the driver's callback writes to the strategies. The constructor body
// installs the driver only after all of them exist.
struct CardClient : testing::Test {
    CardClient() { installDriver(DriverFamily::gigeCard, driver); }
    // The installed driver is global and its callback holds a pointer to this fixture, so it has
    // to be taken out before the fixture's members go.
    ~CardClient() override { installDriver(DriverFamily::gigeCard, nullptr); }

    // Without a camera the address and port stay zero from the value initialisation. A failed open
    // is reported but does not stop the test, and the handle returned is then the initial 0 unless
    // the call wrote one.
    PCIE_GIGE_HANDLE open(uint16_t kind, const char* camera = nullptr, uint16_t port = 0) const
    {
        SGigECardOpenParam param{};
        param.openKind = kind;
        param.port = port;
        std::strcpy(param.devicePath, card->path().c_str());
        if (camera != nullptr) {
            param.cameraAddress = ntohl(inet_addr(camera));
            param.cameraPort = 3956;
        }
        PCIE_GIGE_HANDLE handle = 0;
        EXPECT_EQ(PCIE_GIGE_openDevice(&param, &handle), 0);
        return handle;
    }

    // Opens a handle for the sending address and starts its stream with packets of up to 1500
    // bytes and strategy 0. The caller closes the handle.
    PCIE_GIGE_HANDLE streaming(uint32_t buffers, uint32_t frameSize = 4000) const
    {
        const PCIE_GIGE_HANDLE handle = open(PCIE_GIGE_OPEN_CAMERA, sender);
        const SGigECardStreamConfig config{frameSize, buffers, 1500};
        EXPECT_EQ(PCIE_GIGE_startStream(handle, &config, 0), 0);
        return handle;
    }

    /// One block of `size` payload bytes, from the stand-in camera to the card's stream port.
    void sendBlock(Sim::Socket& from, uint16_t blockId, size_t size, uint8_t fill, bool dropOne = false)
    {
        const Sim::Endpoint to{Sim::ipv4(rig.link().hostAddress()), 0xBCDE};
        // Every packet starts with the same eight bytes: status 0, the block id, the format and a
        // 24-bit packet id split into its high byte and low 16 bits. Id 0x012345 is written as
        // 0x01, then 0x2345.
        const auto header = [&](uint8_t format, uint32_t packetId) {
            return Sim::Writer().u16(0).u16(blockId).u8(format).u8(packetId >> 16).u16(packetId & 0xFFFF).take();
        };
        Sim::Bytes leader = header(1, 0);
        const Sim::Bytes leaderPayload = Sim::Writer().u16(0).u16(1).u64(77).u32(0x01080001).u32(size).u32(1).take();
        leader.insert(leader.end(), leaderPayload.begin(), leaderPayload.end());
        from.send(to, leader);
        // A packet of 1500 bytes loses 28 to the IP and UDP headers and 8 to the stream header,
        // which leaves 1464. A block of 3000 bytes therefore goes out as 1464, 1464 and 72 bytes
        // in packets 1 to 3, and the trailer is packet 4.
        const size_t unit = 1500 - 28 - 8;
        uint32_t packetId = 1;
        for (size_t offset = 0; offset < size; offset += unit, ++packetId) {
            Sim::Bytes packet = header(3, packetId);
            packet.resize(packet.size() + std::min(unit, size - offset), fill);
            // The id still advances past the dropped packet, so the receiver sees a gap between 1
            // and 3. This needs a block of more than 1464 bytes; a smaller one has no packet 2 to
            // drop.
            if (!(dropOne && packetId == 2))
                from.send(to, packet);
        }
        Sim::Bytes trailer = header(2, packetId);
        const Sim::Bytes trailerPayload = Sim::Writer().u16(0).u16(1).u32(1).take();
        trailer.insert(trailer.end(), trailerPayload.begin(), trailerPayload.end());
        from.send(to, trailer);
    }

    /// The answers to a discovery on port 0.
    std::unique_ptr<SGigECardCameraList> discover(uint32_t collectMs) const
    {
        const PCIE_GIGE_HANDLE port = open(PCIE_GIGE_OPEN_DISCOVERY);
        // make_unique zeroes the list, so a count above zero can only come from the call.
        auto list = std::make_unique<SGigECardCameraList>();
        // A bare command header: key 0x42, flags 0x11, command 0x0002, no payload, request id
        // 0x1001.
        const uint8_t discovery[8] = {0x42, 0x11, 0x00, 0x02, 0x00, 0x00, 0x10, 0x01};
        std::memcpy(list->discoveryCommand, discovery, 8);
        list->collectMs = collectMs;
        EXPECT_EQ(PCIE_GIGE_enumCameras(port, list.get()), 0);
        PCIE_GIGE_closeDevice(port);
        return list;
    }

    /// Sends a READREG of the capability register (request id 0x1002) through the camera handle.
    static void askForCapability(PCIE_GIGE_HANDLE camera)
    {
        // Command 0x0080 with four bytes of payload, the register address 0x0934. This only sends
        // the request; the answer has to be fetched with PCIE_GIGE_readCameraRegister.
        const uint8_t readCapability[12] = {0x42, 0x01, 0x00, 0x80, 0x00, 0x04, 0x10, 0x02, 0x00, 0x00, 0x09, 0x34};
        const uint32_t length = sizeof readCapability;
        EXPECT_EQ(PCIE_GIGE_writeCameraRegister(camera, readCapability, &length), 0);
    }

    // The address must exist on the link before a socket can be made on it. A second call would
    // replace the socket and leave earlier references dangling.
    Sim::Socket& standIn()
    {
        rig.link().addAddress(Sim::ipv4(sender), 0xFFFFFF00);
        rig.link().runInside([&] { socket.emplace(Sim::Endpoint{Sim::ipv4(sender), 20202}); });
        return *socket;
    }

    Sim::Rig rig;
    Sim::Camera& simCamera = rig.addCamera();
    const std::shared_ptr<Sim::Card> card =
        std::make_shared<Sim::Card>(Sim::CardConfig{}, std::vector<Sim::Link*>{&rig.link()});
    std::vector<uint8_t> strategies; ///< of each start, as the driver saw it
    const std::shared_ptr<RecordingDriver> driver =
        std::make_shared<RecordingDriver>(Sim::makeCardDriver({card}), [this](uint32_t code, Sim::ByteView in) {
            // Byte 40 of the start request carries the strategy, so the list grows by one entry
            // for each start in the order of the calls.
            if (code == StartStream)
                strategies.push_back(in[40]);
            // An empty result means that the callback only watches, and the request goes on to the
            // simulated card.
            return std::optional<RequestResult>();
        });
    std::optional<Sim::Socket> socket;
};

TEST_F(CardClient, ListsTheCardsAndGivesTheirPathsByIndex)
{
    uint32_t count = 0;
    ASSERT_EQ(PCIE_GIGE_getNumDevices(&count), 0);
    ASSERT_EQ(count, 1u);

    uint32_t size = 0;
    // With no text buffer the call is refused, yet it still reports the size needed, including the
    // terminating zero.
    EXPECT_EQ(PCIE_GIGE_getDeviceID(0, nullptr, &size), PCIE_GIGE_E_ARGUMENT);
    EXPECT_EQ(size, card->path().size() + 1);
    std::string path(size, 'x');
    // One byte short is refused, and the call writes the needed size back: the next call passes
    // the same variable unchanged and succeeds.
    --size;
    EXPECT_EQ(PCIE_GIGE_getDeviceID(0, path.data(), &size), PCIE_GIGE_E_TEXT_TOO_SMALL);
    EXPECT_EQ(PCIE_GIGE_getDeviceID(0, path.data(), &size), 0);
    EXPECT_STREQ(path.c_str(), card->path().c_str());
    EXPECT_EQ(PCIE_GIGE_getDeviceID(1, path.data(), &size), PCIE_GIGE_E_INDEX);
    EXPECT_STREQ(PCIE_GIGE_getDriverVersion(), "1.0.0.1");
}

TEST_F(CardClient, WithoutADriverListsNothingAndHasNoDriverVersionButKeepsTheTextItGaveBefore)
{
    const char* const earlier = PCIE_GIGE_getDriverVersion();
    ASSERT_STREQ(earlier, "1.0.0.1");
    installDriver(DriverFamily::gigeCard, nullptr);
    // Starts at a value other than zero, so that the 0 below proves the call wrote it.
    uint32_t count = 7;
    EXPECT_EQ(PCIE_GIGE_getNumDevices(&count), 0);
    EXPECT_EQ(count, 0u);
    // Only a new query returns null; the text handed out earlier must stay readable, because
    // callers may keep the pointer.
    EXPECT_EQ(PCIE_GIGE_getDriverVersion(), nullptr);
    EXPECT_STREQ(earlier, "1.0.0.1");
}

TEST_F(CardClient, RefusesWhatItCannotOpenAndForgetsAClosedHandle)
{
    SGigECardOpenParam param{};
    PCIE_GIGE_HANDLE handle = 0;
    EXPECT_EQ(PCIE_GIGE_openDevice(&param, &handle), PCIE_GIGE_E_ARGUMENT); // no path
    std::strcpy(param.devicePath, card->path().c_str());
    // The path is valid by now, so the port alone causes the refusal.
    param.port = 4;
    EXPECT_EQ(PCIE_GIGE_openDevice(&param, &handle), PCIE_GIGE_E_ARGUMENT);
    param.port = 0;
    std::memset(param.devicePath, 'x', sizeof param.devicePath); // no end
    EXPECT_EQ(PCIE_GIGE_openDevice(&param, &handle), PCIE_GIGE_E_ARGUMENT);
    // A well-formed path passes the argument checks and fails only when the device is opened,
    // hence the different error and the printed message.
    std::strcpy(param.devicePath, "no card");
    testing::internal::CaptureStdout();
    EXPECT_EQ(PCIE_GIGE_openDevice(&param, &handle), PCIE_GIGE_E_REQUEST);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CreateFile is failed.\n");

    handle = open(PCIE_GIGE_OPEN_CAMERA, sender);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(PCIE_GIGE_closeDevice(handle), 0);
    EXPECT_EQ(PCIE_GIGE_closeDevice(handle), PCIE_GIGE_E_ARGUMENT);
    uint64_t address = 0;
    const uint32_t length = 8;
    uint8_t bytes[8] = {};
    // The error for a closed handle depends on the call: the buffer and trigger calls report a bad
    // handle, while the register write reports a failed request.
    EXPECT_EQ(PCIE_GIGE_getBuffer(handle, &address, 0), PCIE_GIGE_E_HANDLE);
    EXPECT_EQ(PCIE_GIGE_writeCameraRegister(handle, bytes, &length), PCIE_GIGE_E_REQUEST);
    EXPECT_EQ(PCIE_GIGE_softTrigger(handle, 1), PCIE_GIGE_E_HANDLE);
}

TEST_F(CardClient, BoundsTheValuesThatItPassesOn)
{
    const PCIE_GIGE_HANDLE handle = open(PCIE_GIGE_OPEN_CAMERA, simCamera.address().c_str());
    // 254 is the largest accepted value; the pair of calls pins the limit from both sides.
    EXPECT_EQ(PCIE_GIGE_softTrigger(handle, 255), PCIE_GIGE_E_ARGUMENT);
    EXPECT_EQ(PCIE_GIGE_softTrigger(handle, 254), 0);

    SGigECardUdpRequest request{};
    // One byte above the largest accepted length, 982, which is tried next with the other fields
    // unchanged.
    request.length = 983;
    request.cardPort = 0xABCD;
    request.cameraPort = 3956;
    uint16_t received = 0;
    EXPECT_EQ(PCIE_GIGE_negotiatePacketSize(handle, &request, &received), PCIE_GIGE_E_ARGUMENT);
    request.length = 982;
    request.waitMs = 10;
    EXPECT_EQ(PCIE_GIGE_negotiatePacketSize(handle, &request, &received), 0);

    SGigECardForceIpRequest force{};
    uint8_t answer[64];
    const uint32_t answerSize = sizeof answer;
    force.length = sizeof force + 1;
    EXPECT_EQ(PCIE_GIGE_froceCameraIp(handle, &force, answer, &answerSize), PCIE_GIGE_E_ARGUMENT);
    // Where the answer's size should go, a null is refused as the other arguments are, before any request.
    force.length = sizeof force;
    EXPECT_EQ(PCIE_GIGE_froceCameraIp(handle, &force, answer, nullptr), PCIE_GIGE_E_ARGUMENT);
    EXPECT_EQ(PCIE_GIGE_negotiatePacketSize(handle, &request, nullptr), PCIE_GIGE_E_ARGUMENT);
    PCIE_GIGE_closeDevice(handle);
}

TEST_F(CardClient, FindsTheCameraOnAPortAndTalksToIt)
{
    const std::unique_ptr<SGigECardCameraList> list = discover(2000);
    ASSERT_EQ(list->count, 1u);
    EXPECT_EQ(list->answers[0][3], 0x03); // DISCOVERY_ACK
    // The answer's eight-byte header is followed by its payload, which holds the camera's address
    // at offset 36 in network order.
    EXPECT_EQ(ntohl(*reinterpret_cast<uint32_t*>(&list->answers[0][8 + 36])), Sim::ipv4(simCamera.address()));

    const PCIE_GIGE_HANDLE camera = open(PCIE_GIGE_OPEN_CAMERA, simCamera.address().c_str());
    askForCapability(camera);
    uint8_t answer[1024];
    const uint32_t size = sizeof answer;
    ASSERT_EQ(PCIE_GIGE_readCameraRegister(camera, answer, &size, 1000), 0);
    EXPECT_EQ(answer[3], 0x81); // READREG_ACK
    EXPECT_EQ(answer[7], 0x02); // of our request
    // The single answer was consumed by the first read, so this one runs out of time. The buffer
    // must be cleared even then, or a caller could take the old answer for a new one.
    EXPECT_EQ(PCIE_GIGE_readCameraRegister(camera, answer, &size, 50), PCIE_GIGE_E_TIMEOUT);
    EXPECT_EQ(answer[0], 0) << "nothing of the earlier answer is left";
    PCIE_GIGE_closeDevice(camera);
}

TEST_F(CardClient, SpeaksToCamerasFromTheAddressThatThePortWasGiven)
{
    const uint32_t given = Sim::ipv4("192.168.10.77");
    const PCIE_GIGE_HANDLE board = open(PCIE_GIGE_OPEN_BOARD);
    SGigECardBoardNetInfo info{};
    info.address = given;
    info.gvcpPort = 0xABCD;
    ASSERT_EQ(PCIE_GIGE_froceBoardIp(board, &info), 0);
    // The board handle is closed before any camera is contacted, so the address has to outlast the
    // handle that set it.
    PCIE_GIGE_closeDevice(board);

    EXPECT_EQ(discover(500)->count, 1u) << "the answer comes back to the given address";
    const PCIE_GIGE_HANDLE camera = open(PCIE_GIGE_OPEN_CAMERA, simCamera.address().c_str());
    askForCapability(camera);
    uint8_t answer[1024];
    const uint32_t size = sizeof answer;
    EXPECT_EQ(PCIE_GIGE_readCameraRegister(camera, answer, &size, 1000), 0);
    PCIE_GIGE_closeDevice(camera);

    // Checks at the camera's end that the discovery and the register read each arrived exactly
    // once and came from the given address.
    for (const uint16_t code : {0x0002, 0x0080}) {
        const std::vector<Sim::Command> commands = simCamera.commands(code);
        ASSERT_EQ(commands.size(), 1u) << code;
        EXPECT_EQ(commands[0].from.address, given) << code;
    }
}

TEST_F(CardClient, KnowsTheStreamState)
{
    const PCIE_GIGE_HANDLE handle = open(PCIE_GIGE_OPEN_CAMERA, sender);
    uint64_t address = 0;
    SGigECardStreamStatistics statistics;
    EXPECT_EQ(PCIE_GIGE_getBuffer(handle, &address, 0), PCIE_GIGE_E_STREAM_STATE);
    EXPECT_EQ(PCIE_GIGE_getStreamStatistics(handle, &statistics), PCIE_GIGE_E_STREAM_STATE);
    EXPECT_EQ(PCIE_GIGE_stopStream(handle), PCIE_GIGE_E_STREAM_STATE);
    const SGigECardStreamConfig empty{0, 2, 1500}, config{4000, 2, 1500};
    EXPECT_EQ(PCIE_GIGE_startStream(handle, &empty, 0), PCIE_GIGE_E_ARGUMENT);
    // 4097 is refused as too many buffers. UINT32_MAX covers a count that would overflow a 32-bit
    // product with the frame size.
    for (const uint32_t count : {4097u, UINT32_MAX}) {
        const SGigECardStreamConfig tooMany{4000, count, 1500};
        EXPECT_EQ(PCIE_GIGE_startStream(handle, &tooMany, 0), PCIE_GIGE_E_ARGUMENT) << count;
    }
    // A null configuration is reported as a handle error, unlike the empty one above, which is an
    // argument error.
    EXPECT_EQ(PCIE_GIGE_startStream(handle, nullptr, 0), PCIE_GIGE_E_HANDLE);
    EXPECT_EQ(PCIE_GIGE_startStream(handle, &config, 0), 0);
    EXPECT_EQ(PCIE_GIGE_startStream(handle, &config, 0), PCIE_GIGE_E_STREAM_STATE);
    EXPECT_EQ(PCIE_GIGE_stopStream(handle), 0);
    EXPECT_EQ(PCIE_GIGE_stopStream(handle), PCIE_GIGE_E_STREAM_STATE);
    PCIE_GIGE_closeDevice(handle);
}

TEST_F(CardClient, KeepsABlockThatFitsAndTakesEachStartsStrategy)
{
    const PCIE_GIGE_HANDLE handle = open(PCIE_GIGE_OPEN_CAMERA, sender);
    // Runs one start and stop and tells whether exactly one block release was requested in that
    // cycle. Taking the codes each time keeps earlier cycles out of the count.
    const auto start = [&](SGigECardStreamConfig config, uint32_t strategy) {
        EXPECT_EQ(PCIE_GIGE_startStream(handle, &config, strategy), 0);
        EXPECT_EQ(PCIE_GIGE_stopStream(handle), 0);
        std::vector<uint32_t> codes = driver->takeCodes();
        return std::ranges::count(codes, ReleaseBlock) == 1;
    };
    // Sets the configuration that the next start is compared with; its own result has no meaning
    // and is ignored.
    start({4000, 2, 1500}, 1);
    EXPECT_FALSE(start({4000, 2, 1400}, 2)) << "a smaller packet size fits";
    EXPECT_TRUE(start({4000, 3, 1400}, 0)) << "another buffer count";
    EXPECT_TRUE(start({5000, 3, 1400}, 0)) << "another frame size";
    // Compared with the preceding start, only the packet size grows, from 1400 to 9000, and that
    // alone calls for a new block.
    EXPECT_TRUE(start({5000, 3, 9000}, 0)) << "a larger packet size";
    // The second start reused its block and still sent its own strategy, 2.
    EXPECT_EQ(strategies, (std::vector<uint8_t>{1, 2, 0, 0, 0}));
    PCIE_GIGE_closeDevice(handle);
}

TEST_F(CardClient, HandsOutFilledBuffersAndTakesBackOnlyThose)
{
    Sim::Socket& from = standIn();
    const PCIE_GIGE_HANDLE handle = streaming(2);
    sendBlock(from, 1, 3000, 0xA1);
    // Lacks packet 2, but its trailer arrives, so the block is handed out as incomplete instead of
    // being withheld.
    sendBlock(from, 2, 3000, 0xB2, true);

    uint64_t first = 0, second = 0;
    ASSERT_EQ(PCIE_GIGE_getBuffer(handle, &first, 2000), 0);
    ASSERT_EQ(PCIE_GIGE_getBuffer(handle, &second, 2000), 0);
    // A buffer begins with 32-bit words that describe it. Words 0 and 2 add up to the payload's
    // offset, word 3 is its length and word 11 is zero only for a whole block.
    const auto* info = reinterpret_cast<const uint32_t*>(first);
    const auto* bytes = reinterpret_cast<const uint8_t*>(first);
    EXPECT_EQ(info[3], 3000u);                 // payload length
    EXPECT_EQ(bytes[info[0] + info[2]], 0xA1); // the payload, behind the leader
    EXPECT_EQ(bytes[info[0] + info[2] + 2999], 0xA1);
    EXPECT_EQ(info[11], 0u) << "a whole block";
    EXPECT_NE(reinterpret_cast<const uint32_t*>(second)[11], 0u) << "a block that lacks a packet";

    // Only the exact address that was handed out is accepted, not one inside the buffer.
    EXPECT_EQ(PCIE_GIGE_queueBuffer(handle, first + 8), PCIE_GIGE_E_ARGUMENT);
    EXPECT_EQ(PCIE_GIGE_queueBuffer(handle, first), 0);
    EXPECT_EQ(PCIE_GIGE_queueBuffer(handle, first), PCIE_GIGE_E_ARGUMENT) << "queued twice";
    EXPECT_EQ(PCIE_GIGE_queueBuffer(handle, second), 0);

    SGigECardStreamStatistics statistics;
    ASSERT_EQ(PCIE_GIGE_getStreamStatistics(handle, &statistics), 0);
    EXPECT_EQ(statistics.counters[4], 1u);
    EXPECT_EQ(statistics.counters[0], 1u);
    ASSERT_EQ(PCIE_GIGE_resetStreamStatistics(handle), 0);
    ASSERT_EQ(PCIE_GIGE_getStreamStatistics(handle, &statistics), 0);
    EXPECT_EQ(statistics.counters[4], 0u);

    // Both buffers are back in the queue, so the card has room for another block.
    sendBlock(from, 3, 3000, 0xC3);
    ASSERT_EQ(PCIE_GIGE_getBuffer(handle, &first, 2000), 0) << "a queued buffer is filled again";
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(first)[1024], 0xC3);
    PCIE_GIGE_closeDevice(handle);
}

TEST_F(CardClient, ServeAProgramOfC)
{
    standIn();
    // A lambda without captures converts to a C function pointer, so the fixture travels through
    // the context argument.
    const auto send = [](void* fixture) {
        auto& self = *static_cast<CardClient*>(fixture);
        self.sendBlock(*self.socket, 1, 3000, 0x5A);
    };
    EXPECT_EQ(cardCycle(Sim::ipv4(sender), send, this), 0);
}

TEST_F(CardClient, LetsAsManyWaitAsThereAreBuffers)
{
    Sim::Socket& from = standIn();
    const PCIE_GIGE_HANDLE handle = streaming(2);
    std::vector<std::future<int32_t>> waiting;
    for (int waiter = 0; waiter < 2; ++waiter) {
        // The async policy forces real threads; a deferred call would not begin until its result
        // was asked for, and nothing would be waiting below.
        waiting.push_back(std::async(std::launch::async, [&] {
            uint64_t address = 0;
            return PCIE_GIGE_getBuffer(handle, &address, 5000);
        }));
    }
    // Gives both threads time to enter their wait before a third caller tries.
    std::this_thread::sleep_for(100ms);
    uint64_t address = 0;
    // Two buffers allow two waiting calls. A third is turned away at once with its own error, not
    // with a timeout.
    EXPECT_EQ(PCIE_GIGE_getBuffer(handle, &address, 0), PCIE_GIGE_E_NO_SLOT);
    sendBlock(from, 1, 100, 1);
    sendBlock(from, 2, 100, 2);
    for (auto& waiter : waiting)
        EXPECT_EQ(waiter.get(), 0);
    // The finished waits have freed their places, so the call is admitted again and times out
    // because no block is left.
    EXPECT_EQ(PCIE_GIGE_getBuffer(handle, &address, 10), PCIE_GIGE_E_TIMEOUT);
    PCIE_GIGE_closeDevice(handle);
}

TEST_F(CardClient, ACloseEndsAWaitingGetBuffer)
{
    const PCIE_GIGE_HANDLE handle = streaming(2);
    auto waiting = std::async(std::launch::async, [&] {
        uint64_t address = 0;
        return PCIE_GIGE_getBuffer(handle, &address, 10000);
    });
    // Lets the other thread reach its wait, so that the close meets a pending call.
    std::this_thread::sleep_for(50ms);
    const auto closing = std::chrono::steady_clock::now();
    EXPECT_EQ(PCIE_GIGE_closeDevice(handle), 0);
    EXPECT_EQ(waiting.get(), PCIE_GIGE_E_REQUEST);
    // The wait was allowed 10 seconds, so ending in under 5 shows that the close ended it and not
    // its own timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 5s);
}

} // namespace
