/*
 * Tests the transport of cameras behind a simulated GigE capture card, from discovery to
 * streaming. CardCamera builds rig, camera and card and installs the driver; its connected() leads
 * from discovery to a controlled device, and CardGrab adds an open, running stream. Tests then
 * disturb one side, by a script for commands, packets or frames or by pulling the cable, and look
 * at what the device returns, what the camera recorded and what was logged. Scripts stay in force
 * until they are replaced, and the installed driver stays until it is taken out.
 */
#include "core/LoggedLines.h"
#include "platform/Driver.h"
#include "qxsdk/component/Component.h"
#include "qxsdk/driver/pcie_gige.h"
#include "qxsdk/infra/Error.h"
#include "sim/Picture.h"
#include "sim/Rig.h"
#include "sim/card/Card.h"
#include "sim/firmware/Description.h"
#include "support/Environment.h"
#include "support/LoggedLines.h"
#include "support/RecordingDriver.h"
#include "support/Witness.h"
#include "transport/contract/TLDevice.h"
#include "transport/contract/TLInterface.h"
#include "transport/gigecard/camera/CardCamSystem.h"
#include "transport/gigecard/driver/CardCodes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <thread>

namespace Korva::KRGenTL {
namespace {

using namespace std::chrono_literals;

const Component::ClassID cardCamera("GigECardCamVision");

std::string lastErrorText()
{
    return "last error " + std::to_string(Korva::Infra::getLastError());
}

/// A camera behind the simulated card, found and made as the core does it.
struct CardCamera : testing::Test {
    // The three configurations let a derived fixture change one part, such as the MTU of the path,
    // and leave the rest at its defaults.
    explicit CardCamera(Sim::CameraConfig config = {}, Sim::LinkConfig link = {}, Sim::CardConfig cardConfig = {})
        : cameraConfig(std::move(config)), simCamera(rig.addCamera(rig.addLink(std::move(link)), cameraConfig)),
          card(std::make_shared<Sim::Card>(std::move(cardConfig), std::vector<Sim::Link*>{&rig.link()}))
    {
        Platform::installDriver(Platform::DriverFamily::gigeCard, Sim::makeCardDriver({card}));
        registerGigECardCamFactories();
    }
    // Empties the driver slot, which outlives the fixture, so that no later test reaches this
    // card.
    ~CardCamera() override { Platform::installDriver(Platform::DriverFamily::gigeCard, nullptr); }

    TLInterfacePtr cardInterface() const
    {
        return Component::getComponentInstance<ITLInterface>(
            CTLInfo{{"Device ID", card->path()}, {"PcieInfo", "4&1a2b&0&0008"}}, cardCamera, "");
    }

    std::vector<CTLInfo> discover() const
    {
        const TLInterfacePtr port = cardInterface();
        // A failed discovery is noted and the list is still read, so callers have to cope with an
        // empty one.
        EXPECT_TRUE(port->discoveryDeviceList());
        std::vector<CTLInfo> devices;
        port->getDeviceList(devices);
        return devices;
    }

    /// Connected, with the card's address and ports as the capture card's device gives them.
    TLDevicePtr connected()
    {
        const std::vector<CTLInfo> devices = discover();
        if (devices.empty())
            throw std::runtime_error("no camera behind the card");
        TLDevicePtr device =
            Component::getComponentInstance<ITLDevice>(devices.front(), cardInterface(), cardCamera, "");
        // The host address of the link and the port 0xBCDE are what the camera's stream registers
        // hold once a stream is open. The device gets them before it connects.
        uint32_t unused = 0, cardIp = Sim::ipv4(rig.link().hostAddress()), gvcpPort = 0xABCD, gvspPort = 0xBCDE;
        device->syncCaptureCardNetInfo(unused, cardIp, gvcpPort, gvspPort);
        // Failure is thrown, not asserted, so that tests can expect it. The message carries the
        // last error.
        if (!device->connect(accessPermissionControl))
            throw std::runtime_error("connect: " + lastErrorText());
        return device;
    }

