/*
 * Drives the stream and frame tables of the library against simulated cameras, through the C
 * function slots that an application would call. A test opens a camera, makes a stream table for
 * it, and gets frames either by asking for them with getFrame or through an attached procedure.
 * Whichever way a frame comes, the test owns it until release, and a frame not yet released holds
 * one of the stream's buffers. Frames are judged by a pattern that follows from their block id, so
 * late reads and reused memory show up as wrong pixels. Slots answer 0 for success or yes and -1
 * for failure or no.
 */
#include "e2e/TablesFixture.h"
#include "sim/Picture.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

using testing::HasSubstr;

namespace {

// The size is 320 * 240 = 76800, one byte for each pixel. The pattern is worked out from the
// frame's own block id, so a buffer overwritten by a later frame fails even though its size is
// right. The validity test stands first: a table without a frame is never asked for its pixels.
bool isExact(GENICAM_Frame* frame)
{
    return frame->valid(frame) == 0 && frame->getImageSize(frame) == 320 * 240 &&
           Sim::matchesPattern(frame->getBlockId(frame), frame->getImage(frame), frame->getImageSize(frame));
}

/// What a table that holds no frame any more answers: nothing of the frame that it held.
void expectHoldsNoFrame(GENICAM_Frame* frame)
{
    EXPECT_EQ(frame->valid(frame), -1);
    EXPECT_EQ(frame->getImage(frame), nullptr);
    EXPECT_EQ(frame->getBlockId(frame), 0u);
    EXPECT_EQ(frame->clone(frame), nullptr);
}

/// The stream still has every buffer: the next frames come, each exact.
void expectNoBufferLost(GENICAM_StreamSource* stream)
{
    // Each frame is given back before the next is asked for, so this loop holds one buffer at a
    // time. An ASSERT that fails leaves only this helper, not the test that called it.
    for (int i = 0; i < 4; ++i) {
        GENICAM_Frame* frame = nullptr;
        ASSERT_EQ(stream->getFrame(stream, &frame, 20000), 0) << "a buffer was lost";
        EXPECT_TRUE(isExact(frame));
        EXPECT_EQ(frame->release(frame), 0);
    }
}

/// Frames that a procedure received, which it keeps until the test releases them.
struct Received {
    // Guards `frames`, which the library's calls fill while the test may read it. `count` is
    // atomic instead, so that waiting for frames needs no lock.
    std::mutex mutex;
    std::vector<GENICAM_Frame*> frames;
    std::atomic<unsigned> count = 0;

    // Static, so that its address fits the plain function pointer that attachGrabbingEx takes; the
    // object comes back through `user`. The frame is not released here, so its buffer stays taken
    // until allExact.
    static void onFrame(GENICAM_Frame* frame, void* user)
    {
        auto& self = *static_cast<Received*>(user);
        const std::lock_guard lock(self.mutex);
        self.frames.push_back(frame);
        // Raised after the push: once getsMore sees the number it waits for, those frames are
        // already in the vector.
        ++self.count;
    }

    // Counts from the moment of the call, since `count` is never set back: with 5 received,
    // getsMore(2) waits for 7.
    bool getsMore(unsigned more = 1)
    {
        const unsigned wanted = count + more;
        return eventually([&] { return count >= wanted; });
    }

    /// Checks and releases them.
    bool allExact()
    {
        const std::lock_guard lock(mutex);
        // No frames at all counts as a failure, so a procedure that was never called cannot pass
        // as exact.
        bool exact = !frames.empty();
        // `exact` stands last in the condition, so one bad frame does not keep the later ones from
        // being checked and released.
        for (GENICAM_Frame* frame : frames)
            exact = isExact(frame) && frame->release(frame) == 0 && exact;
        frames.clear();
        return exact;
    }
};

// At file scope because a procedure attached with attachGrabbing gets no user pointer. The detach
// test also uses its address as a user pointer that was never attached.
Received plainReceived;

void onPlainFrame(GENICAM_Frame* frame)
{
    Received::onFrame(frame, &plainReceived);
}

std::atomic<unsigned> otherFrames = 0;

// Gives the frame back at once, so this procedure never starves the ring; only the number of calls
// matters.
void onOtherFrame(GENICAM_Frame* frame)
{
    ++otherFrames;
    frame->release(frame);
}

// Adds the two factories that these tests share. Both use `camera`, so open() must come first. The
// caller owns the returned table and releases it.
class TablesStream : public TablesTest {
protected:
    GENICAM_StreamSource* makeStream()
    {
        GENICAM_StreamSourceInfo info = {.pCamera = camera, .channelID = 0};
        GENICAM_StreamSource* stream = nullptr;
        if (GENICAM_createStreamSource(&info, &stream) != 0)
            throw std::runtime_error("no stream");
        return stream;
    }

