/*
 * Subscribes procedures for messages, parameter updates, connections, streams and frames, makes
 * the simulated camera cause the event, and checks what the procedures got. They run outside the
 * test's own flow, so the tests wait with `eventually` and share data through atomics or under a
 * mutex. A recorder per record type keeps raw copies, which are compared byte by byte with a
 * zeroed record in which only the expected fields are filled. The recorders are never cleared, so
 * a second test with the same record type would find the records of the first.
 */
#include "e2e/IqxFixture.h"

#include <gmock/gmock.h>

#include <cstring>
#include <mutex>
#include <optional>

using testing::HasSubstr;

namespace {

/// Keeps copies of the records that a procedure got. Static, because no call waits for a running event procedure.
template <class Record>
struct Recorder {
    // Subscribe with the address of `records` as the user pointer; the check proves that the
    // library hands it back unchanged.
    static void onEvent(const Record* record, void* user)
    {
        EXPECT_EQ(user, &records);
        const std::lock_guard lock(mutex);
        // Copies raw bytes, since an assignment need not carry the padding, and stray bytes there
        // are what `firstIs` looks for.
        std::memcpy(&records.emplace_back(), record, sizeof *record);
    }

    static size_t count()
    {
        const std::lock_guard lock(mutex);
        return records.size();
    }

    /// Waits for the first record, and compares all of its bytes.
    static bool firstIs(const std::function<void(Record&)>& fill)
    {
        Record expected;
        // Zeroes the padding too, so a record passes only if the library cleared whatever it did
        // not set.
        std::memset(&expected, 0, sizeof expected);
        fill(expected);
        // Must come before the lock below: `count` takes the same mutex, which cannot be locked
        // twice by one thread.
        if (!eventually([] { return count() > 0; }))
            return false;
        const std::lock_guard lock(mutex);
        return std::memcmp(&records.front(), &expected, sizeof expected) == 0;
    }

