/*
 * Turns runs of simulated streaming into lines of the table. Each measurement builds a Trial,
 * starts the grabbing, lets frames flow and reads the figures, mostly before finish() ends the
 * receiver. Series gathers repeated runs of one setup, summing the frames and taking medians of
 * the rates. Throughput and latency are judged against the floor's figures, scaling against a
 * single camera, and the rest against fixed limits.
 */
#include "bench/stream/Measurements.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <thread>

namespace Bench {
namespace {

using Seconds = std::chrono::duration<double>;

/// The bare loop's runs give only a CPU time, which needs less traffic than a share of lost frames does.
constexpr double floorShare = 0.5;

// 33.55 MB, since megabytes are decimal throughout these figures.
constexpr double ringMegabytes = (32 << 20) / 1e6;

// Formats as printf does, and the attribute lets the compiler check the arguments. Text beyond 255
// characters is cut off.
[[gnu::format(printf, 1, 2)]] std::string text(const char* format, ...)
{
    char buffer[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return buffer;
}

// Takes a copy because it sorts. Both middle values are averaged: 1, 2, 3, 10 gives 2.5, while
// with an odd number both indices meet on the same value. The vector must not be empty.
double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return (values[(values.size() - 1) / 2] + values[values.size() / 2]) / 2;
}

/// Runs of one kind of traffic. Frames are summed, so that no lost one hides behind a median.
class Series {
public:
    Series(const Setup& setup, double seconds) : m_setup(setup), m_frames(setup.framesIn(seconds)) {}

    // One complete run with a receiver of its own. The CPU readings start after grab(), so opening
    // the cameras is not charged to the traffic.
    void run()
    {
        Trial trial(m_setup);
        trial.grab();
        const double receiverBefore = trial.cpuSeconds();
        const double senderBefore = cpuSecondsOf(getpid());
        const Clock::time_point start = Clock::now();
        trial.send(m_frames);
        trial.settle();
        const Sim::Counters sent = trial.camera().counters();

        // The image data sent by all cameras, lost frames included: 300 frames of 5,000,000 bytes
        // from 2 cameras are 3 GB.
        const double gigabytes = double(m_frames) * m_setup.cameras * m_setup.frameSize() / 1e9;
        m_cpu.push_back((trial.cpuSeconds() - receiverBefore) / gigabytes);
        m_senderCpu.push_back((cpuSecondsOf(getpid()) - senderBefore) / gigabytes);
        // The rate of one camera on the wire, headers included. Packets dropped on purpose count
        // as sent, or simulated loss would look like a slow sender. The time ends at the last
        // trailer, so the wait in settle() does not lower the rate.
        m_gigabits.push_back(double(sent.packetsSent + sent.packetsDropped) * packetSize * 8 / 1e9 /
                             Seconds(sent.lastTrailer - start).count());
        m_sent += m_frames * m_setup.cameras;
        m_whole += trial.report().wholeFrames;
        m_wrong += trial.report().wrongFrames;
        trial.finish();
        // Read only after finish(), because the library's source adds this count when it closes
        // the camera.
        m_assembled += trial.report().assembledFrames;
    }

    double cpu() const { return median(m_cpu); }

    /// A simulator that falls behind would make the row easier than it claims to be.
    bool delivers(double share) const
    {
        // One wrong frame fails the row whatever the share. At 0.999, 10000 frames sent need 9990
        // whole, and a 10 Gbit/s setup must have reached a median of 9.7.
        return m_wrong == 0 && m_whole >= share * m_sent && median(m_gigabits) >= 0.97 * m_setup.gigabits;
    }

    std::string describeFrames() const
    {
        const auto unlessNone = [](unsigned count, const char* what) {
            return count != 0 ? text(", %u %s", count, what) : "";
        };
        // Frames that the library assembled but nobody counted are those fetched too late: 1000
        // assembled and 990 counted give 10. The floor leaves the assembled count at 0, and
        // std::min then keeps the unsigned subtraction from wrapping.
        return text("%u of %u whole (%.2f %%)", m_whole, m_sent, 100.0 * m_whole / m_sent) +
               unlessNone(m_wrong, "WRONG") +
               unlessNone(m_assembled - std::min(m_assembled, m_whole + m_wrong), "fetched too late") +
               text(" at %s%.2f Gbit/s", m_setup.cameras > 1 ? text("%u x ", m_setup.cameras).c_str() : "",
                    median(m_gigabits));
    }

