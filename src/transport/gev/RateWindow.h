#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

namespace Korva::KRGenTL {

/// Frame rate and bandwidth over the last frames: at most 200, within five seconds.
class RateWindow {
public:
    struct Rates {
        double fps;
        double megabitsPerSecond;
    };

    /// Both rates are 0 until two frames have arrived at different times.
    Rates add(uint64_t bytes, std::chrono::steady_clock::time_point now);

private:
    struct Frame {
        uint64_t bytes;
        std::chrono::steady_clock::time_point time;
    };

    std::deque<Frame> m_frames;
    uint64_t m_bytes = 0;
};

} // namespace Korva::KRGenTL
