/*
 * Exercises the C interface of the PCIe client, from listing and opening to streams, waits and
 * events, with simulated cameras behind an installed driver. Where a driver is needed, a guard
 * object installs it for the length of the test. A stream hands out buffer addresses as integers,
 * which go back through the queue call. Frames begin to come only once a test writes a camera
 * register, so it chooses what happens before. The simulated camera's counts of waiters, opens and
 * releases show what the client did behind its result codes.
 */
#include "qxsdk/driver/pcie.h"

#include "platform/Driver.h"
#include "sim/pcie/PcieCamera.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

using namespace Korva::Platform;
using namespace std::chrono_literals;

namespace {

// Ties the driver to a scope, so that a test that stops at a failed assertion does not leave its
// cameras to the next one. It does not close handles: the tests do that themselves, before the
// guard goes.
struct Installed {
    explicit Installed(std::vector<std::shared_ptr<Sim::PcieCamera>> cameras)
    {
        installDriver(DriverFamily::pcie, Sim::makePcieDriver(std::move(cameras)));
    }
    ~Installed() { installDriver(DriverFamily::pcie, nullptr); }
};

// The checks are EXPECT and not ASSERT, since an ASSERT can stand only in a function that returns
// void. After a failure the handle may therefore be 0, and the caller's next call fails.
PCIE_HANDLE openFirst()
{
    uint32_t count = 0;
    char path[256] = {};
    // Goes in as the room in path; the call may write it.
    uint32_t size = sizeof path;
    PCIE_HANDLE handle = 0;
    EXPECT_EQ(PCIE_getNumDevices(&count), PCIE_OK);
    EXPECT_EQ(PCIE_getDeviceID(0, path, &size), PCIE_OK);
    EXPECT_EQ(PCIE_openDevice(path, &handle), PCIE_OK);
    return handle;
}

uint32_t payload(const Sim::PcieCamera& camera)
{
    // One byte a pixel, so the product is the size of a frame in bytes.
    return camera.config().width * camera.config().height;
}

} // namespace

TEST(PcieClient, WithoutADriverListsNothingAndEveryCallFailsCleanly)
{
    // Begins at 7, so that the 0 below must have been written by the call.
    uint32_t count = 7;
    EXPECT_EQ(PCIE_getNumDevices(&count), PCIE_OK);
    EXPECT_EQ(count, 0u);
    uint32_t size = 0;
    EXPECT_EQ(PCIE_getDeviceID(0, nullptr, &size), PCIE_E_INDEX);
    PCIE_HANDLE handle = 0;
    EXPECT_EQ(PCIE_openDevice("\\\\?\\pci#none", &handle), PCIE_E_REQUEST);
    EXPECT_EQ(PCIE_openDevice("", &handle), PCIE_E_ARGUMENT);
    EXPECT_EQ(PCIE_getDriverVersion(), nullptr);
    EXPECT_STREQ(PCIE_getVersion(), "1.0.0.$WCREV$");

    const uint8_t packet[4] = {};
    const uint32_t length = sizeof packet;
    uint8_t answer[16];
    uint64_t buffer = 1;
    PCIeStreamStatistics statistics;
    // Both the zero handle and a number that no open gave out must be refused by each call, before
    // any other argument counts.
    for (const PCIE_HANDLE unknown : {PCIE_HANDLE{0}, PCIE_HANDLE{0xDEAD}}) {
        EXPECT_EQ(PCIE_closeDevice(unknown), PCIE_E_HANDLE);
        EXPECT_EQ(PCIE_writeRegister(unknown, packet, &length), PCIE_E_HANDLE);
        EXPECT_EQ(PCIE_readRegister(unknown, answer, &length, 10), PCIE_E_HANDLE);
        EXPECT_EQ(PCIE_startStream(unknown, 100, 2), PCIE_E_HANDLE);
        EXPECT_EQ(PCIE_stopStream(unknown), PCIE_E_HANDLE);
        EXPECT_EQ(PCIE_getBuffer(unknown, &buffer, 10), PCIE_E_HANDLE);
        EXPECT_EQ(PCIE_queueBuffer(unknown, 8), PCIE_E_HANDLE);
        EXPECT_EQ(PCIE_setEventCallback(unknown, nullptr, nullptr), PCIE_E_HANDLE);
        EXPECT_EQ(PCIE_softTrigger(unknown, 1), PCIE_E_HANDLE);
        EXPECT_EQ(PCIE_getStreamStatistics(unknown, &statistics), PCIE_E_HANDLE);
        EXPECT_EQ(PCIE_resetStreamStatistics(unknown), PCIE_E_HANDLE);
    }
}

