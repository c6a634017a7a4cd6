/*
 * Tests the GenCP command layer from the checksum up to whole memory ranges, without hardware.
 * Small helpers build and check packets by their byte offsets, independently of the code under
 * test. FakeCamera stands in for the link: the engine sends it a command, it queues acknowledges,
 * and the engine fetches them with receive(), while each send, read, write, wait and drain is
 * written down for the test to compare. ScriptedStream does the same one level lower, for the link
 * that cuts a byte stream into packets. The last test replays one script of faults for each
 * family's log texts.
 */
#include "transport/common/GenCp.h"
#include "core/LoggedLines.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace std::chrono_literals;
using Packet = std::vector<uint8_t>;

namespace {

// Reads two bytes with the high one first: 0x08, 0x01 gives 0x0801. A packet too short for the
// offset throws from at() instead of reading past its end.
uint16_t be16(const Packet& packet, size_t offset)
{
    return static_cast<uint16_t>(packet.at(offset) << 8 | packet.at(offset + 1));
}

uint64_t be64(const Packet& packet, size_t offset)
{
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i)
        value = value << 8 | packet.at(offset + i);
    return value;
}

// The packet must already reach offset + 1, since at() throws rather than growing it.
void put16(Packet& packet, size_t offset, uint16_t value)
{
    packet.at(offset) = static_cast<uint8_t>(value >> 8);
    packet.at(offset + 1) = static_cast<uint8_t>(value);
}

/// The checksum as a little-endian host computes it: words read low byte first, stored the same way, so its wire
/// bytes are the low byte then the high byte of the result.
uint16_t referenceChecksum(const Packet& packet, size_t offset, size_t count)
{
    uint64_t sum = 0;
    for (size_t i = 0; i + 1 < count; i += 2)
        sum += packet[offset + i] | packet[offset + i + 1] << 8;
    // An odd last byte counts as the low byte of a word whose high byte is zero.
    if (count % 2)
        sum += packet[offset + count - 1];
    // Carries above 16 bits are added back in until none is left. The bytes 00 01 f2 03 f4 f5 f6
    // f7 sum to 0x1F2DC, which folds to 0xF2DD; the complement is 0x0D22, and swapped for the wire
    // 0x220D.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    const uint16_t little = static_cast<uint16_t>(~sum);
    return static_cast<uint16_t>(little << 8 | little >> 8); // as the wire reads big-endian
}

// Both sums begin at byte 6, behind the preamble and the two checksum fields. The one at byte 2
// covers the 10 remaining header bytes, the one at byte 4 covers those and the data that the
// length field states. The packet must really hold 16 + length bytes, because referenceChecksum()
// does not check its range.
bool checksumsHold(const Packet& packet)
{
    const size_t length = be16(packet, 12);
    return be16(packet, 2) == referenceChecksum(packet, 6, 10) &&
           be16(packet, 4) == referenceChecksum(packet, 6, 10 + length);
}

// Builds an acknowledge as a camera would: a 16-byte header, then the data. The channel at bytes 6
// and 7 stays zero from the vector's construction.
Packet acknowledge(uint16_t id, uint16_t requestId, const Packet& scd, uint16_t status = 0)
{
    Packet packet(16 + scd.size());
    put16(packet, 0, 0x0100);
    put16(packet, 8, status);
    put16(packet, 10, id);
    put16(packet, 12, static_cast<uint16_t>(scd.size()));
    put16(packet, 14, requestId);
    std::ranges::copy(scd, packet.begin() + 16);
    // The checksums come last, because they cover the status, id, length, request id and data
    // written above.
    put16(packet, 2, referenceChecksum(packet, 6, 10));
    put16(packet, 4, referenceChecksum(packet, 6, 10 + scd.size()));
    return packet;
}

