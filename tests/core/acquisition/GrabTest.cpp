/*
 * Tests the life of a grab: starting, fetching, limiting, stopping, and what is left when a start
 * fails, the camera disconnects or a source is destroyed. Each test drives a Source against a
 * simulated camera, then looks at both ends: the results and error codes of the source, and the
 * registers and recorded writes of the camera. Several tests also read the log, whose wording and
 * order count as behaviour to be kept. Threads come in where fetches have to block, share a limit
 * or be woken.
 */
#include "StreamFixture.h"

#include "core/LoggedLines.h"
#include "core/acquisition/StreamSourceManager.h"
#include "core/camera/CameraImpl.h"
#include "core/camera/TLStreamWrap.h"
#include "core/registry/CameraDestory.h"
#include "core/registry/InternalSystem.h"
#include "log/Log.h"
#include "support/LoggedLines.h"

#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <set>

namespace {

using namespace Korva;
using namespace Korva::GenICam;
using testing::ElementsAre;
using testing::IsEmpty;

class GrabTest : public StreamFixture {
protected:
    // The notification register that belongs to the FrameTrigger event. Peeking at it directly
    // reads the setting without moving the camera's EventSelector, which is itself under test.
    static constexpr uint32_t TriggerNotification = Sim::Reg::EventNotification + 4;

    int64_t paramsLocked()
    {
        // Starts at -1, so a failed read matches neither the locked 1 nor the unlocked 0.
        int64_t locked = -1;
        feature("TLParamsLocked").getIntValue(locked);
        return locked;
    }

