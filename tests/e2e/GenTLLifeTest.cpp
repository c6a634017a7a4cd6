#include "GenTLFixture.h"
#include "qxsdk/iqx.h"

#include <gmock/gmock.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace SimKeys;

namespace {

constexpr int32_t NotImplemented = -1003;

/// What the simulated producer paints for the frame, Mono8.
bool showsItsPicture(const SimProducerControls& sim, const IQX_Frame& frame)
{
    const IQX_FrameInfo& info = frame.frameInfo;
    if (info.imageSize != info.imageWidth * info.imageHeight || info.imageSize == 0)
        return false;
    for (uint32_t y = 0; y < info.imageHeight; ++y) {
        for (uint32_t x = 0; x < info.imageWidth; ++x) {
            if (frame.pData[y * info.imageWidth + x] != sim.pixel(info.blockID, x, y))
                return false;
        }
    }
    return true;
}

/// Whether the thread of this process sleeps now, as one that waits for a lock does; not one that runs, or that is
/// ready to run and waits for a processor.
bool sleeps(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the name, which is in parentheses and may hold any character.
    const size_t nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'S';
}

} // namespace

// A user interface lists cameras while a worker opens one: the discovery must never close, reopen or hide a module
// that an open or opening device stands on. A discovery opens a CoaXPress or CameraLink device for a moment to describe
// it, which must neither take the device from its opening nor drop it from the list meanwhile.
TEST_F(GenTLFixture, OpensAndClosesEveryTimeBesideADiscoveryLoop)
{
    // A CameraLink camera's open pauses for a second, so it takes few rounds.
    const struct {
        const char* key;
        int rounds;
    } devices[] = {{GevKey, 32}, {CoaXPressKey, 400}, {CameraLinkKey, 4}};
    for (const auto& device : devices) {
        SCOPED_TRACE(device.key);
        discover();
        std::atomic<bool> done = false;
        std::atomic<int> discoveries = 0;
        std::thread lister([&] {
            while (!done) {
                Korva::GenICam::CSystem::CameraList cameras;
                system.discoveryByGenTL(cameras, producerPath().c_str());
                ++discoveries;
            }
        });
        int openings = 0;
        for (int round = 0; round < device.rounds; ++round) {
            auto camera = system.getCameraPtr(device.key);
            if (camera && camera->connect(Korva::GenICam::ICamera::accessPermissionControl)) {
                ++openings;
                camera->disConnect();
            }
        }
        done = true;
        lister.join();
        EXPECT_EQ(openings, device.rounds);
        EXPECT_GT(discoveries, 0);
        EXPECT_EQ(sim.staleHandleCount(), 0) << journal();
        EXPECT_EQ(sim.orphaningCloseCount(), 0) << "a module was closed under an open device";
        EXPECT_EQ(sim.openCount("DEV"), 0);
    }
}

// A user interface lists cameras in a loop while a worker looks one up: the lookup waits for the listing under way,
// not for the loop's next ones, which would keep it waiting for as long as the loop runs.
TEST_F(GenTLFixture, ALookupBesideADiscoveryLoopWaitsOnlyForTheDiscoveryUnderWay)
{
    discover();
    const struct {
        const char* name;
        std::function<void()> list;
        std::function<void()> lookUp;
    } frontEnds[] = {
        {"the classes",
         [&] {
             Korva::GenICam::CSystem::CameraList cameras;
             system.discoveryByGenTL(cameras, producerPath().c_str());
         },
         [&] { system.getCameraPtr(GevKey); }},
        {"the main C interface",
         [] {
             IQX_DeviceList list = {};
             IQX_EnumDevices(&list, IQX_INTERFACE_USB3);
         },
         [] {
             IQX_HANDLE handle = nullptr;
             IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, "QXSDK:none");
         }},
    };
    const pid_t lookingUp = gettid();
    for (const auto& frontEnd : frontEnds) {
        SCOPED_TRACE(frontEnd.name);
        std::atomic<bool> done = false;
        std::atomic<bool> inLookUp = false;
        std::atomic<int> discoveries = 0;
        std::thread lister([&] {
            while (!done) {
                frontEnd.list();
                ++discoveries;
            }
        });
        // Only a discovery in which the lookup was seen asleep counts as one that it waited for. While the machine
        // keeps the lookup's thread from running, before the lock, after it or woken by it and not yet run, the loop
        // goes on, and that measures the machine's load, not the lock.
        std::atomic<int> waitedFor = 0;
        std::thread watcher([&] {
            int counted = -1;
            while (!done) {
                if (!inLookUp) {
                    std::this_thread::yield();
                    continue;
                }
                const int underWay = discoveries;
                if (underWay != counted && sleeps(lookingUp) && inLookUp) {
                    counted = underWay;
                    ++waitedFor;
                }
            }
        });
        while (discoveries == 0)
            std::this_thread::yield();
        int mostWaitedFor = 0;
        for (int lookUp = 0; lookUp < 50; ++lookUp) {
            const int before = waitedFor;
            inLookUp = true;
            frontEnd.lookUp();
            inLookUp = false;
            mostWaitedFor = std::max(mostWaitedFor, waitedFor - before);
        }
        done = true;
        lister.join();
        watcher.join();
        // Besides the one under way: the next one, whose lines, logged before its lock, the lookup's own may wait for,
        // and now and then one that the lookup, past the lock, sleeps through as it lets the loop go on.
        EXPECT_LE(mostWaitedFor, 3);
    }
}

