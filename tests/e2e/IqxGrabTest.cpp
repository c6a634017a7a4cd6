/*
 * Grabs frames from a simulated camera through the C interface and checks which of them reach the
 * application, by polling or through a procedure, and what the stream counts on the way. Most
 * tests run once for each stream path, which a fixture member picks before the body opens the
 * camera. A triggered camera sends only when told, so those tests can foretell block ids and
 * counts; tests with a free-running camera just wait for frames. The procedure's thread is watched
 * through the kernel's status of it, as no call of the interface tells whether it sleeps.
 */
#include "e2e/IqxFixture.h"
#include "support/LoggedLines.h"
#include "support/StreamPath.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;

namespace {

class IqxGrab : public IqxTest, public testing::WithParamInterface<StreamPath> {
protected:
    // Closes here, and not only by the base class's destroying of the handle: a test may end with
    // the stream running and the procedure attached, and the counter that it writes goes before
    // the base class's destructor runs. The result is ignored, since some tests have closed
    // already.
    ~IqxGrab() override { IQX_Close(handle); }

    IQX_GigEStreamStatisticsInfo statistics()
    {
        IQX_StreamStatisticsInfo info;
        EXPECT_EQ(IQX_GetStatisticsInfo(handle, &info), IQX_OK);
        EXPECT_EQ(info.cameraType, IQX_CAMERA_GIGE);
        return info.gigeStatisticsInfo;
    }

    /// Sends frames, and waits until the stream has them.
    bool receives(unsigned count)
    {
        // The target counts from what was received before, so frames of an earlier grab do no
        // harm: with 3 received and 3 more asked for, it waits for 6.
        const unsigned wanted = statistics().imageReceived + count;
        return camera().sendFrames(count) && eventually([&] { return statistics().imageReceived >= wanted; });
    }

    /// The block id of the next frame; 0 if there is none.
    uint64_t nextBlock(uint32_t timeoutMs = GenerousMs)
    {
        IQX_Frame frame;
        if (IQX_GetFrame(handle, &frame, timeoutMs) != IQX_OK)
            return 0;
        // The release ends the hold on the pixels only; the record is this function's own, and its
        // block id is still read afterwards.
        IQX_ReleaseFrame(handle, &frame);
        return frame.frameInfo.blockID;
    }

    // Built with the fixture, after the base class and before the test body, so the path is chosen
    // by the time the body opens the camera.
    OnStreamPath path{GetParam()};
    FrameCounter counter;
};

INSTANTIATE_TEST_SUITE_P(, IqxGrab, bothStreamPaths(), testing::PrintToStringParamName());

/// The kernel's status of the frame callback's thread; empty when there is no such thread.
std::string pumpStatus()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        // The kernel ends the name with a line feed, so only its start is compared. The first
        // match is taken, which supposes one such thread in the process at a time.
        if (readFile(task.path() / "comm").starts_with("frameCallBack"))
            return readFile(task.path() / "status");
    }
    return {};
}

// Whether the procedure's thread exists and slept through all of that time. Being asleep at the
// end is not enough, as a thread that polls is asleep nearly always; its counts of context
// switches must not have moved either, and each waking moves them. Callers retry it, since the
// thread may still be finishing its last work.
bool pumpSleepsFor(std::chrono::milliseconds time)
{
    // Cuts from the first count to the end of the text, which takes in the voluntary and the
    // involuntary switches alike.
    const auto switchesOf = [](const std::string& status) { return status.substr(status.find("voluntary_ctxt")); };
    const std::string before = pumpStatus();
    std::this_thread::sleep_for(time);
    const std::string after = pumpStatus();
    // The order of the conditions matters: in an empty status nothing is found, and the cut would
    // throw. The first two conditions make sure that both texts are there before they are cut.
    return !before.empty() && after.find("(sleeping)") != std::string::npos && switchesOf(after) == switchesOf(before);
}