    /// A fetch on another thread that has had every chance to block, as far as that can be told from outside.
    std::future<bool> blockedFetch()
    {
        // The destructor of a future from std::async waits for its thread, so the caller has to
        // wake the fetch by a stop or a close before it lets the result go.
        auto result = std::async(std::launch::async, [this] {
            Frame frame;
            return source->getFrame(frame, UINT32_MAX);
        });
        EXPECT_EQ(result.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        return result;
    }
};

TEST_F(GrabTest, CameraWithOnlyFiveFeaturesStreams)
{
    openSource({.description = Sim::minimalDescription(), .frameRate = 200});
    ASSERT_TRUE(source->startGrabbing());
    // The camera runs at its own rate here, so fetch() suffices and no frame is sent by hand.
    for (int count = 0; count < 20; ++count)
        ASSERT_TRUE(isWhole(fetch()));
    EXPECT_TRUE(source->stopGrabbing());
    EXPECT_FALSE(sim().isAcquiring());
}

TEST_F(GrabTest, StartAndStopMoveCameraAndSourceTogether)
{
    openSource({.triggered = true});
    Frame frame;
    // Without a grab, the fetch fails with a code of its own even though it was given a long wait.
    EXPECT_TRUE(failsWith(source->getFrame(frame, LongWait), 0x1000000A));

    ASSERT_TRUE(source->startGrabbing());
    EXPECT_TRUE(source->isGrabbing());
    EXPECT_TRUE(sim().isAcquiring());
    EXPECT_EQ(paramsLocked(), 1);
    // Neither the second start nor the change of the buffer count may disturb the running grab;
    // the fetch below proves that it goes on.
    EXPECT_FALSE(source->startGrabbing());
    EXPECT_TRUE(failsWith(source->setBufferCount(4), 0x10000009));

    frame = sendAndFetch();
    // A fetch that times out must leave the caller's frame as it was, which is why the same
    // variable is passed and then checked.
    EXPECT_FALSE(source->getFrame(frame, 1));
    EXPECT_TRUE(isWhole(frame));
    StreamStatisticsInfo statistics;
    ASSERT_TRUE(source->getStatisticsInfo(statistics));
    EXPECT_EQ(statistics.cameraType, 0u);
    EXPECT_EQ(statistics.gige.imageReceived, 1u);

    EXPECT_TRUE(source->stopGrabbing());
    // A repeated stop succeeds but sends nothing: the camera sees a single write of 1 to
    // AcquisitionStop.
    EXPECT_TRUE(source->stopGrabbing());
    EXPECT_FALSE(source->isGrabbing());
    EXPECT_EQ(paramsLocked(), 0);
    EXPECT_THAT(sim().writesTo(Sim::Reg::AcquisitionStop), ElementsAre(1));
}

TEST_F(GrabTest, PassiveSourceListensWithoutCommandingTheCamera)
{
    openSource();
    // Has to come before the start, where the choice whether to command the camera shows. Frames
    // still arrive, as the simulation sends them on request.
    camera->setCameraDiscoveryMethod(CameraTypes::discoveryMethodPassive);
    ASSERT_TRUE(source->startGrabbing());
    EXPECT_TRUE(isWhole(sendAndFetch()));
    EXPECT_TRUE(source->stopGrabbing());
    EXPECT_THAT(sim().writesTo(Sim::Reg::AcquisitionStart), IsEmpty());
    EXPECT_THAT(sim().writesTo(Sim::Reg::AcquisitionStop), IsEmpty());

    // Only an image limit stops it all the same.
    ASSERT_TRUE(source->startGrabbing(1));
    Frame frame = sendAndFetch();
    // The limit of 1 is used up by the fetch before, so this one fails, and by then the stop has
    // been written once.
    EXPECT_FALSE(source->getFrame(frame, LongWait));
    EXPECT_THAT(sim().writesTo(Sim::Reg::AcquisitionStop), ElementsAre(1));
}

TEST_F(GrabTest, HardwareTriggerIsReportedForTheLengthOfTheGrab)
{
    // Mode and source apply to the given trigger selector, and the other selector is switched off.
    // The notification is expected during the grab when the mode is 1 and the source is not 0:
    // "line" goes from 0 to 1 and back to 0, while "reported already" stays at 1 throughout.
    struct Case {
        const char* name;
        uint32_t selector, mode, source, before, during;
    };
    openSource();
    for (const Case& test :
         {Case{"software", 0, 1, 0, 0, 0}, Case{"line, but off", 0, 0, 1, 0, 0}, Case{"line", 0, 1, 1, 0, 1},
          Case{"line of another selector", 1, 1, 2, 0, 1}, Case{"reported already", 0, 1, 1, 1, 1}}) {
        SCOPED_TRACE(test.name);
        // Selector 0 comes last, so the camera is left on it; the check after the start then finds
        // out whether looking through the selectors put it back.
        for (const uint32_t selector : {1u, 0u}) {
            ASSERT_TRUE(feature("TriggerSelector").setEnumValue(selector));
            ASSERT_TRUE(feature("TriggerMode").setEnumValue(selector == test.selector ? test.mode : 0));
            ASSERT_TRUE(feature("TriggerSource").setEnumValue(selector == test.selector ? test.source : 0));
        }
        ASSERT_TRUE(feature("EventSelector").setEnumValueBySymbol("FrameTrigger"));
        ASSERT_TRUE(feature("EventNotification").setEnumValue(test.before));
        // Moved away from FrameTrigger, so that a start or stop that fails to restore the event
        // selector is noticed.
        ASSERT_TRUE(feature("EventSelector").setEnumValue(2));

        ASSERT_TRUE(source->startGrabbing());
        EXPECT_EQ(sim().peek(TriggerNotification), test.during);
        EXPECT_EQ(sim().peek(Sim::Reg::TriggerSelector), 0u);
        EXPECT_EQ(sim().peek(Sim::Reg::EventSelector), 2u);
        ASSERT_TRUE(source->stopGrabbing());
        EXPECT_EQ(sim().peek(TriggerNotification), test.before);
        EXPECT_EQ(sim().peek(Sim::Reg::EventSelector), 2u);
    }
}

TEST_F(GrabTest, RefusedStartLeavesTheCameraAsItWas)
{
    openSource({.triggered = true});
    // A hardware line makes the start switch on the trigger notification, which gives the undo
    // something to take back.
    ASSERT_TRUE(feature("TriggerSource").setEnumValueBySymbol("Line1"));
    // Only the write that starts the acquisition is answered with an error; the preparation before
    // it succeeds, so the start fails at a late step.
    sim().setCommandScript([](const Sim::Command& command) {
        const bool isStart = command.payload.size() >= 4 && command.address() == Sim::Reg::AcquisitionStart;
        return Sim::Reply{.status = isStart ? Sim::Status::Error : Sim::Status::Success};
    });

    // The undo puts the camera back, but has no grab whose counters a stop would show.
    const std::string undo = logWhile(DUzEre::priorityInfo, [&] { EXPECT_FALSE(source->startGrabbing()); });
    EXPECT_THAT(undo, testing::HasSubstr("] excute start failed\n"));
    EXPECT_THAT(undo, testing::Not(testing::HasSubstr("Camera FrameTriggerCount")));
    EXPECT_FALSE(source->isGrabbing());
    // One write of 1 by the start and one of 0 by the undo, in this order.
    EXPECT_THAT(sim().writesTo(TriggerNotification), ElementsAre(1, 0));
    EXPECT_EQ(paramsLocked(), 0);

    // With the script gone, the same source has to start normally, which shows that the failed
    // attempt left no half-open grab behind.
    sim().setCommandScript({});
    ASSERT_TRUE(source->startGrabbing());
    EXPECT_TRUE(isWhole(sendAndFetch()));
}

// The undo of a failed start and a plain stop tell a refused stop each in words of their own.
TEST_F(GrabTest, ARefusedStopIsToldApartInTheUndoOfAStart)
{
    openSource();
    // The script outlives the test's body: the closes of the fixture's teardown pass through it too.
    const auto refusesStart = std::make_shared<std::atomic<bool>>(true);
    sim().setCommandScript([refusesStart](const Sim::Command& command) {
        const bool isWrite = command.payload.size() >= 4;
        const bool refused = (*refusesStart && command.address() == Sim::Reg::AcquisitionStart) ||
                             command.address() == Sim::Reg::AcquisitionStop;
        return Sim::Reply{.status = isWrite && refused ? Sim::Status::Error : Sim::Status::Success};
    });
    // The log size is taken once, when the lambda is made, so each call returns everything written
    // since then, not since the last call.
    const auto logSince = [before = readFile("state/qxsdk/qxsdk.log").size()] {
        return readFile("state/qxsdk/qxsdk.log").substr(before);
    };

    EXPECT_FALSE(source->startGrabbing());
    const std::string undo = logSince();
    // The two messages differ only at the end, with a full stop in the undo and a space in the
    // plain stop. The check for the absence of the second one makes the later match meaningful,
    // because that match searches the undo's text as well.
    EXPECT_THAT(undo, testing::HasSubstr("] stop acquisition failed maybe device offline.\n"));
    EXPECT_THAT(undo, testing::Not(testing::HasSubstr("offline \n")));

    *refusesStart = false;
    ASSERT_TRUE(source->startGrabbing());
    source->stopGrabbing();
    EXPECT_THAT(logSince(), testing::HasSubstr("] stop acquisition failed maybe device offline \n"));
}

TEST_F(GrabTest, ParallelFetchesShareExactlyTheFirstFramesOfALimit)
{
    openSource({.triggered = true});
    // The strategy asks for the latest image, yet the limit has to yield the first three blocks:
    // of the 7 sent, 4 to 7 must reach nobody.
    ASSERT_TRUE(source->startGrabbing(3, grabStrategyLatestImage));
    const auto fetchAll = [this] {
        std::set<uint64_t> blocks;
        // The loop ends at the first failed fetch, so every thread sees the limit reached by
        // itself or by another.
        for (Frame frame; source->getFrame(frame, LongWait);)
            blocks.insert(frame.getBlockId());
        return blocks;
    };
    std::future<std::set<uint64_t>> fetchers[6];
    for (auto& fetcher : fetchers)
        fetcher = std::async(std::launch::async, fetchAll);
    sim().sendFrames(7);

    std::set<uint64_t> blocks;
    for (auto& fetcher : fetchers)
        blocks.merge(fetcher.get());
    EXPECT_THAT(blocks, ElementsAre(1, 2, 3));
    // Six threads run into the limit, but the camera is stopped once.
    EXPECT_THAT(sim().writesTo(Sim::Reg::AcquisitionStop), ElementsAre(1));

    ASSERT_TRUE(source->stopGrabbing());
    // The count of the old limit must not carry over: a new grab with a limit of 1 still delivers
    // its frame.
    ASSERT_TRUE(source->startGrabbing(1));
    EXPECT_TRUE(isWhole(sendAndFetch()));
}

TEST_F(GrabTest, StopAndCloseWakeEveryBlockedFetch)
{
    openSource({.triggered = true});
    ASSERT_TRUE(source->startGrabbing(2)); // so that the third waits for the other two, and not in the stream
    std::future<bool> fetches[] = {blockedFetch(), blockedFetch(), blockedFetch()};
    EXPECT_TRUE(source->stopGrabbing());
    // Each woken fetch reports failure, as no frame was ever sent.
    for (auto& blocked : fetches)
        EXPECT_FALSE(blocked.get());

    // No limit this time, so the one fetch waits for a frame and it is the close that has to wake
    // it.
    ASSERT_TRUE(source->startGrabbing());
    auto blocked = blockedFetch();
    EXPECT_TRUE(camera->disConnect());
    EXPECT_FALSE(blocked.get());
}

TEST_F(GrabTest, SourceKeepsItsBufferCountAcrossAReconnect)
{
    constexpr uint32_t count = 40;
    openSource({.width = 64, .height = 16, .triggered = true});
    ASSERT_TRUE(source->setBufferCount(count));
    ASSERT_TRUE(source->startGrabbing());
    // Disconnected in the middle of the grab, without a stop, so the source is left with a stream
    // that has gone.
    ASSERT_TRUE(camera->disConnect());

    Frame frame;
    StreamStatisticsInfo statistics;
    EXPECT_TRUE(failsWith(source->getFrame(frame, LongWait), 0x10000006));
    EXPECT_TRUE(failsWith(source->getStatisticsInfo(statistics), 0x10000002));
    // The stop fails because the camera is closed, and still the source no longer counts as
    // grabbing.
    EXPECT_FALSE(source->stopGrabbing());
    EXPECT_FALSE(source->isGrabbing());
    EXPECT_TRUE(failsWith(source->startGrabbing(), 0x10000002));

    ASSERT_TRUE(open());
    ASSERT_TRUE(source->startGrabbing());
    std::vector<Frame> held;
    // Holding 40 frames at once needs 40 buffers. The count is not set again after the reconnect,
    // so it must come from the source.
    while (held.size() < count)
        held.push_back(sendAndFetch());
}

TEST_F(GrabTest, SourceDroppedWhileFramesArriveStopsTheCamera)
{
    openSource({.frameRate = 0, .bitsPerSecond = 200'000'000});
    for (int round = 0; round < 5; ++round) {
        // Replaces the source of the round before, or in the first round the one from
        // openSource().
        source = std::make_unique<Source>(camera, 0);
        ASSERT_TRUE(source->startGrabbing());
        const Frame held = fetch();
        // Destroyed without a stop while frames are still coming in: the destructor has to stop
        // the camera, and the held frame must stay readable without its source.
        source.reset();
        EXPECT_FALSE(sim().isAcquiring());
        EXPECT_TRUE(isWhole(held));
    }
}

TEST_F(GrabTest, OtherSourcesOfTheChannelLeaveARunningGrabAlone)
{
    openSource({.triggered = true});
    auto outdated = std::make_unique<Source>(camera, 0);
    ASSERT_TRUE(outdated->startGrabbing());
    // The reconnect ends the grab of the outdated source, which is not told to stop, so it still
    // believes in a grab when it is destroyed below.
    ASSERT_TRUE(camera->disConnect() && open());
    ASSERT_TRUE(source->startGrabbing());

    // Its cleanup must not reach the newer grab on the same channel by stopping the camera or
    // unlocking the parameters.
    outdated.reset();
    EXPECT_TRUE(sim().isAcquiring());
    EXPECT_EQ(paramsLocked(), 1);

    Source second(camera, 0);
    // One grab per channel: the second source is refused while the first one runs and may start as
    // soon as that has stopped.
    EXPECT_FALSE(second.startGrabbing());
    EXPECT_TRUE(isWhole(sendAndFetch()));
    EXPECT_TRUE(source->stopGrabbing() && second.startGrabbing());
}

TEST_F(GrabTest, ManagerSharesAChannelsStreamUntilTheCameraCloses)
{
    connect();
    CStreamSourceManager& manager = *CStreamSourceManager::getInstance();
    Memory::TWeakPtr<CTLStreamWrap> first, second, missing;
    ASSERT_TRUE(manager.getTLStream(camera, first, 0));
    EXPECT_TRUE(failsWith(manager.getTLStream(camera, missing, 1), 0x2000000f));
    ASSERT_TRUE(manager.getTLStream(camera, second, 0));
    // The same object for the same channel, not a second stream beside the first.
    EXPECT_EQ(first.lock(), second.lock());
    EXPECT_NE(sim().peek(Sim::Reg::StreamPort), 0u);

    ASSERT_TRUE(camera->disConnect());
    // The test holds weak pointers only, so expiry shows that closing the camera released the
    // stream everywhere.
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(failsWith(manager.getTLStream(camera, first, 0), 0x10000002));
}

TEST_F(GrabTest, TraceDumpsFramesIntoTheCamerasOwnFolderOnly)
{
    openSource({.serialNumber = "S/../..", .userName = "left", .triggered = true});
    // The slashes of the serial number become underscores. Left as they are, "S/../.." would lead
    // out of the working folder.
    const std::string folder = "Debug_QXSDK_S_.._.._left";
    // Created up front, also because is_empty() throws on a path that does not exist.
    std::filesystem::create_directory(folder);
    ASSERT_TRUE(source->startGrabbing());
    sendAndFetch();
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, DUzEre::priorityTrace);
    const Frame frame = sendAndFetch();
    // Put back before the checks, so that a failed one does not leave the trace level on for later
    // tests.
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, DUzEre::priorityInfo);
    const std::string dump =
        readFile(folder + "/" + std::to_string(frame.getImageTimeStamp()) + "_S_.._.._BlockId_2.bin");
    // 76,800 bytes, the bare image at one byte per pixel with no header. It is block 2, since the
    // first frame was fetched at info level and left no file.
    EXPECT_EQ(dump.size(), 320u * 240);
    EXPECT_TRUE(Sim::matchesPattern(2, dump.data(), dump.size()));
}

