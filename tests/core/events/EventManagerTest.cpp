/*
 * Runs the event manager against a simulated camera, from subscribing to the records that reach a
 * callback. The simulator sends events, drops commands or shows its registers, while the tests
 * watch features, recorders and the message port. Each call of events() makes a new manager for
 * the current camera, so subscriptions belong to the camera and not to the manager object. The
 * last tests cover the variants that take a user pointer, including unsubscribing while events
 * keep pouring in.
 */
#include "core/events/InternalEventManager.h"

#include "Recorder.h"
#include "core/acquisition/StreamFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

namespace {

using namespace Korva;
using namespace Korva::GenICam;
using testing::ElementsAre;

class EventManagerTest : public StreamFixture {
protected:
    CInternalEventManager events() { return CInternalEventManager(camera); }

    // One update can carry several names, so each list is searched, with the names compared as
    // plain strings.
    bool heardOf(const std::string& name) const
    {
        return std::ranges::any_of(updates.records(), [&](const SParamUpdataArg& update) {
            return std::ranges::count(update.paramNamesList, name, &Infra::CString::str) > 0;
        });
    }

    Recorder<SParamUpdataArg> updates;
};

// The counter comes in through the user pointer, so one function can serve several subscriptions
// and count them apart.
void countForUser(const SMsgChannelArg&, void* counter)
{
    ++*static_cast<std::atomic<int>*>(counter);
}

TEST_F(EventManagerTest, EventChangesItsFeatureAndReachesItsSubscribers)
{
    connect();
    const CInternalParameterNode value = feature("EventTestValue");
    Recorder<SMsgChannelArg> messages;
    std::promise<std::pair<int64_t, Sim::Bytes>> seen;
    // Reads the feature inside the callback, which shows that the event's data are already in the
    // feature when subscribers are called. The promise can be set only once, and the test sends
    // one event.
    const CInternalEventManager::Proc<SMsgEventArg> onData = [&](const SMsgEventArg& event) {
        int64_t number = 0;
        value.getIntValue(number);
        seen.set_value({number, {event.eventData, event.eventData + event.eventDataLen}});
    };
    ASSERT_TRUE(events().subscribeParamUpdate(updates.proc()));
    // Parameter updates alone leave the message port closed; it is opened for message
    // subscriptions.
    EXPECT_EQ(sim().peek(Sim::Reg::MessagePort), 0u);
    ASSERT_TRUE(events().subscribeMsgChannel(messages.proc()));
    ASSERT_TRUE(events().subscribeMsgEvent(onData));

    ASSERT_TRUE(sim().sendEvent({.blockId = 9, .timestamp = 1234, .data = {0, 0, 1, 2}, .channel = 0}));
    const auto [number, data] = seen.get_future().get();
    // The bytes 0, 0, 1, 2 read with the high byte first give 0x0102, which is 258.
    EXPECT_EQ(number, 0x0102);
    EXPECT_THAT(data, ElementsAre(0, 0, 1, 2));
    // Only the data callback has been waited for, so the channel record must have been delivered
    // before it.
    const SMsgChannelArg message = messages.records().at(0);
    EXPECT_EQ(std::tie(message.eventID, message.channelID, message.blockID, message.timestamp),
              std::tuple(Sim::EventId::Test, 0, 9u, 1234u));
    EXPECT_TRUE(std::ranges::any_of(updates.records(), [](auto& update) { return update.paramNamesList.empty(); }));
    EXPECT_TRUE(eventually([&] { return heardOf("EventTestValue"); }));

    ASSERT_TRUE(events().unsubscribeMsgChannel(messages.proc()));
    // The port stays open while the other message subscription remains, and goes back to 0 with
    // the last one.
    EXPECT_NE(sim().peek(Sim::Reg::MessagePort), 0u);
    ASSERT_TRUE(events().unsubscribeMsgEvent(onData));
    EXPECT_EQ(sim().peek(Sim::Reg::MessagePort), 0u);
}

TEST_F(EventManagerTest, WritesAndPollsAreReportedWhileTheQueueHasRoom)
{
    connect({.extraNodes = "<IntReg Name=\"Polled\"><Address>0x51000210</Address><Length>4</Length>"
                           "<AccessMode>RO</AccessMode><pPort>Device</pPort><PollingTime>100</PollingTime>"
                           "<Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>"});
    ASSERT_TRUE(feature("Polled").isValid());
    ASSERT_TRUE(events().subscribeParamUpdate(updates.proc()));

    // With no room in the queue, the report of the next write is dropped, though the write itself
    // succeeds.
    events().setMaxEventMsgQSize(0);
    ASSERT_TRUE(feature("BlackLevel").setIntValue(1));
    events().setMaxEventMsgQSize(-1);
    ASSERT_TRUE(feature("Width").setIntValue(64));
    // Updates keep their order, so once Width has been heard of, a report of BlackLevel would have
    // been there too.
    ASSERT_TRUE(eventually([&] { return heardOf("Width"); }));
    EXPECT_FALSE(heardOf("BlackLevel"));

    camera->setPollingTimeUpdateParamSwitch(true);
    EXPECT_TRUE(eventually([&] { return heardOf("Polled"); }));
}

TEST_F(EventManagerTest, FramesAndTheLossOfTheCameraAreReported)
{
    openSource({.triggered = true});
    Recorder<SStreamArg> stream;
    Recorder<SConnectArg> connection;
    ASSERT_TRUE(events().subscribeStreamArg(stream.proc()));
    ASSERT_TRUE(events().subscribeConnectArgs(connection.proc()));

    ASSERT_TRUE(source->startGrabbing());
    const Frame frame = sendAndFetch();
    ASSERT_TRUE(stream.receives(1));
    EXPECT_EQ(stream.records()[0].streamEventStatus, SStreamArg::streamEventNormal);
    EXPECT_EQ(stream.records()[0].timestamp, frame.getImageTimeStamp());

    // Must be written while the camera still answers, since the script below ignores every
    // command.
    ASSERT_TRUE(feature("GevHeartbeatTimeout").setIntValue(1000));
    sim().setCommandScript([](const Sim::Command&) { return Sim::Reply{.ignore = true}; });
    ASSERT_TRUE(connection.receives(1));
    EXPECT_EQ(connection.records()[0].event, SConnectArg::offLine);

    // A stop does not wait for answers that will not come.
    sim().clearLog();
    EXPECT_TRUE(source->stopGrabbing());
    EXPECT_FALSE(source->isGrabbing());
    // Holds for an empty list too: accesses to the privilege register may go on, but no command to
    // any other address may be sent.
    EXPECT_THAT(sim().commands(), testing::Each(testing::Property(&Sim::Command::address, Sim::Reg::Privilege)));
}

TEST_F(EventManagerTest, PairOfCallbackAndUserServesOneCameraAtATime)
{
    connect();
    // Built before the second connect, so it keeps the first camera, while events() uses the
    // camera connected last.
    CInternalEventManager other(camera);
    connect();
    static std::atomic<int> counts[2];
    EXPECT_FALSE(CInternalEventManager(nullptr).subscribeMsgChannelEx(countForUser, &counts[0]));
    ASSERT_TRUE(events().subscribeMsgChannelEx(countForUser, &counts[0]));
    // The same function with another user is a pair of its own, so both counters can be subscribed
    // at once.
    ASSERT_TRUE(events().subscribeMsgChannelEx(countForUser, &counts[1]));
    // The pair is taken by the other camera: this one can neither subscribe it nor remove it.
    EXPECT_FALSE(other.subscribeMsgChannelEx(countForUser, &counts[0]));
    EXPECT_FALSE(other.unsubscribeMsgChannelEx(countForUser, &counts[0]));
    EXPECT_FALSE(events().unsubscribeMsgChannelEx(countForUser, nullptr));

    ASSERT_TRUE(sim().sendEvent({}));
    EXPECT_TRUE(eventually([&] { return counts[0] > 0 && counts[1] > 0; }));
    for (auto& count : counts)
        EXPECT_TRUE(events().unsubscribeMsgChannelEx(countForUser, &count));
    // Once the pair has been unsubscribed, the first camera may take it.
    EXPECT_TRUE(other.subscribeMsgChannelEx(countForUser, &counts[0]));
    EXPECT_TRUE(other.unsubscribeMsgChannelEx(countForUser, &counts[0]));
}

/// Nothing but its subscriptions keeps it alive.
struct Listener {
    template <typename Record>
    void hear(const Record&, void*)
    {
        std::this_thread::yield(); // lets the unsubscribe in
        ++calls;
    }

