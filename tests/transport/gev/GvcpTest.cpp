/*
 * Checks how a device's bytes become events, device information and a description's location, and
 * how the packet size register is searched for. Each test walks a table of inputs, and the parsers
 * answer refused input with an empty result. The two searches touch no network here: a lambda
 * plays the probe, decides from the size whether a packet arrived, and notes how often or with
 * which sizes it was asked.
 */
#include "transport/gev/Gvcp.h"

#include "transport/gev/Description.h"
#include "transport/gev/PacketSize.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Korva;
using namespace Korva::KRGenTL;

namespace {

// An eight byte header, then a payload that counts up from 0. The claimed length is written as
// given, whatever payloadSize is, so a datagram can contradict itself.
std::vector<uint8_t> eventCommand(uint16_t command, uint8_t flags, uint16_t claimedLength, size_t payloadSize)
{
    ByteWriter out;
    out.u8(0x42).u8(flags).be16(command).be16(claimedLength).be16(7);
    for (size_t i = 0; i < payloadSize; ++i)
        out.u8(static_cast<uint8_t>(i));
    return out.take();
}

} // namespace

TEST(Gvcp, TheEventCountIsBoundedByTheBytesThatArrived)
{
    const struct {
        uint16_t command;
        uint8_t flags;
        uint16_t claimed;
        size_t arrived;
        // With flags 0x01 an event of command 0xC0 takes 16 bytes, with 0x11 it takes 24, so 48
        // bytes hold 3 or 2. The smaller of claimed and arrived counts: 65535 claimed over 40
        // bytes gives 2, and a claim of 0 gives none.
        size_t events;
    } cases[] = {
        {0xC0, 0x01, 48, 48, 3},    {0xC0, 0x11, 48, 48, 2}, {0xC0, 0x01, 65535, 40, 2},
        {0xC0, 0x11, 65535, 23, 0}, {0xC0, 0x01, 0, 48, 0},  {0xC2, 0x01, 48, 48, 1},
        {0xC2, 0x01, 48, 15, 0},    {0xC2, 0x11, 48, 16, 0}, {0xC2, 0x01, 65535, 16, 1},
    };
    for (const auto& row : cases) {
        const auto datagram = eventCommand(row.command, row.flags, row.claimed, row.arrived);
        const auto message = Gvcp::parseEventMessage(Bytes(datagram));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->events.size(), row.events) << "row " << &row - cases;
        for (const SEventParam& event : message->events) {
            EXPECT_GE(event.eventSize, event.headerSize);
            EXPECT_LE(event.data + std::max(event.eventSize, event.dataLength), datagram.data() + datagram.size());
        }
    }
    EXPECT_FALSE(Gvcp::parseEventMessage(Bytes(eventCommand(0x80, 0x01, 16, 16))));
    // Seven bytes are one short of the header.
    EXPECT_FALSE(Gvcp::parseEventMessage(Bytes(eventCommand(0xC0, 0x01, 16, 0)).first(7)));
}

TEST(Gvcp, DeviceInfoTakesUnterminatedTextsWholeAndKnowsTheExtendedTypes)
{
    std::vector<uint8_t> body(248);
    // These 64 bytes fill the model's 32 and the 32 behind them without a zero, so a search for a
    // terminator would return too many letters.
    std::fill(body.begin() + 104, body.begin() + 168, 'M');
    // Low byte first: 0x34, 0x12 is 0x1234, the 4660 expected below.
    body[24] = 0x34;
    body[25] = 0x12;

    const struct {
        uint8_t modeBits;
        const char* type;
        const char* port;
    } cases[] = {{0x00, "", ""}, {0x10, "1", "4660"}, {0x20, "16", "4660"}, {0x30, "17", ""}};
    for (const auto& row : cases) {
        body[5] = row.modeBits;
        const auto info = Gvcp::parseDeviceInfo(Bytes(body));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->value("Model"), std::string(32, 'M'));
        EXPECT_EQ(info->value("Extended Device Type"), row.type);
        EXPECT_EQ(info->value("Extended Gvcp Port"), row.port);
    }
    EXPECT_FALSE(Gvcp::parseDeviceInfo(Bytes(body).first(247)));
}

