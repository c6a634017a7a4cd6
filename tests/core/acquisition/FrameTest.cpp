/*
 * Tests what a fetched Frame reports and how long its memory lives, against a simulated camera
 * that sends frames on demand. Copies of a Frame share one stream buffer, which returns to its
 * grab when the last copy is reset, while a clone has memory of its own. Most tests open a source,
 * start the grab, then send and fetch, and compare the frame with what the simulation put into it.
 * Block ids count lost frames too, so they show which frames found no buffer.
 */
#include "StreamFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <future>

namespace {

using namespace Korva;
using namespace Korva::GenICam;
using testing::ElementsAre;

class FrameTest : public StreamFixture {
protected:
    // Collects the texts of the chunks with the wanted id, in index order. A chunk whose data
    // cannot be read is skipped, so a missing chunk gives an empty list and fails the ElementsAre
    // of the caller.
    static std::vector<std::string> chunkTexts(const Frame& frame, uint32_t wanted)
    {
        std::vector<std::string> result;
        for (uint32_t index = 0; index < frame.getChunkCount(); ++index) {
            uint32_t id = 0;
            Infra::TVector<Infra::CString> texts;
            if (frame.getChunkDataByIndex(index, id, texts) && id == wanted)
                std::ranges::transform(texts, std::back_inserter(result), &Infra::CString::str);
        }
        return result;
    }

    // Ties the chunk values to the frame's own block id and timestamp, so texts that belong to
    // another frame fail here.
    static void expectOwnChunks(const Frame& frame)
    {
        EXPECT_THAT(chunkTexts(frame, Sim::ChunkId::FrameId),
                    ElementsAre("ChunkFrameID Value:" + std::to_string(frame.getBlockId())));
        EXPECT_THAT(chunkTexts(frame, Sim::ChunkId::Timestamp),
                    ElementsAre("ChunkTimestamp Value:" + std::to_string(frame.getImageTimeStamp())));
    }

