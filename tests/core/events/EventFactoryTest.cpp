/*
 * Drives the event factory with a fake device whose reports a test emits by hand, and checks what
 * subscribers receive. Attaching a callback to a Camera links the factory to the device's three
 * sources; a report emitted there is translated, and a Recorder keeps the resulting record.
 * Connection and stream records come through relay threads, so tests wait for them, while messages
 * are read straight after emit. The factory is shared by the whole process. Two devices with one
 * serial number count as the same camera, so attaching to the second takes down the bundle of the
 * first.
 */
#include "core/events/EventFactory.h"

#include "Recorder.h"
#include "core/LoggedLines.h"
#include "core/camera/TLDeviceWrap.h"
#include "support/LoggedLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>

namespace {

using namespace Korva;
using namespace Korva::GenICam;
using Device = Memory::TSharedPtr<CTLDeviceWrap>;

/// A device that reports whatever the test emits.
class ReportingDevice : public KRGenTL::ITLDevice {
public:
    ReportingDevice(std::string serialNumber, uint32_t type) : m_serialNumber(std::move(serialNumber)), m_type(type) {}

    // The object deletes itself, so it must be created with new and never live on the stack.
    void destroy() override { delete this; }
    Infra::CVersion getVersion() override { return {"Reporting", 0, 0, 1, "", __DATE__}; }
    std::string getName() override { return {}; }
    void getInformation(KRGenTL::CTLInfo& info) override
    {
        // The factory can tell cameras apart by this serial number; tests that replace a bundle
        // give two devices the same one.
        info = {{"Vendor", "V"}, {"Serial Number", m_serialNumber}};
    }
    bool getType(uint32_t& type) override { return type = m_type, true; }

    // Attaching needs a positive count to succeed, while detaching also succeeds with zero, which
    // is what remains after the last subscriber has gone.
    bool attachState(StateProc proc) override { return state.attach(proc) > 0; }
    bool detachState(StateProc proc, bool wait) override { return state.detach(proc, wait) >= 0; }
    bool attachEvent(EventProc proc) override { return message.attach(proc) > 0; }
    bool detachEvent(EventProc proc, bool wait) override { return message.detach(proc, wait) >= 0; }
    bool attachStreamEvent(StreamEventProc proc) override { return stream.attach(proc) > 0; }
    bool detachStreamEvent(StreamEventProc proc, bool wait) override { return stream.detach(proc, wait) >= 0; }
    void setStreamEventDemand(bool wanted) override { streamDemand = wanted; }

    TSubscribers<std::string> state{1};
    TSubscribers<KRGenTL::SEventParam> message{2};
    TSubscribers<KRGenTL::structStreamEventInfo> stream{1};
    // Starts as true, so a false seen later proves that the device was told.
    std::atomic<bool> streamDemand = true;

private:
    const std::string m_serialNumber;
    const uint32_t m_type;
};

struct Camera {
    explicit Camera(const char* serialNumber, uint32_t type = CameraTypes::typeU3v)
        : reports(new ReportingDevice(serialNumber, type)),
          device(Memory::makeShared<CTLDeviceWrap>(KRGenTL::TLDevicePtr(reports)))
    {}