/// A camera with a memory, decoding commands on its own, and a script of faults. Waits are written down, never spent.
struct FakeCamera : GenCp::ILink {
    // Takes one command, notes it and queues the answer. The return value speaks only for the
    // sending: a command that the camera rejects still returns 0, and its status travels in the
    // acknowledge.
    int32_t send(Bytes bytes, std::chrono::milliseconds) override
    {
        const Packet packet(bytes.begin(), bytes.end());
        // Noted before the scripted failure, so that failed attempts count in sent too.
        sent.push_back(packet);
        if (sendFailures > 0) {
            --sendFailures;
            return -7;
        }
        EXPECT_TRUE(checksumsHold(packet));
        EXPECT_EQ(be16(packet, 0), 0x0100);
        EXPECT_EQ(be16(packet, 8), 0x4001);
        const uint16_t command = be16(packet, 10);
        const uint16_t requestId = be16(packet, 14);
        const uint64_t address = be64(packet, 16);
        // Runs ahead of the camera's own answer, so whatever it queues is received first. It gets
        // the request id so that it can forge answers which match, or just miss, the command.
        if (before)
            before(requestId);
        // A silent camera adds no answer of its own; those queued by the hook above still arrive.
        if (silent)
            return 0;
        if (command == 0x0800) {
            const uint16_t count = be16(packet, 26);
            reads.push_back({address, count});
            // A read past the end of memory is answered with status 0x8003 and no data. It is
            // already noted in reads by then.
            if (address + count > memory.size())
                return answers.push_back(acknowledge(0x0801, requestId, {}, 0x8003)), 0;
            answers.push_back(acknowledge(0x0801, requestId, Packet(&memory[address], &memory[address] + count)));
        } else {
            // The length field counts the 8 address bytes as well, so the data is that much
            // shorter and starts at 16 + 8 = 24. The range is not checked here: tests must write
            // inside memory.
            const size_t count = be16(packet, 12) - 8;
            writes.push_back({address, count});
            std::copy_n(packet.begin() + 24, count, memory.begin() + static_cast<ptrdiff_t>(address));
            answers.push_back(acknowledge(0x0803, requestId, {0, 0, 0, static_cast<uint8_t>(count)}));
        }
        return 0;
    }

    // Hands out one queued packet for each call. With none left it reports the time-out code
    // -10004 at once, having only noted how long the engine was ready to wait.
    Received receive(MutableBytes buffer, size_t, std::chrono::milliseconds timeout) override
    {
        waits.push_back(timeout);
        if (answers.empty())
            return {-10004};
        const Packet packet = answers.front();
        answers.pop_front();
        std::ranges::copy(packet, buffer.begin());
        return {0, packet.size()};
    }

    void discard(size_t maxBytes, std::chrono::milliseconds wait) override { drains.push_back({maxBytes, wait}); }

    Packet memory = Packet(8192);
    std::deque<Packet> answers;
    std::vector<Packet> sent;
    std::vector<std::pair<uint64_t, size_t>> reads;
    std::vector<std::pair<uint64_t, size_t>> writes;
    std::vector<std::chrono::milliseconds> waits;
    std::vector<std::pair<size_t, std::chrono::milliseconds>> drains;
    // Called for each command that gets through, with its request id; it is skipped for a send
    // that is made to fail.
    std::function<void(uint16_t)> before;
    int sendFailures = 0;
    bool silent = false;
};

// The engine is given the camera and the ids, so both are declared, and therefore constructed,
// before it.
struct GenCpTest : testing::Test {
    FakeCamera camera;
    GenCp::RequestIds ids;
    GenCp::Engine engine{camera, ids, GenCp::Parameters{}};
};

} // namespace

TEST(GenCpChecksum, MatchesTheExampleOfRfc1071AndAnIndependentSum)
{
    const Packet example = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    EXPECT_EQ(GenCp::checksum(example), 0x220d);
    // Every prefix from 0 to 8 bytes is tried, which covers the empty input and the odd lengths.
    for (size_t count = 0; count <= example.size(); ++count)
        EXPECT_EQ(GenCp::checksum(Bytes(example).first(count)), referenceChecksum(example, 0, count)) << count;
}

