#include "transport/common/GenCp.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace std::chrono_literals;
using Packet = std::vector<uint8_t>;

namespace {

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
    if (count % 2)
        sum += packet[offset + count - 1];
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    const uint16_t little = static_cast<uint16_t>(~sum);
    return static_cast<uint16_t>(little << 8 | little >> 8); // as the wire reads big-endian
}

bool checksumsHold(const Packet& packet)
{
    const size_t length = be16(packet, 12);
    return be16(packet, 2) == referenceChecksum(packet, 6, 10) &&
           be16(packet, 4) == referenceChecksum(packet, 6, 10 + length);
}

Packet acknowledge(uint16_t id, uint16_t requestId, const Packet& scd, uint16_t status = 0)
{
    Packet packet(16 + scd.size());
    put16(packet, 0, 0x0100);
    put16(packet, 8, status);
    put16(packet, 10, id);
    put16(packet, 12, static_cast<uint16_t>(scd.size()));
    put16(packet, 14, requestId);
    std::ranges::copy(scd, packet.begin() + 16);
    put16(packet, 2, referenceChecksum(packet, 6, 10));
    put16(packet, 4, referenceChecksum(packet, 6, 10 + scd.size()));
    return packet;
}

/// A camera with a memory, decoding commands on its own, and a script of faults. Waits are written down, never spent.
struct FakeCamera : GenCp::ILink {
    int32_t send(Bytes bytes, std::chrono::milliseconds) override
    {
        const Packet packet(bytes.begin(), bytes.end());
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
        if (before)
            before(requestId);
        if (silent)
            return 0;
        if (command == 0x0800) {
            const uint16_t count = be16(packet, 26);
            reads.push_back({address, count});
            if (address + count > memory.size())
                return answers.push_back(acknowledge(0x0801, requestId, {}, 0x8003)), 0;
            answers.push_back(acknowledge(0x0801, requestId, Packet(&memory[address], &memory[address] + count)));
        } else {
            const size_t count = be16(packet, 12) - 8;
            writes.push_back({address, count});
            std::copy_n(packet.begin() + 24, count, memory.begin() + static_cast<ptrdiff_t>(address));
            answers.push_back(acknowledge(0x0803, requestId, {0, 0, 0, static_cast<uint8_t>(count)}));
        }
        return 0;
    }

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
    std::function<void(uint16_t)> before;
    int sendFailures = 0;
    bool silent = false;
};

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
    for (size_t count = 0; count <= example.size(); ++count)
        EXPECT_EQ(GenCp::checksum(Bytes(example).first(count)), referenceChecksum(example, 0, count)) << count;
}

TEST(GenCpPacket, CommandsCarryTheirFieldsAndChecksumsOddLengthsToo)
{
    const Packet read = GenCp::readMemCommand(0x1122334455667788, 500, 0x1234);
    ASSERT_EQ(read.size(), 28u);
    EXPECT_EQ(be16(read, 10), 0x0800);
    EXPECT_EQ(be16(read, 12), 12);
    EXPECT_EQ(be16(read, 14), 0x1234);
    EXPECT_EQ(be64(read, 16), 0x1122334455667788u);
    EXPECT_EQ(be16(read, 26), 500);
    EXPECT_TRUE(checksumsHold(read));

    const uint8_t data[] = {1, 2, 3};
    const Packet write = GenCp::writeMemCommand(0x40, data, 7);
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
    EXPECT_EQ(ids.next(), 0x1001);
    EXPECT_EQ(ids.next(), 0x1002);
}

TEST_F(GenCpTest, RangesTravelInPiecesAndComeBackWhole)
{
    for (size_t i = 0; i < camera.memory.size(); ++i)
        camera.memory[i] = static_cast<uint8_t>(i * 7 + 3);
    Packet data(1200);
    ASSERT_EQ(engine.read(0x100, data), 0);
    EXPECT_EQ(camera.reads,
              (std::vector<std::pair<uint64_t, size_t>>{{0x100, 500}, {0x100 + 500, 500}, {0x100 + 1000, 200}}));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), camera.memory.begin() + 0x100));

    Packet odd(1001, 0x5A);
    ASSERT_EQ(engine.write(0x1001, odd), 0);
    EXPECT_EQ(camera.writes.size(), 3u);
    EXPECT_EQ(camera.writes.back(), (std::pair<uint64_t, size_t>{0x1001 + 1000, 1}));
    EXPECT_TRUE(std::all_of(camera.memory.begin() + 0x1001, camera.memory.begin() + 0x1001 + 1001,
                            [](uint8_t b) { return b == 0x5A; }));
}

