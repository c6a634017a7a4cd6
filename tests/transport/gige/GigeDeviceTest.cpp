/*
 * Checks a GigE device object against a simulated camera: what its calls return, which last error
 * they leave and which commands reach the camera. The fixture supplies a rig with one camera and a
 * device that is discovered but not yet connected, so a test decides how to open it. Tests script
 * the camera's replies or change its registers, act through the device, and then look at the
 * camera's log and memory. The closing test needs no camera and tries the address range check on
 * its own.
 */
#include "DeviceFixture.h"
#include "transport/gev/DeviceAccess.h"

#include <arpa/inet.h>

#include <numeric>
#include <tuple>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace std::chrono_literals;
using Sim::Code::ReadMemory;
using Sim::Code::ReadRegister;
using Sim::Code::WriteRegister;
namespace Reg = Sim::Reg;

namespace {

using Values = std::vector<uint32_t>;

// The order of the members matters: discovery in the initialiser of device needs the camera to be
// there already, and on destruction the device goes before the rig it talks to.
struct GigeDevice : testing::Test {
    uint32_t reportedPermission(const TLDevicePtr& asking) const
    {
        // Starting from undefined keeps a call that leaves the value untouched from passing as a
        // real answer.
        uint32_t permission = accessPermissionUndefined;
        EXPECT_TRUE(asking->getAccessPermission(permission));
        return permission;
    }

    // Unlike open(), it returns the result instead of throwing, so a test can expect the download
    // to fail.
    bool download() { return device->downLoadXML(data, length, fileName); }

    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    TLDevicePtr device = deviceOn(rig.link());
    uint8_t* data = nullptr;
    // Register calls take this as the size of a register, four bytes. A download overwrites it
    // with the size of the description.
    uint32_t length = 4;
    Infra::CString fileName;
};

} // namespace

TEST_F(GigeDevice, ConnectTakesControlAndDisconnectReleasesIt)
{
    EXPECT_EQ(reportedPermission(device), accessPermissionOpen);
    EXPECT_FALSE(readRegister(device, Reg::Width));
    EXPECT_EQ(lastError(), "0x20000012 get register(0x51000000) fail, device lost control");

    ASSERT_TRUE(device->connect(accessPermissionExclusive));
    // Exclusive access was asked for, yet it is reported as control.
    EXPECT_EQ(reportedPermission(device), accessPermissionControl);
    EXPECT_EQ(camera.writesTo(Reg::MessageRetries), Values{3});
    EXPECT_EQ(camera.writesTo(Reg::MessageTimeout), Values{300});
    // Holding control is not enough to count as connected; that takes the download below.
    EXPECT_FALSE(device->isConnected(false));

    ASSERT_TRUE(download());
    EXPECT_TRUE(device->isConnected(true));
    EXPECT_EQ(Sim::Bytes(data, data + length), camera.peek(Reg::Description, length));
    // The string ends at the first zero byte, so the description needs a terminator right behind
    // it that length does not count.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data)).size(), length);
    EXPECT_TRUE(fileName.view().ends_with(".xml"));

    EXPECT_TRUE(device->disConnect());
    EXPECT_FALSE(device->disConnect());
    EXPECT_FALSE(device->isConnected(false));
    open(device);
    device.reset();
    // Both connects write 2 and both releases write 0. The refused second disConnect adds nothing,
    // and the last 0 comes from destroying the device.
    EXPECT_EQ(camera.writesTo(Reg::Privilege), (Values{2, 0, 2, 0}));
}

TEST_F(GigeDevice, AConnectThatFailsHalfWayReleasesControl)
{
    // The first case needs connect to write this register, so it starts at a value that has to be
    // replaced. The check at the end expects a single 3000 after four connects: the timeout is not
    // written unconditionally.
    camera.poke(Reg::HeartbeatTimeout, 0);
    const struct {
        uint16_t code;
        uint32_t address;
        const char* text;
    } cases[] = {
        {WriteRegister, Reg::HeartbeatTimeout, "fail to set heartbeat timeout register."},
        {ReadRegister, Reg::ControlCapability, "fail to get capability from registers."},
        {WriteRegister, Reg::MessageRetries, "fail to set GevMCRC register."},
        {WriteRegister, Reg::MessageTimeout, "fail to set GevMCTT register."},
    };
    for (const auto& row : cases) {
        // Each row replaces the script of the row before, so connect gets past the earlier failure
        // and stops at the new one.
        replyTo(camera, row.code, row.address, {.status = Sim::Status::Busy});
        EXPECT_FALSE(device->connect(accessPermissionControl));
        EXPECT_EQ(lastError(), std::string("0x20000006 connect fail, ") + row.text);
        EXPECT_FALSE(camera.isControlled());
    }
    EXPECT_EQ(camera.writesTo(Reg::HeartbeatTimeout), Values{3000});
}