    std::string describeCpu() const { return text("%.3f s/GB (sender %.2f)", cpu(), median(m_senderCpu)); }

private:
    const Setup m_setup;
    const unsigned m_frames;
    std::vector<double> m_cpu, m_senderCpu, m_gigabits;
    unsigned m_sent = 0, m_whole = 0, m_wrong = 0, m_assembled = 0;
};

/// The runs take turns, so that what else the machine does falls on all alike.
void runInTurns(const Effort& effort, std::initializer_list<Series*> all)
{
    for (unsigned run = 0; run < effort.runs; ++run) {
        for (Series* series : all)
            series->run();
    }
}

/// The medians of a figure for the library and for the floor, again in turns.
std::pair<double, double> mediansOf(double (*figure)(const Setup&), const Setup& setup, const Effort& effort)
{
    std::vector<double> library, floor;
    for (unsigned run = 0; run < effort.runs; ++run) {
        library.push_back(figure(setup));
        floor.push_back(figure(setup.floor()));
    }
    return {median(library), median(floor)};
}

// The median time from the sending of a frame's trailer to its arrival at the receiver. Each frame
// is settled before the next is sent, so none waits behind another. Both times come from the
// steady clock, which the two processes on one machine share.
double latencyMicroseconds(const Setup& setup)
{
    constexpr int frames = 400;
    Trial trial(setup);
    trial.grab();
    std::vector<double> delays;
    for (int i = 0; i < frames; ++i) {
        trial.send(1);
        if (!trial.settle())
            throw std::runtime_error("a single small frame was lost");
        delays.push_back(Seconds(trial.report().lastArrival.load() - trial.camera().counters().lastTrailer).count());
    }
    trial.finish();
    return median(delays) * 1e6;
}

// Times finish() while frames are arriving. Nothing is sent from here, so the setup must let the
// cameras run freely; a count of 0 after 0.2 s throws instead of timing an idle receiver.
double exitMilliseconds(const Setup& setup)
{
    Trial trial(setup);
    trial.grab();
    std::this_thread::sleep_for(Seconds(0.2));
    if (trial.report().wholeFrames == 0)
        throw std::runtime_error("no frame has arrived");
    const Clock::time_point start = Clock::now();
    trial.finish();
    return Seconds(Clock::now() - start).count() * 1e3;
}

// Only the difference of two readings counts, so wake-ups from before the interval do not matter.
double wakeUpsPerSecond(const Trial& trial, double seconds)
{
    const uint64_t before = trial.wakeUps();
    std::this_thread::sleep_for(Seconds(seconds));
    return double(trial.wakeUps() - before) / seconds;
}

} // namespace

Result measureThroughput(const Setup& setup, const Effort& effort, double cpuLimit)
{
    // The floor runs half as long: 1.5 s against the default 3 s.
    Series library(setup, effort.seconds), floor(setup.floor(), effort.seconds * floorShare);
    runInTurns(effort, {&library, &floor});
    const double ratio = library.cpu() / floor.cpu();
    // Only the library has to deliver its frames. The floor's losses are shown but do not decide
    // the row.
    return {library.describeFrames() + "; " + library.describeCpu() + text(" = %.2f x", ratio),
            floor.describeFrames() + "; " + floor.describeCpu(), text("99.9 %%; %.1f x", cpuLimit),
            library.delivers(0.999) && ratio <= cpuLimit};
}

// There is no floor to compare with, since the bare loop never asks for a packet again.
Result measureRepair(const Setup& setup, const Effort& effort)
{
    Series library(setup, effort.seconds);
    runInTurns(effort, {&library});
    return {library.describeFrames() + "; " + library.describeCpu(), "repairs nothing", "99 %, none wrong",
            library.delivers(0.99)};
}

Result measureLatency(const Setup& setup, const Effort& effort)
{
    constexpr double limit = 1.5;
    const auto [library, floor] = mediansOf(latencyMicroseconds, setup, effort);
    // With a floor of 20 us the library may take up to 30 us.
    return {text("%.0f us = %.2f x", library, library / floor), text("%.0f us", floor), text("%.1f x", limit),
            library <= limit * floor};
}

Result measureScaling(const Setup& setup, const Effort& effort)
{
    Setup alone = setup;
    alone.cameras = 1;
    const double shortRun = effort.seconds * floorShare;
    Series all(setup, effort.seconds), one(alone, shortRun), floor(setup.floor(), shortRun);
    runInTurns(effort, {&all, &one, &floor});
    // Both figures are per gigabyte, so the extra traffic of several cameras does not raise the
    // ratio by itself. If one camera costs 0.10 s/GB, all together may cost 0.13.
    const double ratio = all.cpu() / one.cpu();
    return {all.describeFrames() + "; " + all.describeCpu() + text(" = %.2f x one camera's %.3f", ratio, one.cpu()),
            floor.describeFrames() + "; " + floor.describeCpu(), "99.9 %; 1.3 x", all.delivers(0.999) && ratio <= 1.3};
}

Result measureIdling(const Setup& setup, const Effort& effort)
{
    Trial trial(setup);
    // Measured twice without sending a frame: first with the camera merely open, then while it
    // grabs. The worse of the two decides.
    const double open = wakeUpsPerSecond(trial, effort.seconds);
    trial.grab();
    const double grabbing = wakeUpsPerSecond(trial, effort.seconds);
    trial.finish();
    return {text("%.1f a second open, %.1f grabbing", open, grabbing), "", "under 50", std::max(open, grabbing) < 50};
}

Result measureMemory(const Setup& setup, const Effort& effort)
{
    constexpr double flatMegabytes = 1;
    const bool hasRing = setup.path == Path::driver;
    // What the frame buffers of one camera must take, plus the ring on the driver's path. Only
    // memory beyond this counts against the limit.
    const double expected = double(bufferCount) * setup.frameSize() / 1e6 + (hasRing ? ringMegabytes : 0);
    const double seconds = 3 * effort.seconds;

    Trial trial(setup);
    trial.grab();
    trial.send(setup.framesIn(1));
    // The first reading follows a second of traffic, because resident memory grows as buffers are
    // first written. Growth between this and the later reading is then more than the initial
    // filling.
    const double early = trial.residentMegabytes();
    trial.send(setup.framesIn(seconds));
    const double late = trial.residentMegabytes();
    trial.finish();
    return {text("buffers%s + %.1f MB; %+.2f MB in %.0f s", hasRing ? " + ring" : "", late - expected, late - early,
                 seconds),
            "", "+ 32 MB; flat", late - expected <= 32 && late - early < flatMegabytes};
}

Result measureExit(const Setup& setup, const Effort& effort)
{
    const auto [library, floor] = mediansOf(exitMilliseconds, setup, effort);
    // The limit is absolute; the floor's time is only shown beside it.
    return {text("%.1f ms", library), text("%.1f ms", floor), "under 100 ms", library < 100};
}

} // namespace Bench