    GENICAM_AcquisitionControl* makeAcquisition()
    {
        GENICAM_AcquisitionControlInfo info = {camera};
        GENICAM_AcquisitionControl* control = nullptr;
        if (GENICAM_createAcquisitionControl(&info, &control) != 0)
            throw std::runtime_error("no control");
        return control;
    }
};

} // namespace

TEST_F(TablesStream, FramesAreFetchedByteExactCountedAndOutliveTheirStream)
{
    // A triggered camera sends a picture per trigger, which makes the block ids below predictable:
    // 1, 2, 3.
    const Sim::Camera& simulated = open({.triggered = true});
    GENICAM_StreamSource* stream = makeStream();
    // The variable's own address serves as a value that the library would not hand out: if it is
    // still there after the failed call, getFrame left the output alone.
    GENICAM_Frame* frame = reinterpret_cast<GENICAM_Frame*>(&frame);
    EXPECT_EQ(stream->getFrame(stream, &frame, 0), -1);
    EXPECT_EQ(frame, reinterpret_cast<GENICAM_Frame*>(&frame));
    EXPECT_EQ(stream->isGrabbing(stream), -1);
    // Three buffers for the three frames that the loop below keeps without releasing: after it,
    // the test holds the whole ring.
    ASSERT_EQ(stream->setBufferCount(stream, 3), 0);
    ASSERT_EQ(stream->startGrabbing(stream, 0, GENICAM_GRAB_SEQUENTIAL), 0);
    EXPECT_EQ(stream->isGrabbing(stream), 0);
    // The number of buffers is fixed while the stream grabs, so even a larger one is refused.
    EXPECT_EQ(stream->setBufferCount(stream, 4), -1);
    EXPECT_THAT(libraryLog(), HasSubstr("set bufferCount(4) is failed."));

    GENICAM_AcquisitionControl* control = makeAcquisition();
    // The command node comes back by value, so its slots take the address of this local, and it
    // needs a release of its own apart from the control's.
    GENICAM_CmdNode trigger = control->triggerSoftware(control);
    std::vector<GENICAM_Frame*> frames;
    for (uint64_t blockId = 1; blockId <= 3; ++blockId) {
        ASSERT_EQ(trigger.execute(&trigger), 0);
        ASSERT_EQ(stream->getFrame(stream, &frame, 20000), 0);
        EXPECT_EQ(frame->getBlockId(frame), blockId);
        EXPECT_TRUE(isExact(frame));
        EXPECT_EQ(frame->getImageWidth(frame), 320u);
        EXPECT_EQ(frame->getImagePixelFormat(frame), 0x01080001u);
        frames.push_back(frame);
    }
    EXPECT_EQ(trigger.release(&trigger), 0);

    GENICAM_StreamStatisticsInfo* statistics = nullptr;
    ASSERT_EQ(stream->getStatisticsInfo(stream, &statistics), 0);
    EXPECT_EQ(statistics->cameraType, 0u);
    EXPECT_EQ(statistics->statistics.gige.imageReceived, 3u);
    GENICAM_StreamSource* second = makeStream();
    // Both tables get the same record, not a copy each. Once the first table is released, the
    // second is given another address, while the old record can still be read and still says 3.
    GENICAM_StreamStatisticsInfo* shared = nullptr;
    ASSERT_EQ(second->getStatisticsInfo(second, &shared), 0);
    EXPECT_EQ(shared, statistics);

    // A frame read after the stop, and after its stream is gone, is still the camera's picture.
    ASSERT_EQ(stream->stopGrabbing(stream), 0);
    EXPECT_TRUE(isExact(frames[0]));
    GENICAM_Frame* copy = frames[1]->clone(frames[1]);
    ASSERT_NE(copy, nullptr);
    // The original goes first, so the check that follows proves that the clone holds the picture
    // by itself.
    EXPECT_EQ(frames[1]->release(frames[1]), 0);
    EXPECT_TRUE(isExact(copy));
    EXPECT_EQ(stream->release(stream), 0);
    EXPECT_FALSE(simulated.isAcquiring());
    EXPECT_TRUE(isExact(frames[2]));
    ASSERT_EQ(second->getStatisticsInfo(second, &shared), 0);
    EXPECT_NE(shared, statistics);
    EXPECT_EQ(statistics->statistics.gige.imageReceived, 3u);

    // Reset empties the table but does not free it: its slots still answer, and it still has to be
    // released below.
    frames[2]->reset(frames[2]);
    EXPECT_EQ(frames[2]->valid(frames[2]), -1);
    EXPECT_EQ(frames[2]->getImage(frames[2]), nullptr);
    EXPECT_EQ(frames[2]->getImagePixelFormat(frames[2]), 0xFFFFFFFFu);
    for (GENICAM_Frame* done : {frames[0], frames[2], copy})
        EXPECT_EQ(done->release(done), 0);
    EXPECT_EQ(second->release(second), 0);
    EXPECT_EQ(control->release(control), 0);
}

