/*
 * Sets CLOCK_REALTIME, unless a replacement setter is installed; the atomic pointer is loaded
 * once, so a concurrent change cannot fall between the test and the call.
 */
#include "platform/SystemClock.h"

#include <atomic>
#include <ctime>

namespace Korva::Platform {

namespace {

std::atomic<bool (*)(int64_t)> replacement = nullptr;

} // namespace

bool setSystemClock(int64_t utcSeconds)
{
    if (const auto setter = replacement.load())
        return setter(utcSeconds);
    const timespec time = {utcSeconds, 0};
    return clock_settime(CLOCK_REALTIME, &time) == 0;
}

void replaceSystemClockSetter(bool (*setter)(int64_t))
{
    replacement = setter;
}

} // namespace Korva::Platform
