/*
 * Runs the capture card transport on a simulated card, from protocol packets through discovery and
 * port connections to frames and camera events. A discovery yields the port records from which
 * devices are built, and a connected device then opens a stream or a message channel. Faults are
 * set in the simulated card under its mutex, and its counters of opens, commands and stale buffers
 * show what the transport did. Whether a board is in use and how it last answered matter beyond
 * one object, so the tests mix discoveries, connections and resets in a chosen order.
 */
#include "transport/clcard/ClCardStack.h"
#include "platform/Driver.h"
#include "qxsdk/driver/pcie_cl.h"
#include "qxsdk/infra/Error.h"
#include "sim/clcard/ClCard.h"
#include "support/Environment.h"
#include "support/FramePixels.h"
#include "transport/clcard/ClCardDevice.h"
#include "transport/clcard/ClCardProtocol.h"
#include "transport/clcard/ClCardStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <future>
#include <numeric>
#include <thread>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace Korva::Platform;
using namespace std::chrono_literals;

namespace {

/// The checksum of GenCP's serial prefix as the wire carries it, summed here in little-endian halves and swapped.
uint16_t referenceChecksum(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    // The bytes are paired in the opposite order to the wire. A ones' complement sum allows that,
    // as swapping the result gives the same checksum: for 01 02 the sum is 0x0201, inverted
    // 0xFDFE, swapped 0xFEFD, which is 0x0102 inverted.
    uint64_t sum = 0;
    for (size_t i = from; i < from + count; i += 2) {
        const uint8_t high = bytes[i];
        // An odd last byte is paired with 0.
        const uint8_t low = i + 1 < from + count ? bytes[i + 1] : 0;
        sum += static_cast<uint16_t>(low << 8 | high);
    }
    // Carries out of the low 16 bits are added back in until none is left: 0x1FFFE becomes 0xFFFF.
    while (sum > 0xFFFF)
        sum = (sum & 0xFFFF) + (sum >> 16);
    const auto folded = static_cast<uint16_t>(~sum);
    return static_cast<uint16_t>(folded >> 8 | folded << 8);
}

/// How often the process's log holds the text so far.
size_t loggedTimes(const std::string& text)
{
    // The file is read anew on each call and may hold lines of earlier tests, so callers compare
    // two counts instead of expecting a fixed one.
    const std::string log = readFile("state/qxsdk/qxsdk.log");
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

CTLInfo boardRecordOf(const Sim::ClCard& card)
{
    // The record describes the board as a whole. The port is not in it, and is added by the
    // discovery.
    return {{"Port ID", "board"}, {"PcieInfo", "4&2b3c4d5e&0"}, {"Device ID", card.path()}};
}

/// The ports that a discovery of the card lists.
std::vector<CTLInfo> portsOf(const Sim::ClCard& card)
{
    CLCaptureCardInterface board(boardRecordOf(card));
    // The list is filled by this call, so getDeviceList() has to come after it.
    board.discoveryDeviceList();
    std::vector<CTLInfo> ports;
    board.getDeviceList(ports);
    return ports;
}

// Puts a card with four cameras behind the driver for the length of one test. The user names
// differ, so a test can tell which port a record belongs to.
struct ClCardStack : testing::Test {
    ClCardStack() { installDriver(DriverFamily::clCard, Sim::makeClCardDriver({card})); }
    ~ClCardStack() override { installDriver(DriverFamily::clCard, nullptr); }

    CTLInfo boardRecord() const { return boardRecordOf(*card); }
    std::vector<CTLInfo> discover() const { return portsOf(*card); }

    const std::shared_ptr<Sim::ClCard> card = std::make_shared<Sim::ClCard>(Sim::ClCardConfig{
        .cameras = {{.userName = "zero"}, {.userName = "one"}, {.userName = "two"}, {.userName = "three"}}});
};

TEST_F(ClCardStack, PacketsCarryTheirChecksumsAndRangesTravelInPieces)
{
    CLCaptureCardProtocol protocol;
    ASSERT_TRUE(protocol.connectDevice(card->path(), 1));
    // Longer than the 500 bytes that go into one command, so the range is read as 500, 500 and
    // 200. With the write below that makes the four commands expected.
    std::vector<uint8_t> data(1200);
    ASSERT_EQ(protocol.readRegister(0x0004, data), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data())), "QXSDK");
    const std::vector<uint8_t> written{1, 2, 3};
    ASSERT_EQ(protocol.writeRegister(0x30000, written), 0);

