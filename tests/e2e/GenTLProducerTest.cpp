/*
 * Runs discovery, connection and grabbing against a simulated GenTL producer and checks that
 * nothing stays open, stale or loaded that should not, whichever call fails. The sim object both
 * makes a named producer function fail and counts open handles and calls, so a test arms a
 * failure, drives the library and then reads the counts. Other evidence comes from the library's
 * log and from the list of files mapped into the process. Call counts such as GCCloseLib's run on,
 * so they are compared with a value taken just before the step under test.
 */
#include "GenTLFixture.h"
#include "e2e/IqxFixture.h"
#include "qxsdk/iqx.h"
#include "support/LoggedLines.h"

#include <gmock/gmock.h>

#include <atomic>
#include <fstream>

using testing::HasSubstr;

using namespace SimKeys;

namespace {

// The kernel lists the file behind each mapping, so a loaded library shows up by its path. This is
// a plain substring search: a path that begins another mapped path would match too.
bool isMapped(const std::string& path)
{
    return readFile("/proc/self/maps").find(path) != std::string::npos;
}

/// Discovers, opens, grabs a few frames and closes; each step may fail.
void runOnce(GenTLFixture& fixture, Korva::GenICam::CSystem& system, const std::string& path)
{
    Korva::GenICam::CSystem::CameraList cameras;
    system.discoveryByGenTL(cameras, path.c_str());
    auto camera = system.getCameraPtr(GevKey);
    // Nothing is closed here after a failed connect: the library itself must have given back what
    // it opened, which the caller's handle counts check.
    if (!camera || !camera->connect())
        return;
    // The stream is scoped to this if, so this reference to it is gone before the camera
    // disconnects.
    if (auto stream = system.createStreamSource(camera)) {
        if (stream->startGrabbing()) {
            for (int index = 0; index < 3; ++index) {
                Korva::GenICam::CFrame frame;
                // The result is dropped, since a round with an injected failure may deliver no
                // frame and must still reach the stop and the disconnect.
                stream->getFrame(frame, 500);
            }
            stream->stopGrabbing();
        }
    }
    camera->disConnect();
    (void)fixture;
}

} // namespace

TEST_F(GenTLFixture, RefusesAProducerThatLacksAFunctionAndUnmapsIt)
{
    Korva::GenICam::CSystem::CameraList cameras;
    const std::string lacking = producerWithoutEventKill();
    system.discoveryByGenTL(cameras, lacking.c_str());
    EXPECT_TRUE(cameras.empty());
    EXPECT_FALSE(isMapped(lacking));
    EXPECT_THAT(readFile("state/qxsdk/qxsdk.log"), HasSubstr("doesn't export the EventKill function"));
    // A good producer afterwards works as ever.
    EXPECT_EQ(discover().size(), 7U);
}

// A newcomer's first producer path is often wrong: the discovery lists no camera, and the log says why.
TEST_F(GenTLFixture, APathOfNoProducerListsNoCameraAndTheLogSaysWhy)
{
    // Longer than an ELF header, so that the loader reads one.
    writeFile("notes.cti", std::string(4, '\n') + std::string(200, 'x') + "\n");
    const struct {
        std::string path;
        const char* reason;
    } paths[] = {
        {"/nonexistent/Producer.cti", "No such file or directory"},
        {std::filesystem::absolute("notes.cti").string(), "invalid ELF header"},
        // The file lies in the working folder, where the loader does not look for a bare name.
        {"notes.cti", "cannot open shared object file"},
    };
    const auto hint = [](const std::string& path) {
        return "a producer is named by its path, such as ./" + path + " for one in the working folder\n";
    };
    for (const auto& wrong : paths) {
        SCOPED_TRACE(wrong.path);
        Korva::GenICam::CSystem::CameraList cameras;
        // A producer that cannot be loaded still makes the discovery return true; only the empty
        // list and the log tell of it.
        EXPECT_TRUE(system.discoveryByGenTL(cameras, wrong.path.c_str()));
        EXPECT_TRUE(cameras.empty());
        const std::string log = readFile("state/qxsdk/qxsdk.log");
        EXPECT_THAT(log, HasSubstr("LoadLibrary Failed! pGenTLPath:" + wrong.path + "\n"));
        EXPECT_THAT(log, HasSubstr("the loader says: " + wrong.path + ": "));
        EXPECT_THAT(log, HasSubstr(wrong.reason));
        // The hint must appear exactly when the path has no slash: notes.cti gets it,
        // /nonexistent/Producer.cti does not.
        EXPECT_EQ(log.find(hint(wrong.path)) != std::string::npos, wrong.path.find('/') == std::string::npos);
    }
}