TEST(GenCpPacket, CommandsCarryTheirFieldsAndChecksumsOddLengthsToo)
{
    const Packet read = GenCp::readMemCommand(0x1122334455667788, 500, 0x1234);
    // The 16-byte header and 12 bytes of data: the address at 16 and the count at 26.
    ASSERT_EQ(read.size(), 28u);
    EXPECT_EQ(be16(read, 10), 0x0800);
    EXPECT_EQ(be16(read, 12), 12);
    EXPECT_EQ(be16(read, 14), 0x1234);
    EXPECT_EQ(be64(read, 16), 0x1122334455667788u);
    EXPECT_EQ(be16(read, 26), 500);
    EXPECT_TRUE(checksumsHold(read));

    const uint8_t data[] = {1, 2, 3};
    const Packet write = GenCp::writeMemCommand(0x40, data, 7);
    // 16 header bytes, 8 for the address and 3 for the data.
    ASSERT_EQ(write.size(), 27u);
    EXPECT_EQ(be16(write, 12), 11); // the SCD checksum covers 21 bytes, the last one a word of its own
    EXPECT_TRUE(checksumsHold(write));
}

TEST(GenCpPacket, AcknowledgeChecksComeInOrder)
{
    const Packet good = acknowledge(0x0801, 0x1235, {1, 2, 3, 4});
    struct Case {
        const char* name;
        std::function<void(Packet&)> spoil;
        uint16_t requestId;
        GenCp::Id expected;
        int32_t code;
        bool pending;
    };
    // Several entries break more than one rule, and the code expected shows which check speaks
    // first. Byte 7 lies inside both checksums, yet a wrong channel gives 0x8010 and not the
    // checksum's -20502. The preamble lies outside them, so changing it spoils nothing else. A
    // pending acknowledge is accepted although a write's acknowledge was expected.
    const Case cases[] = {
        {"good", [](Packet&) {}, 0x1235, GenCp::Id::readMemAck, 0, false},
        {"preamble", [](Packet& p) { p[0] = 2; }, 0x1235, GenCp::Id::readMemAck, 0x8010, false},
        {"channel", [](Packet& p) { p[7] = 1; }, 0x1235, GenCp::Id::readMemAck, 0x8010, false},
        {"request id", [](Packet&) {}, 0x1234, GenCp::Id::readMemAck, -20504, false},
        {"acknowledge id", [](Packet&) {}, 0x1235, GenCp::Id::writeMemAck, -20503, false},
        {"scd checksum", [](Packet& p) { p[19] ^= 1; }, 0x1235, GenCp::Id::readMemAck, -20502, false},
        {"ccd checksum", [](Packet& p) { p[2] ^= 1; }, 0x1235, GenCp::Id::readMemAck, -20502, false},
        {"length beyond the packet", [](Packet& p) { put16(p, 12, 0xFFFF); }, 0x1235, GenCp::Id::readMemAck, -20502,
         false},
        {"short header", [](Packet& p) { p.resize(10); }, 0x1235, GenCp::Id::readMemAck, 0x8010, false},
        {"pending, whatever was expected",
         [](Packet& p) {
             p = acknowledge(0x0805, 0x1235, {0, 0, 0, 9});
         },
         0x1235, GenCp::Id::writeMemAck, 0, true},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy, so that the damage does not add up.
        Packet packet = good;
        c.spoil(packet);
        const GenCp::AckCheck check = GenCp::checkAck(packet, c.requestId, c.expected);
        EXPECT_EQ(check.code, c.code) << c.name;
        EXPECT_EQ(check.pending, c.pending) << c.name;
    }
}

TEST(GenCpRequestIds, WrapToTheFirstIdAboveTheReservedOnes)
{
    GenCp::RequestIds ids(0xFFFE);
    EXPECT_EQ(ids.next(), 0xFFFE);
    EXPECT_EQ(ids.next(), 0xFFFF);
    // After 0xFFFF the ids go on at 0x1001, leaving out 0 to 0x1000.
    EXPECT_EQ(ids.next(), 0x1001);
    EXPECT_EQ(ids.next(), 0x1002);
}