TEST(PcieClient, ListsPathsAndCopiesThemWithTheirSize)
{
    auto first = std::make_shared<Sim::PcieCamera>();
    auto second = std::make_shared<Sim::PcieCamera>(Sim::PcieCameraConfig{.path = "\\\\?\\pci#sim-camera-2"});
    const Installed installed({first, second});
    uint32_t count = 0;
    ASSERT_EQ(PCIE_getNumDevices(&count), PCIE_OK);
    ASSERT_EQ(count, 2u);
    uint32_t size = 0;
    // A null text asks for the size alone. It counts the terminator: one more than the length of
    // the path.
    EXPECT_EQ(PCIE_getDeviceID(1, nullptr, &size), PCIE_OK);
    EXPECT_EQ(size, second->path().size() + 1);
    char small[4];
    size = sizeof small;
    EXPECT_EQ(PCIE_getDeviceID(1, small, &size), PCIE_E_TEXT_TOO_SMALL);
    char path[256];
    size = sizeof path;
    EXPECT_EQ(PCIE_getDeviceID(1, path, &size), PCIE_OK);
    EXPECT_EQ(path, second->path());
    // With two cameras the indices are 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(PCIE_getDeviceID(2, path, &size), PCIE_E_INDEX);
    EXPECT_STREQ(PCIE_getDriverVersion(), "1.2.3.4");
}

TEST(PcieClient, StreamsDriverBuffersWithSeveralWaitersAndGivesEachBackOnce)
{
    auto camera = std::make_shared<Sim::PcieCamera>();
    const Installed installed({camera});
    const PCIE_HANDLE handle = openFirst();
    // Not 0 at first: the check after the failed fetch shows that the client clears the result
    // even when it has no buffer to give.
    uint64_t buffer = 1;
    PCIeStreamStatistics statistics;
    EXPECT_EQ(PCIE_getBuffer(handle, &buffer, 10), PCIE_E_STREAM_STATE);
    EXPECT_EQ(buffer, 0u);
    EXPECT_EQ(PCIE_getStreamStatistics(handle, &statistics), PCIE_E_STREAM_STATE);
    EXPECT_EQ(PCIE_startStream(handle, 0, 4), PCIE_E_ARGUMENT);
    EXPECT_EQ(PCIE_startStream(handle, payload(*camera), 4097), PCIE_E_ARGUMENT)
        << "more buffers than any stream needs";
    // The largest count stands for the case in which a size worked out from it would no longer fit
    // 32 bits.
    EXPECT_EQ(PCIE_startStream(handle, payload(*camera), UINT32_MAX), PCIE_E_ARGUMENT);
    EXPECT_EQ(PCIE_stopStream(handle), PCIE_E_STREAM_STATE);

    constexpr uint32_t count = 3;
    ASSERT_EQ(PCIE_startStream(handle, payload(*camera), count), PCIE_OK);
    EXPECT_EQ(PCIE_startStream(handle, payload(*camera), count), PCIE_E_STREAM_STATE);
    EXPECT_EQ(PCIE_getBuffer(handle, &buffer, 20), PCIE_E_TIMEOUT) << "the camera does not acquire yet";

    // As many waiters as buffers may wait at once; one more finds no slot.
    std::vector<std::future<std::pair<int32_t, uint64_t>>> waiters;
    // The threads use the handle by reference. It is declared before the futures, and a future of
    // std::async waits for its thread when it is destroyed, so the handle outlives them even if an
    // assertion ends the test early.
    for (uint32_t i = 0; i < count; ++i)
        waiters.push_back(std::async(std::launch::async, [&] {
            uint64_t got = 0;
            const int32_t result = PCIE_getBuffer(handle, &got, 5000);
            return std::pair(result, got);
        }));
    // The extra fetch may come only when all three waiters hold their slots; any sooner and it
    // could take a slot itself and time out instead of being refused.
    ASSERT_TRUE(eventually([&] { return camera->bufferWaiters() == count; }));
    uint64_t extra = 0;
    EXPECT_EQ(PCIE_getBuffer(handle, &extra, 0), PCIE_E_NO_SLOT);
    // Starts the acquisition, and with it the frames that let the three waiters return.
    camera->setU32(Sim::PcieCamera::AcquisitionStart + 0x200, 1);
    // Three different block ids prove that no frame went to two waiters.
    std::set<uint64_t> blockIds;
    for (auto& waiter : waiters) {
        const auto [result, address] = waiter.get();
        ASSERT_EQ(result, PCIE_OK);
        const auto* bytes = reinterpret_cast<const uint8_t*>(address);
        uint64_t blockId = 0;
        // The buffer starts with a header: the block id lies at byte 8 and the pixels begin at
        // byte 1024. The copy avoids reading a 64-bit value through a cast pointer.
        std::memcpy(&blockId, bytes + 8, 8);
        blockIds.insert(blockId);
        for (size_t i = 0; i < payload(*camera); ++i)
            ASSERT_EQ(bytes[1024 + i], Sim::PcieCamera::pixel(blockId, i)) << i;
        EXPECT_EQ(PCIE_queueBuffer(handle, address), PCIE_OK);
        EXPECT_EQ(PCIE_queueBuffer(handle, address), PCIE_E_ARGUMENT) << "only once";
    }
    EXPECT_EQ(blockIds.size(), count);

    ASSERT_EQ(PCIE_getStreamStatistics(handle, &statistics), PCIE_OK);
    // At least three and not exactly three, since the camera goes on filling the buffers that were
    // queued back.
    EXPECT_GE(statistics.imageReceived, count);
    EXPECT_GT(statistics.fps, 0);
    EXPECT_EQ(PCIE_resetStreamStatistics(handle), PCIE_OK);
    ASSERT_EQ(PCIE_getStreamStatistics(handle, &statistics), PCIE_OK);
    EXPECT_LE(statistics.imageReceived, 1u) << "zeroed, but for a frame made since";

    EXPECT_EQ(PCIE_softTrigger(handle, 255), PCIE_E_ARGUMENT);
    EXPECT_EQ(PCIE_softTrigger(handle, 1), PCIE_OK);
    EXPECT_EQ(PCIE_softTrigger(handle, 0), PCIE_OK);
    // The refused 255 is missing from the list, so it was stopped before it reached the camera.
    EXPECT_EQ(camera->triggers(), (std::vector<int32_t>{1, 0}));

    EXPECT_EQ(PCIE_stopStream(handle), PCIE_OK);
    EXPECT_EQ(PCIE_startStream(handle, payload(*camera), count), PCIE_OK);
    EXPECT_EQ(camera->blockReleases(), 0u) << "the same size and count keep the buffers";
    EXPECT_EQ(PCIE_stopStream(handle), PCIE_OK);
    // The stream is left running here, and the close that follows must end it: the camera then
    // counts no opener.
    EXPECT_EQ(PCIE_startStream(handle, payload(*camera) * 2, count), PCIE_OK);
    EXPECT_EQ(camera->blockReleases(), 1u) << "a new size gets new buffers";
    EXPECT_EQ(PCIE_closeDevice(handle), PCIE_OK);
    EXPECT_EQ(PCIE_closeDevice(handle), PCIE_E_HANDLE);
    EXPECT_EQ(camera->openNow(), 0u);
}

