// Four cameras stream while everything that can go wrong does. A run is made of rounds: a storm of faults and of calls
// from many threads, then a calm in which every camera must stream. See scripts/soak.

#include "sim/Rig.h"
#include "soak/Mischief.h"
#include "soak/Resources.h"
#include "soak/Station.h"
#include "soak/Watchdog.h"
#include "support/Environment.h"
#include "support/StreamPath.h"

#include <malloc.h>

#include <cinttypes>
#include <cstdio>
#include <list>
#include <map>

using namespace std::chrono_literals;

namespace Soak {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds LongestStorm = 15s;
/// Far beyond all the protocol's time-outs in a row, so that a slow machine is not taken for a hang.
constexpr std::chrono::seconds HangLimit = 150s;

unsigned enumerate(const std::stop_token& stop, Dice dice)
{
    unsigned searches = 0;
    for (IQX_DeviceList list; dice.pause(stop, 0, 3000); ++searches)
        note("enumeration", "answered " + std::to_string(IQX_EnumDevices(&list, IQX_INTERFACE_GIGE)));
    return searches;
}

class Run {
public:
    Run(StreamPath path, uint32_t seed);

    void soakFor(std::chrono::seconds duration);

private:
    void storm(std::chrono::seconds duration);
    void calm();
    void destroyHandles();
    void checkPath();
    Resources measure();
    void report() const;

    const StreamPath m_path;
    Dice m_dice;
    Sim::Rig m_rig;
    std::list<Station> m_stations;
    std::map<std::string, uint64_t> m_tally;
};

Run::Run(StreamPath path, uint32_t seed) : m_path(path), m_dice(seed)
{
    Sim::Link& plain = m_rig.addLink();
    Sim::Link& merging = m_rig.addLink({.gro = true});
    const std::pair<Sim::Link&, Sim::CameraConfig> cameras[] = {
        {plain, {}},
        {plain, {.extendedIds = true, .heartbeatTimeout = 2000}},
        {merging, {.firstBlockId = 65'500, .resendStatus = 0}},
        {merging, {.zipped = true, .chunks = true}},
    };
    for (auto [link, config] : cameras) {
        config.width = 192;
        config.height = 128;
        config.frameRate = 40;
        config.patternSeed = static_cast<uint32_t>(m_stations.size() + 1);
        config.logLimit = 100;
        m_stations.emplace_back(m_rig.addCamera(link, config), m_dice.split());
    }
}

void Run::soakFor(std::chrono::seconds duration)
{
    IQX_DeviceList list;
    IQX_EnumDevices(&list, IQX_INTERFACE_GIGE);

    // What the library sets up once, and keeps, is there after a first use.
    calm();
    checkPath();
    destroyHandles();
    // A thread that has been joined is still listed for a moment, and would raise the mark.
    std::this_thread::sleep_for(1s);
    const Resources before = measure();

    calm();
    const Clock::time_point end = Clock::now() + duration;
    for (auto left = duration; left > 0s; left = std::chrono::ceil<std::chrono::seconds>(end - Clock::now())) {
        storm(std::min(left, LongestStorm));
        calm();
        ++m_tally["rounds, each ending with every camera streaming"];
    }
    destroyHandles();

    Resources after;
    const bool areBack = eventually([&] { return (after = measure()).areBackTo(before); });
    report();
    std::printf("before: %s\nafter:  %s\n", before.text().c_str(), after.text().c_str());
    if (!areBack)
        giveUp("leak: the process holds more than it did at the start");
}

void Run::storm(std::chrono::seconds duration)
{
    const Watchdog watchdog("storm", duration + HangLimit);
    std::stop_source stop;
    std::vector<std::pair<const char*, std::future<unsigned>>> tasks;
    const auto launch = [&](const char* counted, auto task) {
        tasks.emplace_back(counted, std::async(std::launch::async, task, stop.get_token(), m_dice.split()));
    };

    launch("enumerations", enumerate);
    for (size_t link : {0, 1})
        launch("link flaps", [this, link](auto token, Dice dice) { return flapLink(token, dice, m_rig.link(link)); });
    for (Station& station : m_stations) {
        const bool withRival = m_dice.percent(20);
        launch("camera restarts and silences",
               [&](auto token, Dice dice) { return disruptCamera(token, dice, station.camera()); });
        launch("changes of the packet faults",
               [&](auto token, Dice dice) { return spoilPackets(token, dice, station.camera()); });
        launch("successful feature and status calls",
               [&](auto token, Dice dice) { return station.useFeatures(token, dice); });
        launch("starts, stops, opens, closes and the like",
               [&, withRival](auto token, Dice dice) { return station.operate(token, dice, withRival); });
    }

    std::this_thread::sleep_for(duration);
    stop.request_stop();
    for (auto& [counted, task] : tasks)
        m_tally[counted] += task.get();
}

void Run::calm()
{
    const Watchdog watchdog("calm", HangLimit);
    // A camera that was closed when an enumeration missed it is unknown until the next one.
    const std::jthread searcher([dice = m_dice.split()](const std::stop_token& stop) { enumerate(stop, dice); });
    std::vector<std::future<bool>> proofs;
    for (Station& station : m_stations)
        proofs.push_back(std::async(std::launch::async, &Station::proveStreaming, &station));
    for (std::future<bool>& unaided : proofs)
        m_tally["grabs that came through a storm's end unaided"] += unaided.get();
}

void Run::destroyHandles()
{
    const Watchdog watchdog("destroying the handles", HangLimit);
    for (Station& station : m_stations)
        station.destroyHandle();
}

void Run::checkPath()
{
    const auto isOnPath = [this] { return m_stations.front().usesDriver() == (m_path == StreamPath::driver); };
    if (!eventually(isOnPath))
        giveUp("the stream does not take the path that was asked for");
}

Resources Run::measure()
{
    for (Station& station : m_stations)
        station.camera().clearLog();
    return Resources::measure();
}

void Run::report() const
{
    for (const auto& [counted, count] : m_tally)
        std::printf("%8" PRIu64 " %s\n", count, counted.c_str());
    for (const Station& station : m_stations) {
        const Sim::Counters sent = station.camera().counters();
        std::printf("%s: %" PRIu64 " frames delivered, all exact, of %" PRIu64 " sent; %" PRIu64
                    " packets dropped, %" PRIu64 " resent\n",
                    station.camera().config().serialNumber.c_str(), station.frames(), sent.framesSent,
                    sent.packetsDropped, sent.packetsResent);
    }
}

} // namespace
} // namespace Soak

int main(int argc, char** argv)
{
    const std::string pathName = argc == 4 ? argv[1] : "";
    const std::chrono::seconds duration(argc == 4 ? std::atoi(argv[2]) : 0);
    if ((pathName != "socket" && pathName != "driver") || duration <= 0s) {
        std::fprintf(stderr, "usage: scripts/sandbox %s socket|driver SECONDS SEED\n", argv[0]);
        return 2;
    }
    const StreamPath path = pathName == "driver" ? StreamPath::driver : StreamPath::socket;
    const auto seed = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    std::printf("%s path, %s s, seed %" PRIu32 "\n", argv[1], argv[2], seed);
    std::fflush(stdout);

    // With an arena for each thread, the allocator would keep freed memory resident.
    mallopt(M_ARENA_MAX, 1);
    const OnStreamPath onPath(path);
    Soak::Run(path, seed).soakFor(duration);
    std::puts("passed");
}
