/*
 * Drives CGigEProtocol against a scripted peer and checks the requests it sends, the waits it
 * makes and the status it returns. Each send is recorded and then runs a hook, which queues the
 * acknowledges that the protocol receives next. Since the peer has no clock, timeouts are checked
 * by the values passed to it, not by elapsed time. The hook stays set until a test replaces it, so
 * it also answers repeated and split requests.
 */
#include "transport/gev/GigEProtocol.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <numeric>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace std::chrono_literals;
using Gvcp::Status;

namespace {

using Datagram = std::vector<uint8_t>;

// Reads 16 bits, big-endian. In a request, offset 2 is the command, 4 the length of the data, 6
// the id, and 10 the low half of the first address.
uint16_t field(const Datagram& datagram, size_t offset)
{
    return ByteReader(Bytes(datagram).subspan(offset)).be16();
}

/// A peer without a clock: a wait that finds nothing ends at once, and is only written down.
struct ScriptedLink : IGvcpLink {
    bool send(Bytes datagram) override
    {
        // Recorded before the hook runs, because an answer takes its command and id from the last
        // request.
        sent.emplace_back(datagram.begin(), datagram.end());
        if (onRequest)
            onRequest();
        return true;
    }

    std::optional<Bytes> receive(MutableBytes buffer, std::chrono::microseconds timeout) override
    {
        // A poll with no timeout is not written down, so the tests count only real waits.
        if (timeout != 0us)
            waits.push_back(timeout);
        if (incoming.empty())
            return std::nullopt;
        const size_t size = incoming.front().size();
        // The copy has no bound of its own: a queued datagram must fit the caller's buffer.
        std::ranges::copy(incoming.front(), buffer.begin());
        incoming.pop_front();
        return buffer.first(size);
    }

    /// Queues an acknowledge of the last request, and returns it for tampering.
    Datagram& answer(const std::vector<uint32_t>& words, uint16_t status = 0)
    {
        ByteWriter out;
        // An acknowledge has the command of its request plus one. The length is that of the words,
        // so a test that wants a false length changes the returned bytes.
        out.be16(status).be16(field(sent.back(), 2) + 1).be16(static_cast<uint16_t>(4 * words.size())).be16(lastId());
        for (const uint32_t word : words)
            out.be32(word);
        return incoming.emplace_back(out.take());
    }

    // Lowers the last byte of the id, which makes it the answer to some other request.
    void answerStale() { --answer({0xBAD})[7]; }
    // Turns the command into 0x0089, a pending acknowledge, whose word is the time the device asks
    // for.
    void answerPending(uint16_t milliseconds) { answer({milliseconds})[3] = 0x89; }
    uint16_t lastId() const { return field(sent.back(), 6); }

    std::function<void()> onRequest;
    std::vector<Datagram> sent;
    std::deque<Datagram> incoming;
    std::vector<std::chrono::microseconds> waits;
};

struct GigEProtocol : testing::Test {
    using Waits = std::vector<std::chrono::microseconds>;

    // Forgets earlier requests and waits, so that the counts are those of one exchange. Queued
    // datagrams stay, as late answers would.
    Status read(uint32_t address = 0x1000)
    {
        link.sent.clear();
        link.waits.clear();
        return protocol.readReg({&address, 1}, {&value, 1}).status;
    }

    // Must be declared before the protocol, which is built from it.
    ScriptedLink link;
    CGigEProtocol protocol{link};
    uint32_t value = 0;
};

} // namespace

TEST_F(GigEProtocol, TheTwoIdRangesWrapWithoutMeeting)
{
    // Ids 4097 to 59999 are 55903 values; the loop sends one more, which must start again at 4097.
    for (int i = 0; i <= 60000 - 4097; ++i)
        protocol.sendPacketResend({});
    EXPECT_EQ(field(link.sent.front(), 6), 4097);
    EXPECT_EQ(field(link.sent.end()[-2], 6), 59999);
    EXPECT_EQ(link.lastId(), 4097);

    const Gvcp::RegisterWrite write[] = {{0x1000, 1}};
    // Likewise 5535 ids from 60001 to 65535, and one more request to wrap.
    for (int i = 0; i <= 65536 - 60001; ++i)
        protocol.writeRegWithoutResp(write);
    EXPECT_EQ(field(link.sent.end()[-2], 6), 65535);
    EXPECT_EQ(link.lastId(), 60001);
}