TEST(PcieClient, ATimeOutEndsOnlyItsOwnWaitAndFreesItsSlot)
{
    auto camera = std::make_shared<Sim::PcieCamera>();
    const Installed installed({camera});
    const PCIE_HANDLE handle = openFirst();
    ASSERT_EQ(PCIE_startStream(handle, payload(*camera), 2), PCIE_OK);
    // The outer lambda's parameter is gone once it returns, so the thread takes copies.
    const auto wait = [&](uint32_t timeoutMs) {
        return std::async(std::launch::async, [=] {
            uint64_t got = 0;
            // The pair's constructor takes its arguments by reference, so got is read after the
            // call has filled it, in whatever order the arguments are evaluated.
            return std::pair(PCIE_getBuffer(handle, &got, timeoutMs), got);
        });
    };
    // Takes the first of the two slots and keeps it while the short fetch below comes and goes.
    auto patient = wait(5000);
    ASSERT_TRUE(eventually([&] { return camera->bufferWaiters() == 1; }));
    uint64_t got = 1;
    EXPECT_EQ(PCIE_getBuffer(handle, &got, 30), PCIE_E_TIMEOUT);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(camera->bufferWaiters(), 1u) << "the other request still waits";
    // With two slots, a count of 2 is reached only if the short fetch gave its slot back: the
    // patient request still holds the other.
    auto next = wait(5000);
    ASSERT_TRUE(eventually([&] { return camera->bufferWaiters() == 2; })) << "the slot of the time-out is free";

    camera->setU32(Sim::PcieCamera::AcquisitionStart + 0x200, 1);
    const auto [first, firstBuffer] = patient.get();
    const auto [second, secondBuffer] = next.get();
    EXPECT_EQ(first, PCIE_OK);
    EXPECT_EQ(second, PCIE_OK);
    EXPECT_NE(firstBuffer, secondBuffer);
    EXPECT_EQ(PCIE_closeDevice(handle), PCIE_OK);
}

