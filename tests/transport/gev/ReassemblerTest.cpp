/*
 * Drives the reassembly of image packets into frames with datagrams built in memory and a clock
 * that moves only when a test moves it. The fixture is also the listener: send and sendAllBut feed
 * packets in, the callbacks note requests, drops and frame descriptions, and fetchAll takes the
 * ready frames, compares their pixels and returns the buffers. A change to settings or extendedIds
 * has to be followed by restart, which is what hands them to the reassembler.
 */
#include "transport/gev/Reassembler.h"

#include "foundation/utils/ByteWriter.h"
#include "qxsdk/core/GrabStrategy.h"

#include <gtest/gtest.h>

#include <random>

namespace Korva::KRGenTL {
namespace {

using namespace std::chrono_literals;
using Datagram = std::vector<uint8_t>;
using Ids = std::vector<uint64_t>;
using Texts = std::vector<std::string>;

// A frame is 93 x 10 Mono8 pixels, each line padded by a byte and the image by ten: a leader, nine full packets, one
// of 50 bytes, and a trailer. The leader announces 12 lines, of which the trailer says that 10 came.
constexpr uint32_t capacity = 100;
// Ten lines of 93 pixels and 1 padding byte make 940, and the 10 bytes after the image make 950.
constexpr uint32_t frameSize = 950;
// The leader is packet 0 and the payload packets are 1 to 10.
constexpr uint32_t trailerId = 11;

// Makes a byte depend on the frame's time stamp and on its place, so that a packet stored in the
// wrong frame or at the wrong offset shows. At time stamp 1000 and offset 100 it is 31 + 700 + 0 =
// 731, which is 219 in a byte. The division by 251 keeps the pattern from repeating every 256
// bytes.
uint8_t pixel(uint64_t timeStamp, size_t offset)
{
    return static_cast<uint8_t>(timeStamp / 1000 * 31 + offset * 7 + offset / 251);
}

class ReassemblerTest : public testing::Test, protected Reassembler::Listener {
protected:
    ReassemblerTest() { restart(); }

    // The buffers are views into memory, so the reassembler has to let go of them before the
    // vectors are replaced. Buffer ids count from 0 and double as indexes into memory and infos.
    // The clock and the epoch go on as they were, while the tests expect the counters to begin
    // again from zero.
    void restart(uint32_t bufferCount = 4, size_t bufferSize = frameSize)
    {
        settings.packetSize = capacity + Gvsp::headerSize(extendedIds);
        reassembler.removeBuffers();
        reassembler.start(settings);
        memory.assign(bufferCount, Datagram(bufferSize));
        infos.assign(bufferCount, {});
        for (uint32_t id = 0; id < bufferCount; ++id)
            reassembler.addBuffer({id, memory[id]});
        // Cleared last, so that nothing reported while the old stream ends is taken for the new
        // one.
        requests.clear();
        drops.clear();
    }

    // Builds a sound packet for this id: a header of 8 bytes, or 20 with extended ids, then the
    // body of a leader, trailer or payload. The short form keeps only the low 16 bits of the block
    // id. Packet 10 carries offsets 900 to 949, because the upper end is cut at the frame's size.
    Datagram packet(uint64_t block, uint32_t id, uint16_t status = 0) const
    {
        const uint8_t format = id == 0 ? 1 : id == trailerId ? 2 : 3;
        ByteWriter out;
        if (extendedIds)
            out.be16(status).be16(0).u8(0x80 | format).be24(0).be64(block).be32(id);
        else
            out.be16(status).be16(static_cast<uint16_t>(block)).u8(format).be24(id);

        if (id == 0)
            out.be16(0).be16(1).be64(epoch + block * 1000).be32(0x01080001).be32(93).be32(12).be64(0).be16(1).be16(10);
        else if (id == trailerId)
            out.be16(0).be16(1).be32(10);
        else
            for (uint32_t offset = (id - 1) * capacity; offset < std::min(id * capacity, frameSize); ++offset)
                out.u8(pixel(epoch + block * 1000, offset));
        return out.take();
    }