TEST_P(IqxGrab, APolledFrameIsDescribedAndReleasedOnce)
{
    open({.width = 644, .height = 481, .pixelFormat = Sim::Pixel::Mono12, .triggered = true, .firstBlockId = 77});
    // A time that needs more than 32 bits, so that a loss of the upper part would show.
    camera().setFrameHook([](Sim::Frame& sent) { sent.timestamp = 0x1122334455; });
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    EXPECT_TRUE(IQX_IsGrabbing(handle));
    EXPECT_EQ(IQX_StartGrabbing(handle), IQX_ERR_GENERAL);

    // The handle is set to a mark, to show that a fetch that times out leaves the record as it
    // was.
    IQX_Frame frame = {.frameHandle = this};
    EXPECT_EQ(IQX_GetFrame(handle, &frame, 10), IQX_ERR_NO_FRAME);
    EXPECT_EQ(frame.frameHandle, this);

    camera().sendFrames();
    ASSERT_EQ(IQX_GetFrame(handle, &frame, GenerousMs), IQX_OK);
    EXPECT_TRUE(isExact(frame));
    const IQX_FrameInfo& info = frame.frameInfo;
    EXPECT_EQ(std::tuple(info.blockID, info.imageWidth, info.imageHeight, info.imageSize, info.imagePixelFormat,
                         info.imageTimeStamp, info.chunkCount),
              std::tuple(77, 644, 481, 644 * 481 * 2, IQX_PIXEL_MONO12, 0x1122334455, 0));

    EXPECT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    EXPECT_EQ(frame.pData, nullptr);
    EXPECT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_ERR_FRAME_HANDLE);
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
    EXPECT_FALSE(IQX_IsGrabbing(handle));
}

/// A camera that states a smaller PayloadSize than it sends: its frames are taller, and it pads the last packet of a
/// block to full length, as some do, so that a block whose stated size fits the driver's buffer ends in a packet that
/// reaches beyond it. The driver keeps no byte of a packet that does not fit, so such a frame is never handed over,
/// least of all as whole with an earlier frame's bytes at the end of its image; the buffer grows, and the frames after
/// that come exact, with the geometry they were sent in.
class IqxGrabThroughTheDriver : public IqxTest {
protected:
    OnStreamPath path{StreamPath::driver};
};

