#include "support/Environment.h"

#include <gmock/gmock.h>
#include <qxsdk/utils/NamePipe.h>

#include <mutex>

using testing::MatchesRegex;

namespace {

/// Spelled as rules, so that they need no zone database: one far east, and one west with summer time.
const std::string zones[] = {"TZ=CST-8 ", "TZ=EST5EDT,M3.2.0,M11.1.0 "};

std::string dateAt(const std::string& zone, const std::string& seconds)
{
    return runCommand(zone + "date '+%F %T %w %s' -d @" + seconds).output;
}

} // namespace

TEST(Foundation, LoadsWithoutAThreadAndServesASiblingProgramsFactoryAndDatagrams)
{
    const CommandResult result = runCommand("timeout 60 " + testProgram("GreeterPlugin"));
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, MatchesRegex("threads 1\n.* warn tid:[0-9]+ hello world\ndestroyed\n"));
}

TEST(Foundation, AProgramWithBusyThreadsAndTimersExitsWithoutWaitingForThem)
{
    for (const char* argument : {"", " from-a-timer"}) {
        const CommandResult result = runCommand("timeout 60 " + testProgram("ExitWhileBusy") + argument + " 2>&1");
        EXPECT_EQ(result.status, 0) << argument;
        EXPECT_THAT(result.output, MatchesRegex("[^\n]* a text that is too long to be stored inline; late timer 0\n"));
    }
}

TEST(Foundation, AForkedChildExitsWithoutWaitingForItsParentsThreads)
{
    const CommandResult result = runCommand("timeout 60 " + testProgram("ExitAfterFork"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "child: timer 0\nparent: child 7, timer 1, pipe hello\n");
}

TEST(Foundation, ASecondProcessTalksOverThePipe)
{
    // Far more than the socket holds, and the client neither reads a reply nor waits before it ends.
    constexpr size_t messages = 5000;
    std::mutex mutex;
    std::string received;
    Tool::CNamePipe server("line 1");
    server.attach([&](const char* message, uint32_t length, const char**, uint32_t*) {
        const std::lock_guard lock(mutex);
        received.append(message, length);
    });
    ASSERT_TRUE(server.startServer());

    std::string sent;
    for (size_t i = 0; i < messages; ++i)
        sent += std::to_string(i) + ";";
    ASSERT_EQ(runCommand("timeout 60 " + testProgram("PipeClient") + " 'line 1' " + std::to_string(messages)).status,
              0);
    EXPECT_TRUE(eventually([&] {
        const std::lock_guard lock(mutex);
        return received == sent;
    }));
}

TEST(Foundation, CalendarTimeAgreesWithDate)
{
    // A leap day, midsummer, the seconds around the start of summer time, and a moment beyond 31 bits.
    const std::string moments[] = {"86400", "951825600", "1720000000", "1710053999", "1710054000", "2160000000"};
    const std::string program = testProgram("ShowTime");
    for (const std::string& zone : zones) {
        for (const std::string& moment : moments)
            EXPECT_EQ(runCommand(zone + program + " " + moment).output, dateAt(zone, moment)) << zone;
        EXPECT_EQ(runCommand(zone + program + " utc 86399").output, dateAt("TZ=UTC0 ", "86399"));
    }
}

TEST(Foundation, TheCurrentTimeLiesBetweenTwoReadingsOfDate)
{
    // Zones without summer time, in which the local time never runs backwards.
    for (const std::string zone : {"TZ=CST-8 ", "TZ=NST3:30 "}) {
        const std::string date = zone + "date '+%F %T %w %s'";
        const std::string before = runCommand(date).output;
        const std::string now = runCommand(zone + testProgram("ShowTime") + " now").output;
        EXPECT_LE(before, now);
        EXPECT_LE(now, runCommand(date).output);
    }
}
