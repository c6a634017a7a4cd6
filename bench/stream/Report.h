#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

/// What StreamBench, which plays the cameras, and its child StreamReceiver have in common.
namespace Bench {

using Clock = std::chrono::steady_clock;

constexpr uint32_t packetSize = 1444; ///< with the IP and UDP headers
constexpr uint32_t bufferCount = 8;   ///< frames per camera: the library's default
constexpr uint16_t floorPort = 50010;

/// The receiver's descriptors. On the first it sends a byte when it has opened the cameras, is sent one to make it
/// grab, and sends one when it does; the end of the input makes it close the cameras and exit. The second is its
/// Report.
constexpr int controlFd = 200;
constexpr int reportFd = 201;

enum class Path {
    socket,        ///< the library without any capability
    driver,        ///< the library with CAP_NET_RAW alone
    floor,         ///< recvmmsg, UDP_GRO and one copy
    floorUnmerged, ///< the same without UDP_GRO
};

/// Memory that both processes map.
struct Report {
    // The order, filled in before the receiver starts.
    Path path = Path::socket;
    uint32_t frameSize = 0;
    uint32_t cameraCount = 0;
    bool byCallback = false; ///< the library hands frames to a frame callback rather than to IQX_GetFrame
    std::array<uint32_t, 4> hostAddresses{}; ///< camera n sends to the n-th, and has the pattern seed n

    // The results so far.
    std::atomic<uint64_t> wholeFrames = 0;
    std::atomic<uint64_t> wrongFrames = 0;
    std::atomic<uint64_t> assembledFrames = 0;    ///< fetched or not, as the library says at the close
    std::atomic<int64_t> checkingNanoseconds = 0; ///< CPU time spent on comparing pixels
    std::atomic<Clock::time_point> lastArrival;   ///< stored before the frame is counted
    std::atomic<bool> usesDriver = false;
};

} // namespace Bench