TEST_F(GenTLFixture, KeepsOpensAndClosesBalancedWhateverCallFails)
{
    const char* const functions[] = {
        "TLUpdateInterfaceList",
        "TLGetNumInterfaces",
        "TLGetInterfaceID",
        "TLGetInterfaceInfo",
        "TLOpenInterface",
        "IFUpdateDeviceList",
        "IFGetNumDevices",
        "IFGetDeviceID",
        "IFGetDeviceInfo",
        "IFOpenDevice",
        "DevGetPort",
        "GCGetNumPortURLs",
        "GCGetPortURLInfo",
        "GCReadPort",
        "DevGetNumDataStreams",
        "DevGetDataStreamID",
        "DevOpenDataStream",
        "GCRegisterEvent",
        "DSGetInfo",
        "DSAnnounceBuffer",
        "DSQueueBuffer",
        "DSStartAcquisition",
        "EventGetData",
        "DSGetBufferInfo",
        "DSStopAcquisition",
        "DSFlushQueue",
        "DSRevokeBuffer",
        "GCUnregisterEvent",
        "DSClose",
        "DevClose",
        "IFClose",
        "TLClose",
        "GCCloseLib",
        "GCInitLib",
        "TLOpen",
    };
    for (const char* function : functions) {
        // A count of 1 makes one call fail; a count of 0, as for the lost camera below, fails
        // until clearFailures.
        sim.failAt(function, 1, -1001);
        runOnce(*this, system, producerPath());
        // A round that never made the call would show nothing of its failure.
        EXPECT_EQ(sim.pendingFailures(), 0) << function << " was never called";
        // Cleared before the discovery below, or a failure not yet used up would strike there and
        // be blamed on the wrong step.
        sim.clearFailures();
        for (const char* kind : {"DEV", "DS", "BUFFER", "EVENT"})
            EXPECT_EQ(sim.openCount(kind), 0) << kind << " open after a failed " << function;
        EXPECT_EQ(sim.staleHandleCount(), 0) << "a stale handle after a failed " << function;
        // And the next round, without failures, goes through.
        EXPECT_EQ(discover().size(), 7U) << "after a failed " << function;
    }
}

TEST_F(GenTLFixture, AnInterfaceWhoseTypeCannotBeReadIsLeftOutWithTheProducersCode)
{
    // Only what the log gains from here on is searched, so earlier lines cannot satisfy or spoil
    // the exact match.
    const size_t before = libraryLog().size();
    // The first interface's type is the first information asked for.
    sim.failAt("TLGetInterfaceInfo", 1, -1001);
    EXPECT_LT(discover().size(), 7U);
    EXPECT_EQ(said(loggedLines(libraryLog().substr(before), "TLGetInterfaceInfo")),
              std::vector<std::string>{"error TLGetInterfaceInfo failed. eRet:[-1001]"});
    // No clearing is needed: the single failure was used up by the discovery before.
    EXPECT_EQ(discover().size(), 7U);
}

TEST_F(GenTLFixture, SurvivesRepeatedDiscoveryWithoutStaleHandles)
{
    for (int round = 0; round < 5; ++round)
        EXPECT_EQ(discover().size(), 7U) << round;
    auto camera = open(GevKey);
    // The open camera must stay in the list, so the count is still 7, and its connection must
    // outlive the discoveries.
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(discover().size(), 7U) << "while open, round " << round;
    EXPECT_TRUE(camera->isConnected());
    EXPECT_EQ(sim.staleHandleCount(), 0);
}

TEST_F(GenTLFixture, ReportsALostCameraOnceAndRefusesToChangeTheProducerWhileItIsOpen)
{
    discover();
    IQX_HANDLE handle = nullptr;
    ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, GevKey), IQX_OK);
    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    // The callback is passed as a plain C function pointer, so its lambda cannot capture a local.
    // A static keeps its value between runs in one process, hence the reset.
    static std::atomic<int> offline;
    offline = 0;
    ASSERT_EQ(IQX_SubscribeConnectArg(
                  handle,
                  [](const IQX_SConnectArg* argument, void*) {
                      if (argument->event == IQX_EVENT_OFFLINE)
                          ++offline;
                  },
                  nullptr),
              IQX_OK);

    sim.failAt("GCReadPort:Device", 0, -1010);
    const auto lost = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([] { return offline > 0; }, std::chrono::seconds(8)));
    // The wait above allows 8 seconds, so a late report fails here on its time, while a missing
    // one ends the test there.
    EXPECT_LT(std::chrono::steady_clock::now() - lost, std::chrono::milliseconds(5500));
    // The port reads still fail during this pause, which gives a second offline event the time to
    // show itself.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(offline, 1);

    // Lost but not closed: its threads still use the producer, which must stay.
    const int closed = sim.callCount("GCCloseLib");
    Korva::GenICam::CSystem::CameraList cameras;
    system.discoveryByGenTL(cameras, producerWithoutEventKill().c_str());
    EXPECT_TRUE(isMapped(producerPath()));
    EXPECT_FALSE(isMapped(producerWithoutEventKill()));
    EXPECT_EQ(sim.callCount("GCCloseLib"), closed);

    // The port answers again before the handle is destroyed, so the close does not run into the
    // injected failure.
    sim.clearFailures();
    EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);
    system.discoveryByGenTL(cameras, producerWithoutEventKill().c_str());
    // With the handle gone, the same request that was refused above now closes the old producer,
    // exactly once.
    EXPECT_EQ(sim.callCount("GCCloseLib"), closed + 1);
    // The old file may still be mapped, but not together with an open TL handle.
    EXPECT_FALSE(isMapped(producerPath()) && sim.openCount("TL") != 0);
    EXPECT_EQ(sim.staleHandleCount(), 0);
}
