// For each argument, a count of seconds since the epoch, prints its local time, its weekday and the count made from
// those fields. "now" takes the clock instead; "utc" turns the time zone off.

#include <qxsdk/infra/Time.h>

#include <cinttypes>
#include <cstdio>
#include <string>

using Korva::Infra::CTime;

int main(int argc, char** argv)
{
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "utc") {
            CTime::disableTimezone();
            continue;
        }
        const CTime time = argument == "now" ? CTime::getCurrentTime() : CTime(std::stoull(argument));
        std::printf("%04d-%02d-%02d %02d:%02d:%02d %d %" PRIu64 "\n", time.year, time.month, time.day, time.hour,
                    time.minute, time.second, time.wday, time.makeTime());
    }
}
