/*
 * Checks the PTP messages, time base and election without sockets or waiting. Built messages are
 * compared with hex texts, the parsers get every shorter prefix of a valid message, and the clocks
 * are handed their times as arguments.
 */
#include "transport/gige/ptp/Election.h"
#include "transport/gige/ptp/TimeBase.h"

#include <gtest/gtest.h>

namespace Korva::KRGenTL::Ptp {
namespace {

using namespace std::chrono_literals;

// The MAC address becomes the identity 001122fffe334455, with ff fe in its middle, and the port
// number is 1.
const PortIdentity host{clockIdentityOf({0x00, 0x11, 0x22, 0x33, 0x44, 0x55})};

Message fromHex(std::string text)
{
    // Spaces only group the digits; they go first so that the pairs line up.
    std::erase(text, ' ');
    Message bytes;
    for (size_t at = 0; at < text.size(); at += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(at, 2), nullptr, 16)));
    return bytes;
}

const Message delayRequest =
    fromHex("01 02 002c 0000 0000 0000000000010000 00000000 a1a2a3a4a5a6a7a8 0007 beef 01 7f 00000000000000000000");

TEST(PtpMessages, AreBuiltByteForByte)
{
    const Timestamp time(0x6B000001s + 999'999'999ns);
    const std::string fromHost = "0000 0200 0000000000000000 00000000 001122fffe334455 0001";

    EXPECT_EQ(buildSync(host, 0x1234), fromHex("00 02 002c" + fromHost + "1234 00 00 00000000000000000000"));
    EXPECT_EQ(buildFollowUp(host, 0x1234, time), fromHex("08 02 002c" + fromHost + "1234 02 00 00006b000001 3b9ac9ff"));
    EXPECT_EQ(buildAnnounce(host, 2, {.identity = host.clock}),
              fromHex("0b 02 0040" + fromHost +
                      "0002 05 01 00000000000000000000 0000 00 c8 fb fe ffff c8 001122fffe334455 0000 a0"));
    // The correction, the sequence id beef and the requester's identity with port 7 are taken over
    // from the request, while the source is the host.
    EXPECT_EQ(buildDelayResponse(host, parseDelayRequest(Bytes(delayRequest)).value(), time),
              fromHex("09 02 0036 0000 0200 0000000000010000 00000000 001122fffe334455 0001 beef 03 7f"
                      "00006b000001 3b9ac9ff a1a2a3a4a5a6a7a8 0007"));
    // The id wraps round to 1 and leaves 0 out.
    EXPECT_EQ(nextSequenceId(65'535), 1);
}

TEST(PtpMessages, OnlyWholeMessagesOfTheRightTypeAreRead)
{
    const Grandmaster clock{1, 2, 3, 0x0405, 6, 0x0708090A0B0C0D0E};
    Message announce = buildAnnounce(host, 1, clock);
    for (size_t size = 0; size < announce.size(); ++size)
        EXPECT_FALSE(parseAnnounce(Bytes(announce).first(size))) << size;
    for (size_t size = 0; size < delayRequest.size(); ++size)
        EXPECT_FALSE(parseDelayRequest(Bytes(delayRequest).first(size))) << size;
    EXPECT_FALSE(parseDelayRequest(Bytes(announce)));

    announce[0] |= 0x10;  // transportSpecific
    announce.resize(400); // extensions
    // The upper half of the first byte and whatever follows the message are ignored.
    EXPECT_EQ(parseAnnounce(Bytes(announce)), clock);
    announce[0] = 0x0C;
    EXPECT_FALSE(parseAnnounce(Bytes(announce)));
}

TEST(PtpTimeBase, StaysRightAfterYears)
{
    const TimeBase base;
    for (const std::chrono::microseconds later : {1us + 0h, 1us + 3h, 1us + 20 * 365 * 24h})
        EXPECT_EQ(base.timeAt(base.counter + later + 999ns), base.systemTime + later);
}

TEST(PtpElection, TheFirstFieldThatDiffersDecides)
{
    // Lower values win, field by field. The host has 200, 251, 0xFE, 0xFFFF, 200 and identity 5.
    // In the full rows the fields after the deciding one point the other way: 128 beats 200
    // although the rest is worse. Equal identities go to the host, and the last row shows that
    // identities compare as unsigned.
    const struct {
        Grandmaster other;
        bool hostWins;
    } cases[] = {
        {{128, 255, 0xFF, 0xFFFF, 255, 9}, false},
        {{201, 6, 0x20, 0, 0, 1}, true},
        {{200, 248, 0xFF, 0xFFFF, 255, 9}, false},
        {{200, 255, 0x20, 0, 0, 1}, true},
        {{200, 251, 0x20, 0xFFFF, 255, 9}, false},
        {{200, 251, 0xFF, 0, 0, 1}, true},
        {{200, 251, 0xFE, 0xFFFE, 255, 9}, false},
        {{.priority2 = 199, .identity = 9}, false},
        {{.priority2 = 201, .identity = 1}, true},
        {{.identity = 4}, false},
        {{.identity = 5}, true},
        {{.identity = 0x8000000000000000}, true},
    };
    for (const auto& row : cases)
        EXPECT_EQ(CElection({.identity = 5}).hear(row.other, CElection::TimePoint(1h)), row.hostWins) << &row - cases;
}

TEST(PtpElection, ABetterClockHoldsTheHostOffForTwoSeconds)
{
    const Grandmaster better{.priority1 = 128};
    const Grandmaster worse{.priority1 = 255};
    const CElection::TimePoint start(1h);
    CElection election({});
    EXPECT_TRUE(election.hear(worse, start));
    EXPECT_FALSE(election.hear(better, start));
    // Exactly two seconds still count as held off, and hearing a worse clock does not shorten that
    // time.
    EXPECT_FALSE(election.hear(worse, start + 2000ms));
    EXPECT_TRUE(election.hear(worse, start + 2001ms));
}

} // namespace
} // namespace Korva::KRGenTL::Ptp
