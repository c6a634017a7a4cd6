/*
 * Checks how USB3 Vision control packets are built and parsed, and how an exchange matches,
 * repeats and times its requests. The exchange runs against a scripted link that keeps each
 * request and the time-out of each receive, and answers from a queue without ever waiting. Request
 * ids start at 0x1001 and go up by one for each exchange, so the scripts name the ids that they
 * answer. A test therefore depends on how many exchanges ran on the same object before.
 */
#include "transport/usb3/ControlExchange.h"

#include "foundation/utils/ByteWriter.h"

#include <gtest/gtest.h>

#include <deque>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace std::chrono_literals;

namespace {

// Builds a header of 12 bytes and the data after it: prefix, status, command, data length and
// request id. The length field has 16 bits, so the data must stay below 64 KiB.
std::vector<uint8_t> acknowledge(uint16_t status, uint16_t command, uint16_t id, Bytes data)
{
    return ByteWriter()
        .le32(U3vcp::Prefix)
        .le16(status)
        .le16(command)
        .le16(static_cast<uint16_t>(data.size()))
        .le16(id)
        .bytes(data)
        .take();
}

std::vector<uint8_t> pending(uint16_t id, uint16_t milliseconds)
{
    // Two bytes of zero and then the milliseconds: 12000 travels as e0 2e.
    const auto data = ByteWriter().le16(0).le16(milliseconds).take();
    return acknowledge(0, U3vcp::Command::Pending, id, data);
}

/// A camera whose answers are scripted: each receive takes the next, or nothing.
class ScriptedLink : public IControlLink {
public:
    bool send(Bytes request, std::chrono::milliseconds) override
    {
        sent.emplace_back(request.begin(), request.end());
        return true;
    }
    std::optional<size_t> receive(MutableBytes answer, std::chrono::milliseconds timeout) override
    {
        waits.push_back(timeout);
        // An empty queue and an empty entry in it both stand for a receive that timed out. The
        // entry allows a silence between two answers.
        if (answers.empty())
            return std::nullopt;
        auto next = answers.front();
        answers.pop_front();
        if (!next)
            return std::nullopt;
        // Cut to the caller's room, as the packet may be longer.
        const size_t length = std::min(next->size(), answer.size());
        std::copy_n(next->begin(), length, answer.begin());
        return length;
    }
    // The id lies in the last two bytes of the 12-byte header. At least one request must have been
    // sent.
    uint16_t lastId() const { return ByteReader(Bytes(sent.back()).subspan(10)).le16(); }

    std::vector<std::vector<uint8_t>> sent;
    std::deque<std::optional<std::vector<uint8_t>>> answers;
    std::vector<std::chrono::milliseconds> waits;
};

} // namespace

TEST(U3vcp, CommandsCarryTheirFieldsLittleEndian)
{
    const auto read = U3vcp::readMemCommand(0x1234, 0x1D8, 8);
    const std::vector<uint8_t> expected{0x55, 0x33, 0x56, 0x43, 0x00, 0x40, 0x00, 0x08, 12, 0, 0x34, 0x12,
                                        0xD8, 0x01, 0,    0,    0,    0,    0,    0,    0,  0, 8,    0};
    EXPECT_EQ(read, expected);
    const uint8_t data[] = {1, 2, 3, 4};
    const auto write = U3vcp::writeMemCommand(0x1001, 0x4E05C188, data, false);
    // 12 bytes of header, 8 of address and 4 of data. The length field at byte 8 counts the last
    // two, hence 12.
    ASSERT_EQ(write.size(), 24u);
    EXPECT_EQ(write[4], 0) << "no acknowledge asked";
    EXPECT_EQ(write[8], 12);
    EXPECT_EQ(write[23], 4);
}

TEST(U3vcp, RequestIdsSkipZero)
{
    U3vcp::RequestIds ids;
    EXPECT_EQ(ids.next(), 0x1001);
    // The loop takes the 61438 ids from 0x1002 to 0xFFFF; the next one after them goes back to
    // 0x1001, not to 0.
    for (int i = 0x1002; i <= 0xFFFF; ++i)
        ids.next();
    EXPECT_EQ(ids.next(), 0x1001);
}

