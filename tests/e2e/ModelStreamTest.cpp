/*
 * Streams frames from a simulated camera and checks how they reach an application: polled with
 * getFrame, handed to an attached callback, or announced to event subscribers. The fixture tests
 * open the camera with connect, then make a stream source on it and start grabbing. Images are
 * compared with the simulation's pattern for their block ID. The last test runs the C++ example as
 * a process of its own and judges it by its exit status and output.
 */
#include "e2e/ModelFixture.h"
#include "support/CameraProgram.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>

using namespace Korva;
using namespace Korva::GenICam;

using ModelStream = ModelFixture;

namespace {

// The size, 320 * 240 = 76800 bytes, is compared first, so that the pattern is checked over a
// whole image only.
bool isExact(const CFrame& frame)
{
    return frame.getImageSize() == 320 * 240 &&
           Sim::matchesPattern(frame.getBlockId(), frame.getImage(), frame.getImageSize());
}

} // namespace

TEST_F(ModelStream, TriggeredFramesArePolledCountedAndOutliveTheirSource)
{
    const Sim::Camera& simulated = connect({.triggered = true});
    IStreamSourcePtr stream = system.createStreamSource(camera);
    CFrame frame;
    // Not grabbing yet: with a timeout of 0, the poll fails at once.
    EXPECT_FALSE(stream->getFrame(frame, 0));
    EXPECT_TRUE(stream->setMaxResendRequestRetryByPacket(3)) << "an application reaches it through the interface";
    ASSERT_TRUE(stream->setBufferCount(3) && stream->startGrabbing() && stream->isGrabbing());
    EXPECT_FALSE(stream->setBufferCount(4));

    CCmdNode trigger = system.createAcquisitionControl(camera)->triggerSoftware();
    // Five frames pass through three buffers, so buffers have to come round again while `frame`
    // still holds the image before.
    for (uint64_t blockId = 1; blockId <= 5; ++blockId) {
        ASSERT_TRUE(trigger.execute() && stream->getFrame(frame, 20000));
        EXPECT_EQ(frame.getBlockId(), blockId);
        EXPECT_TRUE(isExact(frame));
    }
    StreamStatisticsInfo statistics{};
    EXPECT_TRUE(stream->getStatisticsInfo(statistics));
    EXPECT_EQ(statistics.gige.imageReceived, 5u);

    // Dropping the only reference has to end the acquisition without a stopGrabbing. The fifth
    // frame is then checked again, with its source gone and the camera closed.
    stream.reset();
    EXPECT_FALSE(simulated.isAcquiring());
    EXPECT_TRUE(camera->disConnect());
    EXPECT_TRUE(isExact(frame));
}

TEST_F(ModelStream, AFrameCallbackGetsItsUserPointerAndMayDropItsOwnSource)
{
    const Sim::Camera& simulated = connect({.triggered = true});
    IStreamSourcePtr stream = system.createStreamSource(camera);
    // The callback waits for mayDrop before it resets `stream`, because the main thread still
    // calls through that pointer until the trigger has been executed.
    std::atomic<bool> mayDrop = false, dropped = false;
    const IStreamSource::ProcEx onFrame = [&](const CFrame& frame, const void* user) {
        EXPECT_EQ(user, &dropped);
        EXPECT_TRUE(eventually([&] { return mayDrop.load(); }));
        stream.reset();
        EXPECT_TRUE(isExact(frame));
        dropped = true;
    };
    ASSERT_TRUE(stream->attachGrabbingEx(onFrame, &dropped));
    EXPECT_FALSE(stream->attachGrabbingEx(onFrame, &dropped));
    ASSERT_TRUE(stream->startGrabbing() && CCmdNode(camera, "TriggerSoftware").execute());
    mayDrop = true;

    // The callback refers to locals of this test, so they must not go out of scope before it is
    // through.
    ASSERT_TRUE(eventually([&] { return dropped.load(); }));
    EXPECT_TRUE(eventually([&] { return !simulated.isAcquiring(); }));
}