    /// Sends a frame for which the stream should have no buffer.
    void expectNoRoom()
    {
        // Read before sending, because the loss is noticed later on and is only visible as a rise
        // over this count.
        const uint32_t lost = source->getLostFrameCount();
        sim().sendFrames();
        EXPECT_TRUE(eventually([&] { return source->getLostFrameCount() > lost; }));
        Frame frame;
        EXPECT_FALSE(source->getFrame(frame, 0));
    }
};

TEST_F(FrameTest, FrameWithoutADescriptorAnswersNothing)
{
    unsigned char bytes[4] = {};
    // The first frame is invalid; the second has memory but no descriptor. Only getImage() may
    // tell them apart, and neither can be cloned.
    for (Frame frame : {Frame(), Frame(Memory::CBlock(bytes, sizeof bytes, 2, {}, {}))}) {
        Infra::TVector<Frame::EPayloadType> types;
        EXPECT_EQ(frame.getImage(), frame.valid() ? bytes : nullptr);
        EXPECT_EQ(frame.getBlockId(), 0u);
        EXPECT_EQ(frame.getImagePixelFormat(), pixelTypeUndefined);
        EXPECT_FALSE(frame.getPayLoadTypes(types));
        EXPECT_FALSE(frame.clone().valid());
    }
}

TEST_F(FrameTest, ReportsWhatTheCameraSent)
{
    // Starting at 77 rather than 1 shows that the block id comes from the camera and is not
    // counted by the receiver.
    openSource({.width = 128, .height = 64, .pixelFormat = Sim::Pixel::Mono16, .triggered = true, .firstBlockId = 77});
    // Each line is padded by 2 bytes, and the image by 6.
    constexpr uint32_t paddedSize = 64 * (128 * 2 + 2) + 6;
    sim().setFrameHook([](Sim::Frame& frame) {
        // Every byte differs, so swapped halves or a wrong byte order would change the value.
        frame.timestamp = 0x1122334455667788;
        frame.paddingX = 2;
        frame.paddingY = 6;
        frame.payload = Sim::pattern(frame.blockId, paddedSize);
    });
    ASSERT_TRUE(source->startGrabbing());

    Frame frame = sendAndFetch();
    EXPECT_TRUE(isWhole(frame));
    EXPECT_EQ(frame.getImageWidth(), 128u);
    EXPECT_EQ(frame.getImageHeight(), 64u);
    // 64 lines of 258 bytes plus 6 make 16,518; without the padding it would be 16,384.
    EXPECT_EQ(frame.getImageSize(), paddedSize);
    EXPECT_EQ(frame.getImagePixelFormat(), pixelTypeMono16);
    EXPECT_EQ(frame.getBlockId(), 77u);
    EXPECT_EQ(frame.getImageTimeStamp(), 0x1122334455667788u);
    EXPECT_EQ(frame.getImagePadddingX(), 2u);
    EXPECT_EQ(frame.getImagePadddingY(), 6u);
    EXPECT_EQ(frame.getChunkCount(), 0u);
    Infra::TVector<Frame::EPayloadType> types;
    EXPECT_TRUE(frame.getPayLoadTypes(types));
    EXPECT_THAT(std::vector(types.begin(), types.end()), ElementsAre(Frame::payloadImage));
}

TEST_F(FrameTest, LastCopyGivesTheBufferBackAndACloneKeepsItsOwnFrame)
{
    openSource({.triggered = true, .chunks = true});
    // With a single buffer, any frame still held leaves the stream nowhere to put the next one.
    ASSERT_TRUE(source->setBufferCount(1));
    ASSERT_TRUE(source->startGrabbing());

    Frame frame = sendAndFetch();
    const void* buffer = frame.getImage();
    const Frame clone = frame.clone();
    Frame copy = frame;
    frame.reset();
    // Block 2 is lost here, because the copy still holds the only buffer after the first handle is
    // gone.
    expectNoRoom();

    copy.reset();
    frame = sendAndFetch();
    // The same address shows that the buffer was reused, and id 3 that block 2 was dropped. The
    // clone must still read as block 1, although its source memory has been overwritten.
    EXPECT_EQ(frame.getImage(), buffer);
    EXPECT_EQ(frame.getBlockId(), 3u);
    EXPECT_EQ(clone.getBlockId(), 1u);
    EXPECT_TRUE(isWhole(clone));
    expectOwnChunks(clone);
}

TEST_F(FrameTest, HeldFrameSurvivesRestartAndCloseAndStaysOutOfLaterGrabs)
{
    openSource({.triggered = true});
    ASSERT_TRUE(source->setBufferCount(2));
    ASSERT_TRUE(source->startGrabbing());
    const Frame keptToTheEnd = sendAndFetch();
    Frame releasedInNextGrab = sendAndFetch();

    ASSERT_TRUE(source->stopGrabbing());
    ASSERT_TRUE(source->startGrabbing());
    // Both buffers of the first grab are still held, so these two fetches succeed only if the new
    // grab has two buffers of its own.
    const Frame next[] = {sendAndFetch(), sendAndFetch()};
    EXPECT_TRUE(isWhole(releasedInNextGrab));
    releasedInNextGrab.reset();
    // The buffer released just before belongs to the earlier grab. If it joined the running one,
    // this frame would find room.
    expectNoRoom();

    ASSERT_TRUE(camera->disConnect());
    source.reset();
    EXPECT_EQ(keptToTheEnd.getBlockId(), 1u);
    for (const Frame& frame : {keptToTheEnd, next[0], next[1]})
        EXPECT_TRUE(isWhole(frame));
}

TEST_F(FrameTest, ChunkValuesBelongToTheirOwnFrameWithTwoFetchingThreads)
{
    constexpr unsigned burst = 100;
    openSource({.width = 64, .height = 16, .triggered = true, .chunks = true});
    ASSERT_TRUE(source->setBufferCount(burst));
    ASSERT_TRUE(source->startGrabbing());
    // One fetch goes ahead of clearLog(), so that commands sent up to the first frame do not count
    // in the check at the end.
    expectOwnChunks(sendAndFetch());
    sim().clearLog();

    // Holds 50 frames before it checks any, so chunk values kept in one shared place would by then
    // be those of a later frame. Two threads hold 100 together, which is exactly the buffer count.
    const auto fetchHalf = [this] {
        std::vector<Frame> frames;
        while (frames.size() < burst / 2)
            frames.push_back(fetch());
        std::ranges::for_each(frames, expectOwnChunks);
    };
    for (int round = 0; round < 5; ++round) {
        sim().sendFrames(burst);
        auto other = std::async(std::launch::async, fetchHalf);
        fetchHalf();
        other.get();
    }

    // Fetching cost the camera nothing: all that it heard was the heartbeat.
    for (const Sim::Command& command : sim().commands()) {
        // Resend requests are let through, since they depend on packets lost on the way.
        if (command.code != Sim::Code::PacketResend) {
            ASSERT_EQ(command.address(), Sim::Reg::Privilege);
        }
    }
}

TEST_F(FrameTest, ChunksMayStandOnBothSidesOfTheImage)
{
    constexpr uint32_t unknownChunk = 0xC0000099;
    openSource({.triggered = true, .chunks = true, .chunkPayloadType = Sim::PayloadType::Chunks});
    sim().setFrameHook([](Sim::Frame& frame) {
        frame.payload.clear();
        // The values are big-endian: this one reads as 42, and the timestamp below, ending in 1,
        // 0, as 256.
        Sim::appendChunk(frame.payload, Sim::ChunkId::FrameId, Sim::Bytes{0, 0, 0, 0, 0, 0, 0, 42});
        Sim::appendChunk(frame.payload, unknownChunk, Sim::Bytes(8));
        Sim::appendChunk(frame.payload, Sim::ChunkId::Image, Sim::pattern(frame.blockId, frame.imageSize()));
        Sim::appendChunk(frame.payload, Sim::ChunkId::Timestamp, Sim::Bytes{0, 0, 0, 0, 0, 0, 1, 0});
    });
    ASSERT_TRUE(source->startGrabbing());

    const Frame frame = sendAndFetch();
    EXPECT_TRUE(isWhole(frame));
    EXPECT_EQ(frame.getChunkCount(), 3u);
    EXPECT_THAT(chunkTexts(frame, Sim::ChunkId::FrameId), ElementsAre("ChunkFrameID Value:42"));
    EXPECT_THAT(chunkTexts(frame, Sim::ChunkId::Timestamp), ElementsAre("ChunkTimestamp Value:256"));

    uint32_t id = 0;
    Infra::TVector<Infra::CString> texts;
    // The image is not counted, which leaves indexes 0 to 2. The unknown chunk was sent before the
    // timestamp and yet comes last; it reports its id, but no texts.
    EXPECT_TRUE(frame.getChunkDataByIndex(2, id, texts));
    EXPECT_FALSE(frame.getChunkDataByIndex(3, id, texts));
    EXPECT_EQ(id, unknownChunk);
    EXPECT_TRUE(texts.empty());

    // Filled beforehand to show that the call replaces the content of the list: appending would
    // give the image type twice.
    Infra::TVector<Frame::EPayloadType> types = {Frame::payloadImage};
    EXPECT_TRUE(frame.getPayLoadTypes(types));
    EXPECT_THAT(std::vector(types.begin(), types.end()), ElementsAre(Frame::payloadImage, Frame::payloadChunkData));
}

} // namespace