    // Members are initialised in this order: the camera needs the rig's link and the stored
    // configuration, and the card takes the link that the camera was put on. They go in reverse,
    // so the rig outlives the card that was built on its link.
    Sim::Rig rig;
    Sim::CameraConfig cameraConfig;
    Sim::Camera& simCamera;
    const std::shared_ptr<Sim::Card> card;
};

TEST_F(CardCamera, AreFoundBehindTheirPortsOnce)
{
    const std::vector<CTLInfo> devices = discover();
    ASSERT_EQ(devices.size(), 1u);
    const CTLInfo& camera = devices.front();
    EXPECT_EQ(camera.value("Port ID"), "0");
    EXPECT_EQ(camera.value("Port_STR"), "Port0");
    EXPECT_EQ(camera.value("Negotiate Packet Size"), "9000");
    EXPECT_EQ(camera.value("Device ID"), card->path());
    EXPECT_EQ(camera.value("PcieInfo"), "4&1a2b&0&0008");
    EXPECT_EQ(camera.value(InfoKey::IpAddress), simCamera.address());
    EXPECT_EQ(camera.value(InfoKey::Mac), simCamera.mac());
    EXPECT_EQ(camera.value(InfoKey::IpConfiguration), "Valid");
}

TEST_F(CardCamera, TakeControlAndHandOverTheirDescriptionByteForByte)
{
    const TLDevicePtr device = connected();
    EXPECT_TRUE(simCamera.isControlled());
    uint8_t* data = nullptr;
    uint32_t length = 0;
    Infra::CString name;
    ASSERT_TRUE(device->downLoadXML(data, length, name));
    // The expected file is made anew from the configuration that the camera was built with.
    const Sim::DescriptionFile file = Sim::makeDescriptionFile(cameraConfig);
    EXPECT_EQ(std::string(name.c_str()), file.name);
    // Fatal on a mismatch, because the comparison below runs over length bytes of the expected
    // content.
    ASSERT_EQ(length, file.content.size());
    EXPECT_TRUE(std::equal(data, data + length, file.content.begin()));

    EXPECT_TRUE(device->disConnect());
    // The camera learns of the release over the link, so its state is polled.
    EXPECT_TRUE(eventually([&] { return !simCamera.isControlled(); }));
    EXPECT_FALSE(device->disConnect());
}

TEST_F(CardCamera, SpeakGvcpOnTheCardsLinkThatAWitnessUnderstands)
{
    // Starts listening before the device is made, so that discovery and connection are on record
    // too.
    Witness witness(rig.link().name());
    const TLDevicePtr device = connected();
    ASSERT_TRUE(simCamera.waitUntil([&] { return simCamera.commands(Sim::Code::ReadRegister).size() >= 6; }))
        << "the heartbeat reads the privilege register";
    ASSERT_TRUE(device->forceIpAddress("192.168.10.77", "255.255.255.0", "0.0.0.0")) << lastErrorText();
    EXPECT_EQ(simCamera.address(), "192.168.10.77");
    EXPECT_TRUE(device->isConnected(true)) << "connected again afterwards";

    EXPECT_GE(witness.count("gvcp.cmd.command == 0x0002"), 1u);
    EXPECT_GE(witness.count("gvcp.cmd.command == 0x0080 && gvcp.cmd.readreg.bootstrapregister == 0x0a00"), 2u);
    EXPECT_GE(witness.count("gvcp.cmd.command == 0x0082"), 1u);
    // Exact rows, not a minimum: one force command went out, and it named this camera's MAC.
    EXPECT_EQ(witness.fields("gvcp.cmd.command == 0x0004",
                             {"gvcp.cmd.forceip.macaddress", "gvcp.cmd.forceip.ip", "gvcp.cmd.forceip.subnetmask"}),
              (Witness::Rows{{simCamera.mac(), "192.168.10.77", "255.255.255.0"}}));
    EXPECT_EQ(witness.malformed(), "");
}

TEST_F(CardCamera, GiveControlBackWhenTheConnectionFailsLate)
{
    // The description cannot be read: the camera refuses every memory read.
    simCamera.setCommandScript([](const Sim::Command& command) {
        // By the time the description is read the connection has taken control, so this refusal
        // leaves something to give back.
        return Sim::Reply{.status =
                              command.code == Sim::Code::ReadMemory ? Sim::Status::AccessDenied : Sim::Status::Success};
    });
    EXPECT_THROW(connected(), std::runtime_error);
    // Well before the camera's own heartbeat time-out of three seconds would have let it go.
    EXPECT_TRUE(eventually([&] { return !simCamera.isControlled(); }, 1s));
    // An empty script lets the camera answer by itself again.
    simCamera.setCommandScript({});
    EXPECT_NO_THROW(connected()) << "a second connection opens a handle of its own";
}

TEST_F(CardCamera, WaitForEachAnswerAsLongAsTheCardDoesWhateverTheAnswerTimeOutSays)
{
    const TLDevicePtr device = connected();
    ASSERT_TRUE(device->setAnswerTimeout(3000));
    uint16_t timeout = 0;
    ASSERT_TRUE(device->getAnswerTimeout(timeout));
    EXPECT_EQ(timeout, 3000);
    // The result is dropped: the call clears what connecting has recorded, so that the last check
    // does not see waits from before.
    card->longestCameraWait();
    uint64_t value = 0;
    uint32_t length = 4;
    ASSERT_TRUE(device->getRegister(0x0D04, &value, length, true));
    uint8_t bytes[64];
    length = sizeof bytes;
    ASSERT_TRUE(device->readMemory(bytes, 0x0200, length));
    // The 3000 ms are stored and read back, yet the longest wait asked of the card is 500 ms.
    EXPECT_EQ(card->longestCameraWait(), 500ms);
}

TEST_F(CardCamera, AreLeftAloneWithAnAccessErrorWhenTheirMessageChannelRefusesItsSettings)
{
    // A refusal of either register on its own has to make the connection fail.
    for (const uint32_t refused : {0x0B18u, 0x0B14u}) {
        SCOPED_TRACE(refused);
        simCamera.setCommandScript([refused](const Sim::Command& command) {
            return command.code == Sim::Code::WriteRegister && command.address() == refused
                       ? Sim::Reply{.status = Sim::Status::WriteProtect}
                       : Sim::Reply{};
        });
        // Cleared in each round, or the error of the first would satisfy the check in the second.
        Korva::Infra::setLastError(0);
        EXPECT_THROW(connected(), std::runtime_error);
        EXPECT_EQ(Korva::Infra::getLastError(), 0x20000006);
        EXPECT_TRUE(eventually([&] { return !simCamera.isControlled(); }, 1s));
        simCamera.setCommandScript({});
    }
}

TEST_F(CardCamera, ReadTheirCapabilitiesOneByOneWhereTheCombinedReadIsRefusedAndFailWithoutTheirStreamChannels)
{
    struct Case {
        const char* name;
        bool refuseCombined;    ///< of 0x0934, 0x0900 and 0x0904 in one command
        bool refuseStreamCount; ///< a read of 0x0904 on its own
        bool connects;
    };
    // The count of stream channels can come from either read. With the combined read refused it is
    // read on its own. With the single read refused the combined one has already brought it. With
    // both refused it stays unknown and the connection has to fail.
    for (const Case& test :
         {Case{"combined read refused", true, false, true}, Case{"single read of the count refused", false, true, true},
          Case{"both refused", true, true, false}}) {
        SCOPED_TRACE(test.name);
        simCamera.setCommandScript([test](const Sim::Command& command) {
            // A register read carries four bytes for each address, so 12 bytes are the combined
            // read of three registers and 4 bytes a read of one.
            const bool combined = command.payload.size() == 12 && command.address() == 0x0934;
            const bool streamCount = command.payload.size() == 4 && command.address() == 0x0904;
            const bool refused = command.code == Sim::Code::ReadRegister &&
                                 ((combined && test.refuseCombined) || (streamCount && test.refuseStreamCount));
            return refused ? Sim::Reply{.status = Sim::Status::AccessDenied} : Sim::Reply{};
        });
        if (!test.connects) {
            EXPECT_THROW(connected(), std::runtime_error);
            EXPECT_TRUE(eventually([&] { return !simCamera.isControlled(); }, 1s));
            simCamera.setCommandScript({});
            continue;
        }
        TLDevicePtr device;
        EXPECT_NO_THROW(device = connected());
        simCamera.setCommandScript({});
        // EXPECT_NO_THROW lets the test go on without a device, so the round has to end here.
        if (!device)
            continue;
        // Opening channel 0 shows that the device can use the count it got by the way left open.
        const TLStreamPtr stream = Component::getComponentInstance<ITLStream>(uint16_t{0}, cardCamera, "");
        EXPECT_TRUE(device->openStreamChannel(stream, 0)) << lastErrorText();
        EXPECT_TRUE(device->closeStreamChannel(stream));
        EXPECT_TRUE(device->disConnect());
    }
}

TEST_F(CardCamera, RefuseARegisterBeyond32BitsInsteadOfWritingTheRegisterOfItsLowBits)
{
    const TLDevicePtr device = connected();
    const size_t writesBefore = simCamera.commands(Sim::Code::WriteRegister).size();
    uint32_t length = 4;
    Korva::Infra::setLastError(0);
    // The address lies 1 << 32 above the width register. Cut to 32 bits it would name that
    // register, and the width would become 64.
    EXPECT_FALSE(device->setRegister((uint64_t{1} << 32) + Sim::Reg::Width, htonl(64), length, true));
    EXPECT_EQ(Korva::Infra::getLastError(), 0x20000002);
    // Counted at the camera, so a write that went out would show even though the call reported
    // failure.
    EXPECT_EQ(simCamera.commands(Sim::Code::WriteRegister).size(), writesBefore);
    EXPECT_TRUE(device->disConnect());
}

TEST_F(CardCamera, ForgetTheFrameBuffersOfAnEarlierSetUpWhenAskedForTheirCount)
{
    const TLStreamPtr stream = Component::getComponentInstance<ITLStream>(uint16_t{0}, cardCamera, "");
    const TLInterfacePtr port = cardInterface();
    const auto announce = [&] {
        // The stream has not been opened on a device, so this looks at the queue alone.
        const auto frame = Component::getComponentInstance<ITLFrameBuffer>(port, cardCamera, "");
        return stream->queueBuffer(frame);
    };
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(announce()) << i;
    EXPECT_FALSE(announce()) << "the queue holds eight";
    uint32_t count = 0;
    // Asking for the count also empties the queue, which is why eight more fit afterwards.
    ASSERT_TRUE(stream->getRecommendBufferCount(count));
    EXPECT_EQ(count, 2048u);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(announce()) << i;
}

TEST_F(CardCamera, ForceANewMaskEvenWhereTheAddressStays)
{
    const TLDevicePtr device = connected();
    const std::string address = simCamera.address();
    // The camera has this address and mask already, so the call succeeds without sending a
    // command.
    EXPECT_TRUE(device->forceIpAddress(address.c_str(), "255.255.255.0", "0.0.0.0"));
    EXPECT_TRUE(simCamera.commands(Sim::Code::ForceIp).empty()) << "nothing to do";
    // With the mask alone changed, one command has to go out, and the device's own information has
    // to follow.
    EXPECT_TRUE(device->forceIpAddress(address.c_str(), "255.255.0.0", "0.0.0.0")) << lastErrorText();
    EXPECT_EQ(simCamera.commands(Sim::Code::ForceIp).size(), 1u);
    CTLInfo info;
    device->getInformation(info);
    EXPECT_EQ(info.value(InfoKey::SubnetMask), "255.255.0.0");
    // An address from the multicast range is refused.
    EXPECT_FALSE(device->forceIpAddress("224.1.1.1", "255.255.255.0", "0.0.0.0"));
}

TEST_F(CardCamera, KeepAHeartbeatIntervalOfASecondUntilTheirFirstConnect)
{
    // Made as connected() does it but left unconnected, so the interval is the one that a new
    // device starts with.
    const TLDevicePtr device =
        Component::getComponentInstance<ITLDevice>(discover().at(0), cardInterface(), cardCamera, "");
    uint16_t interval = 0;
    ASSERT_TRUE(device->getHeartbeatIntervel(interval));
    EXPECT_EQ(interval, 1000);
}

TEST_F(CardCamera, TakeANewHeartbeatTimeOutBeforeItsWriteIsAnswered)
{
    const TLDevicePtr device = connected();
    // The camera refuses the write, so a changed interval cannot come from its consent.
    simCamera.setCommandScript([](const Sim::Command& command) {
        return command.code == Sim::Code::WriteRegister && command.address() == 0x0938
                   ? Sim::Reply{.status = Sim::Status::WriteProtect}
                   : Sim::Reply{};
    });
    uint32_t length = 4;
    // The write is reported as failed, but the interval follows the value sent: 4000 / 4 = 1000
    // ms. Register values are passed in network byte order, hence htonl.
    EXPECT_FALSE(device->setRegister(0x0938, htonl(4000), length, true));
    simCamera.setCommandScript({});
    uint16_t interval = 0;
    ASSERT_TRUE(device->getHeartbeatIntervel(interval));
    EXPECT_EQ(interval, 1000) << "a quarter of the new time-out";
}

/// Reads a register over and over on a thread of its own, as the heartbeat and the features do.
class BusyReader {
public:
    // Keeps a reference to the device, so a reader has to be declared after the device or stopped
    // before the device goes. The stop request is looked at between two reads, so a read under way
    // is finished first.
    explicit BusyReader(ITLDevice& device)
        : m_thread([&device](const std::stop_token& stop) {
              while (!stop.stop_requested()) {
                  uint64_t value = 0;
                  uint32_t length = 4;
                  device.getRegister(0x0A00, &value, length, true);
              }
          })
    {}

