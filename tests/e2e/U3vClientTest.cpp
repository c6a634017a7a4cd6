// The USB3 Vision driver client's exported functions over the built-in driver and the simulated libusb, as a sibling
// program calls them.

#include "qxsdk/driver/u3v_.h"
#include "sim/libusb/SimLibusb.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr char place[] = "2-3.1";
constexpr char instanceId[] = "USB\\VID_1234&PID_0001\\U3V00001";

/// The most bytes of this process's memory that were resident at once since the last resetPeak(); 0 when unknown.
uint64_t peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stoull(line.substr(6)) * 1024;
    return 0;
}

/// Lets the peak fall back to what is resident now.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

class U3vClient : public testing::Test {
protected:
    U3vClient() { qxsim_usb_plug(place, nullptr); }
    ~U3vClient() override
    {
        for (const uint64_t handle : m_handles)
            U3V_closeDevice(handle);
        qxsim_usb_unplug_all();
    }

    uint64_t open()
    {
        const U3VOpenParam param{{0, 0}, instanceId};
        const uint64_t handle = U3V_openDevice(&param);
        if (handle != 0)
            m_handles.push_back(handle);
        return handle;
    }

private:
    std::vector<uint64_t> m_handles;
};

TEST_F(U3vClient, ACloseEndsAMessageFetchWaitingOnAnotherThreadAndLeavesTheCameraFree)
{
    const uint64_t handle = open();
    ASSERT_NE(handle, 0u);
    U3VMsgConfig config{8, 1024};
    ASSERT_EQ(U3V_startMsgEvent(handle, &config), 0);
    // The camera sends no event: the fetch waits in the driver until something ends it.
    auto fetch = std::async(std::launch::async, [handle] {
        uint64_t record = 0;
        return U3V_getMsgEventBuffer(handle, &record, 20000);
    });
    // Time for the fetch to reach the driver; one that comes after the close fails at once, and proves nothing.
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(U3V_closeDevice(handle), 0);
    EXPECT_NE(open(), 0u) << "the camera is free once the close returns";
    ASSERT_EQ(fetch.wait_for(5s), std::future_status::ready) << "the close ended the fetch";
    EXPECT_EQ(fetch.get(), -1) << "as a fetch on a closed device";
}

/// Threads that fetch on the published handle without pause, stream buffers and message events in turn, so that at
/// any time some of them have found the handle and not yet been let in.
class Fetchers {
public:
    explicit Fetchers(unsigned count)
    {
        for (unsigned index = 0; index < count; ++index)
            m_threads.emplace_back([this, index] {
                while (!m_stop) {
                    const uint64_t handle = m_handle;
                    if (index % 2 == 0) {
                        U3VBufferRecord* record = nullptr;
                        U3V_getBuffer(handle, &record, 0);
                    } else {
                        uint64_t record = 0;
                        U3V_getMsgEventBuffer(handle, &record, 0);
                    }
                    ++m_calls;
                }
            });
    }
    ~Fetchers()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }

    /// Points the threads at the handle, and returns once they have made some calls on it.
    void fetchOn(uint64_t handle)
    {
        m_handle = handle;
        for (const uint64_t start = m_calls; m_calls < start + 64;)
            std::this_thread::yield();
    }

private:
    std::atomic<uint64_t> m_handle = 0;
    std::atomic<uint64_t> m_calls = 0;
    std::atomic<bool> m_stop = false;
    std::vector<std::thread> m_threads;
};

TEST_F(U3vClient, ACloseThatRacesFetchesOnOtherThreadsLeavesTheCameraFreeWhenItReturns)
{
    Fetchers fetchers(4);
    const auto end = std::chrono::steady_clock::now() + 2s;
    uint64_t handle = open();
    ASSERT_NE(handle, 0u);
    for (int round = 0; round < 20000 && std::chrono::steady_clock::now() < end; ++round) {
        fetchers.fetchOn(handle);
        ASSERT_EQ(U3V_closeDevice(handle), 0);
        // A fetch that found the handle before the close and was let in after it must not hold the camera still.
        handle = open();
        ASSERT_NE(handle, 0u) << "the camera is free once the close returns, in round " << round;
    }
}

