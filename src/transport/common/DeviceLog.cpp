/*
 * Runs a camera's own log on a worker thread and copies its text into a dated file. run() looks
 * for the command file: its appearance switches the output on and sends its lines, a change sends
 * them again, and its removal switches the output off; in between, pending text is fetched at
 * intervals. Sent commands and received text both go through writeToLogFile(), which opens and
 * closes the file for each write. CRecordLog stands apart and serves an application's own reads of
 * the recording area through the same kind of port.
 */
#include "transport/common/DeviceLog.h"

#include "foundation/utils/ByteWriter.h"
#include "foundation/utils/Contain.h"
#include "platform/Files.h"
#include "transport/common/Failure.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Korva::KRGenTL {
namespace {

constexpr size_t lineBufferSize = 64; ///< so that a line is sent in pieces of at most 63 characters
constexpr size_t shortestUnpadded = 9;
constexpr size_t paddedLength = 12;
constexpr int existence = 0; ///< the mode of access(2) that asks only whether a file exists

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

/// A camera's texts become one file name in the folder, whatever they hold.
std::string namePart(std::string text)
{
    std::ranges::replace_if(
        text, [](char c) { return c == '/' || c == '\\' || c == '\0'; }, '_');
    return text;
}

size_t roundedUpTo4(size_t length)
{
    // Adds 3 and clears the two low bits: 9 gives 12, and 12 stays 12.
    return (length + 3) & ~size_t(3);
}

std::vector<uint8_t> u32Bytes(uint32_t value)
{
    return ByteWriter().le32(value).take();
}

} // namespace

std::string commandFileName(const DeviceLogIdentity& identity)
{
    return namePart(identity.vendor) + "_" + namePart(identity.serialNumber) + ".txt";
}

std::string logFileName(const DeviceLogIdentity& identity, const Infra::SystemTime& day)
{
    return std::to_string(day.year) + "-" + std::to_string(day.month) + "-" + std::to_string(day.day) + "_" +
           namePart(identity.model) + "_" + namePart(identity.vendor) + "_" + namePart(identity.serialNumber) + ".log";
}

