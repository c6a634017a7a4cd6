/*
 * Tests the service that copies a camera's log to a file and sends it the commands of a text file,
 * against a fake camera that records writes and plays back queued pieces. The service's thread
 * polls for the command file: its appearance switches the camera's log on, a changed file is sent
 * again, and its removal switches the log off. Test and thread meet in the fake camera, whose
 * mutex guards the queue and the records. Timing checks wait for a condition where something must
 * happen and sleep briefly where nothing may. A last test covers the record log, which uses the
 * same camera port without a thread.
 */
#include "transport/common/DeviceLog.h"

#include "support/Environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>

using namespace Korva::KRGenTL;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// One accepted write; refused writes are not recorded.
struct Access {
    uint64_t address;
    std::string bytes;
};

/// A camera that records what it is sent and hands out queued log pieces.
class FakeCamera : public IDeviceLogPort {
public:
    bool isLive() override { return live; }
    bool isOpen() override { return open; }

    bool readMemory(uint64_t address, std::span<uint8_t> data) override
    {
        const std::lock_guard lock(mutex);
        // Counted before the failure check, so failed reads are included.
        ++reads;
        if (failReads)
            return false;
        std::string piece;
        // Each read of the channel takes one piece, and an exhausted queue gives an empty one,
        // which tells the service that there is nothing more. With endless set, the front piece is
        // repeated for good.
        if (address == DeviceLogRows::usb3Vision.channelAddress && !pieces.empty()) {
            piece = pieces.front();
            if (!endless)
                pieces.pop_front();
        }
        // Each piece of the area is filled with its own byte, 0x40 for the first and 0x41 for the
        // second, so that a test can see which piece landed where.
        if (address >= RecordLog::Area && address < DeviceLogRows::usb3Vision.channelAddress)
            piece.assign(data.size(), static_cast<char>(0x40 + (address - RecordLog::Area) / RecordLog::PieceSize));
        // A piece shorter than the span leaves the remaining bytes as the caller passed them.
        std::copy_n(piece.begin(), std::min(piece.size(), data.size()), data.begin());
        areaReads.push_back(address);
        return true;
    }

    bool writeMemory(uint64_t address, std::span<const uint8_t> data) override
    {
        const std::lock_guard lock(mutex);
        // Runs with the mutex held, so a refuse function may look at writes directly but must not
        // call written(), which would lock the same mutex again.
        if (refuse && refuse(address))
            return false;
        writes.push_back({address, std::string(data.begin(), data.end())});
        return true;
    }

    DeviceLogIdentity identity() override { return {"Ven/dor", "M1", "S..\\1"}; }

    std::vector<Access> written()
    {
        const std::lock_guard lock(mutex);
        return writes;
    }

    // Takes no lock itself, because written() already does and the mutex is not recursive.
    std::vector<Access> writtenTo(uint64_t address)
    {
        std::vector<Access> found;
        for (const auto& access : written())
            if (access.address == address)
                found.push_back(access);
        return found;
    }

    std::atomic<bool> live = true;
    std::atomic<bool> open = true;
    std::atomic<bool> failReads = false;
    std::atomic<int> reads = 0;
    std::mutex mutex;
    std::deque<std::string> pieces;
    bool endless = false;
    // Like the other plain fields, to be changed only under the mutex or while no log thread runs.
    std::function<bool(uint64_t)> refuse;
    std::vector<Access> writes;
    std::vector<uint64_t> areaReads;
};

std::string u32(uint32_t value)
{
    // Four bytes, lowest first; only the low byte of the value is kept, which is enough for the
    // switch values 0 and 1.
    return std::string{static_cast<char>(value), 0, 0, 0};
}

fs::path newFolder()
{
    std::string pattern = (fs::temp_directory_path() / "devicelog-XXXXXX").string();
    // mkdtemp writes the chosen name into the pattern and creates the folder, so each test has an
    // empty one of its own.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    return pattern;
}

class DeviceLogTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The thread has to end first, or it could still write into the folder while it is being
        // removed.
        log.stop();
        fs::remove_all(folder);
    }

    /// The one log file that the service wrote, whatever today's date.
    std::string logText() const
    {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".log")
                return readFile(entry.path());
        return {};
    }

    // The slash and the backslash in the fake identity each become an underscore, while the dots
    // stay.
    fs::path commandFile() const { return folder / "Ven_dor_S.._1.txt"; }

    // The order of these members matters: the log is built from the folder and the camera, and is
    // destroyed before them.
    const fs::path folder = newFolder();
    FakeCamera camera;
    CDeviceLog log{camera, DeviceLogRows::usb3Vision, folder, {.poll = 1ms, .readLog = 20ms, .retry = 20ms}};
};

} // namespace

