#pragma once

#include <cstdint>

namespace Korva::Platform {

/// Sets the machine's clock to that many seconds after the epoch; false if the process may not.
bool setSystemClock(int64_t utcSeconds);

/// For tests, which must never set the real clock: setSystemClock calls `setter` instead, until null is given.
void replaceSystemClockSetter(bool (*setter)(int64_t utcSeconds));

} // namespace Korva::Platform