TEST_F(GenCpTest, AFailingPieceEndsTheRangeAndKeepsWhatCameBefore)
{
    camera.memory.resize(0x100 + 700);
    std::ranges::fill(camera.memory, 9);
    Packet data(1200);
    EXPECT_EQ(engine.read(0x100, data), 0x8003); // the camera's status, at once
    EXPECT_EQ(camera.sent.size(), 2u);
    EXPECT_EQ(data[499], 9);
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
    ASSERT_EQ(engine.read(0, MutableBytes(data).first(6)), 0);
    EXPECT_EQ(camera.reads.back().second, 8u);
    EXPECT_EQ(data, (Packet{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0, 0}));

    camera.reads.clear();
    Packet large(2500);
    ASSERT_EQ(engine.read(0, large), 0);
    EXPECT_EQ(camera.reads.size(), 3u);
    engine.setPieceSize(500);
    camera.reads.clear();
    ASSERT_EQ(engine.read(0, large), 0);
    EXPECT_EQ(camera.reads.size(), 5u);
}

TEST_F(GenCpTest, PendingAcknowledgesLengthenTheWaitWithoutSpendingAnAttempt)
{
    camera.before = [&](uint16_t id) {
        for (int i = 0; i < 5; ++i)
            camera.answers.push_back(acknowledge(0x0805, id, {0, 0, 0x13, 0x88})); // 5000 ms
    };
    Packet data(4);
    ASSERT_EQ(engine.readMemory(0, data), 0);
    EXPECT_EQ(camera.sent.size(), 1u);
    EXPECT_EQ(camera.waits.front(), 1000ms);
    EXPECT_EQ(camera.waits.back(), 5010ms);

    camera.waits.clear();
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
    EXPECT_EQ(be16(camera.sent[0], 14), be16(camera.sent[2], 14));

    camera.sent.clear();
    camera.before = [&](uint16_t id) { camera.answers.push_back(acknowledge(0x0801, id + 1, {1, 2, 3, 4})); };
    EXPECT_EQ(engine.readMemory(0, data), -10004); // a stale answer, then two time-outs
    EXPECT_EQ(camera.sent.size(), 1u);

    camera.sent.clear();
    camera.silent = false;
    camera.before = nullptr;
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
    EXPECT_EQ(data, Packet(4));
    EXPECT_TRUE(camera.drains.empty());

    GenCp::Parameters parameters;
    parameters.write.drainWait = 100ms;
    engine.setParameters(parameters);
    camera.before = [&](uint16_t id) { camera.answers.push_back(acknowledge(0x0803, id ^ 1, {})); };
    const uint8_t one[] = {1};
    engine.writeMemory(0, one);
    ASSERT_FALSE(camera.drains.empty());
    EXPECT_EQ(camera.drains.front(), (std::pair<size_t, std::chrono::milliseconds>{516, 100ms}));
}

TEST_F(GenCpTest, EmptyAndOversizedExchangesAreRefusedUnsent)
{
    Packet big(GenCp::MaxExchangeData + 1);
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
        if (incoming.size() < buffer.size())
            return -10004;
        std::copy_n(incoming.begin(), buffer.size(), buffer.begin());
        incoming.erase(incoming.begin(), incoming.begin() + static_cast<ptrdiff_t>(buffer.size()));
        return 0;
    }
    size_t readSome(MutableBytes buffer, std::chrono::milliseconds) override
    {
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
    stream.incoming.insert(stream.incoming.end(), answer.begin(), answer.end());

    std::array<uint8_t, 4096> buffer{};
    GenCp::ILink::Received received = link.receive(buffer, 16 + 600, 1000ms);
    EXPECT_EQ(received.code, 0);
    EXPECT_EQ(received.size, 20u); // the pending acknowledge alone, though a longer answer was awaited
    received = link.receive(buffer, 16 + 600, 1000ms);
    EXPECT_EQ(received.size, 616u);
    EXPECT_TRUE(stream.incoming.empty());

    Packet huge = acknowledge(0x0801, 1, Packet(5000, 1));
    stream.incoming = huge;
    received = link.receive(buffer, 32, 1000ms);
    EXPECT_EQ(received.size, 16u);
    EXPECT_TRUE(stream.incoming.empty());
    EXPECT_EQ(GenCp::checkAck(Bytes(buffer).first(received.size), 1, GenCp::Id::readMemAck).code, -20502);
}