TEST_F(GigeDevice, ASecondHostIsRefusedControlAndAsAMonitorWritesNothing)
{
    // The owner must live to the end of the test, because destroying it would release control.
    const TLDevicePtr owner = openedOn(rig.link());
    EXPECT_FALSE(device->connect(accessPermissionControl));
    EXPECT_EQ(Infra::getLastError(), TLError::DeviceInUse);

    // Drops the writes the owner made while opening, so that the log checks at the end concern the
    // monitor alone.
    camera.clearLog();
    open(device, accessPermissionMonitor);
    EXPECT_EQ(reportedPermission(device), accessPermissionMonitor);
    EXPECT_EQ(readRegister(device, Reg::Width), 320u);

    // A monitor's writes are refused without an error code, so the zero set here must survive all
    // four attempts.
    Infra::setLastError(0);
    const uint8_t bytes[4] = {};
    uint32_t size = sizeof bytes;
    EXPECT_FALSE(writeRegister(device, Reg::Width, 64));
    EXPECT_FALSE(device->writeMemory(bytes, Reg::UserName, size));
    // A device with control answers such an address with InvalidAddress. Here the error stays 0,
    // so the monitor's refusal has to come before the address check.
    EXPECT_FALSE(device->writeMemory(bytes, (uint64_t{1} << 32) + Reg::UserName, size));
    EXPECT_EQ(device->writeUserPrivateData(bytes, size), 0u);
    EXPECT_EQ(Infra::getLastError(), 0);
    EXPECT_TRUE(device->disConnect());
    // The log is read after disConnect, so this also shows that a monitor has no control to give
    // back.
    EXPECT_TRUE(camera.commands(WriteRegister).empty());
    EXPECT_TRUE(camera.commands(Sim::Code::WriteMemory).empty());
}

TEST(GigeDeviceQuirks, ACameraWithEveryQuirkOpens)
{
    Sim::Rig rig;
    rig.addCamera({.readsFirstRegisterOnly = true, .sendsTestPackets = false, .hasMessageChannel = false});
    const TLDevicePtr device = openedOn(rig.link());
    EXPECT_EQ(idleStreamOf(device)->packetSize, 1416u);
    EXPECT_FALSE(device->openMessageChannel(0));
    EXPECT_EQ(Infra::getLastError(), TLError::NoMessageChannel);

    const uint64_t addresses[] = {Reg::Width, Reg::Height, Reg::PixelFormat};
    uint64_t values[3] = {};
    uint32_t length = 4;
    uint16_t index = 0;
    ASSERT_TRUE(device->getRegisterMulti(3, addresses, values, length, index, true));
    // All three values must arrive although the camera serves only the first register of a read.
    // They stay in network byte order, as this call does not pass through readRegister().
    EXPECT_EQ(std::vector(values, values + 3), (std::vector<uint64_t>{htonl(320), htonl(240), htonl(0x01080001)}));
}

TEST_F(GigeDevice, AStatusBecomesAnErrorCodeAndText)
{
    open(device);
    const std::pair<uint16_t, const char*> cases[] = {
        {0x8002, "0x1 get register(0x51000000) fail, [Invalid Parameter]"},
        {0x8006, "0x20000006 get register(0x51000000) fail, [Access Denied]"},
        {0x8123, "0x20000009 get register(0x51000000) fail, [Status Error]"},
    };
    for (const auto& [status, error] : cases) {
        replyTo(camera, ReadRegister, Reg::Width, {.status = status});
        EXPECT_FALSE(readRegister(device, Reg::Width));
        EXPECT_EQ(lastError(), error);
    }

    const uint64_t addresses[] = {Reg::Width, Reg::SensorWidth, Reg::Height};
    const uint64_t values[] = {htonl(64), htonl(65), htonl(66)};
    uint16_t index = 0;
    // The registers are written in order and the second one is write protected. Index 1 names it,
    // the error shows its value in host order as 65, and the third is not reached. The first keeps
    // its new 64: nothing is rolled back.
    EXPECT_FALSE(device->setRegisterMulti(3, addresses, values, length, index, true));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(
        lastError(),
        "0x20000005 setRegisterMulti(index=1 address 0x51000200 value 65) fail, [Address Register Write Protect]");
    EXPECT_EQ(camera.peek(Reg::Width), 64u);
}