TEST_F(IqxGrabThroughTheDriver, AFrameBeyondItsStatedPayloadIsNotHandedOverWholeAndTheBuffersGrow)
{
    constexpr uint32_t width = 256;
    constexpr uint32_t bufferCount = 3;
    constexpr unsigned frames = 12;
    open({.width = width, .height = 1200, .triggered = true, .chunks = true});
    ASSERT_EQ(IQX_SetBufferCount(handle, bufferCount), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);

    // The driver's buffers leave 12 KiB beyond the stated payload. The image, followed by its chunk tag alone, ends
    // within the packet that the buffer's end cuts.
    const size_t room = camera().peek(Sim::Reg::PayloadSize) + 12 * 1024;
    // The register's low 16 bits give the size of the whole packet. Without the IP and UDP headers
    // and the 8 bytes of the stream's own header, the image data of one packet is left: 1464 bytes
    // of a 1500-byte packet with 28 bytes of IP and UDP headers.
    const size_t perPacket = (camera().peek(Sim::Reg::StreamPacketSize) & 0xFFFF) - Sim::IpAndUdpHeaders - 8;
    // Rounds down to whole packets, which gives the offset of the packet that crosses the buffer's
    // end. With a room of 320000 and 1464 bytes a packet, 218 packets fit, and the next one starts
    // at 319152.
    const size_t cutPacketStart = room / perPacket * perPacket;
    // The tallest image that still fits together with its 8-byte chunk tag. In the same example
    // that is 1249 lines, or 319744 bytes: past 319152, so the image ends in the cut packet. The
    // block's 319752 bytes fit the room, but its last packet, padded to full length, reaches
    // 320616.
    const auto lyingHeight = static_cast<uint32_t>((room - 8) / width);
    ASSERT_GT(size_t{width} * lyingHeight, cutPacketStart) << "the image ends in the packet that the buffer cuts";
    camera().setFrameHook([=](Sim::Frame& frame) {
        // The height comes first, because the image put into the payload below is made to the size
        // of the changed frame.
        frame.height = lyingHeight;
        frame.payload.clear();
        Sim::appendChunk(frame.payload, Sim::ChunkId::Image, Sim::pattern(frame.blockId, frame.imageSize()));
    });
    camera().setPacketScript([=](const Sim::Packet& packet) {
        // The packet just before the trailer is the last one with data, and only that one is
        // padded; the others go out unchanged.
        if (packet.id + 1 != packet.trailerId)
            return Sim::Fate{};
        return Sim::Fate{.tamper = [=](Sim::Bytes& datagram) { datagram.resize(8 + perPacket); }};
    });

    const auto statistics = [&] {
        IQX_StreamStatisticsInfo info;
        EXPECT_EQ(IQX_GetStatisticsInfo(handle, &info), IQX_OK);
        return info.gigeStatisticsInfo;
    };
    unsigned handedOver = 0;
    std::vector<uint64_t> delivered;
    for (unsigned sent = 1; sent <= frames; ++sent) {
        ASSERT_TRUE(camera().sendFrames());
        IQX_GigEStreamStatisticsInfo counted;
        // Waits until the block is counted, as received or as an error, before the next is sent.
        // The fate of each block is thus known, and the fetches below know whether to expect a
        // frame.
        ASSERT_TRUE(eventually([&] {
            counted = statistics();
            return counted.imageReceived + counted.imageError >= sent;
        }));
        // A frame counted as received is on its way to the application. The fetch is what finds a frame too large
        // for its buffer, and grows the buffer.
        if (handedOver == counted.imageReceived) {
            IQX_Frame frame;
            EXPECT_EQ(IQX_GetFrame(handle, &frame, 100), IQX_ERR_NO_FRAME) << "block " << sent;
        }
        for (; handedOver < counted.imageReceived; ++handedOver) {
            IQX_Frame frame;
            ASSERT_EQ(IQX_GetFrame(handle, &frame, GenerousMs), IQX_OK);
            const IQX_FrameInfo& info = frame.frameInfo;
            EXPECT_EQ(std::tuple(info.imageWidth, info.imageHeight), std::tuple(width, lyingHeight));
            EXPECT_TRUE(isExact(frame)) << "block " << info.blockID;
            delivered.push_back(info.blockID);
            ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
        }
    }
    IQX_Frame none;
    EXPECT_EQ(IQX_GetFrame(handle, &none, 0), IQX_ERR_NO_FRAME);
    EXPECT_TRUE(hasThreadNamed("filterReceive")) << "the frames came through the filter driver";
    // Each buffer gives up at most the frame that showed it too small; the frames after that all come.
    const IQX_GigEStreamStatisticsInfo counted = statistics();
    EXPECT_GE(counted.imageError, 1u) << "a block ran past its buffer";
    EXPECT_LE(counted.imageError, bufferCount);
    // With 12 frames and 3 buffers, at least 9 must arrive. The last one must be among them, which
    // shows that the stream recovered and did not merely start well.
    ASSERT_GE(delivered.size(), frames - bufferCount);
    EXPECT_TRUE(std::ranges::is_sorted(delivered));
    EXPECT_EQ(delivered.back(), frames) << "the last frame sent";
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
    EXPECT_EQ(IQX_Close(handle), IQX_OK);
}