TEST(DeviceLogNames, AreOneFileEachInTheFolderWhateverTheCameraCallsItself)
{
    const Korva::Infra::SystemTime march5{.year = 2025, .month = 3, .day = 5, .hour = 14, .minute = 7, .second = 9};
    // The log's name puts the second text of the identity before the first, and its date has no
    // leading zeros, unlike the time stamp in the text.
    EXPECT_EQ(logFileName({"V", "M", "S"}, march5), "2025-3-5_M_V_S.log");
    EXPECT_EQ(commandFileName({"V", "M", "S"}), "V_S.txt");
    EXPECT_EQ(commandFileName({"../../etc", "M", "a/b\\c"}), ".._.._etc_a_b_c.txt");
    EXPECT_EQ(logFileName({"/", "../x", ""}, march5), "2025-3-5_.._x___.log");
    EXPECT_EQ(timeStampText(march5), "[2025-03-05 14:07:09]");
}

TEST(DeviceLogCommands, ArePaddedAndRoundedForTheCamera)
{
    struct Case {
        std::string line;
        std::string sent;
    };
    // A missing newline is added. Short lines are filled to 12 bytes with the character '0', so
    // "ab" and its newline get nine of them. Longer ones are rounded up to a multiple of four with
    // zero bytes: 13 become 16. A line of 63 characters makes exactly 64 bytes.
    const Case cases[] = {
        {"ab\n", "ab\n000000000"},
        {"abc", "abc\n00000000"},
        {"12345678\n", std::string("12345678\n\0\0\0", 12)},
        {"123456789012\n", std::string("123456789012\n\0\0\0", 16)},
        {std::string(63, 'x'), std::string(63, 'x') + "\n"},
    };
    for (const auto& [line, sent] : cases) {
        const auto bytes = commandBytes(line);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), sent) << line;
    }
}

TEST_F(DeviceLogTest, ACommandFileIsSentLineByLineAndLogged)
{
    // The empty line sends nothing, and the 100 characters go as 63 and 37, so the file gives four
    // commands. The last one needs no newline in the file.
    writeFile(commandFile(), "ab\n\n" + std::string(100, 'y') + "\nlast");
    // Each empty piece ends one round of reading: "before" is fetched ahead of the first command
    // and "after ab" as its answer.
    camera.pieces = {"before", "", "after ab", ""};
    ASSERT_TRUE(log.readFromCmdFile(commandFile()));

    const auto commands = camera.writtenTo(DeviceLogRows::usb3Vision.channelAddress);
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].bytes, "ab\n000000000");
    EXPECT_EQ(commands[1].bytes, std::string(63, 'y') + "\n");
    // 37 characters and the newline make 38 bytes, rounded up to 40 by two zero bytes.
    EXPECT_EQ(commands[2].bytes, std::string(37, 'y') + "\n" + std::string(2, '\0'));
    EXPECT_EQ(commands[3].bytes, "last\n0000000");

    const std::string text = logText();
    EXPECT_EQ(text.find("before"), 21u) << text; // after the first time stamp
    const auto ab = text.find("]ab\n");
    ASSERT_NE(ab, std::string::npos) << text;
    // Skipping the four characters of the match leads straight to the answer, which follows its
    // command without another time stamp.
    EXPECT_EQ(text.substr(ab + 4, 8), "after ab");
    EXPECT_NE(text.find("]last\n"), std::string::npos) << text;
}

TEST_F(DeviceLogTest, AFailedCommandAbandonsTheRestOfTheFile)
{
    writeFile(commandFile(), "one\ntwo\nthree\n");
    // Lets the first write pass and refuses the next, once one is recorded.
    camera.refuse = [&](uint64_t) { return camera.writes.size() == 1; };
    EXPECT_FALSE(log.readFromCmdFile(commandFile()));
    EXPECT_EQ(camera.written().size(), 1u);

    camera.refuse = {};
    camera.open = false;
    EXPECT_FALSE(log.readFromCmdFile(commandFile()));
    EXPECT_EQ(camera.written().size(), 1u);
    camera.open = true;
    // An absent file counts as success, as there is nothing to send.
    EXPECT_TRUE(log.readFromCmdFile(folder / "absent.txt"));
}