/// What a start and a stop say, in their order: a camera that is gone is told only where its absence stops a step.
TEST_F(GrabTest, StartAndStopTellTheirStepsInTheirOrder)
{
    openSource({.serialNumber = "S1", .triggered = true});
    // Only the source remembers this camera, and not in a way that keeps it alive: after the reset
    // its calls find none.
    auto lost = CameraDestory::make<CInternalCamera>(new CInternalCamera::Impl(0, {}, {}));
    Source withoutCamera(lost, 0);
    lost.reset();
    Source withoutChannel(camera, 7);
    ASSERT_TRUE(source->startGrabbing());

    // The order of the rows matters, as each call starts from the state the last one left: the
    // grab begun above makes the first start fail, then one stop ends it and the next finds
    // nothing to do.
    const struct {
        const char* name;
        std::function<bool()> call;
        bool result;
        std::vector<std::string> said;
    } cases[] = {
        {"a second start",
         [&] { return source->startGrabbing(); },
         false,
         {"info Begin. SerialNumber=[S1]", "error stream is already grabing"}},
        {"a stop",
         [&] { return source->stopGrabbing(); },
         true,
         {"info Begin. SerialNumber=[S1]", "info End. SerialNumber=[S1]"}},
        {"a second stop",
         [&] { return source->stopGrabbing(); },
         true,
         {"info Begin. SerialNumber=[S1]", "info the stream has already stopped grabbing"}},
        {"a start without a camera",
         [&] { return withoutCamera.startGrabbing(); },
         false,
         {"info Begin.", "error cameralSptr is NULL", "error invalid pay load size", "error create buffer failed."}},
        {"a stop without a camera",
         [&] { return withoutCamera.stopGrabbing(); },
         true,
         {"info Begin.", "info the stream has already stopped grabbing"}},
        {"a start on a channel that the camera lacks",
         [&] { return withoutChannel.startGrabbing(); },
         false,
         {"info Begin. SerialNumber=[S1]", "error open TLStream failed", "error Get TLStream fail.",
          "error TL Stream is no longer exists", "error invalid pay load size", "error create buffer failed."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of what is expected, so the check passes only if the call
        // assigned its result.
        bool result = !c.result;
        const std::string log = logWhile(DUzEre::priorityInfo, [&] { result = c.call(); });
        std::vector<LoggedLine> lines = loggedLines(log, "");
        // Keeps the lines of the functions listed, so messages from other code running meanwhile
        // cannot upset the comparison.
        std::erase_if(lines, [](const LoggedLine& line) {
            static const std::set<std::string> steps = {"startGrabbingImpl", "stopGrabbingImpl", "openStream",
                                                        "createBuffer", "getPayloadFormat"};
            // The address of a stream that could not be opened differs from run to run.
            return !steps.contains(line.function) || line.text.starts_with("pStream:");
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(said(lines), c.said);
    }
}

/// A grab whose camera is gone cannot be stopped: each stop says so and fails, and the end of the source frees it.
TEST_F(GrabTest, AGrabWhoseCameraIsGoneStaysUntilTheSourceEnds)
{
    openSource({.serialNumber = "S1", .triggered = true});
    ASSERT_TRUE(source->startGrabbing());
    ASSERT_TRUE(camera->disConnect());
    rig.removeCamera(sim());
    CInternalSystem::CameraList cameras;
    // The camera is already gone from the rig, so this search makes the system let go of its own
    // reference. Together with the reset below that ends the object, which the assertion confirms.
    CInternalSystem::getInstance()->discovery(cameras, CInternalSystem::typeNic);
    const Memory::TWeakPtr<CInternalCamera> gone = camera;
    camera.reset();
    ASSERT_TRUE(gone.expired());

    // Both rounds expect the same two lines. If the first stop had ended the grab, the second
    // would say that it has already stopped.
    for (const char* stop : {"the first stop", "the second stop"}) {
        SCOPED_TRACE(stop);
        bool result = true;
        const std::string log = logWhile(DUzEre::priorityInfo, [&] { result = source->stopGrabbing(); });
        std::vector<LoggedLine> lines = loggedLines(log, "");
        std::erase_if(lines, [](const LoggedLine& line) { return line.function != "stopGrabbingImpl"; });
        EXPECT_FALSE(result);
        EXPECT_EQ(said(lines), (std::vector<std::string>{"info Begin.", "error cameralSptr is NULL"}));
    }
    EXPECT_FALSE(source->isGrabbing());
    // Destroying the source has to cope with a missing camera as well, since no stop could free
    // the grab before.
    source.reset();
}

} // namespace