    // Must stay declared before device: members are initialised in this order, and device's
    // initialiser reads the pointer. It owns nothing, so it may dangle once device has been reset.
    ReportingDevice* reports;
    Device device;
};

CEventFactory& factory()
{
    return *CEventFactory::getInstance();
}

TEST(EventFactory, TranslatesTheReportsOfADevice)
{
    const Camera camera("A");
    Recorder<SConnectArg> connection;
    Recorder<SStreamArg> stream;
    ASSERT_TRUE(factory().attach(camera.device, connection.proc()));
    // Attaching a callback that is already there succeeds but adds nothing: with two
    // subscriptions, the second record below would be offLine again.
    ASSERT_TRUE(factory().attach(camera.device, connection.proc()));
    ASSERT_TRUE(factory().attach(camera.device, stream.proc()));

    // Only the exact texts "disconnected" and "connected" become records. The capital letter, the
    // empty text and the trailing space are passed over, so five reports give two records.
    for (const char* text : {"Connected", "disconnected", "", "connected ", "connected"})
        camera.reports->state.emit(text);
    ASSERT_TRUE(connection.receives(2));
    EXPECT_EQ(connection.records()[0].event, SConnectArg::offLine);
    EXPECT_EQ(connection.records()[1].event, SConnectArg::onLine);

    // The two status fields are easy to swap: streamEvent 5 arrives as streamEventStatus, and
    // status 7 arrives as status.
    camera.reports->stream.emit(
        {.kind = 99, .streamEvent = 5, .channel = 1, .blockId = 12, .timeStamp = 34, .status = 7});
    ASSERT_TRUE(stream.receives(1));
    const SStreamArg event = stream.records()[0];
    EXPECT_EQ(std::tie(event.channel, event.blockID, event.timestamp, event.streamEventStatus, event.status),
              std::tuple(1u, 12u, 34u, 5u, 7u));
}

TEST(EventFactory, WorkForTheThreadOfTheConnectionEventsRunsThereInTurnWithThem)
{
    const Camera camera("W");
    EXPECT_FALSE(factory().runOnConnectionThread(camera.device, [] {})) << "nobody subscribed: there is no thread";
    Recorder<SConnectArg> connection;
    ASSERT_TRUE(factory().attach(camera.device, connection.proc()));

    // Shared with the queued work, which may still run after a failed assertion has ended the
    // test.
    const auto seenBefore = std::make_shared<std::promise<size_t>>();
    camera.reports->state.emit("disconnected");
    // The work is queued between the two reports, so it must find one record: "disconnected" has
    // been delivered and "connected" has not. The copied recorder shares its records with the
    // original, so the count is the live one.
    ASSERT_TRUE(factory().runOnConnectionThread(
        camera.device, [connection, seenBefore] { seenBefore->set_value(connection.records().size()); }));
    camera.reports->state.emit("connected");
    std::future<size_t> seen = seenBefore->get_future();
    ASSERT_EQ(seen.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(seen.get(), 1u);
    EXPECT_TRUE(connection.receives(2));
}

// Records that come faster than a subscriber takes them fill the queue and are dropped, but work is not.
TEST(EventFactory, WorkForTheThreadOfTheConnectionEventsIsQueuedAlsoWhenRecordsFillTheQueue)
{
    const Camera camera("Q");
    const auto entered = std::make_shared<std::promise<void>>();
    const auto release = std::make_shared<std::promise<void>>();
    const std::shared_future<void> released = release->get_future().share();
    // The callback runs again for later records, and a second set_value on the same promise would
    // throw, so only the first call signals and blocks.
    const auto once = std::make_shared<std::once_flag>();
    // Captures by value, so the shared state lives as long as the subscription does. Inside
    // call_once a capture by reference is enough, because that lambda ends before the callback
    // returns.
    const Infra::TFunction1<void, const SConnectArg&> stuck = [=](const SConnectArg&) {
        std::call_once(*once, [&] {
            entered->set_value();
            released.wait();
        });
    };
    ASSERT_TRUE(factory().attach(camera.device, stuck));
    camera.reports->state.emit("disconnected");
    // Waits until the relay thread is stuck in the callback; reports emitted before that could
    // still be drained from the queue.
    ASSERT_EQ(entered->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    for (int i = 0; i < 1100; ++i)
        camera.reports->state.emit(i % 2 == 0 ? "connected" : "disconnected");

    const auto ran = std::make_shared<std::promise<void>>();
    // Accepted although the thread is still blocked and the queue is full. That it also runs can
    // be checked only after the release below.
    EXPECT_TRUE(factory().runOnConnectionThread(camera.device, [ran] { ran->set_value(); }));
    // Must come before the wait for ran, because the work sits behind the blocked callback on the
    // same thread.
    release->set_value();
    EXPECT_EQ(ran->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    factory().detach(camera.device, stuck);
}

TEST(EventFactory, TheFirstSubscriptionOfAnyKindListensToAllOfTheDevicesReports)
{
    const Camera camera("F");
    Recorder<SConnectArg> connection;
    ASSERT_TRUE(factory().attach(camera.device, connection.proc()));
    // One connection subscription puts one callback on each of the state, stream and message
    // sources.
    EXPECT_EQ(
        std::tuple(camera.reports->state.count(), camera.reports->stream.count(), camera.reports->message.count()),
        std::tuple(1, 1, 1));

    Recorder<SStreamArg> stream;
    ASSERT_TRUE(factory().attach(camera.device, stream.proc()));
    // Still one: the stream subscriber joins the link that the connection subscription made, and
    // the device is not attached to again.
    EXPECT_EQ(camera.reports->stream.count(), 1);
    camera.reports->stream.emit({.streamEvent = 5, .blockId = 3});
    ASSERT_TRUE(stream.receives(1));
}

TEST(EventFactory, TheDeviceIsToldWhetherItsStreamEventsHaveASubscriber)
{
    const Camera camera("G");
    Recorder<SConnectArg> connection;
    Recorder<SStreamArg> first, second;
    const auto demand = [&] { return camera.reports->streamDemand.load(); };
    // Returns a closure and does not attach yet, so the table below can be built first and each
    // change happens in its turn. The recorder is held by reference and must outlive the table.
    const auto attach = [&](auto& recorder) {
        return [&camera, &subscriber = recorder] { return factory().attach(camera.device, subscriber.proc()); };
    };
    const auto detach = [&](auto& recorder) {
        return [&camera, &subscriber = recorder] { return factory().detach(camera.device, subscriber.proc()); };
    };
    struct Step {
        const char* what;
        std::function<bool()> change;
        bool accepted;
        bool wanted; ///< what the device is told afterwards
    };
    // The rows build on each other, each starting from the subscriptions the row before left. With
    // first and second attached, removing first leaves second, so demand stays true; removing
    // first again is refused and changes nothing; removing second brings demand to false.
    const Step steps[] = {
        {"a connection subscription", attach(connection), true, false},
        {"a stream subscription", attach(first), true, true},
        {"a second one", attach(second), true, true},
        {"the first one gone", detach(first), true, true},
        {"the first one again", detach(first), false, true},
        {"the last one gone", detach(second), true, false},
        // Another kind of subscription changes nothing.
        {"the connection subscription gone", detach(connection), true, false},
        {"the connection subscription back", attach(connection), true, false},
        {"a stream subscription again", attach(second), true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Stops at the first wrong result, since the later rows would start from a different
        // state.
        ASSERT_EQ(step.change(), step.accepted);
        EXPECT_EQ(demand(), step.wanted);
    }

    // A stream subscription that is the camera's first makes the bundle and is counted by it.
    const Camera alone("H");
    Recorder<SStreamArg> only;
    ASSERT_TRUE(factory().attach(alone.device, only.proc()));
    EXPECT_TRUE(alone.reports->streamDemand.load());
    alone.reports->stream.emit({.streamEvent = 5, .blockId = 4});
    ASSERT_TRUE(only.receives(1));
    ASSERT_TRUE(factory().detach(alone.device, only.proc()));
    EXPECT_FALSE(alone.reports->streamDemand.load());
}

TEST(EventFactory, EventDataStartBehindTheHeaderAndNeverExceedTheEvent)
{
    struct Case {
        uint32_t type, eventSize, offset, length;
    };
    const uint8_t bytes[40] = {};
    // With a header of 16 bytes, a GigE event of 40 gives offset 16 and length 24. An event of 8
    // is shorter than the header, so the offset is held at 8 and the length is 0 instead of
    // wrapping around. For U3V the header is not skipped, so all 40 bytes are data.
    for (const Case& test : {Case{CameraTypes::typeGige, 40, 16, 24}, Case{CameraTypes::typeGige, 8, 8, 0},
                             Case{CameraTypes::typeU3v, 40, 0, 40}}) {
        const Camera camera("B", test.type);
        Recorder<SMsgEventArg> events;
        ASSERT_TRUE(factory().attach(camera.device, events.proc()));
        camera.reports->message.emit({.data = bytes, .eventSize = test.eventSize, .headerSize = 16});
        // There is no wait here, so the message must have been delivered by the time emit returns.
        // The pointer is compared, not the bytes: the data are handed on in place and are not
        // copied.
        EXPECT_EQ(events.records().at(0).eventData, bytes + test.offset);
        EXPECT_EQ(events.records().at(0).eventDataLen, test.length);
    }
}

/// A device that reports on after its wrapper has gone reaches nobody: each of its message sources says so instead.
TEST(EventFactory, AMessageOfADeviceWhoseWrapperIsGoneIsNotDelivered)
{
    const uint8_t bytes[40] = {};
    // The second number is how often one message is answered with the log line: twice for GigE,
    // once for U3V.
    for (const auto& [type, lines] : {std::pair{CameraTypes::typeGige, 2}, std::pair{CameraTypes::typeU3v, 1}}) {
        SCOPED_TRACE(type);
        auto* reports = new ReportingDevice("M", type);
        // The transport's hold on its device outlives the wrapper.
        const KRGenTL::TLDevicePtr held(reports);
        Device device = Memory::makeShared<CTLDeviceWrap>(held);
        Recorder<SMsgEventArg> events;
        Recorder<SMsgChannelArg> channel;
        ASSERT_TRUE(factory().attach(device, events.proc()));
        ASSERT_TRUE(factory().attach(device, channel.proc()));
        // A weak reference, which shows when the wrapper is really gone without keeping it alive.
        const CEventFactory::DeviceRef reference = device;
        device.reset();
        // A poll of the factory's may hold the wrapper for the length of its pass.
        ASSERT_TRUE(eventually([&] { return reference.expired(); }));

        const std::string log = logWhile(
            DUzEre::priorityInfo, [&] { reports->message.emit({.data = bytes, .eventSize = 40, .headerSize = 16}); });
        EXPECT_EQ(said(loggedLines(log, "device invalid.")), std::vector<std::string>(lines, "error device invalid."));
        EXPECT_TRUE(events.records().empty());
        EXPECT_TRUE(channel.records().empty());
    }
}

TEST(EventFactory, VanishedDevicesDoNotDisturbTheOthers)
{
    std::vector<Camera> cameras;
    Recorder<SConnectArg> recorders[11];
    for (const char* serialNumber : {"C0", "C1", "C2", "C3", "C4", "C5"})
        ASSERT_TRUE(factory().attach(cameras.emplace_back(serialNumber).device, recorders[0].proc()));
    // Taken while the wrapper is still alive, to have a reference to a device that has vanished
    // when attaching below.
    const CEventFactory::DeviceRef vanished = cameras[1].device;
    for (const size_t index : {1, 3, 4})
        cameras[index].device.reset();

    // Recorder 0 is already attached to this camera, so recorders 1 to 9 bring it to ten
    // subscribers. The eleventh, recorder 10, is refused.
    for (int index = 1; index < 10; ++index)
        EXPECT_TRUE(factory().attach(cameras[5].device, recorders[index].proc()));
    EXPECT_FALSE(factory().attach(cameras[5].device, recorders[10].proc()));
    EXPECT_FALSE(factory().attach(vanished, recorders[0].proc()));
    for (const size_t index : {0, 2, 5}) {
        EXPECT_TRUE(factory().detach(cameras[index].device, recorders[0].proc()));
        // The first detach has removed the callback, so a repeat finds nothing and reports false.
        EXPECT_FALSE(factory().detach(cameras[index].device, recorders[0].proc()));
    }
}

/// A bundle's relay threads end when it goes: with their end line while its device lives, and with "device invalid."
/// in its place once the device is gone.
TEST(EventFactory, TheRelaysOfABundleTellWhetherItsDeviceWasStillThere)
{
    const std::vector<std::string> ended = {"info StreamEvt::streamEvtTranspondThread end.",
                                            "info CLinkEvt::cameraStateThread end."};
    // Both threads, and each of the four sources as it goes.
    const std::vector<std::string> invalid(6, "error device invalid.");
    for (const bool vanishes : {false, true}) {
        SCOPED_TRACE(vanishes ? "vanished" : "replaced");
        // The shared serial number is what lets an attach to the second device take down the
        // bundle of the first.
        Camera before("H"), after("H");
        Recorder<SConnectArg> connection;
        Recorder<SStreamArg> stream;
        ASSERT_TRUE(factory().attach(before.device, connection.proc()));
        ASSERT_TRUE(factory().attach(before.device, stream.proc()));
        const CEventFactory::DeviceRef reference = before.device;
        // The bundles of devices that other tests let go are taken down first.
        factory().attach(CEventFactory::DeviceRef(), connection.proc());
        // A thread that is stopped before it has run at all says nothing.
        before.reports->state.emit("connected");
        before.reports->stream.emit({});
        ASSERT_TRUE(connection.receives(1) && stream.receives(1));

        const std::vector<std::string>& expected = vanishes ? invalid : ended;
        const std::string told = vanishes ? "device invalid." : " end.";
        const std::string log = logWhile(DUzEre::priorityInfo, [&] {
            if (vanishes) {
                before.device.reset();
                // A failed ASSERT leaves only this lambda, so the comparisons after logWhile still
                // run.
                ASSERT_TRUE(eventually([&] { return reference.expired(); }));
                // Refused because the device is gone, but the call still makes the factory take
                // down the bundles of vanished devices, which produces the expected lines.
                EXPECT_FALSE(factory().attach(reference, connection.proc()));
            } else {
                EXPECT_TRUE(factory().attach(after.device, connection.proc()));
            }
            // A pass of the factory's threads may hold the bundle a little longer, and take it down at its end.
            eventually([&] { return loggedLines(readFile("lines.log"), told).size() >= expected.size(); });
        });
        EXPECT_EQ(said(loggedLines(log, told)), expected);
        // The two endings exclude each other: a bundle that logs one kind of line must log none of
        // the other.
        EXPECT_TRUE(loggedLines(log, vanishes ? " end." : "device invalid.").empty());
    }
}

TEST(EventFactory, SubscriberMayReplaceTheBundleThatIsCallingIt)
{
    const Camera before("D"), after("D");
    Recorder<SConnectArg> connection;
    std::promise<bool> moved;
    // Runs on a thread of the bundle that its own attach replaces, so taking the bundle down must
    // not wait for this callback to return. The locals are captured by reference, which holds
    // because the test waits for moved.
    ASSERT_TRUE(factory().attach<SConnectArg>(before.device, [&](const SConnectArg&) {
        moved.set_value(factory().attach(after.device, connection.proc()));
    }));
    before.reports->state.emit("connected");
    ASSERT_TRUE(moved.get_future().get());

    // The replaced bundle has let go of all three sources of the old device.
    EXPECT_EQ(before.reports->state.count() + before.reports->stream.count() + before.reports->message.count(), 0);
    after.reports->state.emit("disconnected");
    EXPECT_TRUE(connection.receives(1));
}

TEST(EventFactory, SubscriberMaySubscribeWhileItsBundleIsBeingReplaced)
{
    const Camera before("E"), after("E");
    Recorder<SStreamArg> first, second;
    std::promise<void> entered;
    std::atomic<bool> subscribed = false;
    // Holds the relay thread until the attach below has taken the bundle off the old device, then
    // subscribes in the middle of that replacement. If attach kept a lock that this second call
    // needs while it waits for the callback, both would block for good.
    ASSERT_TRUE(factory().attach<SConnectArg>(before.device, [&](const SConnectArg&) {
        entered.set_value();
        eventually([&] { return before.reports->state.count() == 0; });
        subscribed = factory().attach(after.device, second.proc());
    }));
    before.reports->state.emit("connected");
    // Without this wait the replacement could start before the callback is running, and the
    // overlap would not be tested.
    entered.get_future().wait();

    EXPECT_TRUE(factory().attach(after.device, first.proc()));
    // Read without waiting, so the attach above must return only after the callback of the old
    // bundle has finished.
    EXPECT_TRUE(subscribed);
}

// Runs in the child process of the death test and reports its result through the exit code.
void shutDownFromASubscriberWithAQueueOfNoCapacity()
{
    const Camera camera("F");
    std::promise<void> done;
    factory().attach<SConnectArg>(camera.device, [&](const SConnectArg&) {
        // Set before the shutdown, so the shutdown must work without any room in the queue.
        factory().setMaxEventMsgQSize(0);
        factory().shutdown();
        done.set_value();
    });
    camera.reports->state.emit("connected");
    done.get_future().wait();
    // Exit code 0 means that an attach after the shutdown was refused. _Exit skips the destructors
    // of static objects, so nothing but this result decides how the process ends.
    std::_Exit(factory().attach(camera.device, Recorder<SStreamArg>().proc()) ? 1 : 0);
}

TEST(EventFactoryDeathTest, ShutdownEndsWhoeverCallsIt)
{
    // This style runs the test program anew for the child instead of continuing a fork, so threads
    // left by earlier tests are not involved. The shutdown also stays in the child and spares the
    // factory of the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(shutDownFromASubscriberWithAQueueOfNoCapacity(), testing::ExitedWithCode(0), "");
}

} // namespace