TEST_F(GigeDevice, OnlyTheCameraCanAnswer)
{
    const Sim::Socket forger = rig.link().openSocket("192.168.10.99", Sim::ControlPort);
    camera.setCommandScript([&](const Sim::Command& command) {
        const auto id = command.requestId;
        // A well-formed acknowledge of a register read: status 0, code 0x0081, four bytes of
        // payload, the id of the request and the value 1. An id of 0x1234 goes out as 0x12, 0x34.
        // Only the sender's address is wrong, so that alone must make the device drop it.
        forger.send(command.from, Sim::Bytes{0, 0, 0, 0x81, 0, 4, uint8_t(id >> 8), uint8_t(id), 0, 0, 0, 1});
        return Sim::Reply{.ignore = true};
    });
    // The test has to sit out the whole timeout, so it is kept short.
    device->setAnswerTimeout(50);
    // This register can be asked for without a connection, as the timeout proves that a command
    // went out. Width would fail with "device lost control" in this state.
    EXPECT_FALSE(readRegister(device, Reg::HeartbeatTimeout));
    EXPECT_EQ(lastError(), "0x20000011 get register(0x938) fail, [Command Timeout]");
    // The script refers to forger, which is destroyed before the camera, so it must be gone by the
    // end of the test.
    camera.setCommandScript({});
}

TEST_F(GigeDevice, UserDataIsCutToTheAreaAndCountsOnlyOnceCommitted)
{
    open(device);
    Sim::Bytes written(40000);
    std::iota(written.begin(), written.end(), uint8_t{3});
    // The area holds 32768 bytes; the remaining 7232 are cut off and the return value says so.
    EXPECT_EQ(device->writeUserPrivateData(written.data(), 40000), 32768u);
    EXPECT_EQ(camera.writesTo(Reg::UserDataCommit), Values{1});

    // The read is split after 512 bytes, which leaves 489, no multiple of four. The buffer must
    // still be filled exactly to its end.
    Sim::Bytes read(1001);
    EXPECT_EQ(device->readUserPrivateData(read.data(), 1001), 1001u);
    EXPECT_EQ(read, Sim::Bytes(written.begin(), written.begin() + 1001));

    replyTo(camera, ReadMemory, Reg::UserData + 512, {.status = Sim::Status::Busy});
    // The second piece fails, so only the 512 bytes of the first are counted.
    EXPECT_EQ(device->readUserPrivateData(read.data(), 1001), 512u);
    replyTo(camera, WriteRegister, Reg::UserDataCommit, {.status = Sim::Status::Busy});
    // The data itself is accepted, but without the commit none of it counts.
    EXPECT_EQ(device->writeUserPrivateData(written.data(), 10), 0u);
}

TEST_F(GigeDevice, ALyingDescriptionFailsTheDownload)
{
    ASSERT_TRUE(device->connect(accessPermissionControl));
    // The second piece of the description comes back with 100 bytes. A short answer must fail the
    // download, not yield a description with a hole.
    replyTo(camera, ReadMemory, Reg::Description + 512, {.tamper = [](Sim::Bytes& answer) { answer.resize(100); }});
    EXPECT_FALSE(download());
    EXPECT_EQ(lastError(), "0x7 read XML content Falied.");
    // Without this the next downloads could fail on the short answer and prove nothing about the
    // URL.
    camera.setCommandScript({});

    std::string unterminated = "Local:";
    // Six characters and 506 fillers leave no room for a terminator, so the device must stop
    // reading at the end of the field. The error text holds exactly these 512 characters.
    unterminated.resize(512, 'x');
    camera.poke(Reg::FirstUrl, Sim::Bytes(unterminated.begin(), unterminated.end()));
    EXPECT_FALSE(download());
    EXPECT_EQ(lastError(), "0x10000004 unknown URL found:[" + unterminated + "]");

    // The address and size are hexadecimal. 0x200 plus 0xFFFFFD00 gives 0xFFFFFF00, which still
    // lies within 32 bits, so the address range alone does not rule out this size of almost 4 GiB.
    camera.pokeText(Reg::FirstUrl, "Local:huge.xml;200;FFFFFD00");
    EXPECT_FALSE(download());
    EXPECT_FALSE(device->isConnected(false));
}