TEST_F(GenCpTest, RangesTravelInPiecesAndComeBackWhole)
{
    // The pattern repeats only every 256 bytes, and the piece size of 500 is no multiple of that,
    // so a piece stored in the wrong place would show.
    for (size_t i = 0; i < camera.memory.size(); ++i)
        camera.memory[i] = static_cast<uint8_t>(i * 7 + 3);
    Packet data(1200);
    ASSERT_EQ(engine.read(0x100, data), 0);
    EXPECT_EQ(camera.reads,
              (std::vector<std::pair<uint64_t, size_t>>{{0x100, 500}, {0x100 + 500, 500}, {0x100 + 1000, 200}}));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), camera.memory.begin() + 0x100));

    // 1001 bytes from an odd address leave a last piece of a single byte: 500 + 500 + 1.
    Packet odd(1001, 0x5A);
    ASSERT_EQ(engine.write(0x1001, odd), 0);
    EXPECT_EQ(camera.writes.size(), 3u);
    EXPECT_EQ(camera.writes.back(), (std::pair<uint64_t, size_t>{0x1001 + 1000, 1}));
    EXPECT_TRUE(std::all_of(camera.memory.begin() + 0x1001, camera.memory.begin() + 0x1001 + 1001,
                            [](uint8_t b) { return b == 0x5A; }));
}

TEST_F(GenCpTest, AFailingPieceEndsTheRangeAndKeepsWhatCameBefore)
{
    // Memory ends 700 bytes into the range: the first piece of 500 fits, the second would reach
    // 1000 and is rejected. The third is never sent, and the rejected one is not repeated, hence
    // two commands.
    camera.memory.resize(0x100 + 700);
    std::ranges::fill(camera.memory, 9);
    Packet data(1200);
    EXPECT_EQ(engine.read(0x100, data), 0x8003); // the camera's status, at once
    EXPECT_EQ(camera.sent.size(), 2u);
    EXPECT_EQ(data[499], 9);
    // Nothing is stored for the failed piece, so its first byte keeps the zero it began with.
    EXPECT_EQ(data[500], 0);
}

TEST_F(GenCpTest, SerialReadsAskForWholeWordsAndKeepWhatWasWanted)
{
    GenCp::Parameters parameters;
    parameters.pieceSize = 1000;
    parameters.roundReadsTo4 = true;
    engine.setParameters(parameters);
    std::ranges::fill(camera.memory, 0xEE);
    Packet data(8, 0);
    // Six bytes are wanted and eight are asked for. The two extra ones must not be written behind
    // the caller's span, so the last two bytes of data stay zero.
    ASSERT_EQ(engine.read(0, MutableBytes(data).first(6)), 0);
    EXPECT_EQ(camera.reads.back().second, 8u);
    EXPECT_EQ(data, (Packet{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0, 0}));

    camera.reads.clear();
    Packet large(2500);
    ASSERT_EQ(engine.read(0, large), 0);
    // 2500 bytes take three pieces of at most 1000; with pieces of 500, as set next, they take
    // five.
    EXPECT_EQ(camera.reads.size(), 3u);
    engine.setPieceSize(500);
    camera.reads.clear();
    ASSERT_EQ(engine.read(0, large), 0);
    EXPECT_EQ(camera.reads.size(), 5u);
}

TEST_F(GenCpTest, PendingAcknowledgesLengthenTheWaitWithoutSpendingAnAttempt)
{
    // Five pending acknowledges, each stating 0x1388 = 5000 ms, come before the real answer. One
    // command still suffices: being told to wait uses up no attempt.
    camera.before = [&](uint16_t id) {
        for (int i = 0; i < 5; ++i)
            camera.answers.push_back(acknowledge(0x0805, id, {0, 0, 0x13, 0x88})); // 5000 ms
    };
    Packet data(4);
    ASSERT_EQ(engine.readMemory(0, data), 0);
    EXPECT_EQ(camera.sent.size(), 1u);
    EXPECT_EQ(camera.waits.front(), 1000ms);
    // The stated 5000 ms and 10 ms more.
    EXPECT_EQ(camera.waits.back(), 5010ms);

    camera.waits.clear();
    // 0x01F4 is 500 ms, less than the usual wait of 1000 ms, which is therefore kept and not
    // shortened.
    camera.before = [&](uint16_t id) { camera.answers.push_back(acknowledge(0x0805, id, {0, 0, 0x01, 0xF4})); };
    ASSERT_EQ(engine.readMemory(0, data), 0);
    EXPECT_EQ(camera.waits, (std::vector<std::chrono::milliseconds>{1000ms, 1000ms}));
}

