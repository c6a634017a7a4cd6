/*
 * Drives the C interface of the capture card client against a simulated card: listing and opening,
 * streams, serial packets, the event ring and stream callbacks. Requests pass through a recording
 * driver, which keeps their codes and lets the fixture look into two of them, for the grab
 * strategy and for the address of the event ring. With that address the tests read the ring shared
 * with the driver and put wrong values into it. One test runs with no driver installed, so the
 * fixture takes its driver out again when it ends.
 */
#include "qxsdk/driver/pcie_cl.h"

#include "platform/Driver.h"
#include "sim/clcard/ClCard.h"
#include "support/RecordingDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>

using namespace Korva::Platform;
using namespace std::chrono_literals;

namespace {

// Request codes by which the tests recognise what the client sent to the driver.
constexpr uint32_t QueueBuffer = 0x222014, StartStream = 0x222018, ReleaseBlock = 0x222024, OpenEvent = 0x222038;

// Member order matters here: the card exists before the driver built on it, and the fields that
// the driver's lambda writes through this are declared before the driver. They are therefore
// destroyed after it.
struct ClCardClient : testing::Test {
    ClCardClient() { installDriver(DriverFamily::clCard, driver); }
    ~ClCardClient() override { installDriver(DriverFamily::clCard, nullptr); }

    PCIE_CL_HANDLE open(uint32_t port = 0) const
    {
        CLCardOpenInfo info{};
        info.port = port;
        std::strcpy(info.devicePath, card->path().c_str());
        PCIE_CL_HANDLE handle = 0;
        // A failed open is recorded without ending the test, and the handle returned is then
        // whatever the call left.
        EXPECT_EQ(PCIE_CL_openDevice(&info, &handle), PCIE_CL_OK);
        return handle;
    }

    // The offset is in bytes. The address is 0 until a PCIE_CL_openEvent() has sent its request,
    // and it follows the ring opened last.
    uint32_t* ringField(uint32_t offset) const
    {
        return reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(ring + offset));
    }

    const std::shared_ptr<Sim::ClCard> card = std::make_shared<Sim::ClCard>();
    /// Of each start, as the driver saw it.
    std::vector<uint8_t> strategies;
    uint64_t ring = 0;
    bool refuseEvents = false;
    // Returning a result answers the request in the driver's place, while an empty optional lets
    // it go on to the simulated card.
    const std::shared_ptr<RecordingDriver> driver =
        std::make_shared<RecordingDriver>(Sim::makeClCardDriver({card}), [this](uint32_t code, Sim::ByteView in) {
            // Byte 40 of the start request carries the strategy, the last argument of
            // PCIE_CL_startStream().
            if (code == StartStream)
                strategies.push_back(in[40]);
            if (code == OpenEvent) {
                // The request begins with the ring's address. It is copied before a refusal is
                // returned, so that a test can still inspect the ring of an open that failed.
                std::memcpy(&ring, in.data(), sizeof ring);
                if (refuseEvents)
                    return std::optional(RequestResult::refused);
            }
            return std::optional<RequestResult>();
        });
};