std::string timeStampText(const Infra::SystemTime& time)
{
    char text[64];
    std::snprintf(text, sizeof text, "[%4d-%02d-%02d %02d:%02d:%02d]", time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
    return text;
}

std::vector<uint8_t> commandBytes(std::string_view line)
{
    std::string command(line);
    if (command.empty() || command.back() != '\n')
        command += '\n';
    // The newline counts: "on" becomes "on", a newline and nine '0' characters, 12 in all. A
    // command of 9 with its newline is not padded here but gets three zero bytes below.
    if (command.size() < shortestUnpadded)
        command.resize(paddedLength, '0');
    std::vector<uint8_t> bytes(command.begin(), command.end());
    bytes.resize(roundedUpTo4(bytes.size()), 0);
    return bytes;
}

std::optional<FileStamp> modificationTime(const std::filesystem::path& file)
{
    // The error_code overloads turn a file that vanished meanwhile into nullopt; the others would
    // throw on the log thread.
    std::error_code error;
    const FileTime time = std::filesystem::last_write_time(file, error);
    if (error)
        return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return error ? std::nullopt : std::optional(FileStamp{time, size});
}

bool isCmdFileModify(const std::filesystem::path& file, const std::optional<FileStamp>& sentTime)
{
    const auto stamp = modificationTime(file);
    if (!stamp || !sentTime) {
        QX_LOG_ERROR("The timeVal is null.");
        return false;
    }
    // An older time than the one sent, as a restored copy may carry, is no change, whatever the
    // size.
    return stamp->time > sentTime->time || (stamp->time == sentTime->time && stamp->size != sentTime->size);
}

CDeviceLog::CDeviceLog(IDeviceLogPort& port, DeviceLogRow row, std::filesystem::path folder, Timing timing)
    : m_port(port), m_row(row), m_folder(std::move(folder)), m_timing(timing)
{}

CDeviceLog::~CDeviceLog()
{
    // The port is held by reference and must outlive this call, since the thread may use it until
    // then.
    stop();
}

bool CDeviceLog::start()
{
    return m_worker.start([this](const std::stop_token& stop) { run(stop); }) != CWorker::Start::failed;
}

void CDeviceLog::stop()
{
    m_worker.stop();
}

bool CDeviceLog::isRunning() const
{
    return m_worker.isRunning();
}

std::filesystem::path CDeviceLog::commandFile() const
{
    return m_folder / commandFileName(m_port.identity());
}

void CDeviceLog::run(const std::stop_token& stop)
{
    // Kept in a member so that pause() and stopping() can reach it. When a step is called without
    // the thread there is no token: pause() then returns true at once and stopping() is false.
    m_stop = stop;
    QX_LOG_INFO("create deviceLogThread begin.");
    // Tells what this run has switched on, not what the camera reports.
    bool logOn = false;
    std::optional<FileStamp> sentTime;
    while (!stopping()) {
        if (m_row.endsWhenClosed && !m_port.isOpen())
            break;
        if (!m_port.isLive()) {
            pause(m_timing.poll);
            continue;
        }
        const auto file = commandFile();
        Step step = Step::done;
        // switchOn() runs inside the second condition and its result steers the rest. On done,
        // follow() comes in the same round. On failed, the control write had succeeded, so logOn
        // is now true and the third branch calls follow() as well. On stopped, logOn is still
        // false, neither branch runs, and the loop ends.
        if (!Platform::mayAccess(file.c_str(), existence))
            step = switchOff(logOn);
        else if (!logOn && (step = switchOn(logOn, file, sentTime)) == Step::done)
            step = follow(file, sentTime);
        else if (logOn)
            step = follow(file, sentTime);
        if (step == Step::stopped)
            break;
        // A failed step skips this pause: switchOff() has waited already, and follow() waits by
        // itself unless the file has changed.
        if (step == Step::done)
            pause(m_timing.poll);
    }
    QX_LOG_INFO("create deviceLogThread end.");
    m_stop.reset();
}

CDeviceLog::Step CDeviceLog::switchOff(bool& logOn)
{
    if (!logOn)
        return Step::done;
    if (writeControl(0)) {
        logOn = false;
        return Step::done;
    }
    QX_LOG_INFO("Failed to close deviceLogControl.");
    // A camera that refuses the write would otherwise be asked again at once, over and over.
    pause(m_timing.retry);
    return Step::failed;
}

CDeviceLog::Step CDeviceLog::switchOn(bool& logOn, const std::filesystem::path& file,
                                      std::optional<FileStamp>& sentTime)
{
    // Stamped before the file is read, so that an edit made during the sending differs from the
    // stamp and is sent later. Stamped afterwards, that edit would be missed.
    sentTime = modificationTime(file);
    // A refusal here ends the thread, whereas a refused switch-off is tried again.
    if (!writeControl(1)) {
        QX_LOG_INFO("Failed to open deviceLogControl.");
        return Step::stopped;
    }
    logOn = true;
    return readFromCmdFile(file) ? Step::done : Step::failed;
}

CDeviceLog::Step CDeviceLog::follow(const std::filesystem::path& file, std::optional<FileStamp>& sentTime)
{
    if (isCmdFileModify(file, sentTime)) {
        sentTime = modificationTime(file);
        return readFromCmdFile(file) ? Step::done : Step::failed;
    }
    // The wait comes before the read, so a file changed during it is noticed only in the next
    // round, after up to 5 seconds by default.
    if (stopping() || (m_row.endsWhenClosed && !m_port.isOpen()) || !pause(m_timing.readLog))
        return Step::stopped;
    return readDeviceLog(true) ? Step::done : Step::failed;
}

bool CDeviceLog::writeControl(uint32_t value)
{
    return m_port.writeMemory(m_row.controlAddress, u32Bytes(value));
}

bool CDeviceLog::pause(std::chrono::milliseconds duration)
{
    if (!m_stop)
        return true;
    std::unique_lock lock(m_mutex);
    // The predicate is never true, so the wait ends by its timeout or by a stop request, which the
    // token lets the condition variable notice.
    m_wake.wait_for(lock, *m_stop, duration, [] { return false; });
    return !m_stop->stop_requested();
}

bool CDeviceLog::stopping() const
{
    return m_stop && m_stop->stop_requested();
}

bool CDeviceLog::readFromCmdFile(const std::filesystem::path& file)
{
    // Fetches the pending text first, so that output from before the commands stands above them in
    // the log. Its failure does not keep the commands from being sent.
    static_cast<void>(readDeviceLog(true));
    const UniqueFile commands(std::fopen(file.c_str(), "re"));
    if (!commands)
        return true;
    char buffer[lineBufferSize];
    // A longer line is split, and each piece goes out as a command with its own newline: 100
    // characters become one command of 63 and one of 37.
    while (std::fgets(buffer, sizeof buffer, commands.get())) {
        if (stopping() || !m_port.isOpen())
            return false;
        std::string line(buffer, std::strlen(buffer));
        if (line.empty() || line == "\n")
            continue;
        if (line.back() != '\n')
            line += '\n';
        const auto command = commandBytes(line);
        if (!m_port.writeMemory(m_row.channelAddress, command)) {
            const std::string text(command.begin(), std::ranges::find(command, 0));
            QX_LOG_ERROR("Failed to write command(%s) to camera.", text.c_str());
            return false;
        }
        // This order puts the time, the command and then the camera's answer into the log; the
        // answer gets no stamp of its own.
        if (!writeToLogFile(timeStampText(Infra::CTime::getCurrentTime()), false) || !writeToLogFile(line, false) ||
            !readDeviceLog(false))
            return false;
    }
    return true;
}

bool CDeviceLog::readDeviceLog(bool stampFirst)
{
    if (!m_port.isOpen())
        return false;
    // One byte more than a piece, so that the text always ends.
    std::vector<uint8_t> piece(m_row.pieceSize + 1);
    // Reads until a piece begins with a zero byte, which stands for no more text. At a piece size
    // of 480, 1000 bytes in full pieces take three reads, and a fourth finds the end.
    for (bool first = true;; first = false) {
        if (stopping())
            return false;
        // Cleared each time, so that a short text is not followed by the remains of the piece
        // before.
        std::ranges::fill(piece, 0);
        if (!m_port.readMemory(m_row.channelAddress, std::span(piece).first(m_row.pieceSize)))
            return false;
        if (piece[0] == 0)
            return true;
        // Stamped only once there is text, so that an empty channel leaves no bare time in the
        // log.
        if (first && stampFirst && !writeToLogFile(timeStampText(Infra::CTime::getCurrentTime()), false))
            return false;
        const std::string_view text(reinterpret_cast<const char*>(piece.data()));
        if (!writeToLogFile(text, true) || !m_port.isOpen())
            return false;
    }
}

bool CDeviceLog::writeToLogFile(std::string_view text, bool cameraPiece)
{
    // The name is made anew for each write, so text that arrives after midnight goes into the new
    // day's file.
    const auto path = m_folder / logFileName(m_port.identity(), Infra::CTime::getCurrentTime());
    const UniqueFile log(Platform::openPrivateStream(path.c_str(), "a"));
    if (!m_port.isOpen())
        return false;
    if (!log)
        return true;
    const size_t written = std::fwrite(text.data(), 1, text.size(), log.get());
    if (cameraPiece && written == 0)
        QX_LOG_ERROR("No text write into file");
    // After a camera piece the device is tested again, so that a close during the write ends the
    // reading loop.
    return !cameraPiece || m_port.isOpen();
}

bool CRecordLog::recordLogSwitch(uint64_t value)
{
    return m_port.isLive() && m_port.writeMemory(RecordLog::Switch, u32Bytes(static_cast<uint32_t>(value)));
}

bool CRecordLog::recordLogCmd(const Infra::CString& command)
{
    if (!m_port.isLive())
        return false;
    std::vector<uint8_t> block(RecordLog::CommandSize, 0);
    const char* text = command.c_str();
    // A command of 64 characters or more fills the block and leaves no zero at its end.
    std::copy_n(text, std::min<size_t>(std::strlen(text), block.size()), block.begin());
    return m_port.writeMemory(RecordLog::Command, block);
}

bool CRecordLog::getRecordLogInfo(uint64_t size, uint8_t*& buffer, uint32_t& length)
{
    if (!m_port.isLive())
        return false;
    // The length is handed back in 32 bits and could not express a larger size.
    if (size > UINT32_MAX)
        return QX_FAIL(TLError::InvalidParameter, "record log size(%" PRIu64 ") too large", size);
    const std::lock_guard lock(m_mutex);
    try {
        m_buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        m_buffer = {};
        return QX_FAIL(TLError::Memory, "Error allocating memory");
    }
    // For a size of 1300, the pieces at 0 and 512 are read; one at 1024 would end at 1536, so
    // bytes 1024 to 1299 stay zero. A size of 0 reads nothing and succeeds.
    for (uint64_t offset = 0; offset + RecordLog::PieceSize <= size; offset += RecordLog::PieceSize) {
        if (!m_port.readMemory(RecordLog::Area + offset, std::span(m_buffer).subspan(offset, RecordLog::PieceSize))) {
            // A failed read also ends the validity of a pointer handed out earlier, while `buffer`
            // and `length` keep their former values.
            m_buffer = {};
            return false;
        }
    }
    buffer = m_buffer.data();
    length = static_cast<uint32_t>(size);
    return true;
}

} // namespace Korva::KRGenTL
