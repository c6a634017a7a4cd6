#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace Korva {

/// Waits on a condition variable for at most `timeoutMs`, and takes the time that it waited off that. Answers whether
/// `isReady` holds.
template <class Condition, class Lock, class Predicate>
bool waitWithin(uint32_t& timeoutMs, Condition& changed, Lock& lock, Predicate isReady)
{
    using namespace std::chrono;

    if (isReady())
        return true;
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    const bool ready = changed.wait_until(lock, deadline, isReady);
    timeoutMs = static_cast<uint32_t>(std::max(ceil<milliseconds>(deadline - steady_clock::now()), {}).count());
    return ready;
}

} // namespace Korva