TEST_F(GenCpTest, ACommandIsSentAgainOnlyWhileNoAnswerHasCome)
{
    camera.silent = true;
    Packet data(4);
    EXPECT_EQ(engine.readMemory(0, data), -10004);
    EXPECT_EQ(camera.sent.size(), 3u);
    // Both packets carry the same request id, so a late answer to an earlier attempt would still
    // match the repeated command.
    EXPECT_EQ(be16(camera.sent[0], 14), be16(camera.sent[2], 14));

    camera.sent.clear();
    // An answer with the next id does not match, but it shows that the camera is talking: the
    // engine goes on listening and does not send the command again.
    camera.before = [&](uint16_t id) { camera.answers.push_back(acknowledge(0x0801, id + 1, {1, 2, 3, 4})); };
    EXPECT_EQ(engine.readMemory(0, data), -10004); // a stale answer, then two time-outs
    EXPECT_EQ(camera.sent.size(), 1u);

    camera.sent.clear();
    camera.silent = false;
    camera.before = nullptr;
    // Two failed sends use up two of the three attempts and the last one gets through.
    camera.sendFailures = 2;
    EXPECT_EQ(engine.readMemory(0, data), 0);
    EXPECT_EQ(camera.sent.size(), 3u);
}

TEST_F(GenCpTest, ARefusedAnswerIsDrainedWhereTheLinkAsksForIt)
{
    camera.silent = true;
    camera.before = [&](uint16_t id) { camera.answers.push_back(acknowledge(0x0801, id, {9, 9, 9})); };
    Packet data(4);
    EXPECT_EQ(engine.readMemory(0, data), -10004); // three bytes for four asked, then nothing
    // The short answer is dropped whole; none of its bytes reach the caller.
    EXPECT_EQ(data, Packet(4));
    EXPECT_TRUE(camera.drains.empty());

    GenCp::Parameters parameters;
    // Only the write's parameters get a drain wait. With the defaults, the refused read above
    // drained nothing.
    parameters.write.drainWait = 100ms;
    engine.setParameters(parameters);
    // Flipping the lowest bit of the id makes the acknowledge belong to another request, so the
    // write refuses it.
    camera.before = [&](uint16_t id) { camera.answers.push_back(acknowledge(0x0803, id ^ 1, {})); };
    const uint8_t one[] = {1};
    engine.writeMemory(0, one);
    ASSERT_FALSE(camera.drains.empty());
    EXPECT_EQ(camera.drains.front(), (std::pair<size_t, std::chrono::milliseconds>{516, 100ms}));
}

TEST_F(GenCpTest, EmptyAndOversizedExchangesAreRefusedUnsent)
{
    Packet big(GenCp::MaxExchangeData + 1);
    // One exchange is bounded by MaxExchangeData, and a single byte more is turned down before
    // anything reaches the link. An empty write is refused in the same way.
    EXPECT_EQ(engine.readMemory(0, big), GenCp::Code::InvalidArgument);
    EXPECT_EQ(engine.write(0, {}), GenCp::Code::InvalidArgument);
    EXPECT_TRUE(camera.sent.empty());
}

namespace {

/// Bytes in, bytes out, with the peer's answers queued as one stream.
struct ScriptedStream : GenCp::IByteStream {
    int32_t write(Bytes bytes, std::chrono::milliseconds) override
    {
        written.insert(written.end(), bytes.begin(), bytes.end());
        return 0;
    }
    int32_t read(MutableBytes buffer, std::chrono::milliseconds) override
    {
        // All or nothing: with too few bytes queued the read times out and leaves them where they
        // are.
        if (incoming.size() < buffer.size())
            return -10004;
        std::copy_n(incoming.begin(), buffer.size(), buffer.begin());
        incoming.erase(incoming.begin(), incoming.begin() + static_cast<ptrdiff_t>(buffer.size()));
        return 0;
    }
    size_t readSome(MutableBytes buffer, std::chrono::milliseconds) override
    {
        // Takes what is there, up to the buffer's size, and throws it away. The buffer is not
        // filled; only the count tells the caller how much has gone.
        const size_t count = std::min(buffer.size(), incoming.size());
        incoming.erase(incoming.begin(), incoming.begin() + static_cast<ptrdiff_t>(count));
        return count;
    }
    Packet written;
    Packet incoming;
};

} // namespace

