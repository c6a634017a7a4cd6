#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <stop_token>

namespace Soak {

/// One thread's random choices. The seed fixes what each thread tries, though not how the threads interleave.
class Dice {
public:
    explicit Dice(uint32_t seed) : m_engine(seed) {}

    /// Dice for another thread.
    Dice split() { return Dice(static_cast<uint32_t>(m_engine())); }

    uint32_t between(uint32_t least, uint32_t most) { return std::uniform_int_distribution(least, most)(m_engine); }
    bool percent(uint32_t chance) { return between(0, 99) < chance; }

    /// Sleeps for some milliseconds. False, at once, when the thread is to stop.
    bool pause(const std::stop_token& stop, uint32_t least, uint32_t most)
    {
        std::mutex mutex;
        std::unique_lock lock(mutex);
        const std::chrono::milliseconds time(between(least, most));
        return !std::condition_variable_any().wait_for(lock, stop, time, [&] { return stop.stop_requested(); });
    }

private:
    std::mt19937 m_engine;
};

} // namespace Soak
