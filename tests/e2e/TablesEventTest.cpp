/*
 * Checks the event table: which records reach the subscribed C procedures, and when subscribing or
 * unsubscribing is refused. The procedures are plain functions, so they leave what they saw in the
 * global `seen`, and the tests wait for it with eventually(). A camera has one place for each kind
 * of event, shared by its tables, and a subscription is matched by its procedure and, in the Ex
 * form, by the user pointer too. It outlives the table that made it, so each test unsubscribes
 * what it subscribed.
 */
#include "e2e/TablesFixture.h"
#include "qxsdk/genicam/System.h"

#include <gmock/gmock.h>

#include <atomic>
#include <mutex>
#include <vector>

using testing::HasSubstr;

namespace {

// Shared between the procedures and the test, which may run on different threads, hence the mutex
// for the vector and atomics for the rest. Nothing here resets it between tests in one process, so
// count from a value taken beforehand, as `before` does below.
struct Seen {
    std::mutex mutex;
    std::vector<uint32_t> connections;
    std::atomic<unsigned> updates = 0;
    std::atomic<unsigned> streamEvents = 0;
    // Starts true and is only ever set to false, so one bad record is remembered until the test
    // looks.
    std::atomic<bool> recordsClean = true;
    std::atomic<uint16_t> eventId = 0;
    std::atomic<GENICAM_EventSubscribe*> table = nullptr;

    // Returns a copy made under the lock, so the caller can examine it while further events
    // arrive.
    std::vector<uint32_t> connectionEvents()
    {
        const std::lock_guard lock(mutex);
        return connections;
    }
};

Seen seen;

void onConnection(const GENICAM_SConnectArg* arg)
{
    const std::lock_guard lock(seen.mutex);
    seen.connections.push_back(arg->event);
}

// Does nothing: it serves as a second procedure that must not be mistaken for onConnection.
void onConnectionEx(const GENICAM_SConnectArg*, void*) {}

/// Unsubscribes itself at its first call.
void onUpdate(const GENICAM_SParamUpdateArg* arg)
{
    GENICAM_EventSubscribe* table = seen.table;
    // The increment gives the old value, so just the first counted record unsubscribes. A record
    // without names is not counted at all.
    if (arg->paramCount > 0 && seen.updates++ == 0)
        table->unsubscribeParamUpdate(table, &onUpdate);
}

/// Checks that the rows from paramCount on are zero, whatever the records before this one held.
void onUpdateEx(const GENICAM_SParamUpdateArg* arg, void* user)
{
    // The range runs from the first unused row to paramCount, which lies behind the rows. With one
    // name it begins at paramNames[1].
    const auto* rows = reinterpret_cast<const unsigned char*>(arg->paramNames[arg->paramCount]);
    const auto* end = reinterpret_cast<const unsigned char*>(&arg->paramCount);
    // A record without a name counts as bad too, and byte 255 of the first row must be zero, so
    // the name ends within its row.
    const bool named = arg->paramCount > 0 && arg->paramNames[0][0] != '\0' && arg->paramNames[0][255] == '\0';
    if (user != &seen || !named || std::any_of(rows, end, [](unsigned char byte) { return byte != 0; }))
        seen.recordsClean = false;
    ++seen.updates;
}

void onStream(const GENICAM_SStreamArg* arg, void* user)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(arg);
    // Bytes 0 to 31 are not examined; everything from byte 32 to the end of the record has to be
    // zero.
    if (user != &seen || std::any_of(bytes + 32, bytes + sizeof *arg, [](unsigned char byte) { return byte != 0; }))
        seen.recordsClean = false;
    ++seen.streamEvents;
}

void onMessage(const GENICAM_SMsgChannelArg* arg, void* user)
{
    if (user == &seen)
        seen.eventId = arg->eventID;
}

class TablesEvents : public TablesTest {
protected:
    GENICAM_EventSubscribe* makeEvents()
    {
        GENICAM_EventSubscribeInfo info = {camera};
        GENICAM_EventSubscribe* events = nullptr;
        // ASSERT macros can't be used in a function that returns a value, so a failure is thrown
        // and ends the test.
        if (GENICAM_createEventSubscribe(&info, &events) != 0)
            throw std::runtime_error("no event table");
        return events;
    }
};

} // namespace