    static inline std::mutex mutex;
    static inline std::vector<Record> records;
};

using IqxEvents = IqxTest;

TEST_F(IqxEvents, ACamerasEventReachesThreeProceduresInRecordsWithoutAStrayByte)
{
    using Messages = Recorder<IQX_SMsgChannelArg>;
    using Updates = Recorder<IQX_SParamUpdateArg>;
    // Static, so that the lambda can use it without a capture and still convert to a plain
    // function pointer.
    static std::atomic<unsigned> withData = 0;
    const IQX_MsgChannelCallBackEx onData = [](const IQX_SMsgChannelArgEx* event, void*) {
        EXPECT_EQ(std::tuple(event->eventID, event->channelID, event->blockID, event->timestamp),
                  std::tuple(Sim::EventId::Test, 3, 42, 1234));
        EXPECT_EQ(Sim::Bytes(event->eventData, event->eventData + event->eventDataLen), Sim::Bytes({1, 2, 3, 4}));
        ++withData;
    };
    open();
    // The line about entering the callback, checked further down, is looked for with the log at
    // trace level.
    IQX_ModifyLogLevel(IQX_LOG_TRACE);
    ASSERT_EQ(IQX_SubscribeMsgChannelArg(handle, Messages::onEvent, &Messages::records), IQX_OK);
    ASSERT_EQ(IQX_SubscribeMsgChannelArgEx(handle, onData, nullptr), IQX_OK);
    ASSERT_EQ(IQX_SubscribeParamUpdateArg(handle, Updates::onEvent, &Updates::records), IQX_OK);

    const Sim::Event event{.blockId = 42, .timestamp = 1234, .data = {1, 2, 3, 4}, .channel = 3};
    ASSERT_TRUE(camera().sendEvent(event));
    ASSERT_TRUE(eventually([] { return withData == 1; }));
    EXPECT_TRUE(Messages::firstIs([](IQX_SMsgChannelArg& record) {
        record.eventID = Sim::EventId::Test;
        record.channelID = 3;
        record.blockID = 42;
        record.timestamp = 1234;
    }));
    // Nothing is filled in: for this event the update record must be zero throughout, with no
    // names and a count of 0.
    EXPECT_TRUE(Updates::firstIs([](IQX_SParamUpdateArg&) {}));
    EXPECT_THAT(libraryLog(), HasSubstr("Enter : Caller MsgChannel Callback, EventId=[0x9100], BlockID=[42], "
                                        "Timestamp=[1234], SerialNumber=[SIM0001], CurrentProcessorNumber=["));

    // A null procedure ends this subscription alone. The procedure with data stays and shows that
    // the second event arrived, while the recorder must still hold one record.
    ASSERT_EQ(IQX_SubscribeMsgChannelArg(handle, nullptr, nullptr), IQX_OK);
    ASSERT_TRUE(camera().sendEvent(event));
    ASSERT_TRUE(eventually([] { return withData == 2; }));
    EXPECT_EQ(Messages::count(), 1u);
}

TEST_F(IqxEvents, AConnectionAndAFrameReachTheirProceduresInRecordsWithoutAStrayByte)
{
    using Connections = Recorder<IQX_SConnectArg>;
    static std::mutex mutex;
    static std::optional<IQX_Frame> firstFrame;
    const IQX_FrameCallBack onFrame = [](IQX_Frame* frame, void*) {
        const std::lock_guard lock(mutex);
        // Frames keep coming after the first, and replacing the copy would change it under the
        // checks.
        if (!firstFrame)
            std::memcpy(&firstFrame.emplace(), frame, sizeof *frame);
    };
    open({.heartbeatTimeout = 1000});
    ASSERT_EQ(IQX_AttachGrabbing(handle, onFrame, nullptr), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    ASSERT_TRUE(eventually([] {
        const std::lock_guard lock(mutex);
        return firstFrame.has_value();
    }));
    {
        // The frame procedure takes this mutex as well, so the block lets go of it before the test
        // goes on to the restart.
        const std::lock_guard lock(mutex);
        // Serves as a source of zero bytes as long as the reserved fields.
        const IQX_Frame untouched = {};
        EXPECT_EQ(std::memcmp(firstFrame->frameInfo.reserved, untouched.frameInfo.reserved,
                              sizeof untouched.frameInfo.reserved),
                  0);
        EXPECT_EQ(std::memcmp(firstFrame->reserved, untouched.reserved, sizeof untouched.reserved), 0);
    }

    ASSERT_EQ(IQX_SubscribeConnectArg(handle, Connections::onEvent, &Connections::records), IQX_OK);
    // The subscription has to stand before the restart, which breaks the connection and so brings
    // the offline event.
    camera().restart();
    EXPECT_TRUE(Connections::firstIs([](IQX_SConnectArg& record) { record.event = IQX_EVENT_OFFLINE; }));
}

TEST_F(IqxEvents, AnUpdateNamesTheFeatureThatWasWritten)
{
    static std::atomic<bool> named = false;
    const IQX_ParamUpdateCallBack onUpdate = [](const IQX_SParamUpdateArg* update, void*) {
        // Once true, `named` stays true, so updates about other features before or after do not
        // matter.
        for (uint32_t i = 0; i < update->paramCnt; ++i)
            named = named || std::string_view(update->pParamNames[i]) == "Width";
    };
    open();
    ASSERT_EQ(IQX_SubscribeParamUpdateArg(handle, onUpdate, nullptr), IQX_OK);
    ASSERT_EQ(IQX_SetIntFeatureValue(handle, "Width", 64), IQX_OK);
    EXPECT_TRUE(eventually([] { return named.load(); }));
}

TEST_F(IqxEvents, AStreamProcedureReplacesTheLastAndEndsWithTheConnection)
{
    using Events = Recorder<IQX_SStreamArg>;
    const IQX_StreamCallBack replaced = [](const IQX_SStreamArg*, void*) { ADD_FAILURE() << "a stale procedure ran"; };
    open({.triggered = true, .firstBlockId = 5});
    camera().setFrameHook([](Sim::Frame& sent) { sent.timestamp = 99; });

    // More often than a camera has room for subscribers.
    for (int round = 0; round < 12; ++round) {
        ASSERT_EQ(IQX_SubscribeStreamArg(handle, replaced, nullptr), IQX_OK);
        // Even rounds destroy the handle and odd rounds close it, six times each. If either way
        // kept its subscription, the room would run out and a later subscribe would fail.
        ASSERT_EQ(round % 2 ? IQX_Close(handle) : IQX_DestroyHandle(handle), IQX_OK);
        ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, "QXSDK:SIM0001"), IQX_OK);
        ASSERT_EQ(IQX_Open(handle), IQX_OK);
    }
    // Both subscriptions are on the same open handle, so the second has to push out the first; if
    // `replaced` still ran, it would fail the test.
    ASSERT_EQ(IQX_SubscribeStreamArg(handle, replaced, nullptr), IQX_OK);
    ASSERT_EQ(IQX_SubscribeStreamArg(handle, Events::onEvent, &Events::records), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    // The camera is triggered, so it is told to send once grabbing has started. The block number 5
    // and the time 99 set above must come back in the event.
    camera().sendFrames();
    EXPECT_TRUE(grabsExactFrames(1));
    EXPECT_TRUE(Events::firstIs([](IQX_SStreamArg& record) {
        record.blockID = 5;
        record.timestamp = 99;
        record.streamEventStatus = IQX_STREAM_EVENT_NORMAL;
    }));
    EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);
}

} // namespace