    std::atomic<int> calls = 0;
};

TEST_F(EventManagerTest, UnsubscribingInAFloodOfEventsIsSafe)
{
    connect();
    ASSERT_TRUE(feature("EventTestFrameID").isValid());
    // A jthread asks for a stop and joins when it is destroyed, so the flood also ends when an
    // assertion leaves the test early.
    std::jthread flood([this](const std::stop_token& stop) {
        for (int sent = 0; sent < 100'000 && !stop.stop_requested(); ++sent) {
            // Read before sending, so the wait below notices any acknowledgement that follows. The
            // limit of 2 ms keeps the flood going when none comes.
            const uint64_t acknowledged = sim().counters().eventsAcknowledged;
            sim().sendEvents(std::vector<Sim::Event>(20));
            sim().waitUntil([&] { return sim().counters().eventsAcknowledged > acknowledged; },
                            std::chrono::milliseconds(2));
        }
    });

    for (int round = 0; round < 100; ++round) {
        // A new listener each round, so a callback that ran on without holding it would touch
        // freed memory.
        const auto listener = Memory::makeShared<Listener>();
        const CInternalEventManager::ProcEx<SMsgChannelArg> onMessage(&Listener::hear<SMsgChannelArg>, listener);
        const CInternalEventManager::ProcEx<SParamUpdataArg> onUpdate(&Listener::hear<SParamUpdataArg>, listener);
        const CInternalEventManager::ProcEx<SMsgEventArg> onData(&Listener::hear<SMsgEventArg>, listener);
        // True in rounds 9, 19 and so on up to 99; those ten also subscribe to the event data.
        const bool closesChannel = round % 10 == 9;
        ASSERT_TRUE(events().subscribeParamUpdateEx(onUpdate, this));
        ASSERT_TRUE(events().subscribeMsgChannelEx(onMessage, this));
        ASSERT_TRUE(!closesChannel || events().subscribeMsgEventEx(onData, this));

        // Makes sure that callbacks are arriving when the unsubscribing starts.
        ASSERT_TRUE(eventually([&] { return listener->calls > 2; }));
        ASSERT_TRUE(events().unsubscribeMsgChannelEx(onMessage, this));
        ASSERT_TRUE(events().unsubscribeParamUpdateEx(onUpdate, this));
        ASSERT_TRUE(!closesChannel || events().unsubscribeMsgEventEx(onData, this));
    }
}

} // namespace
