#pragma once

#include "qxsdk/infra/String.h"
#include "qxsdk/infra/Time.h"
#include "transport/common/Worker.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Korva::KRGenTL {

/// Where a family of cameras keeps its own log. The addresses are in the camera's register space.
struct DeviceLogRow {
    uint64_t controlAddress; ///< u32: 1 switches the camera's log output on, 0 off
    uint64_t channelAddress; ///< written: one command line; read: the next piece of log text
    uint32_t pieceSize;      ///< the bytes of one read of the channel
    /// Whether the thread ends once the device is no longer open, rather than only when it is stopped.
    bool endsWhenClosed;
};

namespace DeviceLogRows {
inline constexpr DeviceLogRow usb3Vision{0xD4000900, 0xD4000500, 480, false};
/// A camera on a CameraLink capture card's serial channel.
inline constexpr DeviceLogRow cardCamera{0xD4000000, 0xD4000500, 1000, false};
/// CameraLink serial ports, PCIe cameras and GenTL devices.
inline constexpr DeviceLogRow cameraLink{0xD4000900, 0xD4000500, 500, true};
inline constexpr DeviceLogRow pcie{0xD4000900, 0xD4000500, 500, true};
inline constexpr DeviceLogRow genTL{0xD4000900, 0xD4000500, 500, true};
} // namespace DeviceLogRows

/// The recording area that an application reads through a device (USB3 Vision).
namespace RecordLog {
inline constexpr uint64_t Switch = 0xD4000000;  ///< u32
inline constexpr uint64_t Command = 0xD4000004; ///< 64 bytes of text, zero-filled
inline constexpr uint64_t Area = 0xD0000000;
inline constexpr uint32_t CommandSize = 64;
inline constexpr uint32_t PieceSize = 512;
} // namespace RecordLog

/// The texts from which the file names are made.
struct DeviceLogIdentity {
    std::string vendor;
    std::string model;
    std::string serialNumber;
};

/// "Vendor_Serial.txt": its presence switches the camera's log on, and its lines are the commands.
std::string commandFileName(const DeviceLogIdentity& identity);
/// "2025-3-5_Model_Vendor_Serial.log", for the local date of `day`.
std::string logFileName(const DeviceLogIdentity& identity, const Infra::SystemTime& day);
/// "[2025-03-05 14:07:09]"
std::string timeStampText(const Infra::SystemTime& time);

/// The bytes that carry one command line to the camera: a newline at its end, '0's up to 12 characters when it has no
/// more than 8, and zeros up to a multiple of 4.
std::vector<uint8_t> commandBytes(std::string_view line);

/// What the log needs of its device. Called on the "DeviceLog" thread.
class IDeviceLogPort {
public:
    virtual ~IDeviceLogPort() = default;

    /// Connected and not lost since (the strict connection test).
    virtual bool isLive() = 0;
    /// Still open: tested before each command, file write and log read.
    virtual bool isOpen() = 0;
    virtual bool readMemory(uint64_t address, std::span<uint8_t> data) = 0;
    virtual bool writeMemory(uint64_t address, std::span<const uint8_t> data) = 0;
    virtual DeviceLogIdentity identity() = 0;
};

using FileTime = std::filesystem::file_time_type;

/// What a look at the command file tells of its version. A file created and then filled within one tick of the file
/// system's clock keeps its time, and only its size gives the filling away.
struct FileStamp {
    FileTime time;
    std::uintmax_t size = 0;
};

struct DeviceLogTiming {
    std::chrono::milliseconds poll{10};      ///< between looks for the command file
    std::chrono::milliseconds readLog{5000}; ///< between reads of the camera's log
    std::chrono::milliseconds retry{1000};   ///< after a refused write of the control register
};

/// A camera's own log, switched on by a command file in a folder, and copied into a dated log file beside it. It runs
/// on the thread "DeviceLog" from start() to stop().
class CDeviceLog {
public:
    using Timing = DeviceLogTiming;

    /// The files live in `folder`; relative, it is taken from the working directory at each use.
    CDeviceLog(IDeviceLogPort& port, DeviceLogRow row, std::filesystem::path folder = {}, Timing timing = {});
    ~CDeviceLog();

    /// Starts the thread unless it runs.
    bool start();
    /// Ends the thread at once, even from a wait, and waits for it.
    void stop();
    bool isRunning() const;

    // The steps of the thread, for a caller on no other thread while it runs.

    /// Sends each line of the command file. False when a command or a log write failed, or the device closed.
    bool readFromCmdFile(const std::filesystem::path& file);
    /// Copies the camera's pending log text into the log file. False when a read or a write failed.
    bool readDeviceLog(bool stampFirst);
    /// Appends to today's log file. False once the device is closed; a file that cannot be opened loses the text.
    bool writeToLogFile(std::string_view text, bool cameraPiece);

    std::filesystem::path commandFile() const;

private:
    enum class Step { done, failed, stopped };

    void run(const std::stop_token& stop);
    Step switchOff(bool& logOn);
    Step switchOn(bool& logOn, const std::filesystem::path& file, std::optional<FileStamp>& sentTime);
    Step follow(const std::filesystem::path& file, std::optional<FileStamp>& sentTime);
    bool writeControl(uint32_t value);
    /// False when the thread is to stop.
    bool pause(std::chrono::milliseconds duration);
    bool stopping() const;

    IDeviceLogPort& m_port;
    const DeviceLogRow m_row;
    const std::filesystem::path m_folder;
    const Timing m_timing;

    std::mutex m_mutex; ///< only for the wake of a pause
    std::condition_variable_any m_wake;
    std::optional<std::stop_token> m_stop; ///< set on the thread while it runs
    CWorker m_worker{"DeviceLog"};
};

/// When the file was last modified, to the file system's own resolution, and its size.
std::optional<FileStamp> modificationTime(const std::filesystem::path& file);

/// Whether the file was modified after `sentTime`: a later time, or the same time with another size. With no stamp,
/// logs and answers false. Times are compared to the file system's resolution, not to the second, so that a file
/// written again within the second of its last sending is sent again.
bool isCmdFileModify(const std::filesystem::path& file, const std::optional<FileStamp>& sentTime);

/// The application's access to a camera's recorded log (USB3 Vision). The buffer handed out stays valid until the next
/// read or destruction.
class CRecordLog {
public:
    explicit CRecordLog(IDeviceLogPort& port) : m_port(port) {}

    /// Writes the low 32 bits to the record-log switch.
    bool recordLogSwitch(uint64_t value);
    /// The first 64 bytes of the command, zero-filled.
    bool recordLogCmd(const Infra::CString& command);
    /// Reads `size` bytes of the area in whole 512-byte pieces; a shorter remainder is left zero.
    bool getRecordLogInfo(uint64_t size, uint8_t*& buffer, uint32_t& length);

private:
    IDeviceLogPort& m_port;
    std::mutex m_mutex; ///< guards the buffer during a read
    std::vector<uint8_t> m_buffer;
};

} // namespace Korva::KRGenTL
