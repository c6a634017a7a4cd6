/*
 * Assembles the camera: fills the registers from the configuration, connects the parts that share
 * the board, and restarts and drives them. Construction first lays out the bootstrap area, then
 * lets the parts define their own registers over it, and finally restarts to reach the same state
 * as after a reset. After that, run is called again and again, each time no later than the time it
 * last returned.
 */
#include "sim/firmware/Firmware.h"

#include "sim/firmware/Description.h"
#include "sim/firmware/Sequencer.h"
#include "sim/firmware/Uart.h"

#include <algorithm>
#include <cstdio>

namespace Sim {

namespace {

constexpr uint32_t BootstrapSize = 0x1000;

void setIdentity(Memory& memory, const CameraConfig& config)
{
    constexpr uint32_t BigEndianUtf8Transmitter = 0x80000001;
    constexpr uint32_t ExtendedDevice = 1 << 20;
    const bool isExtended = config.controlPort != ControlPort;

    memory.set32(Reg::Version, 0x00020000);
    memory.set32(Reg::DeviceMode, BigEndianUtf8Transmitter | (isExtended ? ExtendedDevice : 0));
    // The low byte goes first: port 0x1234 is stored as 0x34, 0x12.
    if (isExtended)
        memory.set(Reg::ExtendedPorts, Writer().u8(config.controlPort).u8(config.controlPort >> 8).take());
    memory.set64(Reg::MacHigh, config.mac);
    memory.setText(Reg::VendorName, config.vendor, 32);
    memory.setText(Reg::ModelName, config.model, 32);
    memory.setText(Reg::DeviceVersion, config.version, 32);
    memory.setText(Reg::ManufacturerInfo, config.manufacturerInfo, 48);
    memory.setText(Reg::SerialNumber, config.serialNumber, 16);
    memory.setText(Reg::UserName, config.userName, 16);
    // The user name alone among these texts is laid over the bootstrap area again, which makes it
    // writable.
    memory.define({Reg::UserName, 16});
}

void setCapabilities(Memory& memory, const CameraConfig& config)
{
    constexpr uint32_t Dhcp = 0x2, LinkLocal = 0x4;
    memory.set32(Reg::IpOptions, Bit::PersistentIp | Dhcp | LinkLocal);
    memory.set32(Reg::IpConfiguration, Dhcp | LinkLocal);
    for (uint32_t address : {Reg::IpConfiguration, Reg::PersistentAddress, Reg::PersistentMask, Reg::PersistentGateway})
        memory.define({address});
    memory.set32(Reg::InterfaceCount, 1);
    // Exactly 1 Gbit/s still reports 1000; anything faster, such as 2.5 Gbit/s, reports 10000.
    memory.set32(Reg::LinkSpeed, config.bitsPerSecond > 1'000'000'000 ? 10000 : 1000);

    constexpr uint32_t NamesAndHeartbeatDisable = 0xE0000000, PendingAck = 0x20, EventsAndEventData = 0x18;
    constexpr uint32_t PacketResend = 0x4, WriteMemory = 0x2, Concatenation = 0x1;
    // The optional bits follow the configuration, so a host is not told of messages, resends or
    // reads of several registers that this camera lacks.
    memory.set32(Reg::ControlCapability, NamesAndHeartbeatDisable | PendingAck | WriteMemory |
                                             (config.hasMessageChannel ? EventsAndEventData : 0) |
                                             (config.resends ? PacketResend : 0) |
                                             (config.readsFirstRegisterOnly ? 0 : Concatenation));
    constexpr uint32_t SourcePortAndShortIds = 0xC0000000;
    memory.set32(Reg::StreamCapability, SourcePortAndShortIds);
}

void storeDescription(Memory& memory, const CameraConfig& config)
{
    const DescriptionFile file = makeDescriptionFile(config);
    memory.set(Reg::Description, file.content);
    // Rounded up to whole words, so that a host reading four bytes at a time reaches the end: 1001
    // bytes become 1004.
    memory.define({Reg::Description, static_cast<uint32_t>(file.content.size() + 3) & ~3u, false});

    char url[128];
    // Address and size are hexadecimal without a prefix, and the size is the exact one: 1000 bytes
    // appear as 3E8.
    std::snprintf(url, sizeof url, "Local:%s;%X;%zX", file.name.c_str(), Reg::Description, file.content.size());
    memory.setText(Reg::FirstUrl, url, 512);
}

/// The bootstrap area comes first, so that the parts can lay their writable registers over it.
Board makeBoard(CameraConfig config)
{
    Board board(std::move(config));
    board.memory.define({Reg::Version, BootstrapSize, false});
    setIdentity(board.memory, board.config);
    setCapabilities(board.memory, board.config);
    storeDescription(board.memory, board.config);
    return board;
}

} // namespace

// The parts keep references to the board and to each other, and define registers as they are
// constructed, so the order of the members in the class matters.
Firmware::Firmware(CameraConfig config)
    : board(makeBoard(std::move(config))), messages(board), stream(board), sensor(board, stream, messages),
      control(board, sensor, stream, messages), upgrader(board), m_committedUserData(Reg::UserDataSize)
{
    defineUserData();
    defineTimestamp();
    defineUart(board.memory);
    if (board.config.sequencer)
        defineSequencer(board.memory);
    board.memory.defineCommand(Reg::DeviceReset, [this] { restart({}); });
    // Needs the registers defined above, and gives them their starting values with no time
    // offline.
    restart({});
    if (!board.config.description.empty())
        board.memory.openAllAddresses(board.config.blankMemory);
}

void Firmware::defineUserData()
{
    // What the host writes here lasts only until the next restart unless it is committed, because
    // restart puts back the committed copy.
    board.memory.define({Reg::UserData, Reg::UserDataSize});
    board.memory.defineCommand(Reg::UserDataCommit,
                               [this] { m_committedUserData = board.memory.get(Reg::UserData, Reg::UserDataSize); });
}

void Firmware::defineTimestamp()
{
    board.memory.set64(Reg::TickFrequency, 1'000'000'000);
    board.memory.define({.address = Reg::TimestampControl, .onWrite = [this](const Write& write) {
                             // Latch comes before reset: with both bits set, the host gets the
                             // time that had passed before the clock went back to zero.
                             if (write.value() & Bit::TimestampLatch)
                                 board.memory.set64(Reg::TimestampValue, board.timestamp());
                             if (write.value() & Bit::TimestampReset)
                                 board.timestampZero = Clock::now();
                             // The register reads as 0 afterwards, since its bits are commands and
                             // not state.
                             board.memory.set32(Reg::TimestampControl, 0);
                             return Status::Success;
                         }});
}

// Brings all parts to their starting state at once, and then keeps the camera offline for the
// given time. With 500 ms the registers are fresh immediately, but isOnline stays false for half a
// second.
void Firmware::restart(std::chrono::milliseconds downFor)
{
    stream.reset();
    sensor.reset();
    control.reset();
    upgrader.reset();
    for (uint32_t address : {Reg::MessageAddress, Reg::MessageTimeout, Reg::MessageRetries})
        board.memory.set32(address, 0);
    board.memory.set(Reg::UserData, m_committedUserData);
    // The timestamp counts from the start of the downtime, not from its end.
    board.timestampZero = Clock::now();
    board.poweredAt = board.timestampZero + downFor;
}

Time Firmware::run()
{
    // In this order each part sees what the one before has just left it to do.
    const Time now = Clock::now();
    // A braced list is evaluated from left to right, which plain function arguments would not
    // guarantee. The earliest of the five times is when run is needed again.
    return std::min({control.run(now), stream.run(now), sensor.run(now), messages.run(now), upgrader.run(now)});
}

} // namespace Sim
