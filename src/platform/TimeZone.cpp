#include "platform/TimeZone.h"

#include <ctime>

namespace Korva::Platform {

int64_t localTimeOffset(int64_t utcSeconds)
{
    const time_t moment = utcSeconds;
    tm local{};
    return localtime_r(&moment, &local) ? local.tm_gmtoff : 0;
}

int64_t utcOfLocalTime(int64_t localSeconds)
{
    // The offset depends on the very moment that we look for; a first guess finds the right side of a change to or
    // from summer time.
    const int64_t guess = localSeconds - localTimeOffset(localSeconds);
    return localSeconds - localTimeOffset(guess);
}

} // namespace Korva::Platform