    // Assigning an empty thread asks the running one to stop and joins it, so no read of this
    // thread is under way once this returns.
    void stop() { m_thread = {}; }

private:
    std::jthread m_thread;
};

/// A read whose answer another exchange took is sent again after its time-out.
testing::AssertionResult noReadSentAgain(const Sim::Camera& camera)
{
    // A repeat keeps the request id of the first try, so an id seen twice means a resend. This
    // holds as long as the ids have not gone round their 16 bits.
    std::set<uint16_t> ids;
    for (const Sim::Command& read : camera.commands(Sim::Code::ReadRegister)) {
        if (!ids.insert(read.requestId).second)
            return testing::AssertionFailure() << "read " << read.requestId << " was sent again";
    }
    return testing::AssertionSuccess();
}

TEST_F(CardCamera, LetNoOtherCommandTakeTheAnswerToAPacketSizeTest)
{
    const TLDevicePtr device = connected();
    // Each test's acknowledge comes late, while another thread keeps reading a register.
    simCamera.setCommandScript([](const Sim::Command& command) {
        // The payload is the address followed by the value at byte 4, and the value's top bit
        // marks a write that fires a test packet. Held back for 300 ms, the answer is there to be
        // picked up by mistake by a read on the other thread.
        return command.code == Sim::Code::WriteRegister && command.address() == 0x0D04 &&
                       (Sim::get32(command.payload, 4) & 0x80000000) != 0
                   ? Sim::Reply{.delay = 300ms}
                   : Sim::Reply{};
    });
    BusyReader reader(*device);
    const TLStreamPtr stream = Component::getComponentInstance<ITLStream>(uint16_t{0}, cardCamera, "");
    // Kept and checked later, so that the reader is joined and the script cleared first.
    const bool opened = device->openStreamChannel(stream, 0);
    reader.stop();
    simCamera.setCommandScript({});
    EXPECT_TRUE(opened) << lastErrorText();
    // Without a single size test the check below would prove nothing.
    EXPECT_FALSE(card->testPacketSizes().empty());
    EXPECT_TRUE(noReadSentAgain(simCamera));
    device->closeStreamChannel(stream);
}

Sim::Bytes firmwareFile(size_t size)
{
    Sim::Bytes file(size);
    // The second term tells the pieces apart: i * 7 alone repeats every 256 bytes, so whole pieces
    // of 512 would be equal and a swapped one would go unnoticed. With it, byte 0 is 0 and byte
    // 512 is 3584 + 2, cut to 2.
    for (size_t i = 0; i < size; ++i)
        file[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return file;
}

/// Pushes a file as the simulated camera takes it: a command names its length, and the camera answers it, and then
/// each piece, with the count of bytes taken so far.
testing::AssertionResult pushFirmware(ITLDevice& device, const Sim::Bytes& file)
{
    constexpr size_t pieceSize = 512;
    constexpr uint32_t waitMs = 1000;
    // Carries the request out and the answer back in, so it has to be filled anew for each step.
    std::array<uint8_t, 996> data{};
    const Sim::Bytes length = Sim::Writer().u32(static_cast<uint32_t>(file.size())).take();
    std::ranges::copy(length, data.begin());
    uint32_t size = 4;
    if (!device.upgradeCamFirmware(Sim::Reg::UpgradeTransfer, data.data(), size, waitMs))
        return testing::AssertionFailure() << "the command was not sent";
    // The answer to the command is a count of 0, as no bytes were taken yet. Had none come, the
    // file's length would still stand here, so the file must not be empty.
    if (Sim::get32(data, 0) != 0)
        return testing::AssertionFailure() << "the command had no answer";
    // A file of 5000 bytes makes nine pieces of 512 and a last one of 392, and the counts answered
    // run 512, 1024 and so on up to 5000.
    for (size_t at = 0; at < file.size(); at += pieceSize) {
        size = static_cast<uint32_t>(std::min(pieceSize, file.size() - at));
        std::copy_n(file.begin() + static_cast<ptrdiff_t>(at), size, data.begin());
        // A piece is sent with 0 in the place where the command named its register.
        if (!device.upgradeCamFirmware(0, data.data(), size, waitMs))
            return testing::AssertionFailure() << "the piece at " << at << " had no answer";
        if (Sim::get32(data, 0) != at + size)
            return testing::AssertionFailure() << "the piece at " << at << " was answered with " << Sim::get32(data, 0);
    }
    return testing::AssertionSuccess();
}

TEST_F(CardCamera, TakeFirmwareThroughTheCardsAddressAndPorts)
{
    const TLDevicePtr device = connected();
    const Sim::Bytes file = firmwareFile(5000);
    ASSERT_TRUE(pushFirmware(*device, file));
    EXPECT_EQ(simCamera.firmwareImage(), file);

    // The camera answers the source that the card's network information names.
    uint32_t unused = 0, cardIp = Sim::ipv4(rig.link().hostAddress()), gvcpPort = 0xABCE, gvspPort = 0xBCDE;
    // Of the values that connected() gave, the control port alone changes, from 0xABCD to 0xABCE.
    device->syncCaptureCardNetInfo(unused, cardIp, gvcpPort, gvspPort);
    EXPECT_FALSE(pushFirmware(*device, firmwareFile(100)));
    // The failed transfer must leave the image of the first one as it was.
    EXPECT_EQ(simCamera.firmwareImage(), file);
}

TEST_F(CardCamera, LetNoOtherCommandTakeTheAnswerToAFirmwareStep)
{
    const TLDevicePtr device = connected();
    // The answers of the transfer and of the reads come back on the same control link.
    BusyReader reader(*device);
    // Forty pieces give the two threads many chances to meet.
    const Sim::Bytes file = firmwareFile(40 * 512);
    const testing::AssertionResult pushed = pushFirmware(*device, file);
    // Joined before the checks, so that it adds no more reads to the camera's record.
    reader.stop();
    EXPECT_TRUE(pushed);
    EXPECT_EQ(simCamera.firmwareImage(), file);
    EXPECT_TRUE(noReadSentAgain(simCamera));
}

TEST_F(CardCamera, ReportALostLinkOnceItsReturnOnceAndALossAgainOnlyAfterTheTimeOut)
{
    const TLDevicePtr device = connected();
    uint32_t length = 4;
    // Eight seconds leave room for a silence of five that must not count as a loss.
    ASSERT_TRUE(device->setRegister(0x0938, htonl(8000), length, true));
    // The list is shared by the state callback and the polling test, so both take this lock.
    std::mutex mutex;
    std::vector<std::string> states;
    const auto count = [&] {
        const std::lock_guard lock(mutex);
        return states.size();
    };
    // Kept in a variable because the same object is handed to detachState at the end.
    const ITLDevice::StateProc note([&](const std::string& state) {
        const std::lock_guard lock(mutex);
        states.push_back(state);
    });
    ASSERT_TRUE(device->attachState(note));
    const std::string log = logWhile(700, [&] {
        rig.link().setCable(false);
        ASSERT_TRUE(eventually([&] { return count() == 1; }, 30s));
        rig.link().setCable(true);
        ASSERT_TRUE(eventually([&] { return count() == 2; }, 30s));
        // Time for a second report of the same return, which must not come.
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(count(), 2u);
        // Silent for longer than a probe takes, and under the 8 s time-out: retried, not lost.
        rig.link().setCable(false);
        std::this_thread::sleep_for(5s);
        rig.link().setCable(true);
        std::this_thread::sleep_for(3s);
        EXPECT_EQ(count(), 2u);
        rig.link().setCable(false);
        EXPECT_TRUE(eventually([&] { return count() == 3; }, 30s)) << "lost once the time-out has passed";
        // Inside the logged section, because the line about the destroyed heartbeat thread is
        // expected in this log.
        device->detachState(note, true);
        device->disConnect();
    });
    // One entry for each change, in order: the silence of five seconds has left none.
    EXPECT_EQ(states, (std::vector<std::string>{"disconnected", "connected", "disconnected"}));
    // In the words of the camera's own heartbeat.
    for (const char* line :
         {"] device heartbeat timeout\n", "] device lost control CCP Register Value 255, serialNumber=[",
          "] notify device offline info\n", "] notify device online info\n",
          "] device lost link CCP Register Value 255, serialNumber=[",
          "] heartbeat thread has been destroyed! serialNumber=["})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

/// The camera's stream through the card, opened and driven as the core does it.
struct CardGrab {
    // The channel is opened first, then buffer count and payload size are set, then frames are
    // queued and the acquisition starts. A failure to open, to queue or to start throws, so a grab
    // that was built is a running one.
    CardGrab(CardCamera& fixture, uint32_t buffers = 4)
        : camera(fixture.simCamera), port(fixture.cardInterface()), device(fixture.connected()),
          stream(Component::getComponentInstance<ITLStream>(uint16_t{0}, cardCamera, ""))
    {
        if (!device->openStreamChannel(stream, 0))
            throw std::runtime_error("opening the stream channel: " + lastErrorText());
        stream->setBufferCount(buffers);
        stream->setPayLoadSize(camera.peek(Sim::Reg::PayloadSize));
        start(buffers);
    }

    /// Queues new frame buffers, as the core does for each grab, and starts.
    void start(uint32_t buffers) const
    {
        // Read from the camera at each start, so a restart allocates for the payload size then in
        // force.
        const uint32_t size = camera.peek(Sim::Reg::PayloadSize);
        for (uint32_t i = 0; i < buffers; ++i) {
            const auto frame = Component::getComponentInstance<ITLFrameBuffer>(port, cardCamera, "");
            // The steps run in this order and end at the first that fails: the frame gets its
            // image settings, then its memory, and is queued last.
            if (!stream->syncImageProcessInfo(frame) || !frame->allocDataMem(size) || !stream->queueBuffer(frame))
                throw std::runtime_error("announcing a buffer");
        }
        if (!stream->acquisitionStart(0))
            throw std::runtime_error("starting: " + lastErrorText());
    }
    // The acquisition stops before the members are destroyed, which happens in reverse order:
    // stream, device, port.
    ~CardGrab() { stream->acquisitionStop(); }

    // Gives null when no frame came in time, which the tests read as the sign of a dropped block.
    TLFrameBufferPtr next(uint32_t timeoutMs = 5000) const
    {
        TLFrameBufferPtr frame;
        return stream->getNextBuffer(frame, timeoutMs) ? frame : nullptr;
    }

    // Refers to the fixture's camera, so a grab has to end before the fixture does.
    Sim::Camera& camera;
    const TLInterfacePtr port;
    const TLDevicePtr device;
    const TLStreamPtr stream;
};

testing::AssertionResult hasPattern(const TLFrameBufferPtr& frame)
{
    uint8_t* pixels = nullptr;
    uint32_t size = 0;
    uint64_t blockId = 0;
    if (!frame || !frame->getImageBuffer(pixels) || !frame->getImageSize(size) || !frame->getBlockId(blockId))
        return testing::AssertionFailure() << "no image";
    // The pattern depends on the block id. A buffer that was filled with a later block, while its
    // frame still tells the old id, therefore shows as wrong pixels.
    if (!Sim::matchesPattern(blockId, pixels, size))
        return testing::AssertionFailure() << "wrong pixels in block " << blockId;
    return testing::AssertionSuccess();
}

TEST_F(CardCamera, StreamThroughTheCardIntoTheQueuedBuffers)
{
    CardGrab grab(*this);
    EXPECT_EQ(simCamera.peek(Sim::Reg::StreamAddress), Sim::ipv4(rig.link().hostAddress()));
    // The low 16 bits of the register hold the port, so the rest is masked off.
    EXPECT_EQ(simCamera.peek(Sim::Reg::StreamPort) & 0xFFFF, 0xBCDEu);
    // Given back, the card's buffers are filled again.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(simCamera.sendFrames(2));
        for (int i = 0; i < 2; ++i) {
            const TLFrameBufferPtr frame = grab.next();
            ASSERT_TRUE(hasPattern(frame));
            EXPECT_TRUE(grab.stream->queueBuffer(frame));
        }
    }
    GenICam::StreamStatisticsInfo statistics{};
    ASSERT_TRUE(grab.stream->getStatisticsInfo(statistics));
    // Three rounds of two frames are more than four buffers can take once each, so some were used
    // again.
    EXPECT_EQ(statistics.compact.imageReceived, 6u);
}

TEST_F(CardCamera, KeepAFrameHeldAcrossARestartAndTakeItsBufferBackWhenItGoes)
{
    CardGrab grab(*this, 2);
    ASSERT_TRUE(simCamera.sendFrames(1));
    TLFrameBufferPtr held = grab.next();
    ASSERT_TRUE(hasPattern(held));
    ASSERT_TRUE(grab.stream->acquisitionStop());
    // The restart queues two new frame buffers, while the held frame still occupies the card
    // buffer that it was delivered in.
    grab.start(2);
    // With one of two buffers held, the four rounds have to go through the other one again and
    // again.
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(simCamera.sendFrames(1));
        const TLFrameBufferPtr frame = grab.next();
        ASSERT_TRUE(hasPattern(frame)) << round;
        EXPECT_TRUE(grab.stream->queueBuffer(frame));
    }
    EXPECT_TRUE(hasPattern(held)) << "the card filled a buffer that a frame held";

    // Released after its grab, the frame gives its buffer back as it goes: both are the card's again.
    held = nullptr;
    // Two frames sent together need both buffers. With one still missing, the second frame would
    // have no place.
    ASSERT_TRUE(simCamera.sendFrames(2));
    const TLFrameBufferPtr first = grab.next();
    const TLFrameBufferPtr second = grab.next();
    EXPECT_TRUE(hasPattern(first) && hasPattern(second));
}

TEST_F(CardCamera, ForgetTheQueuedFrameBuffersWhenAskedForTheirCountWhileGrabbingAndKeepGrabbing)
{
    CardGrab grab(*this);
    uint32_t count = 0;
    ASSERT_TRUE(grab.stream->getRecommendBufferCount(count));
    EXPECT_EQ(count, 2048u);
    const uint32_t size = simCamera.peek(Sim::Reg::PayloadSize);
    // The queue holds eight: with the four of the start still in it, the last four would be refused.
    for (int i = 0; i < 8; ++i) {
        const auto frame = Component::getComponentInstance<ITLFrameBuffer>(grab.port, cardCamera, "");
        ASSERT_TRUE(grab.stream->syncImageProcessInfo(frame) && frame->allocDataMem(size));
        EXPECT_TRUE(grab.stream->queueBuffer(frame)) << i;
    }
    // The acquisition was not restarted, so the frames queued since then have to serve the running
    // one.
    ASSERT_TRUE(simCamera.sendFrames(1));
    const TLFrameBufferPtr frame = grab.next();
    ASSERT_TRUE(hasPattern(frame));
    EXPECT_TRUE(grab.stream->queueBuffer(frame));
}

TEST_F(CardCamera, DropAFrameLargerThanThePayloadSizeAndGiveItsBufferBack)
{
    CardGrab grab(*this, 2);
    // Its leader and trailer tell of the lines that it brings beyond the payload size.
    simCamera.setFrameHook([](Sim::Frame& frame) {
        // Blocks 1 to 3 get four more lines, with the payload grown to match, so they are whole
        // but too large. Block 4 passes unchanged.
        if (frame.blockId <= 3) {
            frame.height += 4;
            frame.payload.resize(frame.imageSize());
        }
    });
    // More than the card has buffers: each must have gone back.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(simCamera.sendFrames(1));
        // Each round waits out the 5 s default of next(), as no frame may come.
        EXPECT_FALSE(grab.next()) << "delivered in round " << round;
    }
    ASSERT_TRUE(simCamera.sendFrames(1));
    const TLFrameBufferPtr frame = grab.next();
    ASSERT_TRUE(hasPattern(frame));
    uint64_t blockId = 0;
    frame->getBlockId(blockId);
    // Block 4 is the first of normal size, so the three before it were dropped and not merely
    // late.
    EXPECT_EQ(blockId, 4u);
}

TEST_F(CardCamera, TellABlockThatTheCardMarkedBadOnceAndGiveItsBufferBack)
{
    CardGrab grab(*this, 2);
    // Zero copies of packet 1 of block 1 are sent, so the card receives that block incomplete.
    // Everything else goes out once.
    simCamera.setPacketScript(
        [](const Sim::Packet& packet) { return Sim::Fate{.copies = packet.blockId == 1 && packet.id == 1 ? 0u : 1u}; });
    const std::string log = logWhile(DUzEre::priorityInfo, [&] {
        ASSERT_TRUE(simCamera.sendFrames(1));
        EXPECT_FALSE(grab.next());
    });
    // The whole list is compared, so a second report of the same block would fail here too.
    EXPECT_EQ(said(loggedLines(log, "")),
              std::vector<std::string>{"error Get buffer success, but image is error. frame flag:[1]"});
    // Both buffers are the card's still.
    ASSERT_TRUE(simCamera.sendFrames(2));
    EXPECT_TRUE(hasPattern(grab.next()));
    EXPECT_TRUE(hasPattern(grab.next()));
}

// Counts the threads of this process by the names that the kernel lists under /proc. Linux keeps
// 15 characters of a thread's name, so a longer prefix would match none.
size_t threadsNamed(std::string_view prefix)
{
    return std::ranges::count_if(std::filesystem::directory_iterator("/proc/self/task"), [&](const auto& task) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread that ended after the directory was listed gives no line and is not counted.
        return std::getline(comm, name) && name.starts_with(prefix);
    });
}

