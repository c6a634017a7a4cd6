#pragma once

#include "qxsdk/export.h"

#include <cstdint>

namespace Korva::Infra {

struct SystemTime {
    int year;
    int month; ///< 1 to 12
    int day;   ///< 1 to 31
    int wday;  ///< 0 (Sunday) to 6; computed, never read
    int hour;
    int minute;
    int second;
    int reserved;
};

/// A calendar time in the years 1970 to 2038, and the library's clocks.
class QX_API CTime : public SystemTime {
public:
    static const CTime minTime; ///< 2000-01-01 00:00:00
    static const CTime maxTime; ///< 2038-01-01 00:00:00

    constexpr CTime() : SystemTime{} {}
    /// Clamps each field into its range; an hour above 23 gives 23:59:59.
    CTime(int vyear, int vmonth, int vday, int vhour, int vminute, int vsecond);
    /// As breakTime.
    explicit CTime(uint64_t seconds);

    /// Sets the fields to the local time at that many seconds after 1970-01-01 00:00:00 UTC.
    void breakTime(uint64_t seconds);
    /// The inverse of breakTime.
    uint64_t makeTime() const;
    /// Makes breakTime and makeTime take the fields as UTC, for the rest of the process. Returns 0.
    static int disableTimezone();

    /// Arithmetic is in seconds, on the fields as they stand, whatever the time zone; it stops at 1970-01-01.
    CTime operator+(int64_t seconds) const;
    CTime operator-(int64_t seconds) const;
    CTime& operator+=(int64_t seconds);
    CTime& operator-=(int64_t seconds);
    int64_t operator-(const CTime& other) const;

    bool operator==(const CTime& other) const;
    bool operator!=(const CTime& other) const;
    bool operator<(const CTime& other) const;
    bool operator<=(const CTime& other) const;
    bool operator>(const CTime& other) const;
    bool operator>=(const CTime& other) const;

    /// The local time.
    static CTime getCurrentTime();
    static CTime getCurTimeForPrint();
    /// Seconds since 1970-01-01 00:00:00 UTC.
    static uint64_t getCurrentUTCtime();
    /// Monotonic clocks that start when the library is loaded. They take no lock.
    static uint64_t getCurrentMicroSecond();
    static uint64_t getCurrentMilliSecond();

private:
    constexpr explicit CTime(const SystemTime& fields) : SystemTime(fields) {}
};

} // namespace Korva::Infra