TEST_F(TablesStream, AttachedProceduresGetExactFramesAndDetachByTheirTable)
{
    open();
    GENICAM_StreamSource* stream = makeStream();
    Received extended;
    ASSERT_EQ(stream->attachGrabbingEx(stream, &Received::onFrame, &extended), 0);
    ASSERT_EQ(stream->startGrabbing(stream, 0, GENICAM_GRAB_SEQUENTIAL), 0);
    ASSERT_TRUE(extended.getsMore(3));

    // The right procedure with the wrong user pointer does not match. The refused detach changes
    // nothing, so the correct pair can still be detached.
    EXPECT_EQ(stream->detachGrabbingEx(stream, &Received::onFrame, &plainReceived), -1);
    EXPECT_THAT(libraryLog(), HasSubstr("proc is not attached Or pUser is different."));
    // `extended` is a local that the library writes to, so it must be detached before it goes out
    // of scope.
    ASSERT_EQ(stream->detachGrabbingEx(stream, &Received::onFrame, &extended), 0);
    EXPECT_TRUE(extended.allExact());
    EXPECT_EQ(stream->detachGrabbing(stream, &onPlainFrame), -1);
    EXPECT_THAT(libraryLog(), HasSubstr("detachGrabbing fail."));

    // A table keeps the procedure of its latest attach; the earlier one stays attached.
    ASSERT_EQ(stream->attachGrabbing(stream, &onOtherFrame), 0);
    ASSERT_EQ(stream->attachGrabbing(stream, &onPlainFrame), 0);
    ASSERT_TRUE(plainReceived.getsMore(2));
    // onOtherFrame is still being called, but the table now remembers onPlainFrame only, so it
    // refuses to detach the earlier one.
    EXPECT_EQ(stream->detachGrabbing(stream, &onOtherFrame), -1);
    EXPECT_THAT(libraryLog(), HasSubstr("proc is not attached."));
    ASSERT_EQ(stream->detachGrabbing(stream, &onPlainFrame), 0);
    // The frames held until now hold their buffers: given back, the ring has room for the earlier procedure's.
    EXPECT_TRUE(plainReceived.allExact());
    // Read after onPlainFrame is detached: a rise from here on shows that the earlier procedure is
    // still attached.
    const unsigned others = otherFrames;
    EXPECT_TRUE(eventually([&] { return otherFrames > others; }));
    EXPECT_EQ(stream->release(stream), 0);
}