TEST_F(DeviceLogTest, TheCameraLogIsReadUntilItHasNothingMore)
{
    camera.pieces = {std::string(480, 'a'), "b", ""};
    EXPECT_TRUE(log.readDeviceLog(true));
    const std::string text = logText();
    // One time stamp of 21 characters, then 480 and 1 from the camera: the pieces are joined
    // without a stamp between them.
    EXPECT_EQ(text.size(), 21u + 481u);
    EXPECT_EQ(text.substr(21), std::string(480, 'a') + "b");
    // The short piece "b" does not end the reading; the third, empty one does.
    EXPECT_EQ(camera.reads, 3);

    camera.failReads = true;
    EXPECT_FALSE(log.readDeviceLog(false));
    camera.failReads = false;
    camera.open = false;
    EXPECT_FALSE(log.readDeviceLog(false));
    EXPECT_FALSE(log.writeToLogFile("lost", false));
}

TEST_F(DeviceLogTest, TheFileSwitchesTheLogOnAndItsRemovalOff)
{
    ASSERT_TRUE(log.start());
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(camera.written().empty());
    EXPECT_TRUE(logText().empty()) << "no log file without a command file";

    // Put in place whole: a file seen while it is written is rightly sent again once it is complete.
    const auto putInPlace = [&](std::string_view text) {
        writeFile(folder / "command.part", text);
        fs::rename(folder / "command.part", commandFile());
    };
    putInPlace("go\n");
    const auto control = DeviceLogRows::usb3Vision.controlAddress;
    ASSERT_TRUE(eventually([&] { return camera.writtenTo(control).size() == 1; }));
    // Two writes in all, the switch and then the command: the log has to be on before the first
    // command goes out.
    ASSERT_TRUE(eventually([&] { return camera.written().size() == 2; }));
    EXPECT_EQ(camera.writtenTo(control)[0].bytes, u32(1));
    EXPECT_EQ(camera.written()[1].bytes, "go\n000000000");

    // A later modification time sends the file again; an unchanged one does not.
    const auto sent = fs::last_write_time(commandFile());
    fs::last_write_time(commandFile(), sent + 2s);
    ASSERT_TRUE(eventually([&] { return camera.written().size() == 3; }));
    // An older time than that of the file already sent is no reason to send it again; the sleep
    // leaves time for many polls.
    fs::last_write_time(commandFile(), sent - 10s);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(camera.written().size(), 3u);

    // Written again within the same second: still sent again.
    fs::last_write_time(commandFile(), sent + 2s + 1ms);
    ASSERT_TRUE(eventually([&] { return camera.written().size() == 4; }));
    // Filled again within the tick of the file clock in which it was sent: its size gives it away.
    putInPlace("go on\n");
    fs::last_write_time(commandFile(), sent + 2s + 1ms);
    // The time equals that of the last sending, but "go on" and its newline take 6 bytes where
    // "go" took 3.
    ASSERT_TRUE(eventually([&] { return camera.written().size() == 5; }));
    EXPECT_EQ(camera.written()[4].bytes, "go on\n000000");

    fs::remove(commandFile());
    ASSERT_TRUE(eventually([&] { return camera.writtenTo(control).size() == 2; }));
    EXPECT_EQ(camera.writtenTo(control)[1].bytes, u32(0));
    std::this_thread::sleep_for(20ms);
    // The switch is written off once, not again on each poll that finds no file.
    EXPECT_EQ(camera.writtenTo(control).size(), 2u);
}