TEST_P(IqxGrab, AHeldFrameAndItsCloneOutliveTheConnection)
{
    open();
    ASSERT_EQ(IQX_SetBufferCount(handle, 3), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    EXPECT_EQ(IQX_SetBufferCount(handle, 4), IQX_ERR_GRABBING);
    IQX_Frame frame;
    IQX_Frame clone;
    ASSERT_EQ(IQX_GetFrame(handle, &frame, GenerousMs), IQX_OK);
    ASSERT_EQ(IQX_CloneFrame(handle, &frame, &clone), IQX_OK);
    EXPECT_NE(clone.pData, frame.pData);
    // The held frame keeps one of the three buffers and the clone none, so these 8 frames must go
    // round in the other two without touching the held pixels.
    EXPECT_TRUE(grabsExactFrames(8));

    ASSERT_EQ(IQX_Close(handle), IQX_OK);
    // Both records are checked and given back after the close, through the handle, which is closed
    // but not yet destroyed.
    for (IQX_Frame* held : {&frame, &clone}) {
        EXPECT_TRUE(isExact(*held));
        EXPECT_EQ(IQX_ReleaseFrame(handle, held), IQX_OK);
    }
}

TEST_P(IqxGrab, ChunkTextsLastAsLongAsTheirFrame)
{
    open({.chunks = true});
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    IQX_Frame frame;
    ASSERT_EQ(IQX_GetFrame(handle, &frame, GenerousMs), IQX_OK);
    ASSERT_EQ(frame.frameInfo.chunkCount, 3u);

    IQX_ChunkDataInfo chunks[4];
    // Asks for one chunk more than there are. The texts are read only after all four calls, so a
    // later call must not spoil what an earlier one gave.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(IQX_GetChunkDataByIndex(handle, &frame, i, &chunks[i]), i < 3 ? IQX_OK : IQX_ERR_GENERAL);
    EXPECT_EQ(chunks[0].chunkID, Sim::ChunkId::FrameId);
    ASSERT_EQ(chunks[0].paramCnt, 1u);
    EXPECT_EQ(chunks[0].pParamNames[0], "ChunkFrameID Value:" + std::to_string(frame.frameInfo.blockID));
    EXPECT_EQ(chunks[3].pParamNames, nullptr);
    EXPECT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
}

TEST_P(IqxGrab, TheStrategyAndAClearingChooseAmongWaitingFrames)
{
    open({.triggered = true});
    for (const auto& [strategy, skipped] : {std::pair(IQX_GRAB_UNDEFINED, 0), std::pair(IQX_GRAB_LATEST_IMAGE, 2)}) {
        ASSERT_EQ(IQX_StartGrabbingEx(handle, 0, strategy), IQX_OK);
        camera().setNextBlockId(10);
        ASSERT_TRUE(receives(3));
        // Blocks 10, 11 and 12 are all waiting by now. Without a strategy the oldest comes, 10;
        // with the latest image it is 12, two further on.
        EXPECT_EQ(nextBlock(), 10u + skipped);
        EXPECT_EQ(IQX_ClearFrameBuffer(handle), IQX_OK);
        // A timeout of 0 does not wait, so this sees only what the clearing left behind.
        EXPECT_EQ(nextBlock(0), 0u);
        ASSERT_EQ(IQX_StopGrabbing(handle), IQX_OK);
    }
}

TEST_P(IqxGrab, StatisticsCountResentPacketsAndMissingFrames)
{
    open({.triggered = true});
    EXPECT_EQ(IQX_GIGE_SetInterPacketTimeout(handle, 5000), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    camera().setPacketFaults({{1, 5, Sim::Dropped}});
    // Block 1 loses a packet and must be repaired, and the jump to block 5 leaves out 2, 3 and 4.
    // That makes two images received, three blocks missing and no image in error.
    for (const uint64_t block : {1, 5}) {
        camera().setNextBlockId(block);
        camera().sendFrames();
        EXPECT_EQ(nextBlock(), block);
    }
    const IQX_GigEStreamStatisticsInfo counted = statistics();
    EXPECT_GE(counted.resendRequest, 1u);
    EXPECT_GE(counted.resendPacket, 1u);
    EXPECT_EQ(std::tuple(counted.imageReceived, counted.missingBlockID, counted.imageError), std::tuple(2, 3, 0));

    EXPECT_EQ(IQX_ResetStatisticsInfo(handle), IQX_OK);
    EXPECT_EQ(statistics().imageReceived, 0u);
}

TEST_P(IqxGrab, AMulticastStreamIsRepairedAndArrivesExact)
{
    open({.triggered = true});
    const IQX_TransmissionType group = {IQX_TRANSMISSION_MULTICAST, 0xEF010203, 5004, {}};
    ASSERT_EQ(IQX_GIGE_SetTransmissionType(handle, group), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    // The camera itself must have been told to send to the group.
    EXPECT_EQ(camera().peek(Sim::Reg::StreamAddress), group.ipAddress);

    // One frame at a time: how fast a repair must be when frames follow back to back is the stream tests' subject.
    camera().setPacketFaults({{1, 4, Sim::Dropped}});
    for (unsigned frames = 1; frames <= 2; ++frames) {
        ASSERT_TRUE(camera().sendFrames());
        EXPECT_TRUE(grabsExactFrames(1));
    }
    const IQX_GigEStreamStatisticsInfo counted = statistics();
    EXPECT_EQ(std::tuple(counted.recoveredPacket, counted.imageReceived, counted.lostPacketBlock), std::tuple(1, 2, 0));
}

TEST_P(IqxGrab, SettingsOfOtherTransportsAreCheckedAndThenRefused)
{
    open();
    const int driverOnly = GetParam() == StreamPath::driver ? IQX_OK : IQX_ERR_GENERAL;
    EXPECT_EQ(IQX_GIGE_SetMaxLostPacketNum(handle, 100), driverOnly);
    EXPECT_EQ(IQX_GIGE_SetSingleResendMaxPacketNum(handle, 2), driverOnly);

    // Values on both sides of each limit: counts from 5 to 256 and sizes from 8 to 512 pass the
    // check, and are then refused as not supported by this camera. Anything outside is a parameter
    // error, so the check comes before the refusal.
    const std::tuple<uint32_t, uint32_t, int> cases[] = {
        {4, 8, IQX_ERR_PARAM},   {257, 8, IQX_ERR_PARAM},       {5, 7, IQX_ERR_PARAM},
        {5, 513, IQX_ERR_PARAM}, {5, 8, IQX_ERR_NOT_SUPPORTED}, {256, 512, IQX_ERR_NOT_SUPPORTED}};
    for (const auto& [count, size, result] : cases)
        EXPECT_EQ(IQX_USB_SetUrbTransfer(handle, count, size), result) << count << " x " << size;
}

TEST_P(IqxGrab, TheCallbackGetsEveryGrabAndItsThreadSleepsBetweenThem)
{
    create();
    // Attached before the open, and only once: the procedure must last through the open and
    // through both rounds of starting and stopping.
    ASSERT_EQ(IQX_AttachGrabbing(handle, FrameCounter::onFrame, &counter), IQX_OK);
    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
        EXPECT_TRUE(counter.getsMore(10));
        ASSERT_EQ(IQX_StopGrabbing(handle), IQX_OK);
    }
    EXPECT_TRUE(eventually([] { return pumpSleepsFor(600ms); }));

    ASSERT_EQ(IQX_Close(handle), IQX_OK);
    EXPECT_TRUE(eventually([] { return pumpStatus().empty(); }));
    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    // The close has also taken the procedure off. After the second open, polling gets the frames
    // and the counter stands still.
    const unsigned before = counter.exact;
    EXPECT_TRUE(grabsExactFrames());
    EXPECT_EQ(counter.exact, before);
}

// A procedure attached before the open finds no stream source. Its thread waits for one, and says so once at trace
// level, as it says once that it waits for a procedure.
TEST_F(IqxTest, TheCallbacksThreadSaysOnceThatItWaitsForAStreamSource)
{
    create();
    ASSERT_EQ(IQX_ModifyLogLevel(IQX_LOG_TRACE), IQX_OK);
    FrameCounter counter;
    ASSERT_EQ(IQX_AttachGrabbing(handle, FrameCounter::onFrame, &counter), IQX_OK);
    // The thread must have gone to sleep without a stream source before the open provides one, or
    // it might never have cause to log that line. The same wait after the detaching below lets it
    // log the other.
    EXPECT_TRUE(eventually([] { return pumpSleepsFor(50ms); }));
    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    EXPECT_TRUE(counter.getsMore());
    // The counter lives in this body and the handle outlives it, so the procedure is taken off
    // before the end.
    ASSERT_EQ(IQX_AttachGrabbing(handle, nullptr, nullptr), IQX_OK);
    EXPECT_TRUE(eventually([] { return pumpSleepsFor(50ms); }));
    ASSERT_EQ(IQX_StopGrabbing(handle), IQX_OK);

    const std::string serial = "SerialNumber=[" + camera().config().serialNumber + "]";
    const std::string log = libraryLog();
    EXPECT_EQ(said(loggedLines(log, "m_streamSptr is NULL!")),
              std::vector<std::string>{"trace m_streamSptr is NULL! " + serial});
    EXPECT_EQ(said(loggedLines(log, "isRegister = ")),
              std::vector<std::string>{"trace isRegister = 0, proc = (nil), " + serial});
}

TEST_P(IqxGrab, TheCallbacksThreadRestsOnceTheImageLimitIsReached)
{
    open();
    ASSERT_EQ(IQX_AttachGrabbing(handle, FrameCounter::onFrame, &counter), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbingEx(handle, 2, IQX_GRAB_SEQUENTIAL), IQX_OK);
    // Nobody has called for a stop yet: the library itself stops the camera when the second image
    // is in.
    ASSERT_TRUE(camera().waitUntil([&] { return !camera().writesTo(Sim::Reg::AcquisitionStop).empty(); }));
    EXPECT_TRUE(eventually([] { return pumpSleepsFor(100ms); }));
    EXPECT_EQ(counter.exact, 2u);

    ASSERT_EQ(IQX_StopGrabbing(handle), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    EXPECT_TRUE(counter.getsMore());
}

TEST_P(IqxGrab, NoFrameIsLostWhenPollingTakesOverFromTheCallback)
{
    open({.triggered = true});
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    for (uint64_t round = 1; round <= 3; ++round) {
        ASSERT_EQ(IQX_AttachGrabbing(handle, FrameCounter::onFrame, &counter), IQX_OK);
        camera().sendFrames();
        // The thread must be asleep again before the procedure is taken off. It is then waiting
        // for a frame, and could take the next one from the poll. Round 1 gives block 1 to the
        // procedure and block 2 to the poll, round 2 gives blocks 3 and 4.
        ASSERT_TRUE(eventually([&] { return counter.exact == round && pumpSleepsFor(10ms); }));
        ASSERT_EQ(IQX_AttachGrabbing(handle, nullptr, nullptr), IQX_OK);
        camera().sendFrames();
        EXPECT_EQ(nextBlock(), 2 * round);
    }
}

TEST_P(IqxGrab, AProcedureOnlyEverGetsItsOwnUserPointer)
{
    // Static, because a lambda that captures nothing, as a plain function pointer needs, can still
    // name them, and because calls may go on after the body, until the fixture closes the camera.
    static std::atomic<unsigned> calls[2];
    const IQX_FrameCallBack procs[] = {[](IQX_Frame*, void* user) {
                                           EXPECT_EQ(user, &calls[0]);
                                           ++calls[0];
                                       },
                                       [](IQX_Frame*, void* user) {
                                           EXPECT_EQ(user, &calls[1]);
                                           ++calls[1];
                                       }};
    open({.width = 16, .height = 16, .frameRate = 2000});
    IQX_ModifyLogLevel(IQX_LOG_ERROR);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    // Swaps the two pairs as fast as it can while frames stream in. If a procedure and its pointer
    // were not replaced as one, the thread would sooner or later call one with the other's
    // pointer, and the checks in the procedures would fail.
    EXPECT_TRUE(eventually([&] {
        for (unsigned i = 0; i < 2000; ++i)
            IQX_AttachGrabbing(handle, procs[i % 2], &calls[i % 2]);
        return calls[0] > 20 && calls[1] > 20;
    }));
}

} // namespace