// Two tables of one camera, each with a procedure: a detach through one must not reach the record that the other's
// stream calls (the sanitizers see it), and releasing a table while it grabs stops its stream.
TEST_F(TablesStream, TwoTablesOfOneCameraKeepTheirProceduresApart)
{
    const Sim::Camera& simulated = open();
    GENICAM_StreamSource* first = makeStream();
    GENICAM_StreamSource* second = makeStream();
    Received one, two;
    ASSERT_EQ(first->attachGrabbingEx(first, &Received::onFrame, &one), 0);
    ASSERT_EQ(second->attachGrabbingEx(second, &Received::onFrame, &two), 0);
    // This very pair is attached, but to the other table: a table looks only at its own procedure.
    EXPECT_EQ(first->detachGrabbingEx(first, &Received::onFrame, &two), -1);
    ASSERT_EQ(first->detachGrabbingEx(first, &Received::onFrame, &one), 0);
    EXPECT_EQ(first->release(first), 0);

    ASSERT_EQ(second->startGrabbing(second, 0, GENICAM_GRAB_SEQUENTIAL), 0);
    ASSERT_TRUE(two.getsMore(3));
    // Released without stopGrabbing on purpose. The frames in `two` are read only afterwards, so
    // they must outlive the table.
    EXPECT_EQ(second->release(second), 0);
    EXPECT_TRUE(eventually([&] { return !simulated.isAcquiring(); }));
    EXPECT_EQ(one.count, 0u);
    EXPECT_TRUE(two.allExact());
}

TEST_F(TablesStream, SlotsRefuseNullTablesAndArguments)
{
    open();
    GENICAM_StreamSource* stream = makeStream();
    EXPECT_EQ(stream->isGrabbing(nullptr), -1);
    EXPECT_EQ(stream->startGrabbing(nullptr, 0, 0), -1);
    EXPECT_EQ(stream->getFrame(stream, nullptr, 0), -1);
    EXPECT_EQ(stream->getStatisticsInfo(stream, nullptr), -1);
    EXPECT_EQ(stream->addRef(nullptr), -1);
    // A copied table still has working function pointers but no body behind them, a different
    // refusal from that of a null table.
    GENICAM_StreamSource copy = *stream;
    copy.priv = nullptr;
    EXPECT_EQ(copy.stopGrabbing(&copy), -1);
    EXPECT_EQ(copy.release(&copy), -1);
    const std::string log = libraryLog();
    EXPECT_THAT(log, HasSubstr("thiz is invalid."));
    EXPECT_THAT(log, HasSubstr(" getStatisticsInfo] pStreamStatsInfo is null."));
    EXPECT_THAT(log, HasSubstr("pStreamSourceBody is null."));
    EXPECT_THAT(log, HasSubstr("thiz  is null."));

    // Now there are two references, so both releases succeed.
    EXPECT_EQ(stream->addRef(stream), 0);
    EXPECT_EQ(stream->release(stream), 0);
    EXPECT_EQ(stream->release(stream), 0);
}

TEST_F(TablesStream, AFrameGivesItsPayloadTypesAndChunksInRowsOfTheCallersSize)
{
    open({.chunks = true});
    GENICAM_StreamSource* stream = makeStream();
    ASSERT_EQ(stream->startGrabbing(stream, 0, GENICAM_GRAB_SEQUENTIAL), 0);
    GENICAM_Frame* frame = nullptr;
    ASSERT_EQ(stream->getFrame(stream, &frame, 20000), 0);

    uint32_t types[4] = {};
    // Room for types going in, number of types coming out. With room for 0 the call succeeds and
    // reports 0; with 4 it reports at least one.
    uint32_t typeCount = 0;
    EXPECT_EQ(frame->getPayLoadTypes(frame, types, &typeCount), 0);
    EXPECT_EQ(typeCount, 0u);
    typeCount = 4;
    ASSERT_EQ(frame->getPayLoadTypes(frame, types, &typeCount), 0);
    ASSERT_GE(typeCount, 1u);
    EXPECT_EQ(frame->getPayLoadTypes(frame, types, nullptr), -1);

    ASSERT_GT(frame->getChunkCount(frame), 0u);
    uint32_t chunkId = 0;
    GENICAM_TextRow rows[3];
    // Filled so that writes show: with room for one row, the call must end row 0 with a zero at
    // byte 255 and leave row 1 as it was.
    std::memset(rows, 'x', sizeof rows);
    uint32_t rowCount = 1;
    ASSERT_EQ(frame->getChunkDataByIndex(frame, 0, &chunkId, rows, &rowCount), 0);
    EXPECT_EQ(rowCount, 1u);
    EXPECT_THAT(std::string(rows[0]), testing::MatchesRegex("Chunk[A-Za-z]+ Value:.+"));
    EXPECT_EQ(rows[0][255], '\0');
    EXPECT_EQ(rows[1][0], 'x');
    EXPECT_EQ(frame->getChunkDataByIndex(frame, 0, &chunkId, rows, nullptr), -1);
    EXPECT_EQ(frame->getChunkDataByIndex(frame, 99, &chunkId, rows, &rowCount), -1);
    const std::string log = libraryLog();
    EXPECT_THAT(log, HasSubstr("input param is null."));
    EXPECT_THAT(log, HasSubstr("getChunkDataByIndex fail."));

    EXPECT_EQ(frame->release(frame), 0);
    EXPECT_EQ(stream->release(stream), 0);
}

