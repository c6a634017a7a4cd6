// The simulated devices of every technology stream while everything that can go wrong does. A run is made of rounds: a
// storm of faults and of calls from many threads, then a calm in which every device must stream. See scripts/soak.

#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx_fg.h"
#include "sim/Rig.h"
#include "sim/card/Card.h"
#include "soak/Resources.h"
#include "soak/Station.h"
#include "soak/Technology.h"
#include "soak/Watchdog.h"
#include "support/Environment.h"
#include "support/StreamPath.h"

#include <malloc.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>

using namespace std::chrono_literals;

namespace Soak {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds LongestStorm = 15s;
constexpr std::chrono::seconds WarmUp = 5s;
/// Far beyond all the protocols' time-outs in a row, so that a slow machine is not taken for a hang.
constexpr std::chrono::seconds HangLimit = 150s;

using Technologies = std::vector<std::unique_ptr<Technology>>;

/// Searches through each front end in turn, and through the way that each technology's devices are found.
unsigned enumerate(const std::stop_token& stop, Dice dice, const Technologies& technologies)
{
    unsigned searches = 0;
    for (; dice.pause(stop, 0, 3000); ++searches) {
        const uint32_t choice = dice.between(0, 4);
        if (choice == 4) {
            IQX_FG_InterfaceList cards;
            IQX_FG_DeviceList cameras;
            const int result = Roll::during("IQX_FG_EnumInterface",
                                            [&] { return IQX_FG_EnumInterface(IQX_FG_INTERFACE_ALL, &cards); });
            const int behind =
                Roll::during("IQX_FG_EnumDevices", [&] { return IQX_FG_EnumDevices(IQX_FG_INTERFACE_ALL, &cameras); });
            note("enumeration", "IQX_FG_EnumInterface answered " + std::to_string(result) +
                                    ", IQX_FG_EnumDevices answered " + std::to_string(behind));
        } else if (choice == 0) {
            IQX_DeviceList list;
            const int result =
                Roll::during("IQX_EnumDevices", [&] { return IQX_EnumDevices(&list, IQX_INTERFACE_ALL); });
            note("enumeration", "IQX_EnumDevices answered " + std::to_string(result));
        } else if (choice == 1) {
            Korva::GenICam::CSystem::CameraList cameras;
            const bool result = Roll::during("CSystem::discovery",
                                             [&] { return Korva::GenICam::CSystem::getInstance().discovery(cameras); });
            note("enumeration", "CSystem::discovery answered " + std::to_string(result));
        } else if (choice == 2) {
            note("enumeration", "GENICAM_System::discovery answered " + std::to_string(discoverByTables()));
        } else {
            Technology& technology = *technologies[dice.between(0, technologies.size() - 1)];
            Roll::during("a discovery", [&] { return technology.discover(), 0; });
            note("enumeration", "of " + technology.name());
        }
    }
    return searches;
}

/// Each technology's own discovery in turn, with hardly a pause: a discovery is under way on every stack while its
/// devices are opened, closed and grabbed from.
unsigned discoverEach(const std::stop_token& stop, Dice dice, const Technologies& technologies)
{
    unsigned searches = 0;
    while (dice.pause(stop, 0, 20)) {
        for (const auto& technology : technologies) {
            if (stop.stop_requested())
                break;
            Roll::during("a discovery", [&] { return technology->discover(), 0; });
            ++searches;
        }
    }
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
    Technologies m_technologies;
    std::list<Station> m_stations;
    std::map<std::string, uint64_t> m_tally;
};

Run::Run(StreamPath path, uint32_t seed) : m_path(path), m_dice(seed), m_technologies(installTechnologies(m_rig))
{
    for (const auto& technology : m_technologies) {
        for (const Target& target : technology->targets())
            m_stations.emplace_back(target, m_dice.split());
    }
}

void Run::soakFor(std::chrono::seconds duration)
{
    // What the library sets up once, and keeps, is there after a first use of every call and fault.
    calm();
    checkPath();
    storm(WarmUp);
    calm();
    destroyHandles();
    // A thread that has been joined is still listed for a moment, and would raise the mark.
    std::this_thread::sleep_for(1s);
    const Resources before = measure();

    calm();
    const Clock::time_point end = Clock::now() + duration;
    for (auto left = duration; left > 0s; left = std::chrono::ceil<std::chrono::seconds>(end - Clock::now())) {
        storm(std::min(left, LongestStorm));
        calm();
        ++m_tally["rounds, each ending with every device streaming"];
    }
    destroyHandles();

    Resources after;
    const bool areBack = eventually([&] { return (after = measure()).areBackTo(before, m_stations.size()); });
    report();
    std::printf("before: %s\nafter:  %s\n", before.text().c_str(), after.text().c_str());
    if (!areBack)
        giveUp("leak: the process holds more than it did at the start");
}

void Run::storm(std::chrono::seconds duration)
{
    Watchdog watchdog("storm", duration + HangLimit);
    std::stop_source stop;
    std::vector<std::pair<const char*, std::future<unsigned>>> tasks;
    const auto launch = [&](const char* counted, const std::string& actor, auto task) {
        tasks.emplace_back(counted, std::async(std::launch::async, [&roll = watchdog.roll(), actor, task,
                                                                    token = stop.get_token(), dice = m_dice.split()] {
                               const Roll::Enrolment enrolment(roll, actor);
                               return task(token, dice);
                           }));
    };

    for (const char* searcher : {"first searcher", "second searcher"})
        launch("searches", searcher, [this](auto token, Dice dice) { return enumerate(token, dice, m_technologies); });
    launch("discoveries of each technology in turn", "discovery loop",
           [this](auto token, Dice dice) { return discoverEach(token, dice, m_technologies); });
    for (const auto& technology : m_technologies) {
        for (const Fault& fault : technology->faults())
            launch(fault.counted, technology->name() + ": " + fault.counted, fault.strike);
    }
    for (Station& station : m_stations) {
        const std::string& name = station.target().name;
        const bool withRival = m_dice.percent(20);
        launch("successful feature and status calls", name + "'s features",
               [&](auto token, Dice dice) { return station.useFeatures(token, dice); });
        launch("starts, stops, opens, closes and the like", name + "'s operator",
               [&, withRival](auto token, Dice dice) { return station.operate(token, dice, withRival); });
    }

    std::this_thread::sleep_for(duration);
    stop.request_stop();
    for (auto& [counted, task] : tasks)
        m_tally[counted] += task.get();
}

void Run::calm()
{
    Watchdog watchdog("calm", HangLimit);
    // A device that was closed when a discovery missed it is unknown until the next one.
    const std::jthread searcher([this, &roll = watchdog.roll(), dice = m_dice.split()](const std::stop_token& stop) {
        const Roll::Enrolment enrolment(roll, "searcher");
        enumerate(stop, dice, m_technologies);
    });
    const std::jthread loop([this, &roll = watchdog.roll(), dice = m_dice.split()](const std::stop_token& stop) {
        const Roll::Enrolment enrolment(roll, "discovery loop");
        discoverEach(stop, dice, m_technologies);
    });
    std::vector<std::future<Station::Proof>> proofs;
    for (Station& station : m_stations) {
        proofs.push_back(std::async(std::launch::async, [&roll = watchdog.roll(), &station] {
            const Roll::Enrolment enrolment(roll, station.target().name + "'s proof");
            return station.proveStreaming();
        }));
    }
    static constexpr const char* Proofs[] = {
        "grabs that came through a storm's end unaided",
        "grabs that stopped in a storm and were started again",
        "devices opened and started anew after a storm",
        "devices that only a new handle could open after a storm",
    };
    auto station = m_stations.begin();
    for (std::future<Station::Proof>& proof : proofs) {
        const auto kind = static_cast<size_t>(proof.get());
        ++m_tally[Proofs[kind] + (kind == 0 ? std::string() : ": " + (station++)->target().technology)];
        if (kind == 0)
            ++station;
    }
}

void Run::destroyHandles()
{
    Watchdog watchdog("destroying the handles", HangLimit);
    const Roll::Enrolment enrolment(watchdog.roll(), "destroyer");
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
    // The library opens its sockets on an adapter that came back at its next search there, which the measure must not
    // precede.
    for (const auto& technology : m_technologies)
        technology->discover();
    for (Station& station : m_stations)
        station.target().clearLog();
    return Resources::measure();
}

void Run::report() const
{
    for (const auto& [counted, count] : m_tally)
        std::printf("%8" PRIu64 " %s\n", count, counted.c_str());
    for (const Station& station : m_stations) {
        const Target& target = station.target();
        const std::string sent = target.sent();
        std::printf("%s, %s: %" PRIu64 " frames delivered, all exact%s\n", target.technology.c_str(),
                    target.name.c_str(), station.frames(), sent.empty() ? "" : ("; " + sent).c_str());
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

    // Without TZ the C library reads the time zone anew at each conversion, freeing the last one under a lock that the
    // thread sanitizer cannot see; the same zone, named, is read once.
    setenv("TZ", ":/etc/localtime", 0);
    // With an arena for each thread, the allocator would keep freed memory resident.
    mallopt(M_ARENA_MAX, 1);
    const OnStreamPath onPath(path);
    Sim::reserveCardPorts();
    Soak::Run(path, seed).soakFor(duration);
    std::puts("passed");
}