    const std::vector<Sim::ClCardCommand> commands = card->commands();
    ASSERT_EQ(commands.size(), 4u);
    for (size_t i = 0; i < commands.size(); ++i) {
        const std::vector<uint8_t>& packet = commands[i].packet;
        EXPECT_EQ(commands[i].port, 1u);
        EXPECT_EQ(packet[0] << 8 | packet[1], 0x0100);
        // The first checksum covers the ten bytes from 6 to 15, the second everything from 6 to
        // the end of the packet. Neither covers the checksums themselves.
        EXPECT_EQ(packet[2] << 8 | packet[3], referenceChecksum(packet, 6, 10)) << i;
        EXPECT_EQ(packet[4] << 8 | packet[5], referenceChecksum(packet, 6, packet.size() - 6)) << i;
        // Ids count up from 0 across reads and writes, starting with the first command of this
        // connection.
        EXPECT_EQ(packet[14] << 8 | packet[15], static_cast<int>(i)) << "request id";
    }
    EXPECT_EQ(commands[0].length, 500u);
    EXPECT_EQ(commands[1].address, 0x0004u + 500);
    EXPECT_EQ(commands[2].length, 200u);
    // A header of 16 bytes and an address of 8 stand before the 3 bytes written.
    EXPECT_EQ(commands[3].packet.size(), 24u + 3);
}

TEST_F(ClCardStack, WrongAnswersGiveTheirCodesAndAPendingOneOnlyWaits)
{
    CLCaptureCardProtocol protocol;
    ASSERT_TRUE(protocol.connectDevice(card->path(), 0));
    std::array<uint8_t, 8> value{};
    struct Case {
        const char* name;
        // Names the counter of the fault to set, so that one loop can serve the different faults.
        unsigned Sim::ClCardFaults::*fault;
        unsigned count;
        int32_t result;
        // 1 in each row: after a bad answer the protocol reads again but does not repeat the
        // command.
        size_t sends;
        unsigned copies; ///< of each answer, for the attempts that only read
        std::chrono::milliseconds within;
    };
    // Three spoilt copies use up the attempts, and the code of the last failure comes back. Two
    // pending answers cost no attempt, so that read succeeds. In the last row 2500 ms leaves room
    // for two silent reads of 1000 ms.
    const Case cases[] = {
        {"wrong request id", &Sim::ClCardFaults::wrongRequestIds, 3, -20504, 1, 3, 500ms},
        {"wrong checksum", &Sim::ClCardFaults::corruptAnswers, 3, -20502, 1, 3, 500ms},
        // An answer shorter than its header says is refused, not filled up with what an earlier one left.
        {"short answer", &Sim::ClCardFaults::shortAnswers, 3, -20502, 1, 3, 500ms},
        {"pending first", &Sim::ClCardFaults::pendingAcks, 2, 0, 1, 1, 500ms},
        // A refused answer followed by silence: the command is not sent again, and the last attempt's time-out counts.
        {"refused then silent", &Sim::ClCardFaults::corruptAnswers, 1, PCIE_CL_E_TIMEOUT, 1, 1, 2500ms},
    };
    // The lines of the card's own words, counted from here, whatever the process logged before.
    const std::string lines[] = {"readMemory(0x144) answer failed! Retry (1) times.",
                                 "PCIE_CL_readRegister address(0x144) size 8 Timeout 1000 error",
                                 "receive panding timeout  50 acknowledge"};
    std::vector<size_t> logged;
    for (const std::string& line : lines)
        logged.push_back(loggedTimes(line));
    for (const Case& test : cases) {
        const size_t before = card->commands().size();
        {
            // The faults are changed under the card's mutex, and the block ends before the read so
            // that the lock is not held while the card answers.
            const std::lock_guard lock(card->mutex());
            card->faults().*test.fault = test.count;
            card->faults().pendingMs = 50;
            card->faults().answerCopies = test.copies;
        }
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(protocol.readRegister(0x0144, value), test.result) << test.name;
        EXPECT_EQ(card->commands().size() - before, test.sends) << test.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, test.within) << test.name;
        const std::lock_guard lock(card->mutex());
        card->faults() = {};
    }
    // The text comes from the pending case, the one read that succeeded. The failed read after it
    // has not spoiled the caller's buffer.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.data()), 7), "CLB0001");
    // These are lines that the cases above must have added, for a retry, a time-out and a pending
    // answer.
    for (size_t i = 0; i < std::size(lines); ++i)
        EXPECT_GT(loggedTimes(lines[i]), logged[i]) << lines[i];
}

