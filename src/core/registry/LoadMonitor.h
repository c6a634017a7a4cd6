#pragma once

#include "platform/SystemLoad.h"
#include "qxsdk/infra/Thread.h"

#include <chrono>
#include <string>

namespace Korva::GenICam {

/// The texts of one sample of the load monitor.
struct LoadReport {
    std::string totalCpu;
    std::string cores;
    std::string network;
    std::string memory;
    std::string disks;
};

LoadReport describeLoad(const Platform::LoadCounters& before, const Platform::LoadCounters& after,
                        std::chrono::duration<double> elapsed);

/// Writes the load of the machine to the trace log once a period, provided that tracing is on after the first delay;
/// otherwise its thread, "getCpuAndMemThread", ends then.
class CLoadMonitor {
public:
    explicit CLoadMonitor(unsigned delayMs = 5000, unsigned periodMs = 1000);

    /// Returns at once, also in the middle of a wait.
    void stop() { m_thread.stopAndJoin(); }

private:
    Infra::CThreadLite m_thread;
};

} // namespace Korva::GenICam
