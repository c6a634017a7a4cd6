#pragma once

#include "qxsdk/export.h"
#include "qxsdk/infra/Function.h"
#include "qxsdk/infra/String.h"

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
    enum DateFormat { ymd, mdy, dmy };

    /// What format takes from its pattern rather than from the process-wide settings.
    enum FormatFlag { patternSeparator = 1, patternDateFormat = 2, patternHourFormat = 4 };

    using ModifyProc = TFunction1<bool, SystemTime>;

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

    /// Writes the time by a pattern such as "yyyy-MM-dd HH:mm:ss". The letters are y, M, d, H or h (h asks for 12
    /// hours), m, s, and t for AM or PM; a doubled letter pads with zeros. The runs of date letters are only places,
    /// filled in the date order. The flags are FormatFlag bits. For a valid time, the buffer needs twice the
    /// pattern's length and 8 bytes.
    void format(char* buffer, const char* pattern = "yyyy-MM-dd HH:mm:ss", int flags = 0) const;
    /// Reads six numbers: the date in the pattern's order, then hour, minute and second. A pattern with h needs "AM"
    /// or "PM" in the text. On failure the six fields are 0. The flags have no effect.
    bool parse(const char* text, const char* pattern = "yyyy-MM-dd HH:mm:ss", int flags = 0);

    /// Sets the process-wide pattern, and the separator, date order and 12-hour choice as far as it shows them.
    static void setFormat(const CString& pattern);
    static void setFormatString(const char* pattern);
    static CString getFormat();
    static DateFormat getDateFormat();
    static char getSeparator();
    static bool get12Hour();

    /// Sets the system's clock to a local time, kept within minTime and maxTime, unless it is already within a
    /// tolerance that is not 0. That needs CAP_SYS_TIME. A refusal sets the last error 0x1000000E; a modify procedure
    /// that returns false sets 0x1000000F, and the clock stays set. The second form returns false in both cases.
    static void setCurrentTime(const CTime& time, int toleranceSeconds = 0);
    static bool setCurrentTimeEx(const CTime& time, int toleranceSeconds = 0);
    /// Replaces the procedure that is told of each new time, on the thread that set it. False for an empty one.
    static bool attachModifyProc(ModifyProc procedure);

private:
    constexpr explicit CTime(const SystemTime& fields) : SystemTime(fields) {}
};

} // namespace Korva::Infra