TEST_F(ClCardStack, ADisconnectWithoutAHandleSaysSoAndSucceeds)
{
    CLCaptureCardProtocol protocol;
    const size_t before = loggedTimes("m_DeviceHandle is NULL!");
    EXPECT_TRUE(protocol.disConnectDevice());
    // A missing handle is logged once but is not a failure: the caller still gets true.
    EXPECT_EQ(loggedTimes("m_DeviceHandle is NULL!"), before + 1);
    ASSERT_TRUE(protocol.connectDevice(card->path(), 0));
    EXPECT_TRUE(protocol.disConnectDevice());
    EXPECT_EQ(loggedTimes("m_DeviceHandle is NULL!"), before + 1) << "only a disconnect without a handle says so";
}

TEST_F(ClCardStack, WritingTheEventSwitchOpensAndClosesTheEventChannel)
{
    CLCaptureCardProtocol protocol;
    ASSERT_TRUE(protocol.connectDevice(card->path(), 0));
    const uint64_t one = 1, zero = 0;
    // The switch is written as an 8-byte value, 1 to open the channel and 0 to close it. The
    // protocol object acts on the write itself, as isMsgEventChannelOpen() shows right after it.
    ASSERT_EQ(protocol.writeRegister(CLCaptureCardProtocol::EventSwitch, {reinterpret_cast<const uint8_t*>(&one), 8}),
              0);
    EXPECT_TRUE(protocol.isMsgEventChannelOpen());
    ASSERT_EQ(protocol.writeRegister(CLCaptureCardProtocol::EventSwitch, {reinterpret_cast<const uint8_t*>(&zero), 8}),
              0);
    EXPECT_FALSE(protocol.isMsgEventChannelOpen());
    // A trigger value out of range comes back as the client's own argument error.
    EXPECT_EQ(protocol.softTrigger(0x1234), PCIE_CL_E_ARGUMENT);
}

TEST_F(ClCardStack, APortWaitsForAnEventAsLongAsItsAnswerTimeOutSays)
{
    const std::vector<CTLInfo> ports = discover();
    CLCaptureCardDevice device(ports[0], nullptr);
    uint16_t stored = 0;
    ASSERT_TRUE(device.getAnswerTimeout(stored));
    EXPECT_EQ(stored, 300);
    EXPECT_EQ(device.protocol().answerTimeout(), 300u) << "the device and its protocol agree from the start";
    ASSERT_TRUE(device.connect());
    // Set on the device, the value has to reach the protocol below it at once, since that is where
    // the waiting happens.
    EXPECT_TRUE(device.setAnswerTimeout(40));
    EXPECT_EQ(device.protocol().answerTimeout(), 40u);
    ASSERT_TRUE(device.disConnect());
    EXPECT_EQ(device.protocol().answerTimeout(), 40u) << "a reconnection keeps what was set";

    // The time-out is how long a fetch waits when no event comes.
    CLCaptureCardProtocol protocol;
    // Uses another port than the device above, so that the two connections do not meet.
    ASSERT_TRUE(protocol.connectDevice(card->path(), 1));
    ASSERT_TRUE(protocol.openMsgEventChannel());
    const struct {
        uint32_t timeout;
        std::chrono::milliseconds atMost;
    } waits[] = {{300, 2000ms}, {40, 250ms}};
    for (const auto& wait : waits) {
        protocol.setAnswerTimeout(wait.timeout);
        SEventParam event;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(protocol.getEventMessage(event));
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(wait.timeout)) << wait.timeout;
        EXPECT_LT(waited, wait.atMost) << wait.timeout;
    }
}

