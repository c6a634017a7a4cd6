/*
 * Sets the system clock from a local time and then tells the one registered procedure.
 * setCurrentTimeEx limits the time, skips a change within the tolerance, sets the clock and
 * returns what announce reports. The procedure is shared by the whole process under its own mutex.
 */
#include "foundation/utils/NeverDestroyed.h"
#include "platform/SystemClock.h"
#include "platform/TimeZone.h"
#include "qxsdk/infra/Error.h"
#include "qxsdk/infra/PrintLog.h"
#include "qxsdk/infra/Time.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace Korva::Infra {

namespace {

constexpr int errorClockRefused = 0x1000000E;
constexpr int errorModifyProcFailed = 0x1000000F;

struct ModifyListener {
    std::mutex mutex;
    CTime::ModifyProc procedure;
};

ModifyListener& listener()
{
    static NeverDestroyed<ModifyListener> instance;
    return *instance;
}

bool announce(const SystemTime& time)
{
    std::unique_lock lock(listener().mutex);
    // Copied so that it runs without the lock; otherwise a procedure that calls attachModifyProc
    // would block on this mutex.
    const CTime::ModifyProc procedure = listener().procedure;
    lock.unlock();

    if (!procedure) {
        logInfo("CTime::setCurrentTime() success without callback function\n");
        return true;
    }
    // The clock has been set by now, and a false result does not undo that.
    if (!procedure(time)) {
        logError("CTime::setCurrentTime()  callback function failed\n");
        setLastError(errorModifyProcFailed);
        return false;
    }
    logInfo("CTime::setCurrentTime() successful\n");
    return true;
}

} // namespace

void CTime::setCurrentTime(const CTime& time, int toleranceSeconds)
{
    setCurrentTimeEx(time, toleranceSeconds);
}

bool CTime::setCurrentTimeEx(const CTime& time, int toleranceSeconds)
{
    CTime wanted(time.year, time.month, time.day, time.hour, time.minute, time.second);
    // The normalising constructor clears this field, so it is carried over by hand.
    wanted.reserved = time.reserved;
    const CTime target = std::clamp(wanted, minTime, maxTime);
    // A tolerance of 0 sets the clock even if it already agrees.
    if (toleranceSeconds != 0 && std::abs(target - getCurrentTime()) <= toleranceSeconds)
        return true;

    const int64_t localSeconds = target - CTime(1970, 1, 1, 0, 0, 0);
    if (!Platform::setSystemClock(Platform::utcOfLocalTime(localSeconds))) {
        setLastError(errorClockRefused);
        return false;
    }
    return announce(target);
}

bool CTime::attachModifyProc(ModifyProc procedure)
{
    // Must be read before the swap, which puts the former procedure into the argument.
    const bool callable = !procedure.empty();
    // The former procedure leaves in the argument, after the lock.
    const std::lock_guard lock(listener().mutex);
    std::swap(listener().procedure, procedure);
    return callable;
}

} // namespace Korva::Infra
