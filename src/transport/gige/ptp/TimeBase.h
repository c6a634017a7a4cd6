#pragma once

#include "transport/gige/ptp/Messages.h"

namespace Korva::KRGenTL::Ptp {

/// The time that the master hands out: the system time of one moment, carried on by the monotonic clock, so that
/// setting the host's clock never makes the cameras' time jump.
struct TimeBase {
    std::chrono::system_clock::time_point systemTime = std::chrono::system_clock::now();
    std::chrono::steady_clock::time_point counter = std::chrono::steady_clock::now();

    Timestamp timeAt(std::chrono::steady_clock::time_point reading) const
    {
        return systemTime + std::chrono::floor<std::chrono::microseconds>(reading - counter);
    }

    Timestamp now() const { return timeAt(std::chrono::steady_clock::now()); }
};

} // namespace Korva::KRGenTL::Ptp