TEST_F(TablesEvents, TheLinkGoingDownAndUpGivesEventsZeroAndOne)
{
    open({.heartbeatTimeout = 500});
    GENICAM_EventSubscribe* events = makeEvents();
    ASSERT_EQ(events->subscribeConnectArgs(events, &onConnection), 0);
    rig.link().setCable(false);
    // The loss must be reported before the cable is put back, or the link could recover before
    // anything was noticed.
    ASSERT_TRUE(eventually([] { return seen.connectionEvents().size() >= 1; }));
    rig.link().setCable(true);
    ASSERT_TRUE(eventually([] { return seen.connectionEvents().size() >= 2; }));
    EXPECT_EQ(seen.connectionEvents(), (std::vector<uint32_t>{0, 1}));

    // One subscription a kind for a camera, whichever table makes it; a later table of the camera ends it.
    EXPECT_EQ(events->subscribeConnectArgs(events, &onConnection), -1);
    EXPECT_THAT(libraryLog(), HasSubstr("proc can't attached again before proc unsubscribed."));
    EXPECT_EQ(events->release(events), 0);
    GENICAM_EventSubscribe* later = makeEvents();
    // The first table is released, yet its subscription still holds the camera's place, so a new
    // one is refused even with another procedure.
    EXPECT_EQ(later->subscribeConnectArgsEx(later, &onConnectionEx, nullptr), -1);
    EXPECT_EQ(later->unsubscribeConnectArgsEx(later, &onConnectionEx, nullptr), -1);
    EXPECT_EQ(later->unsubscribeConnectArgs(later, &onConnection), 0);
    EXPECT_EQ(later->unsubscribeConnectArgs(later, &onConnection), -1);
    EXPECT_THAT(libraryLog(), HasSubstr("proc is not attached."));
    EXPECT_EQ(later->subscribeConnectArgsEx(later, &onConnectionEx, &seen), 0);
    // The procedure matches but the user pointer doesn't, so the subscription stays until the next
    // line names both.
    EXPECT_EQ(later->unsubscribeConnectArgsEx(later, &onConnectionEx, nullptr), -1);
    EXPECT_EQ(later->unsubscribeConnectArgsEx(later, &onConnectionEx, &seen), 0);
    // Either form ends a subscription of the other by naming null for what that one left unset, and nothing else.
    EXPECT_EQ(later->subscribeConnectArgs(later, &onConnection), 0);
    EXPECT_EQ(later->unsubscribeConnectArgs(later, nullptr), -1);
    EXPECT_EQ(later->unsubscribeConnectArgsEx(later, nullptr, nullptr), 0);
    EXPECT_EQ(later->subscribeConnectArgsEx(later, &onConnectionEx, &seen), 0);
    EXPECT_EQ(later->unsubscribeConnectArgsEx(later, nullptr, nullptr), -1);
    EXPECT_EQ(later->unsubscribeConnectArgs(later, nullptr), 0);
    EXPECT_EQ(later->subscribeConnectArgs(later, &onConnection), 0);
    EXPECT_EQ(later->unsubscribeConnectArgs(later, &onConnection), 0);
    EXPECT_EQ(later->release(later), 0);
}