// A fetch for an event waits up to the answer time-out; whatever stops the message thread ends that wait first.
TEST_F(ClCardStack, StoppingTheMessageThreadWaitsForNoEventFetch)
{
    const std::vector<CTLInfo> ports = discover();
    const struct {
        const char* name;
        // Takes the pointer by reference because one of the ways to stop is to destroy the device.
        std::function<void(std::unique_ptr<CLCaptureCardDevice>&)> stop;
    } ways[] = {
        {"disConnect", [](auto& device) { EXPECT_TRUE(device->disConnect()); }},
        {"closeMessageChannel", [](auto& device) { EXPECT_TRUE(device->closeMessageChannel(0)); }},
        {"destruction", [](auto& device) { device.reset(); }},
    };
    for (const auto& way : ways) {
        auto device = std::make_unique<CLCaptureCardDevice>(ports[2], nullptr);
        // With 20 seconds to wait for an event, a stop that takes less than 5 must have cut the
        // fetch short instead of sitting it out.
        ASSERT_TRUE(device->setAnswerTimeout(20'000));
        ASSERT_TRUE(device->connect());
        // connect() has already opened the event channel here. openMessageChannel() comes after
        // it, and the thread it starts fetches from that channel.
        ASSERT_TRUE(device->protocol().isMsgEventChannelOpen());
        ASSERT_TRUE(device->openMessageChannel(0));
        // Long enough for the thread to be in its fetch.
        std::this_thread::sleep_for(200ms);
        const auto start = std::chrono::steady_clock::now();
        way.stop(device);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << way.name;
    }
}

TEST_F(ClCardStack, AFourPortBoardListsFourCamerasWithTheirPorts)
{
    const std::vector<CTLInfo> ports = discover();
    ASSERT_EQ(ports.size(), 4u);
    const char* names[] = {"zero", "one", "two", "three"};
    for (size_t port = 0; port < ports.size(); ++port) {
        const CTLInfo& info = ports[port];
        // Mode 3 goes with four ports on this card. The COM numbers start at 3, so port 0 is COM3
        // and port 3 is COM6.
        EXPECT_EQ(info.value("board mode"), "3");
        EXPECT_EQ(info.value("Port_STR"), "Port" + std::to_string(port));
        EXPECT_EQ(info.value("Com_STR"), "COM" + std::to_string(3 + port));
        EXPECT_EQ(info.value("Vendor"), "QXSDK");
        EXPECT_EQ(info.value("Serial Number"), "CLB0001");
        EXPECT_EQ(info.value("User Defined Name"), names[port]);
        EXPECT_EQ(info.value("Device ID"), card->path());
        EXPECT_EQ(info.value("PcieInfo"), "4&2b3c4d5e&0");
    }
    // Discovery opens the board to ask its cameras and has to close what it opened, or the board
    // would count as in use.
    EXPECT_EQ(card->openNow(), 0u);
}

TEST(ClCardBoard, ABoardThatDoesNotAnswerIsSetToTheOtherTmAndReadAgain)
{
    // One camera on a board that stands at TM 0 and answers at 1. The first reading gets nothing,
    // so finding the port requires the discovery to switch the TM, and the board is left at 1.
    const auto card =
        std::make_shared<Sim::ClCard>(Sim::ClCardConfig{.boardMode = 0, .cameras = {{}}, .tm = 0, .answersAtTm = 1});
    installDriver(DriverFamily::clCard, Sim::makeClCardDriver({card}));
    std::vector<CTLInfo> ports;
    CLCaptureCardProtocol protocol;
    ASSERT_TRUE(protocol.discoveryDevice(ports, card->path()));
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(card->tm(), 1u);
    installDriver(DriverFamily::clCard, nullptr);
}

TEST_F(ClCardStack, ABoardInUseIsNotReopenedAndAFailedConnectionLeavesItFree)
{
    const std::vector<CTLInfo> ports = discover();
    ASSERT_EQ(ports.size(), 4u);
    {
        const std::lock_guard lock(card->mutex());
        // Spoils one read of the manifest, which connect() needs to find the camera's description.
        card->faults().failedManifestReads = 1;
    }
    {
        CLCaptureCardDevice failing(ports[2], nullptr);
        EXPECT_FALSE(failing.connect());
        // Checked while the device still exists, so the handle was closed by the failed connect()
        // and not by the destructor.
        EXPECT_EQ(card->openNow(), 0u);
    }
    // A size that would wrap with the terminator, or that no description has, is refused before any allocation.
    for (const uint64_t size : {uint64_t{0xFFFFFFFF}, uint64_t{0xFFFFFFFFFFFFFFFF}}) {
        {
            const std::lock_guard lock(card->mutex());
            card->faults().manifestSize = size;
        }
        CLCaptureCardDevice failing(ports[1], nullptr);
        EXPECT_FALSE(failing.connect());
        EXPECT_EQ(card->openNow(), 0u);
    }
    {
        const std::lock_guard lock(card->mutex());
        // 0 turns the false size off again, and the connection below can read the description.
        card->faults().manifestSize = 0;
    }
    // The number of opens tells a board that was really asked from one answered from memory. It
    // must rise here, as it would not if a failed connection had left the board marked as in use.
    const unsigned opensBefore = card->opens(0);
    EXPECT_EQ(discover().size(), 4u);
    EXPECT_GT(card->opens(0), opensBefore);

    CLCaptureCardDevice device(ports[2], nullptr);
    ASSERT_TRUE(device.connect());
    EXPECT_TRUE(device.isConnected(true));
    uint8_t* xml = nullptr;
    uint32_t length = 0;
    Infra::CString name;
    ASSERT_TRUE(device.downLoadXML(xml, length, name));
    uint64_t value = 0;
    uint32_t nine = 9;
    EXPECT_FALSE(device.getRegister(0x0004, &value, nine, true)) << "a register holds at most 8 bytes";
    EXPECT_EQ(std::string(name.c_str()), "SchemaVersion.1.1@clBoard@XMLVersion.1.2.3.zip");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(xml), 2), "PK") << "the card's description is zipped";

    // The device on port 2 is connected now. The discovery must leave port 0 unopened as well,
    // because use is a matter of the whole board.
    const unsigned opensInUse = card->opens(0);
    CLCaptureCardInterface board(boardRecord());
    board.discoveryDeviceList();
    EXPECT_EQ(card->opens(0), opensInUse);
    ASSERT_TRUE(device.disConnect());
    // A second disconnect reports false, unlike the protocol's own disConnectDevice(), which
    // succeeds without a handle.
    EXPECT_FALSE(device.disConnect());
    EXPECT_EQ(discover().size(), 4u);
    EXPECT_GT(card->opens(0), opensInUse);
}