size_t decodeThreads()
{
    return threadsNamed("decodeThread");
}

TEST_F(CardCamera, EndTheirMessageThreadWhenTheyAreClosed)
{
    const TLDevicePtr device = connected();
    ASSERT_TRUE(device->openMessageChannel(0));
    EXPECT_TRUE(eventually([] { return threadsNamed("MessageEvent") == 1; }));
    // The message channel is not closed by a call of its own, so disConnect has to end its thread.
    EXPECT_TRUE(device->disConnect());
    // A joined thread may be listed for a moment more, until the kernel has released it.
    EXPECT_TRUE(eventually([] { return threadsNamed("MessageEvent") == 0; }, 1s)) << "a closed camera keeps a thread";
}

TEST_F(CardCamera, LeaveNoDecoderBehindAStartThatFailsAndTellWhy)
{
    CardGrab grab(*this);
    // The grab was started without compression, so it is stopped here and started again with it.
    grab.stream->acquisitionStop();
    grab.stream->setImageCompressInfo({.enabled = 1, .width = 320, .height = 240});
    ASSERT_TRUE(grab.stream->acquisitionStart(0));
    // A thread takes its name once it runs.
    EXPECT_TRUE(eventually([] { return decodeThreads() == 1; }));
    // The second start fails, and its failure must leave the decoder of the first alone.
    EXPECT_FALSE(grab.stream->acquisitionStart(0)) << "it runs already";
    EXPECT_EQ(decodeThreads(), 1u) << "the running acquisition keeps its decoder";
    ASSERT_TRUE(grab.stream->acquisitionStop());
    EXPECT_TRUE(eventually([] { return decodeThreads() == 0; }, 1s));

    // The stream outlives the connection here, so the next start has to fail at the driver and
    // give back whatever it had set up by then.
    grab.device->disConnect();
    const std::string lines = logWhile(DUzEre::priorityError, [&] {
        EXPECT_FALSE(grab.stream->acquisitionStart(0)) << "the driver's handle is closed";
    });
    // The payload size of 76800 in the text is 320 * 240.
    EXPECT_NE(
        lines.find("failed[-1006]! buffercount[2] m_payloadSize = 76800. the camera's driver handle is not open."),
        lines.npos)
        << lines;
    // The log must blame the closed handle and not an allocation.
    EXPECT_EQ(lines.find("malloc"), lines.npos) << lines;
    std::this_thread::sleep_for(200ms); // long enough for a thread that was left to have taken its name
    EXPECT_EQ(decodeThreads(), 0u);
}

