#pragma once

#include <algorithm>
#include <chrono>

namespace Korva::KRGenTL {

/// About what the system's timers can tell from none.
inline constexpr std::chrono::microseconds shortestReadingPause{50};

/// How long a reader that has emptied its queue in the middle of a frame should stay away; zero for not at all.
///
/// One that keeps up would be woken for nearly every packet, which costs more than copying it. Even on a 25 Gbit/s link
/// the pause ends before the frame does, so the frame is not delayed, and it fills at most a quarter of the queue.
constexpr std::chrono::microseconds readingPause(size_t bytesAwaited, size_t queueBytes)
{
    using std::chrono::microseconds;
    constexpr size_t fastestBytesPerMicrosecond = 3125;
    constexpr microseconds longest{1000};

    const microseconds room(std::min(bytesAwaited, queueBytes / 4) / fastestBytesPerMicrosecond);
    return room < 2 * shortestReadingPause ? microseconds(0) : std::min(room - shortestReadingPause, longest);
}

} // namespace Korva::KRGenTL