TEST_F(GigEProtocol, ASilentPeerIsAskedThreeTimesAndThePrivilegeRegisterHasItsOwnTimeouts)
{
    protocol.setAnswerTimeout(200ms);
    EXPECT_EQ(read(), Status::noAnswer);
    // The repeats are equal byte for byte, so they keep the id, and an answer to any attempt fits.
    EXPECT_EQ(link.sent, std::vector(3, link.sent[0]));
    EXPECT_EQ(link.waits, Waits(3, 200ms));

    read(0x0A00);
    EXPECT_EQ(link.waits, Waits(3, 500ms));
    read(); // a heartbeat must not undo the application's setting
    EXPECT_EQ(link.waits, Waits(3, 200ms));
}

TEST_F(GigEProtocol, APendingAcknowledgeExtendsOnlyThisWait)
{
    link.onRequest = [&] {
        link.answerPending(2000);
        link.answerStale();
        link.answer({42});
    };
    EXPECT_EQ(read(), Status::success);
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(link.sent.size(), 1u);
    // The first wait has the usual 1 s and yields the pending acknowledge; the 2000 ms it asks
    // for, plus 10, then hold for the stale datagram and for the answer.
    EXPECT_EQ(link.waits, (Waits{1s, 2010ms, 2010ms}));

    link.onRequest = {};
    read();
    EXPECT_EQ(link.waits, Waits(3, 1s));
}

TEST_F(GigEProtocol, AStaleAcknowledgeIsNoAnswerAndEndsTheSending)
{
    link.onRequest = [&] { link.answerStale(); };
    EXPECT_EQ(read(), Status::error);
    // A peer that says something is not silent: the result is an error, not noAnswer, and nothing
    // is sent again.
    EXPECT_EQ(link.sent.size(), 1u);

    // The late answers to all three attempts of an exchange do not fail the next one.
    for (int i = 0; i < 3; ++i)
        link.answer({0xBAD});
    link.onRequest = [&] {
        link.answerStale();
        link.answer({42});
    };
    EXPECT_EQ(read(), Status::success);
    EXPECT_EQ(value, 42u);
}

TEST_F(GigEProtocol, TheBacklogOfABusyDeviceFailsNoRequestAndAFloodHoldsNone)
{
    link.onRequest = [&] {
        for (int i = 0; i < 6; ++i)
            link.answerStale();
        link.answer({42});
    };
    EXPECT_EQ(read(), Status::success);
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(link.sent.size(), 1u);

    // The pending acknowledge must not let 1000 stale datagrams keep the request alive; it gives
    // up after fewer than 100 waits.
    link.onRequest = [&] {
        link.answerPending(10);
        for (int i = 0; i < 1000; ++i)
            link.answerStale();
    };
    EXPECT_EQ(read(), Status::error);
    EXPECT_LT(link.waits.size(), 100u);
}

TEST_F(GigEProtocol, ADeviceThatRefusesSeveralReadsIsAskedSingly)
{
    const uint32_t addresses[] = {0x10, 0x20, 0x30};
    for (const uint16_t refusal : {0x8001, 0x8002}) {
        link.onRequest = [&] {
            // One address is 4 bytes of data, so three addresses, with 12, are refused and then
            // asked for one by one.
            const bool single = field(link.sent.back(), 4) == 4;
            link.answer({field(link.sent.back(), 10) + 1u}, single ? 0 : refusal);
        };
        std::vector<uint32_t> values(3);
        EXPECT_TRUE(protocol.readReg(addresses, values));
        EXPECT_EQ(values, (std::vector<uint32_t>{0x11, 0x21, 0x31}));

        // Refused singly too, the device's own status must reach the caller.
        link.onRequest = [&] { link.answer({}, refusal); };
        EXPECT_EQ(protocol.readReg(addresses, values).status, Status{refusal});
    }
}