TEST_F(CardCamera, RewritePacketSizesToWholeBlocksOfTheCard)
{
    const TLDevicePtr device = connected();
    constexpr uint32_t doNotFragment = 0x40000000;
    // The sizes held are whole blocks of 512 bytes plus 36: 1500 gives 2 * 512 + 36 = 1060, and
    // 3000 gives 5 * 512 + 36 = 2596. Both 9000 and the tiny 20 end at 16 * 512 + 36 = 8228. The
    // last case also carries the top bit, which must not stay in the register.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {1500, 1060}, {3000, 2596}, {9000, 8228}, {20, 8228}, {doNotFragment | 0x80000000 | 2100, 2084}};
    for (const auto& [written, held] : cases) {
        uint32_t length = 4;
        ASSERT_TRUE(device->setRegister(0x0D04, htonl(written), length, true)) << written;
        // The do-not-fragment bit is expected even where the value written lacks it.
        EXPECT_EQ(simCamera.peek(Sim::Reg::StreamPacketSize), doNotFragment | held) << written;
    }
}

struct CardCameraOnANarrowPath : CardCamera {
    // The link takes 9000 bytes but the camera's side 4000, so the sizes tried first get lost.
    CardCameraOnANarrowPath() : CardCamera({}, {.mtu = 9000, .cameraMtu = 4000}) {}
};