// A frame table released once too often answers -1 and frees nothing, nor do its other slots reach the frame that it
// held; its memory names no other frame for a thousand frames after, so the frames fetched since keep their pixels,
// and the stream keeps its buffers.
TEST_F(TablesStream, AFrameTableReleasedOnceTooOftenIsRefusedAndFreesNothing)
{
    open();
    GENICAM_StreamSource* stream = makeStream();
    ASSERT_EQ(stream->setBufferCount(stream, 2), 0);
    ASSERT_EQ(stream->startGrabbing(stream, 0, GENICAM_GRAB_SEQUENTIAL), 0);
    GENICAM_Frame* released = nullptr;
    ASSERT_EQ(stream->getFrame(stream, &released, 20000), 0);
    // Two references: the first release leaves the table alive for clone, the second is its last.
    ASSERT_EQ(released->addRef(released), 0);
    EXPECT_EQ(released->release(released), 0);
    GENICAM_Frame* copy = released->clone(released);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(released->release(released), 0);

    std::vector<GENICAM_Frame*> later;
    for (int i = 0; i < 1000; ++i) {
        GENICAM_Frame* frame = copy->clone(copy);
        ASSERT_NE(frame, nullptr);
        later.push_back(frame);
        // Keeps a clone at i = 99, 199, up to 999, ten in all; the other 990 are released at once,
        // so their memory can be used again.
        if (i % 100 != 99) {
            EXPECT_EQ(frame->release(frame), 0);
            later.pop_back();
        }
    }
    // Twice, so that a refusal is seen to leave the table in a state that refuses again.
    for (int time = 0; time < 2; ++time) {
        EXPECT_EQ(released->release(released), -1);
        EXPECT_EQ(released->addRef(released), -1);
    }
    expectHoldsNoFrame(released);
    EXPECT_THAT(libraryLog(), HasSubstr("input param is invalid."));
    EXPECT_THAT(libraryLog(), HasSubstr("pFrameBody is null."));

    // A copy of a live table's record is not the table.
    GENICAM_Frame record = *copy;
    EXPECT_EQ(record.release(&record), -1);
    EXPECT_TRUE(isExact(copy));

    for (GENICAM_Frame* frame : later) {
        EXPECT_TRUE(isExact(frame));
        EXPECT_EQ(frame->release(frame), 0);
    }
    EXPECT_EQ(copy->release(copy), 0);
    expectNoBufferLost(stream);
    EXPECT_EQ(stream->release(stream), 0);
}

// A copy that the caller made of a frame table reads the frame while the table holds it, and nothing once the table is
// released: its body went with the frame, and the frame's buffer went back to the stream.
TEST_F(TablesStream, ACopyOfAFrameTableReadsNothingOnceTheTableIsReleased)
{
    open();
    GENICAM_StreamSource* stream = makeStream();
    ASSERT_EQ(stream->setBufferCount(stream, 2), 0);
    ASSERT_EQ(stream->startGrabbing(stream, 0, GENICAM_GRAB_SEQUENTIAL), 0);
    GENICAM_Frame* frame = nullptr;
    ASSERT_EQ(stream->getFrame(stream, &frame, 20000), 0);
    // Copies the table only: the record shares the body, which is why its image pointer equals the
    // original's.
    GENICAM_Frame record = *frame;
    EXPECT_EQ(record.valid(&record), 0);
    EXPECT_EQ(record.getImage(&record), frame->getImage(frame));
    EXPECT_EQ(frame->release(frame), 0);

    // The record still holds the old body pointer, since nobody could clear it in the caller's
    // copy, and yet must answer as empty.
    expectHoldsNoFrame(&record);
    EXPECT_EQ(record.release(&record), -1);
    expectNoBufferLost(stream);
    EXPECT_EQ(stream->release(stream), 0);
}
