#include "core/registry/LoadMonitor.h"

#include "log/Log.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Korva;
using namespace Korva::GenICam;

namespace {

/// The counters of a machine whose every figure has grown `n` times by its own amount.
Platform::LoadCounters countersAfter(int n)
{
    const auto at = [n](int step) { return " " + std::to_string(1000 + n * step); };
    for (const char* folder :
         {"machine/proc/net", "machine/proc/self", "machine/sys/block/sda/device", "machine/sys/block/loop0"})
        std::filesystem::create_directories(folder);

    writeFile("machine/proc/stat", "cpu " + at(30) + at(5) + at(15) + at(140) + at(10) + " 0 0 0" + at(30) + " 0\n" +
                                       "cpu0" + at(50) + " 0 0" + at(50) + " 0 0 0 0 0 0\n" + "cpu1 0 0 0" + at(100) +
                                       " 0 0 0 0 0 0\nintr 5 6\n");
    const std::string disk = " 1 1" + at(8) + " 1 1 1" + at(2) + " 1 0 1 1\n";
    writeFile("machine/proc/diskstats", "   7 0 loop0" + disk + "   8 0 sda" + disk + "   8 1 sda1" + disk);
    const std::string traffic = at(25'000).substr(1) + " 1 0 0 0 0 0 0" + at(500) + " 1 0 0 0 0 0 0\n";
    writeFile("machine/proc/net/dev",
              "Inter-| Receive | Transmit\n face |bytes packets\n    lo:" + traffic + "  eth0:" + traffic);
    writeFile("machine/proc/self/status", "VmRSS:\t 9000 kB\nRssAnon:\t 2560 kB\n");
    return Platform::readLoadCounters("machine");
}

} // namespace

TEST(LoadMonitor, DescribesTheDifferenceOfTwoReadings)
{
    const Platform::LoadCounters before = countersAfter(0);
    const LoadReport load = describeLoad(before, countersAfter(1), std::chrono::seconds(2));
    EXPECT_EQ(load.totalCpu, "25.00");
    EXPECT_EQ(load.cores, "Core:0 cpuUsage:50.00 Core:1 cpuUsage:0.00 ");
    EXPECT_EQ(load.disks, "Disk:sda write:0.50KB/s,read:2.00KB/s");
    EXPECT_EQ(load.network, "NetCard:eth0 recv:100.00Kbps,sent:2.00Kbps ");
    EXPECT_EQ(load.memory, "2.50");

    EXPECT_EQ(describeLoad(countersAfter(1), before, std::chrono::seconds(1)).network,
              "NetCard:eth0 recv:0.00Kbps,sent:0.00Kbps ");
}

TEST(LoadMonitor, WritesToTheTraceAndStopsInTheMiddleOfAWait)
{
    writeFile("load.properties", "level=800\nfile=load.log\n");
    ASSERT_TRUE(DUzEre::LoadConfig("load.properties"));
    {
        constexpr unsigned hourMs = 3'600'000;
        const CLoadMonitor inItsDelay(hourMs, 1);
        const CLoadMonitor inItsPeriod(0, hourMs);
        const CLoadMonitor sampling(0, 20);
        EXPECT_TRUE(eventually([] { return readFile("load.log").find("MB], disk usage[") != std::string::npos; }));
    }
    DUzEre::LoadDefault();
    const std::string log = readFile("load.log");
    EXPECT_NE(log.find("process[test_core]:total cpu usage["), std::string::npos);
    EXPECT_NE(log.find("cpu of each core[Core:"), std::string::npos);
    EXPECT_EQ(log.find("mem usage[0.00MB]"), std::string::npos);
}
