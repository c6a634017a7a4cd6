#include "platform/TimeZone.h"

#include <ctime>

namespace Korva::Platform {

int64_t localTimeOffset(int64_t utcSeconds)
{
    const time_t moment = utcSeconds;
    tm local{};
    return localtime_r(&moment, &local) ? local.tm_gmtoff : 0;
}

} // namespace Korva::Platform