/// Closes the camera from its status callback when it goes away, as an application that gives a lost camera up does.
struct ClosingOnLoss {
    static void onStatus(uint64_t handle, const U3VStatusEvent* event, void* user)
    {
        if (event->status != 0)
            return;
        auto* self = static_cast<ClosingOnLoss*>(user);
        self->closed.set_value(U3V_closeDevice(handle));
    }

    std::promise<int> closed;
};

// The last callback that leaves the notification thread, from that thread itself, lets its thread go rather than
// leave it unjoined, and a callback set afterwards gets a thread again.
TEST_F(U3vClient, ACameraClosedFromItsOwnStatusCallbackLeavesNoThreadBehindAndTheNextCallbackIsCalled)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const U3VOpenParam param{{0, 0}, instanceId};
        uint64_t handle = 0;
        ASSERT_TRUE(eventually([&] { return (handle = U3V_openDevice(&param)) != 0; }));
        ClosingOnLoss closing;
        std::future<int> closed = closing.closed.get_future();
        ASSERT_EQ(U3V_setDeviceStatusCallback(handle, &ClosingOnLoss::onStatus, &closing), 0);
        ASSERT_EQ(qxsim_usb_unplug(place), 0);
        ASSERT_EQ(closed.wait_for(10s), std::future_status::ready) << "the loss reached the callback";
        EXPECT_EQ(closed.get(), 0);
        ASSERT_EQ(qxsim_usb_replug(place), 0);
    }
}

// The notice of an arrival may come when the camera has gone again: the driver finds nothing at the place, and tells
// the open camera nothing.
TEST_F(U3vClient, ACameraThatComesBackAndGoesAgainAtOnceLeavesTheOpenHandleAsItWas)
{
    const uint64_t handle = open();
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(qxsim_usb_unplug(place), 0);
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(qxsim_usb_replug(place), 0);
        ASSERT_EQ(qxsim_usb_unplug(place), 0);
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(U3V_closeDevice(handle), 0);
}

TEST_F(U3vClient, ARingIsNotWrittenBeforeTheDriverFillsItAndOneLargerThanTheMachinesMemoryIsRefusedAtOnce)
{
    const uint64_t handle = open();
    ASSERT_NE(handle, 0u);
    resetPeak();
    const uint64_t before = peakResidentBytes();
    ASSERT_NE(before, 0u);
    // Eight buffers of 128 MiB, for a camera that sends nothing yet. A client that writes them would write the huge
    // ring below as well, until the system ended the program: that one is not asked for then.
    const U3VStreamConfig large{.bufferCount = 4, .payloadTransferSize = 1u << 20, .payloadTransferCount = 128};
    ASSERT_EQ(U3V_startStream(handle, &large, 0), 0);
    ASSERT_LT(peakResidentBytes(), before + (64 << 20)) << "the buffers wait for the driver untouched";
    U3VStreamStats statistics{};
    EXPECT_EQ(U3V_getStreamStatistics(handle, &statistics), 0);
    ASSERT_EQ(U3V_stopStream(handle), 0);

    // 204 buffers of nearly 4 GiB each.
    const U3VStreamConfig huge{.bufferCount = 200,
                               .payloadTransferSize = 1u << 30,
                               .payloadTransferCount = 3,
                               .finalTransfer1Size = 0x3FFF0000};
    EXPECT_EQ(U3V_startStream(handle, &huge, 0), -1);
    EXPECT_LT(peakResidentBytes(), before + (64 << 20)) << "nothing of it was built";
    EXPECT_EQ(U3V_startStream(handle, &large, 0), 0) << "the camera streams again";
}

} // namespace