TEST(GenCpStreamLink, CutsPacketsByTheirHeaderAndReadsAwayOnesTooLong)
{
    ScriptedStream stream;
    GenCp::StreamLink link(stream);
    const Packet pending = acknowledge(0x0805, 1, {0, 0, 0, 50});
    const Packet answer = acknowledge(0x0801, 1, Packet(600, 4));
    stream.incoming = pending;
    // Both packets lie in one stream without a gap, so only the length in the first header shows
    // where the second begins.
    stream.incoming.insert(stream.incoming.end(), answer.begin(), answer.end());

    std::array<uint8_t, 4096> buffer{};
    GenCp::ILink::Received received = link.receive(buffer, 16 + 600, 1000ms);
    EXPECT_EQ(received.code, 0);
    EXPECT_EQ(received.size, 20u); // the pending acknowledge alone, though a longer answer was awaited
    received = link.receive(buffer, 16 + 600, 1000ms);
    EXPECT_EQ(received.size, 616u);
    EXPECT_TRUE(stream.incoming.empty());

    // 5016 bytes do not fit the buffer of 4096. The link hands over the bare header and reads the
    // rest away, so that the next packet would start at a header again.
    Packet huge = acknowledge(0x0801, 1, Packet(5000, 1));
    stream.incoming = huge;
    received = link.receive(buffer, 32, 1000ms);
    EXPECT_EQ(received.size, 16u);
    EXPECT_TRUE(stream.incoming.empty());
    // The header still states 5000 bytes of data that are not in the 16 received, so the ordinary
    // check refuses it and the link needs no error code of its own.
    EXPECT_EQ(GenCp::checkAck(Bytes(buffer).first(received.size), 1, GenCp::Id::readMemAck).code, -20502);
}

