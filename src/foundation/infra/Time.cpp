/*
 * Converts between calendar fields and seconds since 1970, and reads the wall clock and a steady
 * clock. Fields pass through normalised before secondsOf counts them, and setFields goes the other
 * way; arithmetic, breakTime and makeTime rest on that pair. The fields do not record a zone:
 * breakTime and makeTime apply the local one unless disableTimezone has switched it off for the
 * whole process.
 */
#include "qxsdk/infra/Time.h"

#include "platform/TimeZone.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <tuple>

namespace Korva::Infra {

namespace {

namespace chrono = std::chrono;

constexpr int firstYear = 1970;
constexpr int lastYear = 2038;
/// 9999-12-31 23:59:59, beyond which a year has no four digits.
constexpr int64_t lastSecond = 253402300799;

std::atomic<bool> useTimeZone = true;

/// A function, so that an initialiser that runs before this file's finds it set.
chrono::steady_clock::time_point loadTime()
{
    static const auto start = chrono::steady_clock::now();
    return start;
}

// Fixes the start during static initialisation; otherwise the clock would begin at its first
// reading.
[[maybe_unused]] const auto startClocksAtLoad = loadTime();

constexpr chrono::sys_days dayOf(const SystemTime& time)
{
    return chrono::year(time.year) / time.month / time.day;
}

constexpr int weekdayOf(chrono::sys_days day)
{
    return static_cast<int>(chrono::weekday(day).c_encoding());
}

constexpr SystemTime normalised(SystemTime time)
{
    time.year = std::clamp(time.year, firstYear, lastYear);
    time.month = std::clamp(time.month, 1, 12);
    // Needs the year and month already in range, since the length of the month depends on both: 30
    // February 2023 becomes the 28th.
    const auto lastDay = static_cast<unsigned>((chrono::year(time.year) / time.month / chrono::last).day());
    time.day = std::clamp(time.day, 1, static_cast<int>(lastDay));
    time.wday = weekdayOf(dayOf(time));
    // Has to come before the hour is clamped. An hour past the day means the day's end, so
    // 24:10:05 becomes 23:59:59 and not 23:10:05.
    if (time.hour > 23)
        time.minute = time.second = 59;
    time.hour = std::clamp(time.hour, 0, 23);
    time.minute = std::clamp(time.minute, 0, 59);
    time.second = std::clamp(time.second, 0, 59);
    return time;
}

int64_t secondsOf(const SystemTime& fields)
{
    const SystemTime time = normalised(fields);
    const auto moment = dayOf(time) + chrono::hours(time.hour) + chrono::minutes(time.minute);
    return chrono::sys_seconds(moment).time_since_epoch().count() + time.second;
}

void setFields(SystemTime& time, int64_t seconds)
{
    const chrono::sys_seconds moment{chrono::seconds(std::min(seconds, lastSecond))};
    // Rounds towards the earlier day, so the time of day is not negative even before 1970: -1
    // second gives 1969-12-31 23:59:59.
    const auto day = chrono::floor<chrono::days>(moment);
    const chrono::year_month_day date(day);
    const chrono::hh_mm_ss clock(moment - day);
    time.year = static_cast<int>(date.year());
    time.month = static_cast<int>(static_cast<unsigned>(date.month()));
    time.day = static_cast<int>(static_cast<unsigned>(date.day()));
    time.wday = weekdayOf(day);
    time.hour = static_cast<int>(clock.hours().count());
    time.minute = static_cast<int>(clock.minutes().count());
    time.second = static_cast<int>(clock.seconds().count());
}

int64_t zoneOffset(int64_t utcSeconds)
{
    return useTimeZone ? Platform::localTimeOffset(utcSeconds) : 0;
}

/// Keeps sums of seconds clear of overflow.
int64_t bounded(int64_t seconds)
{
    return std::clamp(seconds, -lastSecond, lastSecond);
}

auto significantFields(const SystemTime& time)
{
    // Most significant first, so comparing the tuples compares the times. The weekday and the
    // reserved field take no part.
    return std::tie(time.year, time.month, time.day, time.hour, time.minute, time.second);
}

} // namespace

// Both limits are computed at compile time, which is why normalised and its helpers are constexpr;
// initialisers in other files can rely on them.
constinit const CTime CTime::minTime(normalised({.year = 2000, .month = 1, .day = 1}));
constinit const CTime CTime::maxTime(normalised({.year = lastYear, .month = 1, .day = 1}));

CTime::CTime(int vyear, int vmonth, int vday, int vhour, int vminute, int vsecond)
    : SystemTime(normalised({vyear, vmonth, vday, 0, vhour, vminute, vsecond, 0}))
{}

CTime::CTime(uint64_t seconds) : CTime()
{
    breakTime(seconds);
}

void CTime::breakTime(uint64_t seconds)
{
    // Limited while still unsigned, because a huge value would turn negative in the cast.
    const auto utc = static_cast<int64_t>(std::min<uint64_t>(seconds, lastSecond));
    setFields(*this, utc + zoneOffset(utc));
}

uint64_t CTime::makeTime() const
{
    const int64_t local = secondsOf(*this);
    // A local time whose UTC lies before 1970 gives 0: two hours east of UTC, 1970-01-01 01:00
    // would be -3600.
    return static_cast<uint64_t>(std::max<int64_t>(useTimeZone ? Platform::utcOfLocalTime(local) : local, 0));
}

int CTime::disableTimezone()
{
    useTimeZone = false;
    return 0;
}

CTime CTime::operator+(int64_t seconds) const
{
    return CTime(*this) += seconds;
}

CTime CTime::operator-(int64_t seconds) const
{
    return CTime(*this) -= seconds;
}

CTime& CTime::operator+=(int64_t seconds)
{
    // Stops at the start of 1970: ten seconds after it, minus 60, gives -50 and so 0.
    setFields(*this, std::max<int64_t>(secondsOf(*this) + bounded(seconds), 0));
    return *this;
}

CTime& CTime::operator-=(int64_t seconds)
{
    // Bounded before the sign changes, since the lowest int64_t has no positive counterpart.
    return *this += -bounded(seconds);
}

int64_t CTime::operator-(const CTime& other) const
{
    return secondsOf(*this) - secondsOf(other);
}

bool CTime::operator==(const CTime& other) const
{
    return significantFields(*this) == significantFields(other);
}

bool CTime::operator!=(const CTime& other) const
{
    return !(*this == other);
}

bool CTime::operator<(const CTime& other) const
{
    return significantFields(*this) < significantFields(other);
}

bool CTime::operator<=(const CTime& other) const
{
    return !(*this > other);
}

bool CTime::operator>(const CTime& other) const
{
    return other < *this;
}

bool CTime::operator>=(const CTime& other) const
{
    return !(*this < other);
}

CTime CTime::getCurrentTime()
{
    const auto utc = static_cast<int64_t>(getCurrentUTCtime());
    SystemTime local{};
    // Asks the platform for the offset directly, so disableTimezone has no effect here.
    setFields(local, utc + Platform::localTimeOffset(utc));
    return CTime(normalised(local));
}

CTime CTime::getCurTimeForPrint()
{
    return getCurrentTime();
}

uint64_t CTime::getCurrentUTCtime()
{
    return static_cast<uint64_t>(chrono::system_clock::to_time_t(chrono::system_clock::now()));
}

uint64_t CTime::getCurrentMicroSecond()
{
    // Taken before the clock is read below: a first call sets the start here, and a reading made
    // earlier would lie before it.
    const auto start = loadTime();
    return static_cast<uint64_t>(chrono::floor<chrono::microseconds>(chrono::steady_clock::now() - start).count());
}

uint64_t CTime::getCurrentMilliSecond()
{
    return getCurrentMicroSecond() / 1000;
}

} // namespace Korva::Infra