TEST(ClCardWithoutDriver, ListsNothingAndEveryCallFailsCleanly)
{
    // Starts at 7 to show that the count is written even when there is nothing to list. A missing
    // driver counts as no devices, not as an error.
    uint32_t count = 7;
    EXPECT_EQ(PCIE_CL_getNumDevices(&count), PCIE_CL_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(PCIE_CL_getDriverVersion(), nullptr);
    EXPECT_STREQ(PCIE_CL_getVersion(), "1.0.0.360743");
    uint32_t size = 0;
    EXPECT_EQ(PCIE_CL_getDeviceID(0, nullptr, &size), PCIE_CL_E_INDEX);
    CLCardOpenInfo info{};
    std::strcpy(info.devicePath, "\\\\?\\pci#ven_10ee&dev_7025#none");
    PCIE_CL_HANDLE handle = 0;
    EXPECT_EQ(PCIE_CL_openDevice(&info, &handle), PCIE_CL_E_REQUEST);
    EXPECT_EQ(handle, 0u);

    // A number that no open returned. The calls below get valid pointers for their other arguments
    // where they take any, apart from the callback, so the handle is what they refuse.
    const PCIE_CL_HANDLE stale = 12345;
    uint8_t bytes[16] = {};
    uint32_t length = sizeof bytes;
    uint64_t address = 0;
    CLCardBoardInfo board{};
    CLCardStreamParam param{100, 2};
    CLCardEventParam events{};
    CLCardEventBuffer event{};
    CLCardStreamStatistics statistics{};
    for (const int32_t result :
         {PCIE_CL_closeDevice(0), PCIE_CL_getDeviceInfo(stale, &board), PCIE_CL_writeRegister(stale, bytes, &length, 0),
          PCIE_CL_readRegister(stale, bytes, &length, 0), PCIE_CL_startStream(stale, &param, 0),
          PCIE_CL_stopStream(stale), PCIE_CL_getBuffer(stale, &address, 0), PCIE_CL_queueBuffer(stale, 8),
          PCIE_CL_softTrigger(stale, 1), PCIE_CL_getStreamStatistics(stale, &statistics),
          PCIE_CL_resetStreamStatistics(stale), PCIE_CL_clearFrameBuffer(stale), PCIE_CL_openEvent(stale, &events),
          PCIE_CL_getEventBuffer(stale, &event, 0), PCIE_CL_queueEventBuffer(stale), PCIE_CL_closeEvent(stale),
          PCIE_CL_setStreamEventCallback(stale, nullptr, nullptr)})
        EXPECT_EQ(result, PCIE_CL_E_HANDLE);
    // Closing tells two cases apart: handle 0 gives PCIE_CL_E_HANDLE in the list above, an unknown
    // non-zero one PCIE_CL_E_ARGUMENT.
    EXPECT_EQ(PCIE_CL_closeDevice(stale), PCIE_CL_E_ARGUMENT);
}

TEST_F(ClCardClient, ListsEachPathOnceAndTellsTheSizeItNeeds)
{
    uint32_t count = 0;
    ASSERT_EQ(PCIE_CL_getNumDevices(&count), PCIE_CL_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(PCIE_CL_getDriverVersion(), "1.0.0.1");
    uint32_t size = 0;
    ASSERT_EQ(PCIE_CL_getDeviceID(0, nullptr, &size), PCIE_CL_OK);
    // The size counts the terminator. Asking with a null buffer is the way to learn it.
    EXPECT_EQ(size, card->path().size() + 1);
    std::string text(size - 1, '\0');
    // One byte too few: nothing usable is returned, but the variable is raised to the size needed,
    // so a caller can allocate and ask again.
    uint32_t small = size - 1;
    EXPECT_EQ(PCIE_CL_getDeviceID(0, text.data(), &small), PCIE_CL_E_TEXT_TOO_SMALL);
    EXPECT_EQ(small, size);
    std::vector<char> whole(size);
    ASSERT_EQ(PCIE_CL_getDeviceID(0, whole.data(), &size), PCIE_CL_OK);
    EXPECT_EQ(std::string(whole.data()), card->path());
}

TEST_F(ClCardClient, StartsStopsAndTakesBackOnlyWhatItHandedOutOnce)
{
    const PCIE_CL_HANDLE handle = open();
    // The start cuts 40 buffers to 32 and writes the number back into the structure, which the
    // later starts use again.
    CLCardStreamParam param{4096, 40};
    ASSERT_EQ(PCIE_CL_startStream(handle, &param, 1), PCIE_CL_OK);
    EXPECT_EQ(param.bufferCount, 32u);
    EXPECT_EQ(PCIE_CL_startStream(handle, &param, 1), PCIE_CL_E_STREAM_STATE);
    EXPECT_EQ(PCIE_CL_softTrigger(handle, 255), PCIE_CL_E_ARGUMENT);
    ASSERT_EQ(PCIE_CL_softTrigger(handle, 1), PCIE_CL_OK);
    uint64_t address = 0;
    ASSERT_EQ(PCIE_CL_getBuffer(handle, &address, 1000), PCIE_CL_OK);
    // An address inside a buffer is refused: only the exact value that getBuffer() gave is taken
    // back. The buffer itself stays out until the end of the test, where it serves as one from a
    // replaced ring.
    EXPECT_EQ(PCIE_CL_queueBuffer(handle, address + 8), PCIE_CL_E_ARGUMENT);

    // Restarted with the same ring, a start takes its own grab strategy.
    ASSERT_EQ(PCIE_CL_stopStream(handle), PCIE_CL_OK);
    EXPECT_EQ(PCIE_CL_stopStream(handle), PCIE_CL_E_STREAM_STATE);
    ASSERT_EQ(PCIE_CL_startStream(handle, &param, 2), PCIE_CL_OK);
    EXPECT_EQ(strategies, (std::vector<uint8_t>{1, 2}));

    // Across a restart with the same ring, a buffer that a frame holds goes back to the driver, once, when released.
    ASSERT_EQ(PCIE_CL_softTrigger(handle, 1), PCIE_CL_OK);
    uint64_t kept = 0;
    ASSERT_EQ(PCIE_CL_getBuffer(handle, &kept, 1000), PCIE_CL_OK);
    ASSERT_EQ(PCIE_CL_stopStream(handle), PCIE_CL_OK);
    ASSERT_EQ(PCIE_CL_startStream(handle, &param, 2), PCIE_CL_OK);
    // Drops the codes recorded so far, so that the next look shows what queueBuffer() alone sent.
    driver->takeCodes();
    EXPECT_EQ(PCIE_CL_queueBuffer(handle, kept), PCIE_CL_OK);
    EXPECT_EQ(driver->takeCodes(), std::vector<uint32_t>{QueueBuffer});

    // A ring of another size: the driver released the buffers of the old one, so a held one goes back to no one.
    ASSERT_EQ(PCIE_CL_stopStream(handle), PCIE_CL_OK);
    driver->takeCodes();
    param.bufferSize = 8192;
    ASSERT_EQ(PCIE_CL_startStream(handle, &param, 0), PCIE_CL_OK);
    // The order counts: the old buffers are released before the start that brings a ring of
    // 8192-byte ones.
    EXPECT_EQ(driver->takeCodes(), (std::vector<uint32_t>{ReleaseBlock, StartStream}));
    EXPECT_EQ(PCIE_CL_queueBuffer(handle, address), PCIE_CL_OK);
    // The first return succeeded and forgot the address, so the second finds nothing to take back.
    // The empty list below shows that neither call reached the driver.
    EXPECT_EQ(PCIE_CL_queueBuffer(handle, address), PCIE_CL_E_ARGUMENT);
    EXPECT_EQ(driver->takeCodes(), std::vector<uint32_t>{});
    EXPECT_EQ(card->staleQueues(), 0u);
    EXPECT_EQ(PCIE_CL_closeDevice(handle), PCIE_CL_OK);
}

TEST_F(ClCardClient, ASerialReadGivesThePacketAsItCameAndNothingOfAnEarlierOne)
{
    const PCIE_CL_HANDLE handle = open();
    // A READMEM of the 8 bytes at 0x0144, whose answer is a 16-byte header and the camera's serial number.
    uint8_t command[28] = {0x01, 0x00};
    // Multi-byte fields go most significant byte first: 0x0800 at 10 is the read command, 0x0144
    // ends the address at 23, and the last byte asks for 8. The checksum bytes at 2 to 5 stay 0.
    command[11] = 0x00;
    command[10] = 0x08;
    command[22] = 0x01;
    command[23] = 0x44;
    command[27] = 8;
    uint32_t length = sizeof command;
    ASSERT_EQ(PCIE_CL_writeRegister(handle, command, &length, 0), PCIE_CL_OK);
    std::array<uint8_t, 64> answer;
    // A filler other than 0 shows that the call writes the whole buffer, the part after the answer
    // included.
    answer.fill(0xAA);
    length = answer.size();
    ASSERT_EQ(PCIE_CL_readRegister(handle, answer.data(), &length, 1000), PCIE_CL_OK);
    EXPECT_EQ(length, answer.size()) << "the driver does not say how much came";
    EXPECT_EQ(answer[0], 0x01);
    EXPECT_EQ(answer[10], 0x08);
    // Together with the byte before it this is 0x0801, the acknowledge that belongs to the read
    // command 0x0800.
    EXPECT_EQ(answer[11], 0x01);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer.data() + 16)), "CLB0001");
    // The header takes 16 bytes and the serial number 8 with its terminator, so the packet ends at
    // 24 and the rest must be zeros.
    EXPECT_TRUE(std::all_of(answer.begin() + 24, answer.end(), [](uint8_t byte) { return byte == 0; }));

    answer.fill(0xAA);
    EXPECT_EQ(PCIE_CL_readRegister(handle, answer.data(), &length, 10), PCIE_CL_E_TIMEOUT);
    // Even a read that times out clears the buffer, so a caller that ignores the result does not
    // find an earlier packet there.
    EXPECT_TRUE(std::all_of(answer.begin(), answer.end(), [](uint8_t byte) { return byte == 0; }));
    EXPECT_EQ(PCIE_CL_closeDevice(handle), PCIE_CL_OK);
}