    void receive(const Datagram& datagram) { reassembler.receive(datagram, now); }

    void send(uint64_t block, const std::vector<uint32_t>& ids, uint16_t status = 0)
    {
        for (const uint32_t id : ids)
            receive(packet(block, id, status));
    }

    void sendAllBut(uint64_t block, const std::vector<uint32_t>& lost = {})
    {
        for (uint32_t id = 0; id <= trailerId; ++id) {
            if (std::ranges::count(lost, id) == 0)
                send(block, {id});
        }
    }

    /// Takes every ready frame, checks its pixels and gives its buffer back.
    Ids fetchAll()
    {
        Ids blocks;
        while (reassembler.hasReady()) {
            const BlockBuffer buffer = reassembler.takeReady();
            const SGigEFrameInfo& info = infos[buffer.id];
            Datagram expected(frameSize);
            for (size_t offset = 0; offset < frameSize; ++offset)
                expected[offset] = pixel(info.timeStamp, offset);
            // The expected side has 950 bytes whatever the frame says, so a frame of another size
            // fails too.
            EXPECT_TRUE(std::ranges::equal(buffer.memory.first(info.size), expected)) << "block " << info.blockId;
            blocks.push_back(info.blockId);
            // Only after the comparison, since a returned buffer may be filled by another block.
            reassembler.addBuffer(buffer);
        }
        return blocks;
    }

    Reassembler::Room makeRoom(BlockBuffer&, uint32_t, size_t, size_t) override { return beyondBuffer; }
    // Keeps the description under the buffer's id, where fetchAll looks it up once the buffer is
    // taken.
    void blockComplete(const Reassembler::CompleteBlock& block) override
    {
        infos[block.buffer.id] = block.info;
        heldAndNeeded = {block.held, block.needed};
    }

    // Notes the drop as text, such as "1 event 3". In these tests 3 comes with blocks given up
    // before they were whole, and 4 with one that had a packet with an error status.
    void blockDropped(const DroppedBlock& block) override
    {
        drops.push_back(std::to_string(block.blockId) + " event " + std::to_string(uint32_t(block.reason)));
        lastDrop = block;
    }

    // The highest id that the form can hold, 24 or 32 bits of ones, asks for everything up to the
    // block's end and is noted as "end".
    bool requestResend(const ResendRequest& request) override
    {
        const bool toEnd = request.lastPacketId == (extendedIds ? 0xFFFFFFFF : 0xFFFFFF);
        requests.push_back(std::to_string(request.blockId) + ":" + std::to_string(request.firstPacketId) + "-" +
                           (toEnd ? "end" : std::to_string(request.lastPacketId)));
        return true;
    }