TEST_F(ClCardStack, APortOpenedAfterADiscoveryFailedLeavesTheOtherPortsListedWhileItIsInUse)
{
    const std::vector<CTLInfo> ports = discover();
    ASSERT_EQ(ports.size(), 4u);
    card->setInReset(true);
    // The failed discovery is the point of the test: it must not wipe out what is needed to list
    // the other ports once the board is in use.
    EXPECT_TRUE(discover().empty());
    card->setInReset(false);

    // The port was found before the failure, and its camera is opened now.
    CLCaptureCardDevice device(ports[0], nullptr);
    ASSERT_TRUE(device.connect());
    const unsigned opensInUse = card->opens(0);
    const std::vector<CTLInfo> listed = discover();
    EXPECT_EQ(card->opens(0), opensInUse) << "a board in use is not asked again";
    ASSERT_EQ(listed.size(), 4u);
    // The four records are there in port order, although the board was not opened to get them.
    for (size_t port = 0; port < listed.size(); ++port)
        EXPECT_EQ(listed[port].value("Port_STR"), "Port" + std::to_string(port));
    ASSERT_TRUE(device.disConnect());
}

TEST_F(ClCardStack, APortIsConnectedOnlyAfterADiscoveryReadingTheBoardHasEnded)
{
    const std::vector<CTLInfo> ports = discover();
    ASSERT_EQ(ports.size(), 4u);
    const unsigned opensBefore = card->opens(0);
    {
        // The discovery's first answer is spoilt: it waits for the retries, then tries the other TM.
        const std::lock_guard lock(card->mutex());
        card->faults().corruptAnswers = 1;
    }
    std::future<std::vector<CTLInfo>> discovering = std::async(std::launch::async, [&] { return discover(); });
    // Waits until the discovery has opened the board, so that connect() below starts in the middle
    // of it.
    while (card->opens(0) == opensBefore)
        std::this_thread::sleep_for(1ms);
    CLCaptureCardDevice device(ports[1], nullptr);
    // The result is not checked, because the spoilt answer may have left the board at a TM where
    // it is silent. What counts is that connect() returned only after the discovery had ended,
    // which the next line tests with a wait of zero.
    device.connect();
    EXPECT_EQ(discovering.wait_for(0s), std::future_status::ready) << "the port was connected beside the probe";
    discovering.get();
    // Whatever the probe left the board at, it answers a port again after the next discovery.
    discover();
    CLCaptureCardDevice other(ports[2], nullptr);
    EXPECT_TRUE(other.connect()) << "the board answers no more";
    other.disConnect();
    device.disConnect();
}

TEST(ClCardBoard, AFailedConnectionLeavesTheBoardToTheDiscoveryThatSetsItsTmRight)
{
    // A board that answers only at TM 1, and that a reset sets back to 0.
    const auto card =
        std::make_shared<Sim::ClCard>(Sim::ClCardConfig{.cameras = {{}, {}, {}, {}}, .tm = 0, .answersAtTm = 1});
    installDriver(DriverFamily::clCard, Sim::makeClCardDriver({card}));
    const auto discover = [&] { return portsOf(*card); };
    const std::vector<CTLInfo> ports = discover();
    ASSERT_EQ(ports.size(), 4u);
    // The first discovery moved the board to TM 1, and the reset takes it back to 0. The port
    // records are still good, but the board no longer answers a connection made from them.
    card->setInReset(true);
    card->setInReset(false);

    CLCaptureCardDevice deaf(ports[1], nullptr);
    std::future<bool> connecting = std::async(std::launch::async, [&] { return deaf.connect(); });
    // The port has to be open before the second discovery starts, or the two would not overlap.
    while (card->opens(1) == 0)
        std::this_thread::sleep_for(1ms);
    // The connection is waiting for its description, which the board does not send at TM 0.
    std::this_thread::sleep_for(200ms);
    // The discovery must find four ports in spite of the connection in progress. For that it has
    // to get the board back to TM 1, where port 2 can connect afterwards.
    EXPECT_EQ(discover().size(), 4u);
    EXPECT_FALSE(connecting.get());
    CLCaptureCardDevice port(ports[2], nullptr);
    EXPECT_TRUE(port.connect()) << "the discovery met the failing connection and left the board deaf";
    port.disConnect();
    installDriver(DriverFamily::clCard, nullptr);
}

