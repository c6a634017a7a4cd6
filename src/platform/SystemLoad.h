#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Korva::Platform {

/// Running totals of the machine's work; rates come from the difference of two readings.
struct LoadCounters {
    struct Ticks {
        uint64_t busy = 0;
        uint64_t idle = 0;
    };
    struct Bytes {
        uint64_t in = 0;  ///< read or received
        uint64_t out = 0; ///< written or sent
    };

    Ticks total;
    std::map<unsigned, Ticks> cores;
    std::map<std::string, Bytes> disks;    ///< physical ones, without their partitions
    std::map<std::string, Bytes> adapters; ///< without loopback
    uint64_t privateBytes = 0;             ///< resident memory that this process shares with no other
};

/// What cannot be read is left empty. `root` is the folder that holds "proc" and "sys".
LoadCounters readLoadCounters(const std::string& root = "/");

} // namespace Korva::Platform
