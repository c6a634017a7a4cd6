#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace Korva::KRGenTL {

/// What a driver counts of a stream in the block that it shares with its client, which it writes while the client
/// reads: five u32 counters, and at another place two u64 rates in hundredths of frames and of bytes per second.
struct SDriverCounters {
    std::array<uint32_t, 5> counters{};
    double fps = 0;
    double bandwidth = 0; ///< Mbit/s
};

struct SCounterPlaces {
    uint32_t counters;
    uint32_t rates;
};

namespace DriverCounters {

template <class T>
T loadAt(uint8_t* block, uint32_t offset)
{
    return std::atomic_ref(*reinterpret_cast<T*>(block + offset)).load(std::memory_order_relaxed);
}

template <class T>
void storeAt(uint8_t* block, uint32_t offset, T value)
{
    std::atomic_ref(*reinterpret_cast<T*>(block + offset)).store(value, std::memory_order_relaxed);
}

inline SDriverCounters load(uint8_t* block, SCounterPlaces places)
{
    SDriverCounters loaded;
    for (uint32_t index = 0; index < loaded.counters.size(); ++index)
        loaded.counters[index] = loadAt<uint32_t>(block, places.counters + 4 * index);
    loaded.fps = static_cast<double>(loadAt<uint64_t>(block, places.rates)) / 100;
    loaded.bandwidth = static_cast<double>(loadAt<uint64_t>(block, places.rates + 8)) * 8 / 1000 / 1000 / 100;
    return loaded;
}

inline void clear(uint8_t* block, SCounterPlaces places)
{
    for (uint32_t index = 0; index < SDriverCounters().counters.size(); ++index)
        storeAt<uint32_t>(block, places.counters + 4 * index, 0);
    storeAt<uint64_t>(block, places.rates, 0);
    storeAt<uint64_t>(block, places.rates + 8, 0);
}

} // namespace DriverCounters

} // namespace Korva::KRGenTL