TEST_F(CardCameraOnANarrowPath, SettlesOnAPacketSizeThatPasses)
{
    CardGrab grab(*this);
    // From what the card's record says it takes, plus 8, down by 1024 after a loss; the best written back as proven.
    const std::vector<uint32_t> sizes = card->testPacketSizes();
    ASSERT_GT(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 9008u);
    // After the loss of 9008 the next size is (9008 - 1024) / 2 = 3992, already a multiple of 4.
    // With 28 bytes of IP and UDP headers it makes 4020, still above 4000, so further tests have
    // to follow.
    EXPECT_EQ(sizes[1], (9008u - 1024) / 2 / 4 * 4);
    // The expected result is worked out from the sizes that were tested: the largest that fits
    // into 4000 together with its headers.
    uint32_t best = 0;
    for (const uint32_t size : sizes)
        if (size + 28 <= 4000)
            best = std::max(best, size);
    EXPECT_GT(best, 1500u);
    const std::vector<uint32_t> writes = simCamera.writesTo(Sim::Reg::StreamPacketSize);
    // Writes that fire a test have the top bit set, so the first one without it is the size that
    // the device settled on.
    const auto writtenBack = std::ranges::find_if(writes, [](uint32_t value) { return (value & 0x80000000) == 0; });
    ASSERT_NE(writtenBack, writes.end());
    EXPECT_EQ(*writtenBack, 0x40000000 | (best + 28)) << "the first write after the tests";
    // A camera takes a command that repeats the last request id for a retransmission, and fires no test packet.
    const std::vector<uint16_t> ids = card->testRequestIds();
    ASSERT_GT(ids.size(), 1u);
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_GE(ids[i], 4097) << i;
        EXPECT_LT(ids[i], 60000) << i;
        if (i > 0) {
            EXPECT_NE(ids[i], ids[i - 1]) << i;
        }
    }
    // Frames sent at the settled size have to come through the narrow path whole.
    ASSERT_TRUE(simCamera.sendFrames(2));
    for (int i = 0; i < 2; ++i) {
        const TLFrameBufferPtr frame = grab.next();
        ASSERT_TRUE(hasPattern(frame));
        EXPECT_TRUE(grab.stream->queueBuffer(frame));
    }
}

