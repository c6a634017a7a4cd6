/*
 * Checks CTime's arithmetic, comparison and clocks, and how CVersion reads a revision and a build
 * date. Times are turned into arrays of seven fields, so that a mismatch in any field, the weekday
 * included, shows up.
 */
#include "qxsdk/infra/Time.h"

#include "foundation/PrintCapture.h"
#include "qxsdk/infra/Version.h"

#include <gmock/gmock.h>

#include <array>
#include <thread>

using namespace Korva::Infra;

namespace {

/// Year, month, day, hour, minute, second and weekday.
using Fields = std::array<int, 7>;

// Comparing two CTime objects would ignore the weekday; the array includes it.
Fields fieldsOf(const SystemTime& t)
{
    return {t.year, t.month, t.day, t.hour, t.minute, t.second, t.wday};
}

} // namespace

TEST(Time, ClampsItsFieldsAndCountsAcrossLeapDays)
{
    // Fields past their range are pulled to the nearest valid value: 30 February 2024 becomes the
    // 29th. An hour of 25 takes minute and second to the end of the day as well, giving 23:59:59.
    // Weekdays count from Sunday as 0. The last case must stop at 1970 without overflowing.
    const std::pair<CTime, Fields> cases[] = {
        {CTime(2024, 2, 30, 25, 0, 0), {2024, 2, 29, 23, 59, 59, 4}},
        {CTime(2023, 2, 29, 0, 60, 60), {2023, 2, 28, 0, 59, 59, 2}},
        {CTime(1969, 0, 0, -1, -1, -1), {1970, 1, 1, 0, 0, 0, 4}},
        {CTime(2040, 13, 1, 0, 0, 0), {2038, 12, 1, 0, 0, 0, 3}},
        {CTime::minTime, {2000, 1, 1, 0, 0, 0, 6}},
        {CTime::maxTime, {2038, 1, 1, 0, 0, 0, 5}},
        {CTime(2024, 2, 28, 23, 0, 0) + 7200, {2024, 2, 29, 1, 0, 0, 4}},
        {CTime(2000, 3, 1, 0, 0, 0) - 1, {2000, 2, 29, 23, 59, 59, 2}},
        {CTime::minTime + INT64_MIN, {1970, 1, 1, 0, 0, 0, 4}},
    };
    for (const auto& [time, fields] : cases)
        EXPECT_EQ(fieldsOf(time), fields);
    // Two days of 86400 seconds, since 29 February lies between; the result is signed.
    EXPECT_EQ(CTime(2024, 2, 28, 0, 0, 0) - CTime(2024, 3, 1, 0, 0, 0), -172800);
}

TEST(Time, ComparesTheSixFieldsOnly)
{
    // One second later the year is greater while each other field is smaller, so a comparison that
    // does not start with the year fails.
    const CTime early(2023, 12, 31, 23, 59, 59);
    const CTime late = early + 1;
    CTime same = early;
    same.wday = same.reserved = 3;
    EXPECT_TRUE(early == same && early <= same && early >= same && !(early < same));
    EXPECT_TRUE(early < late && late > early && early != late && !(early >= late) && !(late <= early));
}

TEST(Time, BothClocksKeepPaceWithTheMonotonicClock)
{
    using namespace std::chrono;
    // Read before the first CTime reading, so that the steady interval encloses the measured one.
    const auto outerStart = steady_clock::now();
    const uint64_t start = CTime::getCurrentMicroSecond();
    std::this_thread::sleep_for(5ms);
    const uint64_t milliseconds = CTime::getCurrentMilliSecond();
    const uint64_t end = CTime::getCurrentMicroSecond();

    // Each reading is cut to whole microseconds, which can stretch the difference by less than
    // one; the extra microsecond allows for that.
    EXPECT_LE(microseconds(end - start), steady_clock::now() - outerStart + 1us);
    // Comparing across units works only if both clocks count from the same origin.
    EXPECT_GE(milliseconds, start / 1000 + 5);
    EXPECT_LE(milliseconds, end / 1000);
}

TEST(Version, ParsesItsRevisionAndDateAndPrintsThem)
{
    // The number is the first run of digits wherever it stands; text without digits and a null
    // pointer both give 0.
    const std::pair<const char*, int> revisions[] = {
        {"", 0}, {"1234M", 1234}, {"$Rev: 1234 $", 1234}, {"$Revision:987", 987}, {"none", 0}, {nullptr, 0}};
    for (const auto& [text, number] : revisions)
        EXPECT_EQ(CVersion("x", 1, 2, 3, text, "").svn, number);
    // Month names are matched with their case, so "oct" is none of the twelve and yields 13.
    EXPECT_EQ(CVersion("x", 1, 2, 3, "", "oct 24 2025").date.month, 13);
    // The name is cut to 31 characters, and a date too short to hold a month must not disturb
    // that.
    EXPECT_EQ(CVersion(std::string(40, 'n').c_str(), 1, 2, 3, "", "Oc").name, std::string(31, 'n'));

    PrintCapture log(logLevelInfo);
    CVersion("Stream", 1, 2, 3, "4", "Mar  5 2025").print();
    EXPECT_THAT(log.take(), testing::EndsWith("[*] Stream 1.2.3.4 Built in 2025/ 3/ 5 [*]\n"));

    EXPECT_EQ(fieldsOf(CVersion::appDate), fieldsOf(CTime::minTime));
    CVersion::setAppDate("Oct 24 2025");
    // The exchange puts the process-wide date back for other tests. The weekday 6 is that of
    // minTime, which setting the date leaves as it was.
    EXPECT_EQ(fieldsOf(std::exchange(CVersion::appDate, CTime::minTime)), (Fields{2025, 10, 24, 0, 0, 0, 6}));
}
