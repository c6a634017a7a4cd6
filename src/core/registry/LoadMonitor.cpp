/*
 * Samples the machine's load counters on a thread of its own and writes what changed between two
 * successive samples to the trace log. The constructor starts the thread, which waits out the
 * first delay, takes a base sample and then repeats: wait, sample, describe, log. describeLoad
 * works only from the two samples and the time between them, so it needs neither the thread nor
 * the log. Usage and rates come from the growth of counters, while memory is read from the later
 * sample alone.
 */
#include "core/registry/LoadMonitor.h"

#include "log/Log.h"
#include "platform/Process.h"

#include <charconv>

namespace Korva::GenICam {
namespace {

using Clock = std::chrono::steady_clock;
using Platform::LoadCounters;

constexpr size_t MaxProcessName = 64;
constexpr double Kibi = 1024;
// A kilobit is 1000 bits, or 125 bytes: 250000 bytes received in two seconds make 125000 per
// second and read "1000.00Kbps".
constexpr double BytesPerKilobit = 1000.0 / 8;

/// Two decimals after a point, whatever the locale.
std::string decimal(double value)
{
    // to_chars writes no terminating zero, so the string is built from the start of the buffer and
    // the returned end.
    char text[32];
    return {text, std::to_chars(text, std::end(text), value, std::chars_format::fixed, 2).ptr};
}

/// A counter starts again when its device is plugged in anew.
double growth(uint64_t before, uint64_t after)
{
    // Without the test the unsigned difference would wrap round to a huge number. A counter that
    // goes from 900 to 100 counts as no growth for that one sample.
    return after > before ? static_cast<double>(after - before) : 0;
}

std::string usage(const LoadCounters::Ticks& before, const LoadCounters::Ticks& after)
{
    // 300 busy and 900 idle ticks give 100 * 300 / 1200, "25.00". Two samples without a tick
    // between them give "0.00" instead of a division by zero.
    const double busy = growth(before.busy, after.busy);
    const double all = busy + growth(before.idle, after.idle);
    return decimal(all > 0 ? 100 * busy / all : 0);
}

/// Joins the descriptions of the devices that both samples have.
template <class Map, class Describe>
std::string describeEach(const Map& before, const Map& after, Describe describe)
{
    std::string text;
    for (const auto& [name, now] : after) {
        // A device that has just appeared has no earlier value to subtract, so it is first
        // described one sample later; one that has gone drops out at once.
        if (const auto then = before.find(name); then != before.end())
            text += describe(name, then->second, now);
    }
    return text;
}

} // namespace

LoadReport describeLoad(const LoadCounters& before, const LoadCounters& after, std::chrono::duration<double> elapsed)
{
    const auto rate = [&](uint64_t then, uint64_t now, double unit) {
        // The elapsed time is a divisor, so the caller must pass one above zero.
        return decimal(growth(then, now) / elapsed.count() / unit);
    };
    const auto core = [](unsigned number, const auto& then, const auto& now) {
        return "Core:" + std::to_string(number) + " cpuUsage:" + usage(then, now) + " ";
    };
    const auto adapter = [&](const std::string& name, const auto& then, const auto& now) {
        return "NetCard:" + name + " recv:" + rate(then.in, now.in, BytesPerKilobit) +
               "Kbps,sent:" + rate(then.out, now.out, BytesPerKilobit) + "Kbps ";
    };
    const auto disk = [&](const std::string& name, const auto& then, const auto& now) {
        return "Disk:" + name + " write:" + rate(then.out, now.out, Kibi) + "KB/s,read:" + rate(then.in, now.in, Kibi) +
               "KB/s";
    };
    // Memory is a level and not a counter, hence no rate: 52428800 private bytes read "50.00".
    return {
        .totalCpu = usage(before.total, after.total),
        .cores = describeEach(before.cores, after.cores, core),
        .network = describeEach(before.adapters, after.adapters, adapter),
        .memory = decimal(static_cast<double>(after.privateBytes) / Kibi / Kibi),
        .disks = describeEach(before.disks, after.disks, disk),
    };
}

namespace {

void getCpuAndMemUsageThread(Infra::CThreadLite& thread, unsigned delayMs, unsigned periodMs)
{
    if (!thread.sleepWhileLooping(delayMs) || !DUzEre::isTraceEnabled())
        return;

    const std::string process = Platform::processName().substr(0, MaxProcessName);
    if (process.empty()) {
        QX_LOG_ERROR("GetModuleFileName fail");
        return;
    }

    // The base sample and its time belong together; the first log line follows one whole period
    // later.
    LoadCounters before = Platform::readLoadCounters();
    Clock::time_point start = Clock::now();
    while (thread.sleepWhileLooping(periodMs)) {
        LoadCounters after = Platform::readLoadCounters();
        // The time is measured rather than taken from periodMs, because a wait can last longer
        // than asked and the rates would then come out too high.
        const Clock::time_point end = Clock::now();
        const LoadReport load = describeLoad(before, after, end - start);
        QX_LOG_TRACE("process[%s]:total cpu usage[%s],cpu of each core[%s]", process.c_str(), load.totalCpu.c_str(),
                     load.cores.c_str());
        QX_LOG_TRACE("netcard usage[%s], mem usage[%sMB], disk usage[%s]", load.network.c_str(), load.memory.c_str(),
                     load.disks.c_str());
        // The later sample becomes the next base, so successive lines cover the time without a
        // gap, including what the logging took. The texts in the report are strings of their own
        // and do not depend on the moved sample.
        before = std::move(after);
        start = end;
    }
}

} // namespace

// The delays are captured by value, as the thread goes on after the constructor's parameters are
// gone.
CLoadMonitor::CLoadMonitor(unsigned delayMs, unsigned periodMs)
    : m_thread([=](Infra::CThreadLite& thread) { getCpuAndMemUsageThread(thread, delayMs, periodMs); },
               "getCpuAndMemThread")
{
    m_thread.createThread();
}

} // namespace Korva::GenICam