TEST(U3vcp, HostilePacketsAreRefused)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool acknowledge;
        bool event;
    };
    const uint8_t four[] = {1, 2, 3, 4};
    // The length field starts at byte 8. With 200 there and 4 bytes behind the header, a parser
    // that trusted it would read past the end.
    auto longer = acknowledge(0, U3vcp::Command::ReadMemAck, 1, four);
    longer[8] = 200; // says more than arrived
    // The length that the packet claims and the bytes that follow it are given apart, so that they
    // can disagree.
    const auto event = [](uint16_t length, size_t body) {
        return ByteWriter()
            .le32(U3vcp::EventPrefix)
            .le16(0)
            .le16(U3vcp::Command::Event)
            .le16(length)
            .le16(1)
            .zeros(body)
            .take();
    };
    // An event packet has the same 12-byte header, so it also parses as an acknowledge where its
    // length fits. As an event it needs 12 more bytes of its own, which a body of 4 does not have.
    const Case cases[] = {
        {"empty", {}, false, false},
        {"short header", {0x55, 0x33, 0x56}, false, false},
        {"data beyond", longer, false, false},
        {"exact", acknowledge(0, U3vcp::Command::ReadMemAck, 1, four), true, false},
        {"event shorter than its header", event(4, 4), true, false},
        {"event longer than arrived", event(40, 12), false, false},
        {"event", event(16, 16), true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(U3vcp::parseAcknowledge(c.bytes).has_value(), c.acknowledge) << c.name;
        EXPECT_EQ(U3vcp::parseEvent(c.bytes).has_value(), c.event) << c.name;
    }
    const auto parsed = U3vcp::parseEvent(event(16, 16));
    ASSERT_TRUE(parsed);
    // 16 bytes of body less the 12 of the event's own header.
    EXPECT_EQ(parsed->data.size(), 4u);
}

TEST(ControlExchange, AReadReturnsTheDataOfItsOwnAcknowledge)
{
    ScriptedLink link;
    CControlExchange exchange(link);
    const uint8_t value[] = {0x78, 0x56, 0x34, 0x12};
    link.answers.push_back(acknowledge(0, U3vcp::Command::ReadMemAck, 0x1001, value));
    const auto answer = exchange.readMemory(0x1D8, 4);
    EXPECT_TRUE(answer.ok());
    EXPECT_EQ(answer.data, std::vector<uint8_t>(value, value + 4));
    ASSERT_EQ(link.sent.size(), 1u);

    // The second exchange has the next id. A refusal keeps its status, which the caller gets
    // unchanged.
    link.answers.push_back(acknowledge(0x8006, U3vcp::Command::ReadMemAck, 0x1002, {}));
    EXPECT_EQ(exchange.readMemory(0x1D8, 4).status, 0x8006);
}

TEST(ControlExchange, APendingAcknowledgeStretchesOnlyThisExchange)
{
    ScriptedLink link;
    CControlExchange exchange(link);
    link.answers.push_back(pending(0x1001, 12000));
    link.answers.push_back(acknowledge(0, U3vcp::Command::WriteMemAck, 0x1001, ByteWriter().le16(0).le16(4).take()));
    const uint8_t data[] = {1, 0, 0, 0};
    EXPECT_TRUE(exchange.writeMemory(0x10, data).ok());
    // The first receive waits the usual 5000 ms. The pending answer asks for 12000, and the second
    // receive waits that and 10 ms more. Afterwards the usual time-out is back.
    EXPECT_EQ(link.waits, (std::vector<std::chrono::milliseconds>{5000ms, 12010ms}));
    EXPECT_EQ(exchange.timeout(), 5000ms);

    // 5000 ms is the floor: a smaller value changes nothing, while 8000 is taken.
    exchange.setTimeout(1000ms);
    EXPECT_EQ(exchange.timeout(), 5000ms);
    exchange.setTimeout(8000ms);
    EXPECT_EQ(exchange.timeout(), 8000ms);
}

TEST(ControlExchange, ASilentCameraIsAskedThreeTimesAndOneThatAnsweredIsNotAskedAgain)
{
    ScriptedLink link;
    CControlExchange exchange(link);
    const auto silent = exchange.readMemory(0, 4);
    EXPECT_EQ(silent.status, U3vcp::NoAnswer);
    // A receive that hears nothing leads to another send, up to three in all. They share the id
    // 0x1001, which is why the next exchange has 0x1002.
    EXPECT_EQ(link.sent.size(), 3u);
    EXPECT_EQ(link.waits.size(), 3u);

    link.sent.clear();
    const uint16_t id = 0x1002;
    link.answers.push_back(acknowledge(0, U3vcp::Command::ReadMemAck, id + 7, {})); // another request's
    // A time-out after a foreign answer. Because something was heard, the exchange goes on
    // listening and does not send the request again.
    link.answers.push_back(std::nullopt);
    const uint8_t value[] = {9, 9, 9, 9};
    link.answers.push_back(acknowledge(0, U3vcp::Command::ReadMemAck, id, value));
    const auto late = exchange.readMemory(0, 4);
    EXPECT_TRUE(late.ok());
    EXPECT_EQ(link.sent.size(), 1u) << "the request had arrived";
    EXPECT_EQ(link.lastId(), id);

    link.answers.push_back(acknowledge(0, U3vcp::Command::WriteMemAck, id + 1, {})); // the wrong command
    // This exchange has the id 0x1003, and the answer carries that id but acknowledges a write. It
    // cannot be taken for the read's, yet it counts as heard.
    const auto unmatched = exchange.readMemory(0, 4);
    EXPECT_FALSE(unmatched.ok()) << "an answer that never matched is no success";
    EXPECT_EQ(unmatched.status, 0) << "only an exchange that heard nothing says that no answer came";
}
