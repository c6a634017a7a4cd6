#pragma once

#include "bench/stream/Report.h"
#include "sim/Rig.h"

#include <sys/types.h>

namespace Bench {

struct Setup {
    Path path = Path::socket;
    double gigabits = 0; ///< per second and camera; 0 for as fast as the simulator can
    bool gro = true;
    double loss = 0;
    uint32_t cameras = 1; ///< each on an adapter of its own
    uint32_t width = 2448;
    uint32_t height = 2048;
    bool runsFree = false; ///< else frames come only from send()
    bool byCallback = false;

    uint32_t frameSize() const { return width * height; }
    /// What one camera sends in that time.
    unsigned framesIn(double seconds) const;
    /// The same traffic for the bare loop.
    Setup floor() const;
};

/// Fresh simulated cameras, and a fresh receiving process that has opened them. Failures throw.
class Trial {
public:
    explicit Trial(const Setup& setup);
    ~Trial();

    void grab();
    /// Has all cameras send that many frames at once, and returns when they have left.
    void send(unsigned frames);
    /// Waits until the receiver has all frames sent so far, or has had the time to ask for what they lack.
    bool settle() const;
    /// Has the receiver close, destroy and exit, and waits until the process is gone.
    void finish();

    Sim::Camera& camera() { return m_rig.camera(); }
    const Report& report() const { return *m_report; }

    // Of the whole receiving process.
    double cpuSeconds() const; ///< user and system, without the checking of pixels
    uint64_t wakeUps() const;  ///< of the threads that it has now
    double residentMegabytes() const;

private:
    void addCamera(uint32_t index);
    void startReceiver();
    void awaitAnswer() const;

    const Setup m_setup;
    Sim::Rig m_rig;
    Sim::Descriptor m_reportFile;
    std::shared_ptr<Report> m_report;
    Sim::Descriptor m_control;
    pid_t m_receiver = 0;
    uint64_t m_triggers = 0; ///< of each camera
};

double cpuSecondsOf(pid_t process);

} // namespace Bench