TEST_F(GigeDevice, ASoftwareTriggerIsCountedAndWaitsForNoAcknowledge)
{
    open(device);
    const IdleStreamPtr stream = idleStreamOf(device);
    EXPECT_TRUE(writeRegister(device, Reg::OtherCommands[1], 1));
    // Both commands count as triggers, which makes two below, but only the one to TriggerSoftware
    // sets the time.
    EXPECT_EQ(stream->host->lastCommandTime(), 0u);
    EXPECT_TRUE(writeRegister(device, Reg::TriggerSoftware, 1));
    EXPECT_NE(stream->host->lastCommandTime(), 0u);
    EXPECT_EQ(stream->triggers, 2);

    // The write returns without an acknowledge, so the command may still be on its way when the
    // log is read.
    ASSERT_TRUE(camera.waitUntil([&] { return !camera.writesTo(Reg::TriggerSoftware).empty(); }));
    // Flags of 0 ask for no acknowledge. Heartbeats are register reads, so the last write in the
    // log is the trigger.
    EXPECT_EQ(camera.commands(WriteRegister).back().flags, 0);
    EXPECT_EQ(camera.commands(WriteRegister).back().requestId, 60002);
}

TEST_F(GigeDevice, AnAccessBeyond32BitsIsRefusedInsteadOfLandingOnTheRegisterOfItsLowBits)
{
    open(device);
    camera.clearLog();
    // Cut to 32 bits, 0x151000000 becomes 0x51000000, the address of Width, so a truncated access
    // would succeed on the wrong register.
    constexpr uint64_t beyond = (uint64_t{1} << 32) + Reg::Width;
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t size = sizeof bytes;
    // The first address is valid. The call must be refused as a whole, before Height is written.
    const uint64_t addresses[] = {Reg::Height, beyond};
    const uint64_t values[] = {htonl(66), htonl(64)};
    uint64_t read[2] = {};
    uint16_t index = 0;
    const std::pair<const char*, std::function<bool()>> accesses[] = {
        {"a register write", [&] { return device->setRegister(beyond, htonl(64), length, true); }},
        {"a register read", [&] { return device->getRegister(beyond, read, length, true); }},
        {"a write of several registers",
         [&] { return device->setRegisterMulti(2, addresses, values, length, index, true); }},
        {"a read of several registers",
         [&] { return device->getRegisterMulti(2, addresses, read, length, index, true); }},
        {"a memory write", [&] { return device->writeMemory(bytes, beyond, size); }},
        {"a memory read", [&] { return device->readMemory(bytes, beyond, size); }},
        {"a memory read that ends past 32 bits", [&] { return device->readMemory(bytes, 0xFFFF'FFFCu, size); }},
    };
    for (const auto& [access, call] : accesses) {
        // Cleared for each row, so that an error left by the row before cannot pass for this
        // one's.
        Infra::setLastError(0);
        EXPECT_FALSE(call()) << access;
        EXPECT_EQ(Infra::getLastError(), TLError::InvalidAddress) << access;
    }
    // The heartbeat reads the privilege register on its own, whenever it is its turn: its first read may even queue
    // behind the download of open(). No refused access would read it; nothing else may reach the camera.
    const auto isHeartbeat = [](const Sim::Command& command) {
        return command.code == ReadRegister && command.payload.size() == 4 && command.address() == Reg::Privilege;
    };
    for (const Sim::Command& command : camera.commands()) {
        EXPECT_TRUE(isHeartbeat(command)) << "command 0x" << std::hex << command.code << " at 0x" << command.address();
    }
    EXPECT_EQ(camera.peek(Reg::Width), 320u);
}

TEST(GvcpAddress, TakesEveryAccessThatEndsWithin32BitsAndNoOther)
{
    constexpr uint64_t top = uint64_t{1} << 32;
    // An access may end exactly at 2^32, as top - 4 with 4 bytes does, while top - 3 ends one byte
    // beyond. An address of top is refused even for no bytes, as it does not fit itself. In the
    // last two rows the 64-bit sum wraps round to 3, so a plain comparison of address plus length
    // would let them through.
    const std::tuple<uint64_t, uint64_t, bool> cases[] = {
        {0, 4, true},
        {top - 4, 4, true},
        {top - 1, 1, true},
        {top - 4, 0, true},
        {top - 3, 4, false},
        {top, 0, false},
        {top + 0x0A00, 4, false},
        {0, top + 1, false},
        {~uint64_t{0}, 4, false},
        {4, ~uint64_t{0}, false},
    };
    for (const auto& [address, length, taken] : cases) {
        const std::optional<uint32_t> low = gvcpAddress(address, length);
        EXPECT_EQ(low.has_value(), taken) << std::hex << address << " " << length;
        if (low) {
            // Compared in 64 bits, so an accepted address must come back unchanged.
            EXPECT_EQ(*low, address);
        }
    }
}