TEST_F(TablesEvents, AProcedureMayUnsubscribeItselfAndEachKindArrives)
{
    Sim::Camera& simulated = open();
    GENICAM_EventSubscribe* events = makeEvents();
    // Set before subscribing, because onUpdate reads it and may run as soon as the subscription
    // stands.
    seen.table = events;
    ASSERT_EQ(events->subscribeParamUpdate(events, &onUpdate), 0);
    ASSERT_EQ(events->subscribeStreamArgEx(events, &onStream, &seen), 0);
    ASSERT_EQ(events->subscribeMsgChannelEx(events, &onMessage, &seen), 0);

    GENICAM_IntNodeInfo info = {camera, "Width"};
    GENICAM_IntNode* width = nullptr;
    ASSERT_EQ(GENICAM_createIntNode(&info, &width), 0);
    ASSERT_EQ(width->setValue(width, 160), 0);
    ASSERT_TRUE(eventually([] { return seen.updates >= 1; }));
    ASSERT_EQ(width->setValue(width, 200), 0);
    // Unsubscribed by itself: the camera's place is free again.
    EXPECT_TRUE(eventually([&] {
        if (events->subscribeParamUpdate(events, &onUpdate) != 0)
            return false;
        return events->unsubscribeParamUpdate(events, &onUpdate) == 0;
    }));
    // Records of several sizes in turn, on one thread.
    ASSERT_EQ(events->subscribeParamUpdateEx(events, &onUpdateEx, &seen), 0);
    GENICAM_StringNodeInfo nameInfo = {camera, "DeviceUserID"};
    GENICAM_StringNode* name = nullptr;
    ASSERT_EQ(GENICAM_createStringNode(&nameInfo, &name), 0);
    const unsigned before = seen.updates;
    // Each width differs from the one before, starting from 200, and the name is written in
    // between, so the records vary.
    for (int64_t value : {96, 128, 160}) {
        ASSERT_EQ(width->setValue(width, value), 0);
        ASSERT_EQ(name->setValue(name, "renamed"), 0);
    }
    // Six values are written, but three more records are enough to go on.
    EXPECT_TRUE(eventually([&] { return seen.updates >= before + 3; }));
    EXPECT_EQ(events->unsubscribeParamUpdateEx(events, &onUpdateEx, &seen), 0);
    EXPECT_EQ(name->release(name), 0);
    EXPECT_EQ(width->release(width), 0);

    GENICAM_StreamSourceInfo streamInfo = {.pCamera = camera};
    GENICAM_StreamSource* stream = nullptr;
    ASSERT_EQ(GENICAM_createStreamSource(&streamInfo, &stream), 0);
    ASSERT_EQ(stream->startGrabbing(stream, 0, GENICAM_GRAB_SEQUENTIAL), 0);
    GENICAM_Frame* frame = nullptr;
    ASSERT_EQ(stream->getFrame(stream, &frame, 20000), 0);
    EXPECT_EQ(frame->release(frame), 0);
    EXPECT_TRUE(eventually([] { return seen.streamEvents >= 1; }));
    // Looked at only after update and stream records have arrived, so it covers both onUpdateEx
    // and onStream.
    EXPECT_TRUE(seen.recordsClean);
    EXPECT_EQ(stream->release(stream), 0);

    ASSERT_TRUE(simulated.sendEvent({.id = 0x9001}));
    EXPECT_TRUE(eventually([] { return seen.eventId == 0x9001; }));

    EXPECT_EQ(events->unsubscribeStreamArgEx(events, &onStream, &seen), 0);
    EXPECT_EQ(events->unsubscribeMsgChannelEx(events, &onMessage, &seen), 0);
    EXPECT_EQ(events->release(events), 0);
}

// A subscription that the camera refuses must not keep the camera's place taken.
TEST_F(TablesEvents, ARefusedSubscriptionAnswersMinusOneAndLeavesThePlaceFree)
{
    open();
    // The C++ interface is used to reach the same camera beneath the C tables and fill its
    // subscriptions.
    auto& modelSystem = Korva::GenICam::CSystem::getInstance();
    const Korva::GenICam::IEventSubscribePtr model =
        modelSystem.createEventSubscribe(modelSystem.getCameraPtr("QXSDK:SIM0001"));
    // Keeps the procedures, since each is named again when it is unsubscribed.
    std::vector<Korva::GenICam::IEventSubscribe::Proc<Korva::GenICam::SConnectArg>> fillers;
    // Adds subscriptions until one is refused. The refused procedure is in the vector as well, as
    // its last element.
    for (int i = 0;
         model->subscribeConnectArgs(fillers.emplace_back([i](const Korva::GenICam::SConnectArg&) { (void)i; })); ++i) {
    }
    GENICAM_EventSubscribe* events = makeEvents();
    EXPECT_EQ(events->subscribeConnectArgs(events, &onConnection), -1);
    ASSERT_TRUE(model->unsubscribeConnectArgs(fillers.front()));
    // With one filler gone the camera has room again. Had the refused attempt kept the place, this
    // would still give -1.
    EXPECT_EQ(events->subscribeConnectArgs(events, &onConnection), 0);
    EXPECT_EQ(events->unsubscribeConnectArgs(events, &onConnection), 0);
    // Results are ignored, because the first filler is already unsubscribed and the last was never
    // subscribed.
    for (const auto& filler : fillers)
        model->unsubscribeConnectArgs(filler);
    EXPECT_EQ(events->release(events), 0);
}
