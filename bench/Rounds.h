#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

/// What the benchmarks that take turns between two paths share: their two arguments, frames a round and rounds, and
/// the median of a figure over the rounds.
struct Rounds {
    Rounds(int argc, char** argv, int defaultFrames, int defaultCount = 5)
        : frames(argc > 1 ? std::atoi(argv[1]) : defaultFrames), count(argc > 2 ? std::atoi(argv[2]) : defaultCount)
    {}

    int frames;
    int count;
};

inline double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}