TEST_F(ClCardClient, AResetOfTheBoardEndsEveryHandleOpenBeforeItAndTheCardComesBack)
{
    const PCIE_CL_HANDLE handle = open();
    CLCardStreamParam param{4096, 4};
    ASSERT_EQ(PCIE_CL_startStream(handle, &param, 0), PCIE_CL_OK);
    // Waits on another thread with a time-out of 20 seconds. The pause after it gives the wait
    // time to begin, so that the reset meets a call already in progress.
    auto waiting = std::async(std::launch::async, [handle] {
        uint64_t address = 0;
        const auto begun = std::chrono::steady_clock::now();
        const int32_t result = PCIE_CL_getBuffer(handle, &address, 20'000);
        return std::pair(result, std::chrono::steady_clock::now() - begun);
    });
    std::this_thread::sleep_for(100ms);

    card->setInReset(true);
    const auto [result, waited] = waiting.get();
    EXPECT_EQ(result, PCIE_CL_E_REQUEST);
    // Anything under 10 seconds must have been ended by the reset, since the call's own limit is
    // twice that.
    EXPECT_LT(waited, 10s) << "a wait on a handle of the reset board ran into its time-out";
    uint8_t bytes[32] = {};
    uint32_t length = sizeof bytes;
    EXPECT_EQ(PCIE_CL_readRegister(handle, bytes, &length, 20'000), PCIE_CL_E_REQUEST);
    uint32_t count = 7;
    EXPECT_EQ(PCIE_CL_getNumDevices(&count), PCIE_CL_OK);
    EXPECT_EQ(count, 0u);

    card->setInReset(false);
    ASSERT_EQ(PCIE_CL_getNumDevices(&count), PCIE_CL_OK);
    EXPECT_EQ(count, 1u);
    CLCardBoardInfo board{};
    EXPECT_EQ(PCIE_CL_getDeviceInfo(handle, &board), PCIE_CL_E_REQUEST) << "a handle from before the reset answers";
    const PCIE_CL_HANDLE fresh = open();
    EXPECT_EQ(PCIE_CL_getDeviceInfo(fresh, &board), PCIE_CL_OK);
    EXPECT_EQ(PCIE_CL_startStream(fresh, &param, 0), PCIE_CL_OK);
    EXPECT_EQ(PCIE_CL_closeDevice(fresh), PCIE_CL_OK);
    // The handle from before the reset answers nothing more but can still be closed, and has to be
    // to give up what the client keeps for it.
    EXPECT_EQ(PCIE_CL_closeDevice(handle), PCIE_CL_OK);
}

TEST_F(ClCardClient, ARingIsMadeWithinItsLimitsAndARefusedOneIsReported)
{
    const PCIE_CL_HANDLE handle = open();
    CLCardEventBuffer event{};
    // The device is open but its event channel is not, and the event calls treat that like a bad
    // handle.
    EXPECT_EQ(PCIE_CL_getEventBuffer(handle, &event, 0), PCIE_CL_E_HANDLE);
    CLCardEventParam param{};
    param.bufferSize = 4096;
    ASSERT_EQ(PCIE_CL_openEvent(handle, &param), PCIE_CL_OK);
    // The structure asked for 0 buffers of 4096 bytes. It comes back with the limits that applied,
    // at least 2 buffers and at most 1024 bytes.
    EXPECT_EQ(param.bufferCount, 2u);
    EXPECT_EQ(param.bufferSize, 1024u);
    // The low 16 bits at offset 8 hold the ring's length: 288 bytes and 112 more for each buffer,
    // here 512.
    EXPECT_EQ(*ringField(8) & 0xFFFF, 288u + 112 * 2);

    const PCIE_CL_HANDLE other = open(1);
    param.bufferCount = 1000;
    refuseEvents = true;
    EXPECT_EQ(PCIE_CL_openEvent(other, &param), PCIE_CL_E_REQUEST);
    // Its size field holds the whole ring.
    EXPECT_EQ(param.bufferCount, 582u);
    EXPECT_EQ(*ringField(8) & 0xFFFF, 288u + 112 * 582);
    PCIE_CL_closeDevice(other);
    PCIE_CL_closeDevice(handle);
}

TEST_F(ClCardClient, EventsArriveInOrderAndAWrongReadyNumberCountOrSizeIsNotFollowed)
{
    const PCIE_CL_HANDLE handle = open(2);
    CLCardEventParam param{1024, 4, {}};
    ASSERT_EQ(PCIE_CL_openEvent(handle, &param), PCIE_CL_OK);
    CLCardEventBuffer event{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PCIE_CL_getEventBuffer(handle, &event, 50), PCIE_CL_E_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

    // Six events for a ring of four buffers, so the fetches below go past its end and begin again
    // at its start. Giving a buffer back after each fetch is what makes room.
    for (uint8_t id = 1; id <= 6; ++id)
        card->postEvent(2, id, id * 100, std::vector<uint8_t>{id, id});
    for (uint8_t id = 1; id <= 6; ++id) {
        ASSERT_EQ(PCIE_CL_getEventBuffer(handle, &event, 2000), PCIE_CL_OK) << int(id);
        // 28 bytes come before the event's own data, which is 2 bytes here. The id shows at 19 and
        // again as the first data byte.
        ASSERT_EQ(event.length, 30u);
        EXPECT_EQ(event.data[19], id);
        EXPECT_EQ(event.data[28], id);
        ASSERT_EQ(PCIE_CL_queueEventBuffer(handle), PCIE_CL_OK);
    }
    EXPECT_EQ(PCIE_CL_getEventBuffer(handle, &event, 20), PCIE_CL_E_TIMEOUT);
    EXPECT_EQ(*ringField(248), 0u);
    // Giving back a buffer when none is out succeeds and leaves the ring's counter at 0.
    EXPECT_EQ(PCIE_CL_queueEventBuffer(handle), PCIE_CL_OK);
    EXPECT_EQ(*ringField(248), 0u);

    *ringField(244) = 99;
    // 99 is more than the four buffers of this ring. The client does not use it as a position: it
    // sets the field back to 0 and waits out its time.
    EXPECT_EQ(PCIE_CL_getEventBuffer(handle, &event, 20), PCIE_CL_E_TIMEOUT);
    EXPECT_EQ(*ringField(244), 0u);

    // A length past the buffer is cut at its end, also when the driver has rewritten the ring's allocation size.
    *ringField(20) = 0;
    // The first buffer's address stands right after the 288 bytes, and the length of its event at
    // 16 inside the buffer.
    uint64_t first = 0;
    std::memcpy(&first, ringField(288), sizeof first);
    const uint32_t tooLong = 5000;
    std::memcpy(reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(first)) + 16, &tooLong, sizeof tooLong);
    *ringField(244) = 1;
    ASSERT_EQ(PCIE_CL_getEventBuffer(handle, &event, 20), PCIE_CL_OK);
    // The claimed 5000 is cut to 1024 + 63 - 56 = 1031, whatever the event or the rewritten size
    // field says.
    EXPECT_EQ(event.length, 1024u + 63 - 56);
    PCIE_CL_closeDevice(handle);
}

// Builds a notice as the driver would send it: a 16-byte GUID, then 40 bytes with the kind at 4,
// the handle at 8 and the four values behind them. The values differ from one another, so a
// mixed-up field shows in the callback. Without a match, one bit of the GUID is flipped and the
// rest stays correct.
std::vector<uint8_t> streamNotice(uint64_t handle, uint32_t kind, bool guidMatches = true)
{
    static constexpr uint8_t guid[16] = {0xB6, 0xA5, 0x15, 0x33, 0xB3, 0x07, 0xBE, 0x40,
                                         0xA1, 0x0E, 0xDE, 0x2A, 0xE9, 0xC9, 0x85, 0xAF};
    std::vector<uint8_t> record(16 + 40, 0);
    std::memcpy(record.data(), guid, 16);
    record[0] ^= guidMatches ? 0 : 1;
    std::memcpy(record.data() + 16 + 4, &kind, 4);
    std::memcpy(record.data() + 16 + 8, &handle, 8);
    const uint64_t third = 0x1111, fourth = 0x2222;
    const uint32_t second = 22, first = 11;
    std::memcpy(record.data() + 16 + 16, &third, 8);
    std::memcpy(record.data() + 16 + 24, &fourth, 8);
    std::memcpy(record.data() + 16 + 32, &second, 4);
    std::memcpy(record.data() + 16 + 36, &first, 4);
    return record;
}

// Shared between the test and the thread that runs the callback. The plain field is written before
// the atomic counter is raised, so it can be read once a call has been counted.
struct Heard {
    std::atomic<int> calls = 0;
    std::atomic<bool> inside = false;
    std::atomic<bool> finished = false;
    std::promise<void> entered;
    CLCardStreamEvent last{};
};

TEST_F(ClCardClient, AStreamEventReachesItsCallbackAndClearingItWaitsForARunningCall)
{
    const PCIE_CL_HANDLE handle = open();
    Heard heard;
    const auto callback = [](PCIE_CL_HANDLE, CLCardStreamEvent* event, void* user) {
        auto& into = *static_cast<Heard*>(user);
        into.last = *event;
        // True on the second call, because the postfix form gives the count from before. The first
        // call returns at once; the second reports that it is inside and then stays there for 100
        // ms.
        if (into.calls++ == 1) {
            into.inside = true;
            into.entered.set_value();
            std::this_thread::sleep_for(100ms);
            into.finished = true;
        }
    };
    ASSERT_EQ(PCIE_CL_setStreamEventCallback(handle, callback, &heard), PCIE_CL_OK);
    const auto post = [&](std::vector<uint8_t> record) {
        // The listener is called while the driver's mutex is held, so it cannot change during the
        // call.
        const std::lock_guard lock(driver->mutex);
        driver->listener(record);
    };
    // A notice of kind 1 and one with a wrong GUID go first. The count of exactly 1 below shows
    // that neither of them reached the callback.
    post(streamNotice(handle, 1));
    post(streamNotice(handle, 0, false));
    post(streamNotice(handle, 0));
    // Waits up to a second, as the call may come on another thread after post() has returned.
    for (int i = 0; i < 200 && heard.calls == 0; ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.last.first, 11u);
    EXPECT_EQ(heard.last.second, 22u);
    EXPECT_EQ(heard.last.third, 0x1111u);
    EXPECT_EQ(heard.last.fourth, 0x2222u);

    post(streamNotice(handle, 0));
    // Clearing must meet a running callback, so the test waits until the second call has begun. If
    // clearing did not wait for it, the finished flag below would still be false.
    heard.entered.get_future().wait();
    ASSERT_EQ(PCIE_CL_setStreamEventCallback(handle, nullptr, nullptr), PCIE_CL_OK);
    EXPECT_TRUE(heard.finished);
    post(streamNotice(handle, 0));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(heard.calls, 2);
    PCIE_CL_closeDevice(handle);
}

} // namespace
