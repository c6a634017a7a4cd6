#pragma once

#include "bench/stream/Trial.h"

#include <string>

namespace Bench {

struct Effort {
    unsigned runs = 5;
    double seconds = 3; ///< of one run of the library
};

/// One line of the table.
struct Result {
    std::string measured;
    std::string floor;
    std::string target;
    bool holds = false;
};

/// Whole frames, and CPU time per gigabyte against `cpuLimit` times the floor's.
Result measureThroughput(const Setup& setup, const Effort& effort, double cpuLimit);
Result measureRepair(const Setup& setup, const Effort& effort);
Result measureLatency(const Setup& setup, const Effort& effort);
/// Several cameras against one.
Result measureScaling(const Setup& setup, const Effort& effort);
Result measureIdling(const Setup& setup, const Effort& effort);
Result measureMemory(const Setup& setup, const Effort& effort);
Result measureExit(const Setup& setup, const Effort& effort);

} // namespace Bench