TEST(Description, OnlyACompleteUrlWithinTheAddressSpaceIsKnown)
{
    for (const char* url : {"Local:abc.zip;8000;1A2B", "local:abc.zip;0x8000;0X1a2b?SchemaVersion=1.1.0"}) {
        const auto location = parseDescriptionUrl(url);
        ASSERT_TRUE(location) << url;
        EXPECT_EQ(location->fileName, "abc.zip");
        EXPECT_EQ(location->address, 0x8000u);
        EXPECT_EQ(location->length, 0x1A2Bu);
    }
    // The last two fail on range: 8000 and FFFFFFFE are hexadecimal and together pass 32 bits, and
    // 100000000 alone does not fit in them.
    for (const char* url : {"", "Loc", "File:abc.xml;1;1", "http://host/abc.xml", "Local:;1;1", "Local:abc.xml;8000",
                            "Local:abc.xml;8000;", "Local:a;8000;FFFFFFFE", "Local:a;0;100000000"})
        EXPECT_FALSE(parseDescriptionUrl(url)) << url;
}

TEST(PacketSize, TheSearchEndsBelowWhatArrivedAndNeverAboveTheMtu)
{
    const struct {
        std::optional<uint32_t> mtu;
        uint32_t largestPassed;
        // Without the flag bit. It stays below what arrived, as 3972 does under 4000, and is 1444
        // when no probe arrives.
        uint32_t size;
        int mostTests;
    } cases[] = {
        {1500, 1472, 1444, 1},  {1500, 0, 1444, 1}, {std::nullopt, 9000, 1444, 1}, {9000, 9000, 8044, 1},
        {9000, 4000, 3972, 13}, {9000, 0, 1444, 3}, {1402, 1374, 1400, 0},         {68, 40, 68, 0},
    };
    for (const auto& row : cases) {
        int tests = 0;
        const uint32_t value = searchPacketSizeRegister(row.mtu, [&](uint32_t size) {
            ++tests;
            return size <= row.largestPassed ? ProbeResult::arrived : ProbeResult::lost;
        });
        EXPECT_EQ(value, 0x40000000 | row.size) << "row " << &row - cases;
        EXPECT_LE(tests, row.mostTests) << "row " << &row - cases;
    }

    // The refusal must end the search, since a fourth call would read beyond the script.
    const ProbeResult script[] = {ProbeResult::lost, ProbeResult::arrived, ProbeResult::refused};
    EXPECT_EQ(searchPacketSizeRegister(9000, [&, next = 0](uint32_t) mutable { return script[next++]; }),
              0x40000000u | 1444);
}

TEST(PacketSize, TheHintedSearchStartsAboveTheHintStepsDownByBlocksAndGivesTheBestAsProven)
{
    const struct {
        uint32_t hint;
        uint32_t largestPassed;
        // With 4000 as the limit, 9008 is lost, 3992 arrives, and 5988 and 4480 are lost, which
        // leaves 3992.
        std::vector<uint32_t> tests;
        // A proven test size plus 28, as in 3992 + 28 = 4020. If tests ran and none passed it is
        // the default 1500; a hint too small to test gives no value at all.
        std::optional<uint32_t> registerSize;
        bool found;
    } cases[] = {
        {9000, 9008, {9008}, 9036, true},
        {9000, 0, {9008, 3992, 1484}, 1500, false},
        {9000, 4000, {9008, 3992, 5988, 4480}, 4020, true},
        {0, 9000, {}, std::nullopt, false}, // nothing tested, nothing to write
        {1460, 9000, {}, std::nullopt, false},
        {1464, 9000, {1472}, 1500, true},
        {100000, 65507, {65504}, 65532, true}, // no test size reaches the register's flags
    };
    for (const auto& row : cases) {
        std::vector<uint32_t> tests;
        // Starts as the opposite of what is expected, so a search that leaves it unset fails.
        bool found = !row.found;
        const std::optional<uint32_t> value = searchHintedPacketSizeRegister(
            row.hint,
            [&](uint32_t size) {
                tests.push_back(size);
                return size <= row.largestPassed ? ProbeResult::arrived : ProbeResult::lost;
            },
            found);
        EXPECT_EQ(value, row.registerSize ? std::optional<uint32_t>(0x40000000 | *row.registerSize) : std::nullopt)
            << "row " << &row - cases;
        EXPECT_EQ(tests, row.tests) << "row " << &row - cases;
        EXPECT_EQ(found, row.found) << "row " << &row - cases;
    }

    // A refused test ends the search with the default, whatever had arrived before.
    const ProbeResult script[] = {ProbeResult::lost, ProbeResult::arrived, ProbeResult::refused};
    bool found = true;
    EXPECT_EQ(searchHintedPacketSizeRegister(
                  9000, [&, next = 0](uint32_t) mutable { return script[next++]; }, found),
              0x40000000u | 1500);
    EXPECT_FALSE(found);
}