namespace {

std::string formatted(const char* format, unsigned a, unsigned b, unsigned c, unsigned d)
{
    // Longer text is cut to 127 characters. A format may use fewer than four values, as the
    // surplus ones are ignored.
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

struct FamilyWords {
    const char* name;
    const GenCp::ExchangeTexts* texts;
    std::vector<std::string> lines;  ///< whole lines, each logged at least once
    std::vector<std::string> absent; ///< found in no line
};

} // namespace

/// One script of exchanges, told in each family's own words: a failed send and its resend, a pending acknowledge, a
/// refusal for each cause, answers that never come, and a camera's status.
TEST_F(GenCpTest, EachFamilyTellsTheSameExchangesInItsOwnWords)
{
    constexpr uint64_t address = 0x2B;
    // The first exchange has request id 0, so this copy has the same checksums as the packet that
    // the camera will queue.
    const Packet pendingRead = acknowledge(0x0805, 0, {0, 0, 0, 50});
    // The checksums of the answer that the fifth exchange spoils.
    const Packet good = acknowledge(0x0801, 5, {1, 2, 3, 4});
    const std::string pendingPrefix = formatted("preamble[0x%x] CCDCRC[0x%x] SCDCRC[0x%x] channelID[0x%x]", 0x100,
                                                be16(pendingRead, 2), be16(pendingRead, 4), 0);
    // The fifth exchange sets only the second checksum to zero, so the received and computed
    // values agree for CCD and differ for SCD.
    const std::string badChecksum = formatted("invalid packet recv CCD 0x%X SCD 0x%X check CCD 0x%X SCD 0x%X",
                                              be16(good, 2), 0, be16(good, 2), be16(good, 4));
    const std::string checkTail = " CCDCRC[0x0] SCDCRC[0x0] iCmdID[0x801] channelID[0x0]";

    // Each family's spelling, spacing and punctuation are compared as they stand, slips included.
    // The PCIe texts print several header fields with their bytes swapped: the preamble bytes 02
    // 00 appear as 2 where others say 512, request ids 3 and 4 as 768 and 1024, and acknowledge id
    // 0x0803 as 776 instead of 2051. The expected id 2049 is not swapped. The result 32784 is
    // 0x8010.
    const FamilyWords families[] = {
        {"plain",
         &GenCp::Texts::plain,
         {"send address(0x2b) size 4 1000 error", "memory(0x2b) answer failed! Retry (1) times.",
          "receive pending timeout 50 acknowledge", "receive address(0x2b) size 4 Timeout 1000 error",
          "addr(0x2b) checkAckHeader failed! result=[32784].preamble[0x200]" + checkTail + ".",
          "stHeader.iStatusCode[0x8003] failed.", "send address(0x2b) size 2 1000 error",
          "receive address(0x2b) size 2 Timeout 1000 error"},
         {"preamble 512", "reqid", "invalid packet", "iStatusCode[0x0]"}},
        {"CameraLink card",
         &GenCp::Texts::clCard,
         {"PCIE_CL_writeRegister address(0x2b) size 4 1000 error", "readMemory(0x2b) answer failed! Retry (1) times.",
          pendingPrefix, "iStatusCode[0x0] iCmdID[0x805] iLength[0x4] iAckID[0x0]",
          "receive panding timeout  50 acknowledge", "PCIE_CL_readRegister address(0x2b) size 4 Timeout 1000 error",
          "preamble 512", "addr(0x2b) checkAckHeader failed! result=[32784].preamble[0x200]" + checkTail + ".",
          "channelID 1", "reqid 0x3 nRequestId 0x4", "isPendingAck[0] cmd 2051 cmd id 2049", badChecksum,
          "stHeader.iStatusCode[0x8003] falied.", "writeMemory(0x2b) answer failed! Retry (1) times.",
          "PCIE_CL_writeRegister address(0x2b) size 2 Timeout 1000 error",
          "PCIE_CL_readRegister address(0x2b) size 2 Timeout 1000  error"},
         {"clSerial", "PCIE_GIGE"}},
        {"GigE capture card",
         &GenCp::Texts::gigeCard,
         {"PCIE_GIGE_writeRegister address(0x2b) size 4 1000 error", "readMemory(0x2b) answer failed! Retry (1) times.",
          "receive panding timeout  50 acknowledge", "PCIE_GIGE_readRegister address(0x2b) size 4 Timeout 1000 error",
          "preamble 512", "addr(0x2b) checkAckHeader failed! result=[32784].preamble[0x200]" + checkTail + ".",
          "channelID 1", "reqid 0x3 nRequestId 0x4", "isPendingAck[0] cmd 2051 cmd id 2049", badChecksum,
          "stHeader.iStatusCode[0x8003] falied.", "writeMemory(0x2b) answer failed! Retry (1) times.",
          "PCIE_GIGE_writeRegister address(0x2b) size 2 Timeout 1000 error",
          "PCIE_GIGE_readRegister address(0x2b) size 2 Timeout 1000 error"},
         {"iStatusCode[0x0]", "PCIE_CL"}},
        {"card camera's serial line",
         &GenCp::Texts::cardCameraLine,
         {"clSerialWrite is failed.", "receive clSerialRead(0x2b) answer failed! Retry (1) times.",
          "clSerialWrite(0x2b) answer failed! Retry (1) times.", "PendingAck continue.",
          "result[-10004] clSerialRead(0x2b) failed",
          "addr(0x2b) checkAckHeader failed! result=[32784].preamble[0x200]" + checkTail,
          "stHeader.iStatusCode[0x8003] is failed.", "clSerialWrite is failed! result=[-7]", "PendingAck",
          "result=[-10004]. clSerialRead(0x2b) is failed! "},
         {"preamble 512", "reqid", "Timeout 1000"}},
        {"PCIe",
         &GenCp::Texts::pcie,
         {"PCIE_writeRegister address 0x2B size 4 1000 error", "read register address 0x2B size 4",
          "receive panding timeout 50 acknowledge", "clsSerialRead address 0x2B size 4 Timeout 1000 error",
          "preamble 2", "channelID 256", "reqid 768 ackid 1024", "cmd 776 cmd id 2049", badChecksum,
          "clsSerialWrite address 0x2B size 2 Timeout 1000 error", "write register address 0x2B size 2",
          "receive panding timeout  70 acknowledge", "clsSerialRead address 0x2B size 2 Timeout 1000  error"},
         {"checkAckHeader", "iStatusCode", "Retry"}},
    };

    for (const FamilyWords& family : families) {
        FakeCamera link;
        // Fresh ids for every family, because the expected lines name request ids by number.
        GenCp::RequestIds requestIds;
        GenCp::Parameters parameters;
        parameters.texts = family.texts;
        GenCp::Engine exchanges(link, requestIds, parameters);
        // Each refused answer comes alone, and then nothing.
        const auto refusing = [&](std::function<void(Packet&, uint16_t)> spoil) {
            link.silent = true;
            // The spoiling function is copied into the hook, since it is called long after
            // refusing() has returned.
            link.before = [&link, spoil](uint16_t id) {
                Packet packet = acknowledge(0x0801, id, {1, 2, 3, 4});
                spoil(packet, id);
                link.answers.push_back(packet);
            };
        };
        Packet data(4);
        const std::string log = logWhile(800, [&] {
            // The first send fails, so the log gets the send error and the retry; the resend then
            // meets a pending acknowledge before the real answer.
            link.sendFailures = 1; // the request ids count from 0
            link.before = [&](uint16_t id) { link.answers.push_back(acknowledge(0x0805, id, {0, 0, 0, 50})); };
            EXPECT_EQ(exchanges.readMemory(address, data), 0);
            // The checksums are zeroed as well, so that the expected line can state them as fixed
            // text; the preamble is refused before they are looked at.
            refusing([](Packet& p, uint16_t) { p[0] = 2, p[2] = p[3] = p[4] = p[5] = 0; }); // id 1
            EXPECT_EQ(exchanges.readMemory(address, data), -10004);
            refusing([](Packet& p, uint16_t) { p[7] = 1; }); // id 2
            exchanges.readMemory(address, data);
            refusing([](Packet& p, uint16_t id) { put16(p, 14, static_cast<uint16_t>(id + 1)); }); // id 3
            exchanges.readMemory(address, data);
            // The packet is built anew with valid checksums, which leaves the acknowledge id as
            // its only fault.
            refusing([](Packet& p, uint16_t id) { p = acknowledge(0x0803, id, {1, 2, 3, 4}); }); // id 4
            exchanges.readMemory(address, data);
            refusing([](Packet& p, uint16_t) { put16(p, 4, 0); }); // id 5
            exchanges.readMemory(address, data);
            link.silent = false; // id 6, beyond the camera's memory
            link.before = nullptr;
            // 0x3000 is 12288, past the 8192 bytes of memory.
            EXPECT_EQ(exchanges.readMemory(0x3000, data), 0x8003);

            // The writes carry two bytes and a pending time of 70, which tells their log lines
            // from those of the reads, with size 4 and 50.
            const Packet two = {7, 7};
            link.sendFailures = 1;
            link.before = [&](uint16_t id) { link.answers.push_front(acknowledge(0x0805, id, {0, 0, 0, 70})); };
            EXPECT_EQ(exchanges.writeMemory(address, two), 0);
            link.silent = true;
            link.before = nullptr;
            EXPECT_EQ(exchanges.writeMemory(address, two), -10004);
        });
        // The bracket in front and the line break behind make this a match of the whole message,
        // so any extra word or space fails it.
        for (const std::string& line : family.lines)
            EXPECT_NE(log.find("] " + line + "\n"), std::string::npos) << family.name << ": " << line;
        for (const std::string& text : family.absent)
            EXPECT_EQ(log.find(text), std::string::npos) << family.name << ": " << text;
    }
}
