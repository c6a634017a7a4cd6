#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// A camera that speaks GenCP on a serial line: the far end of a pseudo-terminal, whose near end the library opens as
/// a tty. It keeps the bootstrap registers, a description file, a few feature registers and the registers of its own
/// log, follows a write of its baud-rate register, and can be made silent, slow or refusing.
namespace Sim {

struct SerialCameraConfig {
    std::string vendor = "QXSDK";
    std::string model = "SerialCam";
    std::string version = "1.2.3";
    std::string manufacturerInfo = "simulated";
    std::string serialNumber = "CL0001";
    std::string userName = "left";
    std::string description; ///< empty: the built-in one
    uint32_t supportedRates = 0xFF;
    uint32_t rate = 0x01;    ///< the baud-rate bit it starts at, 9600
    bool followsRate = true; ///< false: it answers only at its starting rate, and ignores writes of the rate
};

/// One command as the camera understood it.
struct SerialCommand {
    bool write;
    uint64_t address;
    uint32_t length;
    std::vector<uint8_t> data; ///< of a write
};

class SerialCamera {
public:
    explicit SerialCamera(SerialCameraConfig config = {});
    ~SerialCamera();

    /// The tty that the library opens.
    const std::string& devicePath() const { return m_path; }

    /// Silent: reads everything, answers nothing.
    void setSilent(bool silent);
    /// Each of the next answers comes after `count` pending acknowledges announcing `milliseconds`.
    void setPending(unsigned count, uint16_t milliseconds);
    /// The next `count` commands are refused with this status.
    void refuseNext(unsigned count, uint16_t status);

    uint32_t u32(uint64_t address) const;
    void setU32(uint64_t address, uint32_t value);
    std::vector<uint8_t> bytes(uint64_t address, size_t count) const;

    /// Every command understood so far; reads of address 0 are the library's probes.
    std::vector<SerialCommand> commands() const;
    void clearCommands();
    size_t probes() const;
    /// How many reads of the line came at another rate than the camera's, and were noise to it.
    size_t noise() const;
    uint32_t rate() const;
    /// Whether the line, as the pty's termios holds it, runs at the camera's rate.
    bool atRate() const;
    /// How often the tty has been opened, as the kernel tells a watcher.
    size_t opens() const;
    /// What the log channel has been sent, as text.
    std::string logCommands() const;
    /// Text that the log channel gives out, 500 bytes at a time.
    void queueLogText(const std::string& text);

    static constexpr uint64_t WidthAddress = 0x30000;
    static constexpr uint64_t NoteAddress = 0x30101;
    static constexpr uint64_t RateBlock = 0x20000;
    static constexpr uint64_t LogControl = 0xD4000900;
    static constexpr uint64_t LogChannel = 0xD4000500;

private:
    void run();
    void handle(const std::vector<uint8_t>& packet);
    void answer(uint16_t status, uint16_t ackId, uint16_t requestId, const std::vector<uint8_t>& scd);
    void put(uint64_t address, const std::vector<uint8_t>& data);

    SerialCameraConfig m_config;
    int m_master = -1;
    int m_wake[2] = {-1, -1};
    int m_watch = -1;
    std::string m_path;

    mutable std::mutex m_mutex; ///< guards all below
    std::map<uint64_t, uint8_t> m_memory;
    bool m_silent = false;
    unsigned m_pendingCount = 0;
    uint16_t m_pendingMs = 0;
    unsigned m_refusals = 0;
    uint16_t m_refusal = 0;
    uint32_t m_rate;
    std::vector<SerialCommand> m_commands;
    std::string m_logCommands;
    std::string m_logText;
    size_t m_opens = 0;
    size_t m_noise = 0;

    std::thread m_thread;
};

} // namespace Sim