TEST_F(ModelStream, EachKindOfEventReachesItsSubscriber)
{
    // Shared with the callbacks, which may still be running when they are unsubscribed.
    struct Seen {
        std::atomic<bool> width, frame, channelEvent, eventBytes, offline;
    };
    const auto seen = std::make_shared<Seen>();
    const IEventSubscribe::Proc<SParamUpdataArg> onUpdate = [seen](const SParamUpdataArg& arg) {
        if (std::ranges::count(arg.paramNamesList, Infra::CString("Width")) != 0)
            seen->width = true;
    };
    const IEventSubscribe::Proc<SStreamArg> onStream = [seen](const SStreamArg&) { seen->frame = true; };
    const IEventSubscribe::Proc<SMsgChannelArg> onChannel = [seen](const SMsgChannelArg& arg) {
        // Assigned, not just set: a later message with another event ID would turn the flag back
        // to false.
        seen->channelEvent = arg.eventID == Sim::EventId::Test;
    };
    const IEventSubscribe::Proc<SMsgEventArg> onBytes = [seen](const SMsgEventArg&) { seen->eventBytes = true; };
    const IEventSubscribe::ProcEx<SConnectArg> onConnection = [seen](const SConnectArg& arg, void* user) {
        seen->offline = arg.event == SConnectArg::offLine && user == seen.get();
    };

    Sim::Camera& simulated = connect();
    const IEventSubscribePtr events = system.createEventSubscribe(camera);
    ASSERT_TRUE(events->subscribeParamUpdate(onUpdate) && events->subscribeStreamArg(onStream) &&
                events->subscribeMsgChannel(onChannel) && events->subscribeMsgEvent(onBytes) &&
                events->subscribeConnectArgsEx(onConnection, seen.get()));

    ASSERT_TRUE(CIntNode(camera, "Width").setValue(64));
    EXPECT_TRUE(eventually([&] { return seen->width.load(); }));

    // One event has to reach both subscribers, the one for message channels and the one for event
    // bytes.
    ASSERT_TRUE(simulated.sendEvent({.data = {1, 2, 3, 4}}));
    EXPECT_TRUE(eventually([&] { return seen->channelEvent && seen->eventBytes; }));

    const IStreamSourcePtr stream = system.createStreamSource(camera);
    CFrame frame;
    ASSERT_TRUE(stream->startGrabbing() && stream->getFrame(frame, 20000));
    EXPECT_TRUE(eventually([&] { return seen->frame.load(); }));
    EXPECT_TRUE(stream->stopGrabbing());

    // The connection's subscription stays, since the restart below is what it has to report.
    EXPECT_TRUE(events->unsubscribeParamUpdate(onUpdate) && events->unsubscribeStreamArg(onStream) &&
                events->unsubscribeMsgChannel(onChannel) && events->unsubscribeMsgEvent(onBytes));
    simulated.restart();
    EXPECT_TRUE(eventually([&] { return seen->offline.load(); }));
    EXPECT_FALSE(camera->isConnected());
    EXPECT_TRUE(events->unsubscribeConnectArgsEx(onConnection, seen.get()));
}

TEST(CppExample, GrabsTenFramesAndClosesTheCamera)
{
    const std::string example = "timeout 100 " + buildPath("examples/grab_cpp") + " 2>&1";
    // Run before there is a rig, so that the example finds no camera and exits with 1.
    const CommandResult alone = runCommand(example);
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.output, ExampleFoundNoCamera);

    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    const CommandResult result = runCameraProgram(camera, example);
    EXPECT_EQ(result.status, 0);
    // The expression has to match the whole output, so an eleventh frame or a stray error message
    // fails it too.
    EXPECT_THAT(result.output, testing::MatchesRegex("QXSDK SimCam, serial number SIM0001\n"
                                                     "(Frame [0-9]+: 320 x 240, 76800 bytes\n){10}"));
    EXPECT_FALSE(camera.isControlled());
}
