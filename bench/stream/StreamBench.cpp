// Measures the library's streaming against simulated cameras, and prints the table of docs/performance.md.

#include "bench/stream/Measurements.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace {

using namespace Bench;

// One selectable case: the name that arguments are matched against, the measurement to run and the
// traffic to run it on.
struct Row {
    const char* name;
    // A plain function pointer with no room for a limit, which is why throughput goes through the
    // two small functions below.
    Result (*measure)(const Setup&, const Effort&);
    Setup setup;
};

// Lets the library use up to 1.3 times the floor's CPU time per gigabyte.
Result nearTheFloor(const Setup& setup, const Effort& effort)
{
    return measureThroughput(setup, effort, 1.3);
}

// Allows no more CPU time per gigabyte than the floor needs.
Result atTheFloor(const Setup& setup, const Effort& effort)
{
    return measureThroughput(setup, effort, 1);
}

// Fields that are not named keep the defaults of Setup. The exit rows need runsFree, because their
// measurement sends nothing itself, while the wake-up rows must leave it out. Names are chosen by
// their start, so "driver" selects driver-10G and driver-2x5G but not loss-driver-1G.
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

// What to run and how long. After a successful parse the rows are never empty.
struct Options {
    Effort effort;
    std::vector<Row> rows;
};

// The equals sign belongs to the prefix, so a bare "--runs" is reported as an unknown option.
// takeValue cuts the sign off again for its message.
constexpr std::string_view RunsOption = "--runs=";
constexpr std::string_view SecondsOption = "--seconds=";

/// Takes the number that follows `option` in `argument` into `value`; says what is wrong when that is no number above
/// 0.
template <class Number>
std::optional<std::string> takeValue(std::string_view argument, std::string_view option, const char* unit,
                                     Number& value)
{
    const std::string_view text = argument.substr(option.size());
    Number read{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
    // The number must fill the whole text: for "--runs=5x" reading stops at the x, so it is
    // refused. "--runs=-1" fails as well, because from_chars takes no minus sign for an unsigned
    // type.
    if (error != std::errc() || end != text.data() + text.size() || read <= 0)
        return std::string(option.substr(0, option.size() - 1)) + " takes a number of " + unit + " above 0, not \"" +
               std::string(text) + "\"";
    // Written only once the text has passed, so a refused value leaves the default as it was.
    value = read;
    return std::nullopt;
}

/// What the arguments choose, or what among them does not fit the usage.
std::variant<Options, std::string> parseOptions(std::span<char*> arguments)
{
    Options options;
    for (const std::string_view argument : arguments) {
        if (argument.starts_with(RunsOption) || argument.starts_with(SecondsOption)) {
            const std::optional<std::string> wrong =
                argument.starts_with(RunsOption)
                    ? takeValue(argument, RunsOption, "runs", options.effort.runs)
                    : takeValue(argument, SecondsOption, "seconds", options.effort.seconds);
            if (wrong)
                return *wrong;
            continue;
        }
        // Reached only by arguments that neither known option has claimed, so a leading dash here
        // means an unknown one.
        if (argument.starts_with('-'))
            return "there is no option " + std::string(argument);
        // If the size is the same after copying, the argument matched nothing, and a mistyped name
        // is reported instead of being ignored.
        const size_t before = options.rows.size();
        // Rows are added in the order of the arguments, and within one argument in the order of
        // the table. A row that two arguments match is run twice.
        std::ranges::copy_if(rows, std::back_inserter(options.rows),
                             [&](const Row& row) { return std::string_view(row.name).starts_with(argument); });
        if (options.rows.size() == before)
            return "no row's name starts with \"" + std::string(argument) + "\"";
    }
    // Options alone select no row, so "--runs=2" runs the whole table.
    if (options.rows.empty())
        options.rows.assign(std::begin(rows), std::end(rows));
    return options;
}

// Goes to stdout when asked for and to stderr after a mistake, which keeps it out of a redirected
// table.
void printUsage(FILE* stream)
{
    std::fputs("usage: scripts/bench [--runs=5] [--seconds=3] [ROW...]\nThe start of a name selects rows:\n", stream);
    for (const Row& row : rows)
        std::fprintf(stream, "  %s\n", row.name);
}

// Runs one row and turns an exception into a line of the table, so that one failure does not end
// the rows after it.
Result measure(const Row& row, const Effort& effort)
{
    try {
        return row.measure(row.setup, effort);
    } catch (const std::exception& error) {
        // The flag that is not named stays false, so a failed row prints NO and makes the exit
        // status 1.
        return {.measured = std::string("failed: ") + error.what()};
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::span<char*> arguments(argv + 1, argv + argc);
    // Looked for before parsing, so that --help works even beside arguments that are wrong.
    // Comparing with a string_view compares the characters, not the pointers.
    if (std::ranges::find(arguments, std::string_view("--help")) != arguments.end()) {
        printUsage(stdout);
        return 0;
    }
    const std::variant<Options, std::string> parsed = parseOptions(arguments);
    // A mistake in the arguments ends the program with status 2 before anything is measured.
    if (const std::string* wrong = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "scripts/bench: %s\n", wrong->c_str());
        printUsage(stderr);
        return 2;
    }
    const Options& options = std::get<Options>(parsed);

    bool allHold = true;
    std::puts("| Case | Library | Floor | Must reach | Holds |\n|---|---|---|---|---|");
    for (const Row& row : options.rows) {
        const Result result = measure(row, options.effort);
        std::printf("| %s | %s | %s | %s | %s |\n", row.name, result.measured.c_str(), result.floor.c_str(),
                    result.target.c_str(), result.holds ? "yes" : "NO");
        // A row can take long: five runs of 3 s and 1.5 s are 22.5 s of traffic. Flushing shows
        // each as it is done, even when stdout is a pipe or a file.
        std::fflush(stdout);
        allHold = allHold && result.holds;
    }
    // Status 1 means that at least one row missed its target or failed, though all the selected
    // rows were still run.
    return allHold ? 0 : 1;
}