struct CardCameraWithoutAPacketSizeHint : CardCamera {
    // A largest packet size of 0 in the card's configuration gives the device no size to start its
    // tests from.
    CardCameraWithoutAPacketSizeHint() : CardCamera({}, {}, {.maxPacketSize = 0}) {}
};

TEST_F(CardCameraWithoutAPacketSizeHint, TestsNoSizeAndLeavesTheCameraItsOwn)
{
    const TLDevicePtr device = connected();
    const TLStreamPtr stream = Component::getComponentInstance<ITLStream>(uint16_t{0}, cardCamera, "");
    ASSERT_TRUE(device->openStreamChannel(stream, 0)) << lastErrorText();
    // Neither a test nor a write may have happened, so the camera keeps the packet size that it
    // came with.
    EXPECT_EQ(card->testPacketSizes(), std::vector<uint32_t>{});
    EXPECT_EQ(simCamera.writesTo(Sim::Reg::StreamPacketSize), std::vector<uint32_t>{});
    device->closeStreamChannel(stream);
}

/// A card with a camera of the rig on each of its ports.
std::shared_ptr<Sim::Card> cardWithACameraOnEachPort(Sim::Rig& rig, int ports)
{
    // Links, cameras and ports run in the same order, so the camera added first, SIM0001, is
    // behind port 0. The card is built on pointers that the rig gave out, so the rig has to
    // outlive it.
    std::vector<Sim::Link*> links;
    for (int port = 0; port < ports; ++port) {
        links.push_back(&rig.addLink());
        rig.addCamera(*links.back());
    }
    return std::make_shared<Sim::Card>(Sim::CardConfig{}, links);
}