TEST_F(GigEProtocol, WritesThatADeviceLeavesOutAreSentSingly)
{
    // The device acknowledges how many writes it did. A count of 1 out of 3 leaves 0x20 and 0x30
    // to be sent singly, while 0 and 0xFFFF are taken as all done, with no second request.
    const Gvcp::RegisterWrite writes[] = {{0x10, 1}, {0x20, 2}, {0x30, 3}};
    const struct {
        uint32_t counted;
        std::vector<uint16_t> firstAddresses;
    } cases[] = {{1, {0x10, 0x20, 0x30}}, {3, {0x10}}, {0, {0x10}}, {0xFFFF, {0x10}}};
    for (const auto& row : cases) {
        std::vector<uint16_t> firstAddresses;
        link.onRequest = [&] {
            firstAddresses.push_back(field(link.sent.back(), 10));
            link.answer({row.counted});
        };
        EXPECT_EQ(protocol.writeReg(writes).completed, 3u);
        EXPECT_EQ(firstAddresses, row.firstAddresses) << row.counted;
    }

    // The first request counts 1, the single write to 0x20 succeeds and 0x30 is refused, which
    // leaves 2 completed.
    link.onRequest = [&] { field(link.sent.back(), 10) == 0x30 ? link.answer({0}, 0x8004) : link.answer({1}); };
    const auto result = protocol.writeReg(writes);
    EXPECT_EQ(result.status, Status::writeProtect);
    EXPECT_EQ(result.completed, 2u);
}

TEST_F(GigEProtocol, NothingIsTakenFromBeyondTheBytesThatArrived)
{
    // The header still claims 4 bytes of data, but only 3 arrived.
    link.onRequest = [&] { link.answer({42}).pop_back(); };
    EXPECT_EQ(read(), Status::error);

    // The length now claims 0xFF0C bytes where 12 came; the word that did arrive is still good.
    link.onRequest = [&] { link.answer({1, 2, 3})[4] = 0xFF; };
    EXPECT_EQ(read(), Status::success);
    EXPECT_EQ(value, 1u);

    // Behind the address come only 4 bytes of memory, too few for the 5 wanted, whatever the
    // length claims.
    link.onRequest = [&] { link.answer({0x1000, 1})[4] = 0xFF; };
    Datagram memory(5);
    EXPECT_EQ(protocol.readMemory(0x1000, memory).status, Status::error);

    // A count in a refusal may exceed the writes sent, and must not be passed on as it is.
    link.onRequest = [&] { link.answer({0xFFFF}, 0x8003); };
    const Gvcp::RegisterWrite writes[] = {{0x1000, 1}, {0x1004, 2}};
    const auto result = protocol.writeReg(writes);
    EXPECT_EQ(result.status, Status::invalidAddress);
    EXPECT_LT(result.completed, std::size(writes));
}

TEST_F(GigEProtocol, MoreRegistersThanFitOneRequestAreRefused)
{
    // 137 addresses take 548 bytes and 69 writes of 8 bytes take 552; both are refused before
    // anything is sent.
    std::vector<uint32_t> words(137);
    const std::vector<Gvcp::RegisterWrite> writes(69);
    EXPECT_EQ(protocol.readReg(words, words).status, Status::invalidParameter);
    EXPECT_EQ(protocol.writeReg(writes).status, Status::invalidParameter);
    EXPECT_EQ(protocol.writeRegWithoutResp(writes).status, Status::invalidParameter);
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(GigEProtocol, MemoryTravelsInPiecesOfWholeWords)
{
    link.onRequest = [&] { link.answer({0}); };
    Datagram data(537);
    std::iota(data.begin(), data.end(), uint8_t{1});
    ASSERT_TRUE(protocol.writeMemory(0x1000, data));
    ASSERT_EQ(link.sent.size(), 2u);
    // The first piece carries 536 bytes, so the second starts at 0x1000 + 0x218 = 0x1218 and fills
    // its single byte up to a word with zeros.
    EXPECT_EQ(link.sent[1], (Datagram{0x42, 1, 0, 0x86, 0, 8, 0x10, 0x02, 0, 0, 0x12, 0x18, data.back(), 0, 0, 0}));

    // The hook below tells the second piece by the number sent, so the writes must be cleared
    // first.
    link.sent.clear();
    link.onRequest = [&] { link.answer(std::vector<uint32_t>(135), link.sent.size() == 2 ? 0x8006 : 0); };
    const auto result = protocol.readMemory(0x1000, data);
    EXPECT_EQ(result.status, Status::accessDenied);
    EXPECT_EQ(result.completed, 536u);
    EXPECT_EQ(field(link.sent[0], 14), 536);
    // The one byte left is asked for as a whole word.
    EXPECT_EQ(field(link.sent[1], 14), 4);
}
