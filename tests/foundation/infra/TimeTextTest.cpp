/*
 * Turns times into text and back, and sets the system clock through a replaced setter. Formatting
 * mixes the pattern of the call with a process-wide one, so the test that changes the latter
 * restores it. The clock tests share a fixture whose setter only records the requested seconds and
 * answers as the test wishes, so the machine's clock stays untouched.
 */
#include "../PrintCapture.h"
#include "platform/SystemClock.h"
#include "qxsdk/infra/Error.h"
#include "qxsdk/infra/Time.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Korva;
using Infra::CTime;

namespace {

// With flags at 0 the separator, the order of the date and the choice of 12 or 24 hours come from
// the process-wide format, even though a pattern is passed.
std::string textOf(const CTime& time, const char* pattern = "yyyy-MM-dd HH:mm:ss", int flags = 0)
{
    char buffer[64];
    time.format(buffer, pattern, flags);
    return buffer;
}

// The hour 17 tells the two clocks apart, and the one-digit fields show whether zeros are padded.
const CTime afternoon(2024, 3, 5, 17, 8, 9);

class TimeSetting : public testing::Test {
protected:
    TimeSetting()
    {
        // Both members are static and outlive a test, so each test has to start from a known
        // state.
        requests.clear();
        allowed = true;
        // The comma expression first records the request and then returns allowed, so a refused
        // request is recorded too.
        Platform::replaceSystemClockSetter([](int64_t seconds) { return requests.push_back(seconds), allowed; });
    }

    /// The real setter is never put back.
    ~TimeSetting() override { CTime::attachModifyProc({}); }

    static inline std::vector<uint64_t> requests;
    static inline bool allowed;
    PrintCapture log{Infra::logLevelInfo};
};

} // namespace

TEST(TimeText, FormatsByPatternAndFlags)
{
    // The flags say what is taken from the pattern: 1 its separator, 2 the order of its date, 4
    // its 12-hour clock. So "dd.MM.yyyy" gives 2024.03.05 with 1, but 05.03.2024 with 3.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"yyyy-MM-dd HH:mm:ss", 0, "2024-03-05 17:08:09"},
        {"yy/M/d h:m:s tt", 4, "24-3-5 5:8:9 PM"},
        {"yy/M/d h:m:s tt", 5, "24/3/5 5:8:9 PM"},
        {"yy/M/d h:m:s tt", 1, "24/3/5 17:8:9"},
        {"dd.MM.yyyy", 1, "2024.03.05"},
        {"dd.MM.yyyy", 3, "05.03.2024"},
        {"MM-dd Hh", 0, "03-05 17"},
        {"yyyy dd", 0, "2024 05"},
        {"dd", 0, "05"},
    };
    for (const auto& [pattern, flags, expected] : cases)
        EXPECT_EQ(textOf(afternoon, pattern, flags), expected) << pattern << " " << flags;
    // Hour 0 is written as 12 on the 12-hour clock.
    EXPECT_EQ(textOf(CTime::minTime, "hh t", 4), "12 AM");
}

TEST(TimeText, TheProcessWidePatternSetsOnlyWhatItShows)
{
    const Infra::CString original = CTime::getFormat();
    // Sets the slash, the order and the 12-hour clock. The dash between hour and minute has no
    // effect, as the result keeps its colons.
    CTime::setFormatString("MM/dd/yyyy hh-mm");
    EXPECT_EQ(textOf(afternoon), "03/05/2024 05:08:09");
    // Shows nothing but a 24-hour clock, so the date order and the slash set before remain.
    CTime::setFormatString("HH");
    EXPECT_EQ(textOf(afternoon), "03/05/2024 17:08:09");
    CTime::setFormat(original);
    EXPECT_EQ(textOf(afternoon), "2024-03-05 17:08:09");
}

TEST(TimeText, ParsesSixNumbersOrZeroesTheTime)
{
    const char* const twelve = "dd/MM/yyyy hh:mm:ss tt";
    // A null third entry means that parsing must fail. Separators in the text need not match the
    // pattern, and too large numbers are clamped. With "HH" the first three numbers are read but
    // the date stays. A 12-hour pattern needs AM or PM and an hour up to 12.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"05/03/2024 07:08:09 PM", twelve, "2024-03-05 19:08:09"},
        {"05/03/2024 12:08:09 AM", twelve, "2024-03-05 00:08:09"},
        {"05/03/2024 12:08:09 PM", twelve, "2024-03-05 12:08:09"},
        {"2 31 2023 99999999999 0 0", "MM dd yyyy", "2023-02-28 23:59:59"},
        {"1 1 1 2 3 4", "HH", "2024-03-05 02:03:04"},
        {"05/03/2024 07:08:09", twelve, nullptr},
        {"05/03/2024 13:08:09 PM", twelve, nullptr},
        {"2024-03-05 07:08:", "yyyy-MM-dd", nullptr},
    };
    PrintCapture log;
    for (const auto& [text, pattern, expected] : cases) {
        // Starts from a valid time, so that the zeros after a failure must come from parse itself.
        CTime time = afternoon;
        EXPECT_EQ(time.parse(text, pattern), expected != nullptr) << text;
        EXPECT_EQ(textOf(time), expected ? expected : "0000-00-00 00:00:00");
        EXPECT_EQ(log.take().empty(), expected != nullptr) << text;
    }
}

TEST_F(TimeSetting, SetsTheClampedTimeUnlessItIsCloseEnough)
{
    // Three seconds off is within the tolerance of 7200, so this counts as success without a
    // request; the list below holds only the two later ones.
    EXPECT_TRUE(CTime::setCurrentTimeEx(CTime::getCurrentTime() + 3, 7200));
    EXPECT_EQ(log.take(), "");
    // 1999 lies before the earliest time that can be set and is raised to minTime.
    CTime::setCurrentTime(CTime(1999, 12, 31, 23, 0, 0), 5);
    CTime::setCurrentTime(afternoon);
    EXPECT_EQ(requests, (std::vector{CTime::minTime.makeTime(), afternoon.makeTime()}));
    EXPECT_NE(log.take().find("success without callback function"), std::string::npos);
}

TEST_F(TimeSetting, ReportsARefusalByTheSystemOrTheProcedure)
{
    std::vector<int> hours;
    EXPECT_TRUE(
        CTime::attachModifyProc([&](Infra::SystemTime time) { return hours.push_back(time.hour), time.hour == 17; }));
    EXPECT_TRUE(CTime::setCurrentTimeEx(afternoon));
    // The procedure accepts only hour 17. An hour later it sees 18, and its refusal fails the call
    // with an error code of its own.
    EXPECT_FALSE(CTime::setCurrentTimeEx(afternoon + 3600));
    EXPECT_EQ(Infra::getLastError(), 0x1000000F);
    allowed = false;
    EXPECT_FALSE(CTime::setCurrentTimeEx(afternoon));
    EXPECT_EQ(Infra::getLastError(), 0x1000000E);
    // The third call added no hour: once the system has refused, the procedure is not asked.
    EXPECT_EQ(hours, (std::vector{17, 18}));
}