TEST(CardCameras, OfAFourPortCardAreFoundBehindEachPort)
{
    // There is no fixture here, so the test installs the driver and takes it out at its end by
    // itself.
    Sim::Rig rig;
    const auto card = cardWithACameraOnEachPort(rig, 4);
    Platform::installDriver(Platform::DriverFamily::gigeCard, Sim::makeCardDriver({card}));
    registerGigECardCamFactories();
    const auto port =
        Component::getComponentInstance<ITLInterface>(CTLInfo{{"Device ID", card->path()}}, cardCamera, "");
    ASSERT_TRUE(port->discoveryDeviceList());
    std::vector<CTLInfo> cameras;
    port->getDeviceList(cameras);
    // A set, because the order in which the cameras are listed is not part of the check.
    std::set<std::string> ports;
    for (const CTLInfo& camera : cameras)
        ports.insert(camera.value("Port_STR") + " " + camera.value(InfoKey::SerialNumber));
    EXPECT_EQ(ports, (std::set<std::string>{"Port0 SIM0001", "Port1 SIM0002", "Port2 SIM0003", "Port3 SIM0004"}));
    // A discovery's commands take the ids of a new control channel, port by port.
    for (uint16_t index = 0; index < 4; ++index) {
        const std::vector<Sim::Command> discoveries = rig.camera(index).commands(0x0002);
        ASSERT_EQ(discoveries.size(), 1u) << index;
        // The ids run on from port to port: 4097, 4098, 4099 and 4100.
        EXPECT_EQ(discoveries[0].requestId, 4097 + index);
    }
    Platform::installDriver(Platform::DriverFamily::gigeCard, nullptr);
}

/// A handle that the discovery opened is closed behind its back before the discovery closes it: the discovery tells
/// the close that fails, searches no further port, and keeps the cameras that it found before.
TEST(CardCameras, OfADiscoveryWhoseHandleWillNotCloseAreThoseFoundBefore)
{
    Sim::Rig rig;
    const auto card = cardWithACameraOnEachPort(rig, 2);
    registerGigECardCamFactories();

    struct Case {
        uint16_t openKind; ///< of the handle that is lost
        uint16_t port;
        uint32_t lostAt; ///< the request on it before which it is closed
        std::vector<std::string> found;
    };
    // The first case loses the handle on the card's information, before a port was searched, so
    // nothing is found. The second loses that of port 0, whose camera is still listed while port 1
    // is not searched. In the third both cameras are in before the close fails.
    const Case cases[] = {
        {PCIE_GIGE_OPEN_CARD_INFO, 0, GigECard::Code::DeviceInfo, {}},
        {PCIE_GIGE_OPEN_DISCOVERY, 0, GigECard::Code::EnumCameras, {"SIM0001"}},
        {PCIE_GIGE_OPEN_DISCOVERY, 1, GigECard::Code::EnumCameras, {"SIM0001", "SIM0002"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(testing::Message() << "open kind " << each.openKind << ", port " << each.port);
        // The handle that is to be closed early, or 0 when there is none.
        std::atomic<PCIE_GIGE_HANDLE> lost = 0;
        // Sees each request ahead of the simulated card and leaves the answer to it: the empty
        // result passes the request on.
        const auto loseHandle = [&](uint32_t code,
                                    std::span<const uint8_t> in) -> std::optional<Platform::RequestResult> {
            if (code == GigECard::Code::Open && in.size() >= sizeof(SGigECardOpenParam)) {
                SGigECardOpenParam param;
                // Copied, since the bytes of a request need not be aligned for the struct.
                std::memcpy(&param, in.data(), sizeof param);
                // While the open request passes, its handle is not known yet. Handles are numbered
                // one after another, so a number is drawn here and the client's own will be one
                // above it.
                if (param.openKind == each.openKind && param.port == each.port)
                    lost = Platform::newDriverHandle() + 1; // the number that the client gives the handle next
            } else if (code == each.lostAt && lost != 0) {
                // Set back to 0 before the close goes out, so the handle is closed behind the
                // discovery's back just once.
                PCIE_GIGE_closeDevice(lost.exchange(0));
            }
            return std::nullopt;
        };
        Platform::installDriver(Platform::DriverFamily::gigeCard,
                                std::make_shared<RecordingDriver>(Sim::makeCardDriver({card}), loseHandle));
        const auto port =
            Component::getComponentInstance<ITLInterface>(CTLInfo{{"Device ID", card->path()}}, cardCamera, "");
        // The discovery has to report success even though one of its closes failed.
        const std::string log = logWhile(DUzEre::priorityInfo, [&] { EXPECT_TRUE(port->discoveryDeviceList()); });

        std::vector<CTLInfo> cameras;
        port->getDeviceList(cameras);
        std::vector<std::string> found;
        for (const CTLInfo& camera : cameras)
            found.push_back(camera.value(InfoKey::SerialNumber));
        EXPECT_EQ(found, each.found);
        // The whole list is compared: there is one failed close, told once.
        EXPECT_EQ(loggedLines(log, "closeDevice"),
                  (std::vector<LoggedLine>{{"error", "discoveryDevice", "PCIE_GIGE_closeDevice failed! ret:-1009"}}));
        EXPECT_EQ(said(loggedLines(log, "discovery device failed.")),
                  std::vector<std::string>{"warning discovery device failed."});
    }
    Platform::installDriver(Platform::DriverFamily::gigeCard, nullptr);
}

/// An answer that reports an error ends the discovery of the card; the cameras that answered before it stay listed.
TEST(CardCameras, BeforeAnAnswerWithAnErrorStayListed)
{
    Sim::Rig rig;
    Sim::Link& link = rig.addLink();
    rig.addCamera(link);
    // The second camera on the link answers 100 ms late, so that the first one's answer is in when
    // the error comes.
    rig.addCamera(link).setCommandScript([](const Sim::Command& command) {
        return command.code == Sim::Code::Discovery ? Sim::Reply{.status = Sim::Status::Busy, .delay = 100ms}
                                                    : Sim::Reply{};
    });
    const auto card = std::make_shared<Sim::Card>(Sim::CardConfig{}, std::vector<Sim::Link*>{&link});
    Platform::installDriver(Platform::DriverFamily::gigeCard, Sim::makeCardDriver({card}));
    registerGigECardCamFactories();
    const auto port =
        Component::getComponentInstance<ITLInterface>(CTLInfo{{"Device ID", card->path()}}, cardCamera, "");
    const std::string log = logWhile(DUzEre::priorityInfo, [&] { EXPECT_TRUE(port->discoveryDeviceList()); });

    std::vector<CTLInfo> cameras;
    port->getDeviceList(cameras);
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0].value(InfoKey::SerialNumber), "SIM0001");
    // The number in brackets is the status of the Busy answer in hexadecimal.
    EXPECT_EQ(loggedLines(log, "Discovery Ack Fail"),
              (std::vector<LoggedLine>{{"error", "discoveryDevice", "Discovery Ack Fail: [8007]"}}));
    Platform::installDriver(Platform::DriverFamily::gigeCard, nullptr);
}

} // namespace
} // namespace Korva::KRGenTL