TEST(PcieClient, AnotherOpenerThatClosesLeavesTheStreamRunning)
{
    auto camera = std::make_shared<Sim::PcieCamera>();
    const Installed installed({camera});
    const PCIE_HANDLE streaming = openFirst();
    ASSERT_EQ(PCIE_startStream(streaming, payload(*camera), 2), PCIE_OK);
    camera->setU32(Sim::PcieCamera::AcquisitionStart + 0x200, 1);
    // As a discovery does, to read the identity of a camera that it does not know to be open.
    EXPECT_EQ(PCIE_closeDevice(openFirst()), PCIE_OK);
    // Four frames through two buffers: the stream must still run, and the buffers must come round
    // again after they are queued.
    for (int frame = 0; frame < 4; ++frame) {
        uint64_t address = 0;
        ASSERT_EQ(PCIE_getBuffer(streaming, &address, 2000), PCIE_OK) << frame;
        EXPECT_EQ(PCIE_queueBuffer(streaming, address), PCIE_OK);
    }
    EXPECT_EQ(PCIE_closeDevice(streaming), PCIE_OK);
    EXPECT_EQ(camera->openNow(), 0u);
}

// The close takes the handle away at once, but the device stays open until the last call that uses
// it ends. The wait is not cut short: it runs to its own 300 ms.
TEST(PcieClient, AWaitOnAnotherThreadKeepsTheDeviceThroughAClose)
{
    auto camera = std::make_shared<Sim::PcieCamera>();
    const Installed installed({camera});
    const PCIE_HANDLE handle = openFirst();
    ASSERT_EQ(PCIE_startStream(handle, payload(*camera), 2), PCIE_OK);
    auto waiter = std::async(std::launch::async, [&] {
        uint64_t got = 0;
        return PCIE_getBuffer(handle, &got, 300);
    });
    // Gives the other thread time to enter its wait; the close then falls about 250 ms before the
    // time-out.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(PCIE_closeDevice(handle), PCIE_OK);
    EXPECT_EQ(camera->openNow(), 1u) << "the waiting call holds it";
    EXPECT_EQ(waiter.get(), PCIE_E_TIMEOUT);
    EXPECT_EQ(camera->openNow(), 0u);
}

namespace {

// Written by the event callback and read by the test's thread at the same time, hence atomic. The
// object must outlive the callback's registration.
struct Flood {
    std::atomic<unsigned> calls = 0;
    std::atomic<uint64_t> lastThird = 0;
    std::atomic<uint64_t> lastFourth = 0;
    std::atomic<uint32_t> lastFirst = 0;
    std::atomic<uint32_t> lastSecond = 0;
};

int onEvent(PCIE_HANDLE, const PCIeEventRecord* record, void* user)
{
    auto& flood = *static_cast<Flood*>(user);
    flood.lastThird = record->third;
    flood.lastFourth = record->fourth;
    flood.lastFirst = record->first;
    flood.lastSecond = record->second;
    // Counted last, so a reader that sees the new count also finds the four values of that event.
    ++flood.calls;
    return 0;
}

} // namespace

TEST(PcieClient, EventsReachTheirDeviceAndRemovingTheCallbackDuringAFloodReturns)
{
    auto camera = std::make_shared<Sim::PcieCamera>();
    const Installed installed({camera});
    const PCIE_HANDLE handle = openFirst();
    ASSERT_EQ(PCIE_startStream(handle, payload(*camera), 2), PCIE_OK) << "the block tells the driver the handle";
    Flood flood;
    ASSERT_EQ(PCIE_setEventCallback(handle, onEvent, &flood), PCIE_OK);
    // Four different numbers, so that two fields swapped on the way would be noticed.
    camera->emitEvent(1, 2, 33, 44);
    ASSERT_TRUE(eventually([&] { return flood.calls > 0; }));
    EXPECT_EQ(flood.lastThird, 33u);
    EXPECT_EQ(flood.lastFirst, 1u);
    EXPECT_EQ(flood.lastSecond, 2u);
    EXPECT_EQ(flood.lastFourth, 44u);

    std::atomic<bool> flooding = true;
    std::thread source([&] {
        for (uint64_t i = 0; flooding; ++i)
            camera->emitEvent(1, 2, i, 0);
    });
    // More than 100 calls make it likely that the removal falls into one of them.
    ASSERT_TRUE(eventually([&] { return flood.calls > 100; }));
    // The removal has to wait for a call that is under way. Otherwise the callback could still
    // write to the record after its owner had let it go.
    EXPECT_EQ(PCIE_setEventCallback(handle, nullptr, nullptr), PCIE_OK);
    // The source still emits during the pause that follows, so an unchanged count means that the
    // events no longer reach the callback, not that they ran out.
    const unsigned after = flood.calls;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(flood.calls, after) << "no call after the removal has returned";
    flooding = false;
    source.join();
    EXPECT_EQ(PCIE_closeDevice(handle), PCIE_OK);
}
