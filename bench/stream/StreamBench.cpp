// Measures the library's streaming against simulated cameras, and prints the table of docs/performance.md.

#include "bench/stream/Measurements.h"

#include <algorithm>
#include <cstdio>
#include <span>

namespace {

using namespace Bench;

struct Row {
    const char* name;
    Result (*measure)(const Setup&, const Effort&);
    Setup setup;
};

Result nearTheFloor(const Setup& setup, const Effort& effort)
{
    return measureThroughput(setup, effort, 1.3);
}

Result atTheFloor(const Setup& setup, const Effort& effort)
{
    return measureThroughput(setup, effort, 1);
}

const Row rows[] = {
    {"socket-5G", nearTheFloor, {.path = Path::socket, .gigabits = 5}},
    {"socket-10G", nearTheFloor, {.path = Path::socket, .gigabits = 10}},
    {"socket-5G-no-gro", nearTheFloor, {.path = Path::socket, .gigabits = 5, .gro = false}},
    {"driver-10G", atTheFloor, {.path = Path::driver, .gigabits = 10}},
    {"driver-2x5G", atTheFloor, {.path = Path::driver, .gigabits = 5, .cameras = 2}},
    {"loss-socket-1G", measureRepair, {.path = Path::socket, .gigabits = 1, .loss = 0.01}},
    {"loss-socket-5G", measureRepair, {.path = Path::socket, .gigabits = 5, .loss = 0.01}},
    {"loss-driver-1G", measureRepair, {.path = Path::driver, .gigabits = 1, .loss = 0.01}},
    {"loss-driver-5G", measureRepair, {.path = Path::driver, .gigabits = 5, .loss = 0.01}},
    {"latency-socket", measureLatency, {.path = Path::socket, .width = 64, .height = 64}},
    {"latency-driver", measureLatency, {.path = Path::driver, .width = 64, .height = 64}},
    {"latency-socket-callback", measureLatency, {.path = Path::socket, .width = 64, .height = 64, .byCallback = true}},
    {"latency-driver-callback", measureLatency, {.path = Path::driver, .width = 64, .height = 64, .byCallback = true}},
    {"four-cameras-2G", measureScaling, {.path = Path::socket, .gigabits = 2, .cameras = 4}},
    {"wake-ups-socket", measureIdling, {.path = Path::socket}},
    {"wake-ups-driver", measureIdling, {.path = Path::driver}},
    {"memory-socket", measureMemory, {.path = Path::socket, .gigabits = 5}},
    {"memory-driver", measureMemory, {.path = Path::driver, .gigabits = 5}},
    {"exit-socket", measureExit, {.path = Path::socket, .gigabits = 5, .runsFree = true}},
    {"exit-driver", measureExit, {.path = Path::driver, .gigabits = 5, .runsFree = true}},
};

struct Options {
    Effort effort;
    std::vector<Row> rows;
};

std::optional<Options> parseOptions(std::span<char*> arguments)
{
    Options options;
    for (const char* argument : arguments) {
        if (std::sscanf(argument, "--runs=%u", &options.effort.runs) == 1 ||
            std::sscanf(argument, "--seconds=%lf", &options.effort.seconds) == 1)
            continue;
        const size_t before = options.rows.size();
        std::ranges::copy_if(rows, std::back_inserter(options.rows),
                             [&](const Row& row) { return std::string_view(row.name).starts_with(argument); });
        if (options.rows.size() == before)
            return std::nullopt;
    }
    if (options.rows.empty())
        options.rows.assign(std::begin(rows), std::end(rows));
    return options.effort.runs > 0 && options.effort.seconds > 0 ? std::optional(options) : std::nullopt;
}

void printUsage()
{
    std::fputs("usage: scripts/bench [--runs=5] [--seconds=3] [ROW...]\nThe start of a name selects rows:\n", stderr);
    for (const Row& row : rows)
        std::fprintf(stderr, "  %s\n", row.name);
}

Result measure(const Row& row, const Effort& effort)
{
    try {
        return row.measure(row.setup, effort);
    } catch (const std::exception& error) {
        return {.measured = std::string("failed: ") + error.what()};
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = parseOptions({argv + 1, argv + argc});
    if (!options) {
        printUsage();
        return 2;
    }

    bool allHold = true;
    std::puts("| Case | Library | Floor | Must reach | Holds |\n|---|---|---|---|---|");
    for (const Row& row : options->rows) {
        const Result result = measure(row, options->effort);
        std::printf("| %s | %s | %s | %s | %s |\n", row.name, result.measured.c_str(), result.floor.c_str(),
                    result.target.c_str(), result.holds ? "yes" : "NO");
        std::fflush(stdout);
        allHold = allHold && result.holds;
    }
    return allHold ? 0 : 1;
}
