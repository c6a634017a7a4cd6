#pragma once

#include <cstdint>

namespace Korva::Platform {

/// The seconds by which local time, summer time included, is ahead of UTC at that many seconds after the epoch.
int64_t localTimeOffset(int64_t utcSeconds);

/// The seconds after the epoch at which the local calendar reads `localSeconds` after 1970-01-01 00:00:00.
int64_t utcOfLocalTime(int64_t localSeconds);

} // namespace Korva::Platform