// An inspection program keeps its last frame on screen while it closes the camera, and may load another producer.
TEST_F(GenTLFixture, AFrameHeldAcrossTheCloseStaysReadableUntilItIsReleased)
{
    // The producer takes the library's memory; or it refuses it, and keeps its own.
    for (const bool producerMemory : {false, true}) {
        SCOPED_TRACE(producerMemory ? "the producer's memory" : "the library's memory");
        sim.reset();
        if (producerMemory)
            sim.failAt("DSAnnounceBuffer", 0, NotImplemented);
        discover();
        IQX_HANDLE handle = nullptr;
        ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, GevKey), IQX_OK);
        ASSERT_EQ(IQX_Open(handle), IQX_OK);
        ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
        IQX_Frame held = {};
        ASSERT_EQ(IQX_GetFrame(handle, &held, 2000), IQX_OK);
        EXPECT_TRUE(showsItsPicture(sim, held));
        ASSERT_EQ(IQX_StopGrabbing(handle), IQX_OK);
        ASSERT_EQ(IQX_Close(handle), IQX_OK);
        EXPECT_EQ(sim.openCount("BUFFER"), 0) << "every buffer is revoked at the close";
        EXPECT_EQ(sim.openCount("DS"), 0);

        // The producer closes its library and unloads; the frame is still as it came.
        const int closed = sim.callCount("GCCloseLib");
        Korva::GenICam::CSystem::CameraList cameras;
        system.discoveryByGenTL(cameras, producerWithoutEventKill().c_str());
        EXPECT_EQ(sim.callCount("GCCloseLib"), closed + 1) << "a held frame does not keep the producer";
        EXPECT_TRUE(showsItsPicture(sim, held));
        EXPECT_EQ(IQX_ReleaseFrame(handle, &held), IQX_OK);
        EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);
        sim.clearFailures();
        EXPECT_EQ(sim.staleHandleCount(), 0) << journal();
    }
}

// A camera pulled while it was open comes back later: a reopening that fails must leave nothing of it behind.
TEST_F(GenTLFixture, ALostCameraWhoseReopeningFailsLeavesTheProducerFreeToChange)
{
    discover();
    auto camera = open(GevKey);
    sim.failAt("GCReadPort:Device", 0, -1010);
    ASSERT_TRUE(eventually([&] { return !camera->isConnected(); }, std::chrono::seconds(8)));
    EXPECT_FALSE(camera->connect());
    sim.clearFailures();

    const int closed = sim.callCount("GCCloseLib");
    Korva::GenICam::CSystem::CameraList cameras;
    system.discoveryByGenTL(cameras, producerWithoutEventKill().c_str());
    EXPECT_EQ(sim.callCount("GCCloseLib"), closed + 1) << "the old producer was kept";
    EXPECT_EQ(sim.openCount("DEV"), 0);
    EXPECT_EQ(sim.staleHandleCount(), 0) << journal();
}