    Reassembler::Settings settings{.payloadSize = frameSize, .resend = true};
    Reassembler reassembler{*this};
    // A live view of the reassembler's own counters, so it needs no refresh after packets or a
    // restart.
    const Reassembler::Statistics& counters = reassembler.statistics();
    Reassembler::TimePoint now;
    bool extendedIds = false;
    uint64_t epoch = 0; ///< the device's time when it began to count blocks
    std::vector<Datagram> memory;
    std::vector<SGigEFrameInfo> infos;
    Texts requests;
    Texts drops;
    DroppedBlock lastDrop;
    Reassembler::Room beyondBuffer = Reassembler::Room::dropPacket;
    std::pair<size_t, size_t> heldAndNeeded; ///< of the last complete block
};

TEST_F(ReassemblerTest, DescribesAFrameWhateverTheOrderOfLeaderAndTrailer)
{
    sendAllBut(7, {0});
    now += 1500us;
    send(7, {0}, Gvsp::Status::Resent);

    EXPECT_EQ(fetchAll(), Ids{7});
    const SGigEFrameInfo& info = infos[0];
    // All packets but the leader came at time 0, so a receiveTime of 1500 is that of the leader,
    // which completed the frame. The time stamp is 7 * 1000.
    EXPECT_EQ(std::tuple(info.status, info.timeStamp, info.payloadType, info.size, info.pixelFormat, info.receiveTime),
              std::tuple(0u, 7000u, 1u, frameSize, 0x01080001u, 1500u));
    // The height is the trailer's 10, not the 12 that the leader announced.
    EXPECT_EQ(std::tuple(info.width, info.height, info.paddingX, info.paddingY), std::tuple(93u, 10u, 1u, 10u));
}

TEST_F(ReassemblerTest, AsksForGapsAtOnceAndAgainWhenTheNextBlockBegins)
{
    const struct {
        std::vector<uint32_t> lost;
        Texts requests;
        // Both rounds of requests count: one when a later packet shows the gap, one when block 2
        // begins. Packets 10 and 11 have no later packet in their block, so they are asked for in
        // the second round only, as an open range that counts as two: 1 + 1 + 2 = 4.
        uint32_t packetsAsked;
    } cases[] = {
        {{3, 4}, {"1:3-4", "1:3-4"}, 4},
        {{0}, {"1:0-0", "1:0-0"}, 2},
        {{0, 1, 2}, {"1:0-2", "1:0-2"}, 6},
        {{1, 10}, {"1:1-1", "1:10-10", "1:1-1", "1:10-10"}, 4},
        {{4, 10, 11}, {"1:4-4", "1:4-4", "1:10-end"}, 4},
    };
    for (const bool extended : {false, true}) {
        for (const auto& each : cases) {
            extendedIds = extended;
            restart();
            sendAllBut(1, each.lost);
            send(2, {0});
            EXPECT_EQ(requests, each.requests);
            EXPECT_EQ(counters.resendRequest, each.requests.size());
            EXPECT_EQ(counters.resendPacket, each.packetsAsked);

            send(1, each.lost, Gvsp::Status::Resent);
            EXPECT_EQ(fetchAll(), Ids{1});
            EXPECT_EQ(counters.recoveredPacket, each.lost.size());
        }
    }

    settings.resend = false;
    restart();
    sendAllBut(1, {3});
    send(2, {0});
    EXPECT_EQ(requests, Texts{});
}

TEST_F(ReassemblerTest, SilenceIsAnsweredByALimitedNumberOfRequests)
{
    sendAllBut(1, {10, 11});
    // No limit is set yet, so silence has no deadline, although the tail is missing.
    EXPECT_FALSE(reassembler.silenceDeadline());

    // The packets stopped at time 0 and the clock moves by 10 ms, so requests fall at 20, 40 and
    // 60 ms. After the third there is no deadline any more, yet the block is kept and not dropped.
    reassembler.setLimits({.interPacketTimeout = 20ms});
    std::vector<size_t> requestsAfter;
    for (int step = 0; step < 9; ++step) {
        reassembler.checkSilence(now += 10ms);
        requestsAfter.push_back(requests.size());
    }
    EXPECT_EQ(requestsAfter, (std::vector<size_t>{0, 1, 1, 2, 2, 3, 3, 3, 3}));
    EXPECT_EQ(requests.back(), "1:10-end");
    EXPECT_FALSE(reassembler.silenceDeadline());
    EXPECT_EQ(drops, Texts{});
}

TEST_F(ReassemblerTest, AnIncompleteFrameIsGivenUpForAThirdBlockOrANewerCompleteOne)
{
    sendAllBut(1, {5, 11});
    sendAllBut(2, {6});
    EXPECT_EQ(drops, Texts{});
    // Two blocks can be open at once. The leader of a third costs the oldest, here block 1.
    send(3, {0});
    EXPECT_EQ(drops, Texts{"1 event 3"});
    EXPECT_EQ(lastDrop.timeStamp, 1000u);
    sendAllBut(3, {0});
    // Block 3 is whole by now, so the packet that block 2 lacked comes too late. The three lost
    // packets are 5 and 11 of block 1 and 6 of block 2.
    send(2, {6});

    EXPECT_EQ(drops, (Texts{"1 event 3", "2 event 3"}));
    EXPECT_EQ(fetchAll(), Ids{3});
    EXPECT_EQ(std::tuple(counters.lostPacket, counters.lostPacketBlock, counters.imageReceived),
              std::tuple(3u, 2u, 1u));
}

TEST_F(ReassemblerTest, CountsSkippedBlockIdsAcrossTheWrap)
{
    const struct {
        Ids sent;
        Ids received;
        // Short ids go from 65535 to 1 and pass over 0, so between 65534 and 2 only 65535 and 1
        // are missing. A block that is repeated or comes late is ignored and changes no count.
        uint32_t missing;
    } cases[] = {
        {{65535, 1}, {65535, 1}, 0},
        {{65534, 2}, {65534, 2}, 2},
        {{65535, 1, 65534, 2}, {65535, 1, 2}, 0},
        {{5, 8, 7, 8, 0}, {5, 8}, 2},
        // One stray id, or a device that numbers anew, must not end the stream.
        {{5, 20000, 6, 7, 8, 9}, {5, 20000, 8, 9}, 19994 + 2},
    };
    // In the last row the ids 6 to 19999 are counted as 19994 missing. Blocks 6 and 7 then look
    // old and are ignored, while the third such block, 8, is accepted as a new count; 6 and 7 are
    // the 2 that are added.
    for (const auto& each : cases) {
        restart();
        for (const uint64_t block : each.sent)
            sendAllBut(block);
        EXPECT_EQ(fetchAll(), each.received);
        EXPECT_EQ(counters.missingBlockID, each.missing);
    }
}

TEST_F(ReassemblerTest, FollowsADeviceThatCountsFromOneAtEachAcquisition)
{
    // Moves the device's time past the stamps of the acquisition before, which is what tells a new
    // block 1 from a late copy of the old one.
    const auto acquireAnew = [&] { epoch += 100'000; };
    for (const Ids& blocks : {Ids{1}, {1}, {1, 2, 3}, {1, 2}}) {
        acquireAnew();
        for (const uint64_t block : blocks)
            sendAllBut(block);
        // Late copies are no new beginning.
        sendAllBut(1);
        sendAllBut(blocks.back());
        EXPECT_EQ(fetchAll(), blocks);
    }
    EXPECT_EQ(lostFrameCount(counters), 0u);

    // A frame with a hole is not completed by its namesake, and a new first block that is lost is counted.
    acquireAnew();
    sendAllBut(1, {5});
    acquireAnew();
    sendAllBut(1);
    sendAllBut(2);
    acquireAnew();
    // Block 1 of this acquisition is not sent at all, which makes the one missing id.
    sendAllBut(2);
    EXPECT_EQ(fetchAll(), (Ids{1, 2, 2}));
    EXPECT_EQ(drops, Texts{"1 event 3"});
    EXPECT_EQ(counters.missingBlockID, 1u);

    // The end of the last grab's frame may arrive in the next grab, and a first leader may come late.
    restart();
    send(2, {10, 11});
    acquireAnew();
    sendAllBut(1);
    EXPECT_EQ(fetchAll(), Ids{1});
    restart();
    acquireAnew();
    sendAllBut(1, {0});
    send(1, {0});
    EXPECT_EQ(fetchAll(), Ids{1});
    EXPECT_EQ(drops, Texts{});

    // Without resend, the later leader is not taken for the one that was missing, and the first
    // block 1 is dropped. If the two were joined, the old pixels would be off by 28, since 100 *
    // 31 is 28 modulo 256, and fetchAll would report it.
    settings.resend = false;
    restart();
    sendAllBut(1, {0});
    acquireAnew();
    sendAllBut(1);
    EXPECT_EQ(fetchAll(), Ids{1});
    EXPECT_EQ(drops, Texts{"1 event 3"});
}

TEST_F(ReassemblerTest, TakesTheLeadersAndPaddingsOfOtherPayloadTypes)
{
    const struct {
        const char* name;
        uint16_t type;
        size_t leaderFields; ///< bytes after the time stamp
        // For an image with chunks the first is the number of lines and the second the size. Nine
        // lines end at 9 * 94 + 10 = 856, so a size of 855 cannot hold the image and all 950 bytes
        // count instead.
        std::vector<uint32_t> trailerFields;
        uint32_t size;
        std::optional<uint16_t> trailerType = {}; ///< the leader's by default
    } cases[] = {
        {"chunks, padded", 4, 0, {920}, 920},
        {"an image with chunks, padded", 0x4001, 24, {9, 900, 77}, 900},
        {"a size that leaves out the image", 0x4001, 24, {9, 855, 77}, frameSize},
        {"a file with a short name", 3, 12, {}, frameSize},
        {"an image with chunks whose trailer leaves its type out", 0x4001, 24, {9, 900, 77}, 900, 0},
        {"an image with chunks whose trailer leaves its size out", 0x4001, 24, {9, 0, 0}, frameSize},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        Datagram leader = packet(1, 0);
        // Eight bytes of header and twelve up to the end of the time stamp make 20. The rest is
        // cut to the length of the type's own fields; 24 keeps the image leader whole.
        leader.resize(20 + each.leaderFields);
        leader[10] = static_cast<uint8_t>(each.type >> 8);
        leader[11] = static_cast<uint8_t>(each.type);
        ByteWriter trailer;
        trailer.be16(0).be16(1).u8(2).be24(trailerId).be16(0).be16(each.trailerType.value_or(each.type));
        for (const uint32_t field : each.trailerFields)
            trailer.be32(field);

        restart();
        receive(leader);
        sendAllBut(1, {0, trailerId});
        receive(trailer.take());
        ASSERT_TRUE(reassembler.hasReady());
        EXPECT_EQ(infos[0].size, each.size);
    }
}

TEST_F(ReassemblerTest, PacketsOfABlockDroppedAsImageErrorDoNotLandInTheOlderFrame)
{
    sendAllBut(1, {5});
    send(2, {0, 1});
    send(2, {2}, 0x8001);
    // Packet 5 among these would fit the hole in block 1 and complete that frame with wrong
    // pixels.
    send(2, {3, 4, 5, 6});
    EXPECT_EQ(fetchAll(), Ids{});
    EXPECT_EQ(drops, Texts{"2 event 4"});
    EXPECT_EQ(lastDrop.status, 0x8001u);

    send(1, {5});
    sendAllBut(5);
    EXPECT_EQ(fetchAll(), (Ids{1, 5}));
    // Block 2, which was dropped, and blocks 3 and 4, which were skipped.
    EXPECT_EQ(lostFrameCount(counters), 3u);
    EXPECT_EQ(reassembler.freeCount(), 4u);
}

/// Each field of a leader or trailer that a device may leave 0 or fill wrongly, in both forms of ids: a frame comes
/// only where its numbers agree with its bytes, and then with those numbers.
TEST_F(ReassemblerTest, TakesTheGeometryThatTheBytesBearOut)
{
    struct Field {
        bool inLeader;
        size_t offset; ///< after the header
        size_t width;
        uint32_t value;
    };
    enum Leader : size_t {
        LeaderPayloadType = 2,
        PixelFormat = 12,
        Width = 16,
        Height = 20,
        PaddingX = 32,
        PaddingY = 34
    };
    enum Trailer : size_t { PayloadType = 2, TrailerHeight = 4 };
    // With 10 lines the leader agrees with the bytes and can serve where the trailer's height is
    // of no use; its usual 12 would need more than arrived.
    constexpr Field LeaderHeight10 = {true, Height, 4, 10};
    const struct {
        const char* name;
        std::vector<Field> fields;
        // Empty where no frame may come: 12 lines need 12 * 94 + 10 = 1138 bytes, and paddings of
        // 8 and 2 need 101 * 10 + 2 = 1012, both more than 950. With both heights 0 the bytes
        // decide: (950 - 10) / 94 = 10 lines.
        std::optional<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>> frame; ///< w, h, padding, size
        // Bytes added to packet 10. With 50 more the payload ends at 1000; a format that tells its
        // pixel size still gives 950, and one that does not leaves the 1000 as they are.
        int lastPacketChange = 0;
    } cases[] = {
        {"a shorter last frame", {}, std::tuple(93, 10, 1, 10, 950)},
        {"trailer height 0", {LeaderHeight10, {false, TrailerHeight, 4, 0}}, std::tuple(93, 10, 1, 10, 950)},
        {"trailer higher than the leader",
         {LeaderHeight10, {false, TrailerHeight, 4, 11}},
         std::tuple(93, 10, 1, 10, 950)},
        {"leader height 0", {{true, Height, 4, 0}}, std::tuple(93, 10, 1, 10, 950)},
        {"both heights 0", {{true, Height, 4, 0}, {false, TrailerHeight, 4, 0}}, std::tuple(93, 10, 1, 10, 950)},
        {"trailer payload type 0", {{false, PayloadType, 2, 0}}, std::tuple(93, 10, 1, 10, 950)},
        {"leader payload type 0", {{true, LeaderPayloadType, 2, 0}}, std::tuple(93, 10, 1, 10, 950)},
        {"more lines than the bytes hold", {{false, TrailerHeight, 4, 0}}, std::nullopt},
        {"width 0", {{true, Width, 4, 0}}, std::nullopt},
        {"pixel format 0", {{true, PixelFormat, 4, 0}}, std::nullopt},
        {"paddings that the bytes cannot hold", {{true, PaddingX, 2, 8}, {true, PaddingY, 2, 2}}, std::nullopt},
        {"a padding that leaves no line", {{true, Height, 4, 0}, {true, PaddingX, 2, 0xFFFF}}, std::nullopt},
        {"no paddings", {{true, PaddingX, 2, 0}, {true, PaddingY, 2, 0}}, std::tuple(93, 10, 0, 0, 930)},
        {"a last packet filled up", {}, std::tuple(93, 10, 1, 10, 950), 50},
        // A maker's own format still tells its bits per pixel; only one that does not is taken as it stands.
        {"a maker's own format, both heights 0",
         {{true, PixelFormat, 4, 0x81080001}, {true, Height, 4, 0}, {false, TrailerHeight, 4, 0}},
         std::tuple(93, 10, 1, 10, 950)},
        {"a maker's own format, a last packet filled up",
         {{true, PixelFormat, 4, 0x81080001}},
         std::tuple(93, 10, 1, 10, 950),
         50},
        {"a maker's own format without a pixel size, a last packet filled up",
         {{true, PixelFormat, 4, 0x80000001}},
         std::tuple(93, 10, 1, 10, 1000),
         50},
    };
    for (const bool extended : {false, true}) {
        for (const auto& each : cases) {
            SCOPED_TRACE(std::string(each.name) + (extended ? ", extended ids" : ""));
            extendedIds = extended;
            // A spare packet's worth of bytes, or the filled last packet would end beyond the
            // buffer.
            restart(1, frameSize + capacity);
            const size_t header = Gvsp::headerSize(extended);
            Datagram leader = packet(1, 0);
            Datagram trailer = packet(1, trailerId);
            for (const Field& field : each.fields) {
                Datagram& datagram = field.inLeader ? leader : trailer;
                // Writes the most significant byte first, so 0x81080001 begins with 0x81.
                for (size_t byte = 0; byte < field.width; ++byte)
                    datagram[header + field.offset + byte] =
                        static_cast<uint8_t>(field.value >> 8 * (field.width - 1 - byte));
            }
            Datagram last = packet(1, trailerId - 1);
            last.resize(last.size() + static_cast<size_t>(each.lastPacketChange));
            receive(leader);
            sendAllBut(1, {0, trailerId - 1, trailerId});
            receive(last);
            receive(trailer);

            EXPECT_EQ(reassembler.hasReady(), each.frame.has_value());
            if (!each.frame || !reassembler.hasReady())
                continue;
            const BlockBuffer buffer = reassembler.takeReady();
            const SGigEFrameInfo& info = infos[buffer.id];
            EXPECT_EQ(std::tuple(info.width, info.height, info.paddingX, info.paddingY, info.size), *each.frame);
        }
    }
}

TEST_F(ReassemblerTest, ALyingPacketNeverCompletesAFrame)
{
    // A negative change wraps in the cast and wraps back in the sum, which leaves the datagram
    // shorter by that much.
    const auto resized = [&](uint32_t id, int change) {
        Datagram datagram = packet(1, id);
        datagram.resize(datagram.size() + static_cast<size_t>(change));
        return datagram;
    };
    // In the short header byte 4 is the format and bytes 5 to 7 are the packet id. A 1 in byte 6
    // turns id 4 into 260, and a 1 in byte 5 turns it into 65540.
    const auto withByte = [&](uint32_t id, size_t offset, uint8_t value) {
        Datagram datagram = packet(1, id);
        datagram[offset] = value;
        return datagram;
    };
    const struct {
        const char* lie;
        uint32_t replaces;
        Datagram datagram;
    } cases[] = {
        {"short payload", 4, resized(4, -1)},
        {"empty payload", 4, resized(4, -100)},
        {"long payload", 4, resized(4, 1)},
        {"payload beyond the buffer", 10, resized(10, 1)},
        {"payload id beyond the buffer", 4, withByte(4, 6, 1)},
        {"payload id beyond all blocks", 4, withByte(4, 5, 1)},
        {"unknown format", 4, withByte(4, 4, 5)},
        {"short leader", 0, resized(0, -1)},
        {"leader with a payload's id", 4, withByte(0, 7, 4)},
        {"short trailer", trailerId, resized(trailerId, -5)},
        {"half a header", 4, resized(4, -104)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.lie);
        restart();
        for (uint32_t id = 0; id <= trailerId; ++id)
            receive(id == each.replaces ? each.datagram : packet(1, id));
        EXPECT_EQ(fetchAll(), Ids{});
        // The lie must leave no trace: the true packet alone has to complete the frame, and with
        // the right pixels.
        send(1, {each.replaces});
        EXPECT_EQ(fetchAll(), Ids{1});
    }

    // These agree with all other packets, and only the image's size gives them away.
    for (const Datagram& last : {resized(10, -1), withByte(trailerId, 7, 10)}) {
        restart();
        sendAllBut(1, {10, 11});
        receive(last);
        send(1, {11});
        EXPECT_EQ(fetchAll(), Ids{});
        EXPECT_EQ(drops, Texts{"1 event 3"});
    }
}

// A listener that cannot make room has a block counted whole by what its buffer holds: the bytes of an image that ends
// within the buffer may lie in a packet that ends beyond it, and were never stored.
TEST_F(ReassemblerTest, AnImagePartlyInAPacketThatTheBufferHadNoRoomForIsNotWhole)
{
    beyondBuffer = Reassembler::Room::skipBytes;
    const struct {
        size_t bufferSize;
        uint32_t lines; ///< that the trailer says came: 9 end the image at byte 856, 10 at 950
        size_t held;
        bool whole;
    } cases[] = {{950, 10, 950, true}, {930, 10, 900, false}, {870, 9, 800, false}, {900, 9, 900, true}};
    // A packet is stored whole or not at all. In 930 bytes packet 10 is left out, and the 900 held
    // are too few for the 950 of 10 lines. In 870 bytes packet 9 is left out as well, and the 800
    // held do not reach the 856 of 9 lines.
    for (const auto& entry : cases) {
        SCOPED_TRACE(testing::Message() << entry.bufferSize << " bytes, " << entry.lines << " lines");
        restart(1, entry.bufferSize);
        for (uint32_t id = 0; id < trailerId; ++id)
            send(1, {id});
        ByteWriter trailer;
        trailer.be16(0).be16(1).u8(2).be24(trailerId).be16(0).be16(1).be32(entry.lines);
        receive(trailer.take());
        ASSERT_TRUE(reassembler.hasReady());
        EXPECT_EQ(heldAndNeeded, std::pair(entry.held, size_t{frameSize}));
        // Both kinds are delivered; one that is not whole counts as an error and not as received.
        EXPECT_EQ(std::pair(counters.imageReceived, counters.imageError),
                  std::pair(entry.whole ? 1u : 0u, entry.whole ? 0u : 1u));
    }
}

TEST_F(ReassemblerTest, WithoutAFreeBufferTheOldestFrameIsOverridden)
{
    restart(2);
    for (uint64_t block = 1; block <= 3; ++block)
        sendAllBut(block);
    EXPECT_EQ(fetchAll(), (Ids{2, 3}));
    EXPECT_EQ(counters.overrideImage, 1u);

    restart(1);
    sendAllBut(1, {5});
    sendAllBut(2);
    // The only buffer is now in the test's hands, so block 4 finds none and is dropped.
    const BlockBuffer held = reassembler.takeReady();
    sendAllBut(4);
    reassembler.addBuffer(held);
    sendAllBut(5);
    EXPECT_EQ(fetchAll(), Ids{5});
    EXPECT_EQ(drops.back(), "4 event 3");
    // Blocks 1 and 4 account for the one override and the one lost block, and block 3, which was
    // not sent, is the missing id. Packet 5 of block 1 does not count as lost.
    EXPECT_EQ(
        std::tuple(counters.overrideImage, counters.lostPacketBlock, counters.missingBlockID, counters.lostPacket),
        std::tuple(1u, 1u, 1u, 0u));
}

TEST_F(ReassemblerTest, TheUpcomingStrategyWantsOnlyAFrameThatBeginsAfterTheFetch)
{
    settings.grabStrategy = GenICam::grabStrategyUpcomingImage;
    restart();
    sendAllBut(1);
    send(2, {0, 1});
    // Block 1 is whole and block 2 has begun, so neither will do. Block 3 would, but block 4
    // replaces it before it is taken.
    reassembler.beginFetch();
    sendAllBut(2);
    EXPECT_FALSE(reassembler.hasReady());
    sendAllBut(3);
    sendAllBut(4);
    EXPECT_EQ(fetchAll(), Ids{4});
}

TEST_F(ReassemblerTest, RatesFollowTheLastFrames)
{
    for (uint64_t block = 1; block <= 300; ++block) {
        // Ninety frames at 1 ms, then 210 at 10 ms. An average over all would be about 137 per
        // second, so 100 shows that the early ones no longer count.
        now += block <= 90 ? 1ms : 10ms;
        sendAllBut(block);
    }
    EXPECT_DOUBLE_EQ(counters.fps, 100);
    EXPECT_DOUBLE_EQ(counters.bandwidth, frameSize * 100 * 8 / 1e6);
}

TEST_F(ReassemblerTest, NoMixOfFaultsGivesAWrongPixelOrLosesABuffer)
{
    // A fixed seed, so that a failure can be repeated.
    std::mt19937 random(1);
    size_t received = 0;
    // Starts at 3 because the late packets below reach up to two blocks back, and their id must
    // not fall to 0.
    for (uint64_t block = 3; block < 3000; ++block) {
        for (uint32_t id = 0; id <= trailerId; ++id) {
            // About one packet in 300 has an error status, one in 20 is cut short and one in 20 is
            // withheld. After each, two sound packets of this block or the two before it arrive as
            // repeats, ahead of their turn or into holes.
            Datagram datagram = packet(block, id, random() % 300 == 0 ? 0x800C : 0);
            if (random() % 20 == 0)
                datagram.resize(random() % datagram.size());
            if (random() % 20 != 0)
                receive(datagram);
            for (int late = 0; late < 2; ++late)
                send(block - random() % 3, {static_cast<uint32_t>(random() % (trailerId + 1))});
        }
        received += random() % 3 == 0 ? fetchAll().size() : 0;
    }
    reassembler.discardFrames();
    // Without a good number of both received and lost frames the run would prove little.
    EXPECT_GT(received, 1000u);
    EXPECT_GT(counters.lostPacketBlock, 100u);
    // Once the frames are discarded, a buffer that is not free has been lost on the way.
    EXPECT_EQ(reassembler.freeCount(), 4u);
}

} // namespace
} // namespace Korva::KRGenTL