TEST_F(DeviceLogTest, ARefusedSwitchEndsTheThreadAndARefusedCloseWaitsBeforeTryingAgain)
{
    writeFile(commandFile(), "go\n");
    const auto control = DeviceLogRows::usb3Vision.controlAddress;
    camera.refuse = [&](uint64_t address) { return address == control; };
    ASSERT_TRUE(log.start());
    // The thread ends by itself when the log cannot be switched on, and start() works again
    // afterwards without a stop().
    ASSERT_TRUE(eventually([&] { return !log.isRunning(); }));

    camera.refuse = {};
    ASSERT_TRUE(log.start());
    ASSERT_TRUE(eventually([&] { return camera.writtenTo(control).size() == 1; }));
    std::atomic<int> refusals = 0;
    {
        // The thread is running now and reads refuse under this mutex, so it must not be replaced
        // without it.
        const std::lock_guard lock(camera.mutex);
        camera.refuse = [&](uint64_t address) { return address == control && ++refusals; };
    }
    fs::remove(commandFile());
    std::this_thread::sleep_for(100ms);
    EXPECT_GE(refusals, 1);
    // With a pause of 20 ms, 100 ms hold the first try and about five more; without the pause
    // there would be one on nearly every 1 ms poll.
    EXPECT_LE(refusals, 6) << "a refused write is retried only after a pause";
    // The refuse function refers to locals of this test, so the thread has to stop here and not
    // only in TearDown, when they are gone.
    log.stop();
}

TEST_F(DeviceLogTest, StopEndsEveryWaitAtOnce)
{
    // Built with the default times, whose waits are long enough that a stop which sat one out
    // would miss the one-second limit.
    CDeviceLog slow(camera, DeviceLogRows::usb3Vision, folder);
    writeFile(commandFile(), "go\n");
    camera.pieces = {"x"};
    camera.endless = true;
    ASSERT_TRUE(slow.start());
    // So many reads show that the thread is inside the reading loop, which this camera never ends,
    // so stop() has to break it.
    ASSERT_TRUE(eventually([&] { return camera.reads > 10; })) << "a camera that never runs dry";
    const auto begin = std::chrono::steady_clock::now();
    slow.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);

    // No lock is needed, as the thread has been stopped.
    camera.endless = false;
    camera.pieces.clear();
    ASSERT_TRUE(slow.start());
    // The count includes the writes of the first run.
    ASSERT_TRUE(eventually([&] { return camera.written().size() >= 3; })); // in the 5-second wait
    std::this_thread::sleep_for(50ms);
    const auto waiting = std::chrono::steady_clock::now();
    slow.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - waiting, 1s);
}

TEST_F(DeviceLogTest, ARowThatEndsWithTheDeviceEndsWhenItCloses)
{
    CDeviceLog pcie(camera, DeviceLogRows::pcie, folder, {.poll = 1ms});
    ASSERT_TRUE(pcie.start());
    camera.open = false;
    // With the PCIe row the thread ends when the device closes, without a stop(); with the USB3
    // Vision row below it keeps running.
    ASSERT_TRUE(eventually([&] { return !pcie.isRunning(); }));
    camera.open = true;
    EXPECT_TRUE(log.start());
    camera.open = false;
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(log.isRunning()) << "a USB3 Vision device's log waits for its stop";
}

TEST(RecordLog, SwitchCommandAndAreaReadInWholePieces)
{
    FakeCamera camera;
    CRecordLog record(camera);
    // Only the low 32 bits reach the camera: 0x100000001 is written as 1.
    EXPECT_TRUE(record.recordLogSwitch(0x100000001));
    // A command of 100 characters is cut to 64 bytes.
    EXPECT_TRUE(record.recordLogCmd(std::string(100, 'c').c_str()));
    const auto writes = camera.written();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].address, RecordLog::Switch);
    EXPECT_EQ(writes[0].bytes, u32(1));
    EXPECT_EQ(writes[1].address, RecordLog::Command);
    EXPECT_EQ(writes[1].bytes, std::string(64, 'c'));

    uint8_t* data = nullptr;
    uint32_t length = 0;
    // 1000 bytes hold one whole piece of 512, so there is a single read. The other 488 bytes stay
    // zero, yet the length returned is the full 1000.
    ASSERT_TRUE(record.getRecordLogInfo(1000, data, length));
    EXPECT_EQ(length, 1000u);
    EXPECT_EQ(camera.areaReads, std::vector<uint64_t>{RecordLog::Area});
    EXPECT_EQ(data[511], 0x40);
    EXPECT_EQ(data[512], 0);

    // A size of 2^33 does not fit the 32-bit length and is refused.
    EXPECT_FALSE(record.getRecordLogInfo(uint64_t(1) << 33, data, length));
    // The record log goes by isLive(): open is still true here, and both calls fail.
    camera.live = false;
    EXPECT_FALSE(record.recordLogSwitch(1));
    EXPECT_FALSE(record.recordLogCmd("x"));
}