// Adds a connected port 0 with a running stream to the card. The order in SetUp() is the one a
// grab needs: device, stream channel, payload size, frame buffers, start. There are just two
// buffers, so a test that loses one or two soon gets no more frames.
struct Frames : ClCardStack {
    void SetUp() override
    {
        ports = discover();
        ASSERT_EQ(ports.size(), 4u);
        device.emplace(ports[0], nullptr);
        ASSERT_TRUE(device->connect());
        stream = TLStreamPtr(new CLCaptureCardStream(0));
        ASSERT_TRUE(device->openStreamChannel(stream, 0));
        // 64 x 8 pixels of one byte, 512 in all, exactly one image of the simulated camera.
        ASSERT_TRUE(stream->setPayLoadSize(64 * 8));
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(stream->queueBuffer(TLFrameBufferPtr(new CLCaptureCardFrameBuffer())));
        ASSERT_TRUE(stream->acquisitionStart(0));
    }
    void TearDown() override
    {
        // SetUp() may have ended early without a stream. Otherwise the grab stops before its
        // channel closes, and both come before the device goes, while the driver is still
        // installed.
        if (stream) {
            stream->acquisitionStop();
            device->closeStreamChannel(stream);
        }
        device.reset();
    }

    bool trigger()
    {
        // The value is written as a register of 4 bytes. The card then sees a soft trigger with
        // the number 1 and sends one frame.
        uint32_t length = 4;
        return device->setRegister(CLCaptureCardProtocol::TriggerStart, 1, length, true);
    }

    std::vector<CTLInfo> ports;
    std::optional<CLCaptureCardDevice> device;
    TLStreamPtr stream;
};

TEST_F(Frames, ASoftTriggerGivesOneWholeFrame)
{
    ASSERT_TRUE(trigger());
    EXPECT_EQ(card->triggers(), std::vector<int32_t>{1});
    TLFrameBufferPtr frame;
    ASSERT_TRUE(stream->getNextBuffer(frame, 1000));
    uint32_t width = 0, height = 0, size = 0, format = 0;
    uint8_t* pixels = nullptr;
    ASSERT_TRUE(frame->getImageWidth(width) && frame->getImageHeight(height) && frame->getImageSize(size) &&
                frame->getImageFormat(format) && frame->getImageBuffer(pixels));
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 8u);
    EXPECT_EQ(size, 512u);
    EXPECT_EQ(format, 0x01080001u);
    for (size_t i = 0; i < size; ++i)
        ASSERT_EQ(pixels[i], Sim::ClCard::pixel(i, 0)) << i;
    // One trigger makes one frame, so this second fetch has to run into its time-out.
    EXPECT_FALSE(stream->getNextBuffer(frame, 50));
    ASSERT_TRUE(stream->queueBuffer(frame));
}

TEST_F(Frames, HostileFrameHeadersLoseNoBuffer)
{
    // Each entry spoils one part of a frame's header, where width and height stand at 24 and 28,
    // least significant byte first. The third writes 0x1000, a width of 4096, which with 8 lines
    // is far more than the 512 bytes there are. The last counts 100 pixels for an image of 512.
    const std::vector<std::function<void(uint8_t*)>> hostile = {
        [](uint8_t* header) { header[48] = 2; },                    // a wrong image
        [](uint8_t* header) { std::memset(header + 24, 0xFF, 8); }, // a size that wraps
        [](uint8_t* header) {
            header[24] = 0;
            header[25] = 0x10;
        }, // larger than the payload
        [](uint8_t* header) {
            const uint32_t actual = 100;
            std::memcpy(header + 56, &actual, 4);
        }, // a wrong count
    };
    // Twelve bad frames pass through two buffers. If a refused frame kept its buffer, the ring
    // would be empty after the second and the good frames at the end would not come.
    for (int round = 0; round < 3; ++round) {
        for (const auto& mangle : hostile) {
            {
                const std::lock_guard lock(card->mutex());
                card->faults().mangleFrame = mangle;
            }
            ASSERT_TRUE(trigger());
            TLFrameBufferPtr frame;
            EXPECT_FALSE(stream->getNextBuffer(frame, 1000));
        }
    }
    {
        const std::lock_guard lock(card->mutex());
        card->faults().mangleFrame = nullptr;
    }
    // Four frames are twice the number of buffers, so both must still be going round.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(trigger());
        TLFrameBufferPtr frame;
        ASSERT_TRUE(stream->getNextBuffer(frame, 1000)) << i;
        ASSERT_TRUE(stream->queueBuffer(frame));
    }
}

