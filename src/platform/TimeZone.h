#pragma once

#include <cstdint>

namespace Korva::Platform {

/// The seconds by which local time, summer time included, is ahead of UTC at that many seconds after the epoch.
int64_t localTimeOffset(int64_t utcSeconds);

} // namespace Korva::Platform