TEST_F(Frames, AHeaderThatLeavesItsGeometryOutGetsItFromThePixelsCountedOrThePayload)
{
    // 64 x 8 Mono8 in 512 bytes: the header's width at 24, height at 28, format at 4 and pixel count at 56.
    const auto put32 = [](uint8_t* header, size_t at, uint32_t value) { std::memcpy(header + at, &value, 4); };
    struct Case {
        const char* name;
        std::function<void(uint8_t*)> mangle;
        bool delivered;
        uint32_t width, height;
    };
    // A missing side is worked out from the other: 512 pixels / 64 gives height 8, 512 / 8 gives
    // width 64, and with 256 counted the height becomes 256 / 64 = 4. With both sides missing
    // there is nothing to divide by, and without a format the size of a pixel is unknown, so those
    // two frames are dropped.
    const Case cases[] = {
        {"height 0", [&](uint8_t* header) { put32(header, 28, 0); }, true, 64, 8},
        {"width 0", [&](uint8_t* header) { put32(header, 24, 0); }, true, 64, 8},
        {"height 0, 256 pixels counted", [&](uint8_t* header) { put32(header, 28, 0), put32(header, 56, 256); }, true,
         64, 4},
        {"no dimensions", [&](uint8_t* header) { put32(header, 24, 0), put32(header, 28, 0); }, false},
        {"no pixel format", [&](uint8_t* header) { put32(header, 4, 0); }, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        {
            const std::lock_guard lock(card->mutex());
            card->faults().mangleFrame = test.mangle;
        }
        ASSERT_TRUE(trigger());
        TLFrameBufferPtr frame;
        if (!test.delivered) {
            // A refused frame is not handed out, so there is nothing to queue back here. Its
            // buffer must return by itself, which the four frames after the loop test.
            EXPECT_FALSE(stream->getNextBuffer(frame, 1000));
            continue;
        }
        ASSERT_TRUE(stream->getNextBuffer(frame, 1000));
        uint32_t width = 0, height = 0, size = 0;
        ASSERT_TRUE(frame->getImageWidth(width) && frame->getImageHeight(height) && frame->getImageSize(size));
        EXPECT_EQ(width, test.width);
        EXPECT_EQ(height, test.height);
        EXPECT_EQ(size, width * height) << "the numbers agree with the bytes";
        ASSERT_TRUE(stream->queueBuffer(frame));
    }
    {
        const std::lock_guard lock(card->mutex());
        card->faults().mangleFrame = nullptr;
    }
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(trigger());
        TLFrameBufferPtr frame;
        ASSERT_TRUE(stream->getNextBuffer(frame, 1000)) << "no buffer was lost";
        ASSERT_TRUE(stream->queueBuffer(frame));
    }
}

TEST_F(Frames, AFrameHeldAcrossARestartKeepsItsPixelsAndItsBufferComesBackWhenItGoes)
{
    ASSERT_TRUE(trigger());
    TLFrameBufferPtr held;
    ASSERT_TRUE(stream->getNextBuffer(held, 1000));
    // A copy of the pixels, so that later frames written over the held buffer would be noticed.
    const std::vector<uint8_t> before = pixelsOf(held);
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(stream->acquisitionStop());
    // As the core does: the next grab has frame buffers of its own, and the held one is not among them.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(stream->queueBuffer(TLFrameBufferPtr(new CLCaptureCardFrameBuffer())));
    ASSERT_TRUE(stream->acquisitionStart(0));
    // One of the two buffers is still with the held frame, so these four frames take turns in the
    // other.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(trigger());
        TLFrameBufferPtr frame;
        ASSERT_TRUE(stream->getNextBuffer(frame, 1000)) << i;
        // The new images must differ from the held one, or the comparison after the loop would
        // prove nothing.
        EXPECT_NE(pixelsOf(frame), before);
        ASSERT_TRUE(stream->queueBuffer(frame));
    }
    EXPECT_EQ(pixelsOf(held), before);

    // Released after its grab, the frame gives its buffer back as it goes: both are the driver's again.
    held = nullptr;
    TLFrameBufferPtr first;
    TLFrameBufferPtr second;
    // Two frames are fetched with neither given back in between, which works only if both buffers
    // are with the driver again.
    ASSERT_TRUE(trigger());
    ASSERT_TRUE(stream->getNextBuffer(first, 1000));
    ASSERT_TRUE(trigger());
    ASSERT_TRUE(stream->getNextBuffer(second, 1000));
    EXPECT_TRUE(stream->queueBuffer(first) && stream->queueBuffer(second));
}

TEST_F(Frames, AFrameHeldAcrossARingOfAnotherSizeGoesBackToNoDriverWhenItGoes)
{
    ASSERT_TRUE(trigger());
    TLFrameBufferPtr held;
    ASSERT_TRUE(stream->getNextBuffer(held, 1000));
    const std::vector<uint8_t> before = pixelsOf(held);
    ASSERT_TRUE(stream->acquisitionStop());
    // Another payload size: the driver releases its buffers and the next start has a ring of new ones.
    ASSERT_TRUE(stream->setPayLoadSize(64 * 8 * 2));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(stream->queueBuffer(TLFrameBufferPtr(new CLCaptureCardFrameBuffer())));
    ASSERT_TRUE(stream->acquisitionStart(0));
    ASSERT_TRUE(trigger());
    TLFrameBufferPtr frame;
    ASSERT_TRUE(stream->getNextBuffer(frame, 1000));
    ASSERT_TRUE(stream->queueBuffer(frame));
    EXPECT_EQ(pixelsOf(held), before);

    held = nullptr;
    // Letting the frame go must drop its buffer quietly, as the driver no longer knows that
    // address.
    EXPECT_EQ(card->staleQueues(), 0u) << "a buffer of the released ring was queued to the driver";
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(trigger());
        ASSERT_TRUE(stream->getNextBuffer(frame, 1000)) << i;
        ASSERT_TRUE(stream->queueBuffer(frame));
    }
}

TEST_F(ClCardStack, EventsOfTheCameraArriveInOrderAndAClosingWaitsForARunningCallback)
{
    const std::vector<CTLInfo> ports = discover();
    CLCaptureCardDevice device(ports[3], nullptr);
    ASSERT_TRUE(device.connect());
    ASSERT_TRUE(device.openMessageChannel(0));
    std::mutex mutex;
    std::vector<uint16_t> ids;
    std::atomic<bool> inside = false;
    std::atomic<bool> done = false;
    // Runs on the message thread, hence the mutex around the list and the atomic flags. Event 99
    // is kept apart as the slow one: it says that it is inside, stays for 100 ms and then sets
    // done.
    const ITLDevice::EventProc proc = [&](const SEventParam& event) {
        if (event.eventId == 99) {
            inside = true;
            std::this_thread::sleep_for(100ms);
            done = true;
            return;
        }
        const std::lock_guard lock(mutex);
        ids.push_back(event.eventId);
        EXPECT_EQ(event.timeStamp, 1000u + event.eventId);
        EXPECT_EQ(event.data[0], event.eventId & 0xFF);
    };
    ASSERT_TRUE(device.attachEvent(proc));
    // The port's events go to one callback: the same one again is no error, another is refused.
    EXPECT_TRUE(device.attachEvent(proc));
    EXPECT_FALSE(device.attachEvent([](const SEventParam&) {}));
    EXPECT_EQ(Infra::getLastError(), 4);
    EXPECT_STREQ(Infra::getErrMsg(4), "attachEvent fail, recSlot=-3");
    // Each value is derived from the id, the time stamp as 1000 + id and the data byte as the id
    // itself, so the callback can check an event without knowing what was sent.
    for (uint16_t id = 1; id <= 20; ++id)
        card->postEvent(3, id, 1000 + id, std::vector<uint8_t>{static_cast<uint8_t>(id)});
    // Polls for up to 2 seconds and takes the mutex just for the look at the size, so that the
    // callback can go on adding in between.
    for (int i = 0; i < 400; ++i) {
        {
            const std::lock_guard lock(mutex);
            if (ids.size() == 20)
                break;
        }
        std::this_thread::sleep_for(5ms);
    }
    {
        const std::lock_guard lock(mutex);
        std::vector<uint16_t> expected(20);
        std::iota(expected.begin(), expected.end(), 1);
        // Compares the whole list, so a lost, doubled or swapped event fails the test.
        EXPECT_EQ(ids, expected);
    }
    card->postEvent(3, 99, 0, {});
    for (int i = 0; i < 400 && !inside; ++i)
        std::this_thread::sleep_for(1ms);
    // The callback is in its pause now, so disConnect() meets it running. It must not return
    // before the call has ended, because the callback uses variables of this test that are gone
    // soon after.
    ASSERT_TRUE(inside);
    ASSERT_TRUE(device.disConnect());
    EXPECT_TRUE(done);
}

} // namespace
