#include "log/Log.h"

#include "support/Environment.h"

#include <gmock/gmock.h>

#include <barrier>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

namespace {

using namespace DUzEre;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

std::string defaultLog()
{
    return readFile("state/qxsdk/qxsdk.log");
}

void logForCaller(CallSite site = {})
{
    QX_LOG_AT(site, priorityWarn, "on behalf");
}

TEST(Log, DefaultKeepsInformationWithItsCallSiteAndSkipsTrace)
{
    std::filesystem::remove(configFileName);
    EXPECT_FALSE(LoadConfig(configFileName));
    LoadDefault();
    EXPECT_TRUE(isConfigloaded());

    int evaluated = 0;
    QX_LOG_INFO("value [%d]", 42);
    QX_LOG_TRACE("hidden %d", ++evaluated);
    logForCaller();
    setLogLevel(Zovaze_zuder, priorityTrace);
    QX_LOG_TRACE("shown");

    EXPECT_EQ(evaluated, 0);
    EXPECT_THAT(defaultLog(), ContainsRegex(R"(\[LogTest\.cpp\([0-9]+\) TestBody\] value \[42\])"));
    EXPECT_THAT(defaultLog(), HasSubstr("TestBody] on behalf\n"));
    EXPECT_THAT(defaultLog(), HasSubstr("shown"));
}

TEST(Log, LineBeforeAnyLoadObeysTheFileOfTheWorkingDirectory)
{
    writeFile(configFileName, "level=300\nfile=early.log\n");
    // Only a process that has not logged yet shows it, so the lines are written by a new one.
    EXPECT_EXIT(
        {
            QX_LOG_INFO("quiet");
            QX_LOG_ERROR("loud");
            std::exit(isConfigloaded() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
    std::filesystem::remove(configFileName);

    EXPECT_THAT(readFile("early.log"), HasSubstr("loud"));
    EXPECT_THAT(readFile("early.log"), Not(HasSubstr("quiet")));
}

// The library's first start loads the log's configuration unless the application has: the two may run at the same
// moment, and the application's load must stand whichever comes first.
TEST(Log, TheApplicationsLoadStandsBesideTheLibrarysFirstStart)
{
    std::filesystem::remove(configFileName);
    writeFile("own.properties", "level=700\nfile=own.log\n");
    for (int round = 0; round < 20; ++round) {
        std::filesystem::remove("own.log");
        // Only a process that has loaded nothing yet shows it.
        EXPECT_EXIT(
            {
                std::barrier start(2);
                std::optional<bool> library;
                std::thread first([&] {
                    start.arrive_and_wait();
                    library = LoadConfigUnlessLoaded(configFileName);
                });
                start.arrive_and_wait();
                const bool own = LoadConfig("own.properties");
                first.join();
                QX_LOG_INFO("after both");
                // The library loads its default, and says so, only when it came first.
                std::exit(own && library != std::optional<bool>(true) ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
        EXPECT_THAT(readFile("own.log"), HasSubstr("after both")) << "round " << round;
    }
    std::filesystem::remove("own.properties");
}

TEST(Log, FilesRotateWithinTheirSizeAndCount)
{
    writeFile("rotate.properties", "# comment\r\n file = logs/a.log \r\nsize=1000\ncount=2\nlevel=junk\n\xff\n");
    ASSERT_TRUE(LoadConfig("rotate.properties"));
    for (int i = 0; i < 200; ++i)
        QX_LOG_INFO("line %d", i);

    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator("logs")) {
        names.push_back(file.path().filename());
        EXPECT_LE(file.file_size(), 1000u);
    }
    EXPECT_THAT(names, testing::UnorderedElementsAre("a.log", "a.1.log", "a.2.log"));
    EXPECT_THAT(readFile("logs/a.log"), HasSubstr("line 199\n"));
}

TEST(Log, OutlivesAFailedRotationAndResumesWhenTheFolderIsBack)
{
    writeFile("small.properties", "file=logs/a.log\nsize=1000");
    ASSERT_TRUE(LoadConfig("small.properties"));
    QX_LOG_INFO("first");
    std::filesystem::remove_all("logs");
    writeFile("logs", "in the way");
    QX_LOG_INFO("%s", std::string(1000, 'x').c_str());
    QX_LOG_INFO("fits without a rotation");

    std::filesystem::remove("logs");
    EXPECT_TRUE(eventually([] {
        QX_LOG_INFO("again");
        return readFile("logs/a.log").ends_with("again\n");
    }));
}

TEST(Log, LeavesAFileThatAnotherProcessHasRotatedAway)
{
    std::filesystem::remove(configFileName);
    LoadDefault();
    QX_LOG_INFO("first");
    std::filesystem::rename("state/qxsdk/qxsdk.log", "state/qxsdk/qxsdk.1.log");
    EXPECT_TRUE(eventually([] {
        QX_LOG_INFO("later");
        return defaultLog().ends_with("later\n");
    }));
}

/// What the standard error shows while `action` runs.
std::string standardErrorWhile(const std::function<void()>& action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

TEST(Log, EachSettingThatItCannotTakeIsToldOnceAndKeepsItsDefault)
{
    writeFile("faults.properties", "level = debug\nsize=0\ncount=1001\nfile=\n# level=1\n\nlevle=300\nlevel=\x1b[31m\n"
                                   "file=faults.log\njunk\ncount=-1\n");
    std::filesystem::create_directory("folder.properties");
    const std::string expected =
        "QXSDK log: faults.properties: level=debug is not a number from 0 to 2147483647 "
        "(the library logs at 300 error, 400 warning, 700 information, 800 trace); level stays 700\n"
        "QXSDK log: faults.properties: size=0 is not a number from 1 to 18446744073709551615; size stays 10485760\n"
        "QXSDK log: faults.properties: count=1001 is not a number from 0 to 1000; count stays 5\n"
        "QXSDK log: faults.properties: file= is not the path of a file; file stays " +
        std::filesystem::absolute("state/qxsdk/qxsdk.log").string() +
        "\n"
        "QXSDK log: faults.properties: level=\\x1b[31m is not a number from 0 to 2147483647 "
        "(the library logs at 300 error, 400 warning, 700 information, 800 trace); level stays 700\n"
        "QXSDK log: faults.properties: count=-1 is not a number from 0 to 1000; count stays 5\n"
        "QXSDK log: faults.properties: ignored, as they set none of level, file, size and count: \"levle=300\", "
        "\"junk\"\n"
        "QXSDK log: folder.properties cannot be read: it is not a file; the default settings hold\n";

    errno = EDOM;
    EXPECT_EQ(standardErrorWhile([] {
                  EXPECT_TRUE(LoadConfig("faults.properties"));
                  EXPECT_FALSE(LoadConfig("folder.properties"));
              }),
              expected);
    EXPECT_EQ(errno, EDOM);
    EXPECT_EQ(standardErrorWhile([] { EXPECT_TRUE(LoadConfig("faults.properties")); }), "") << "told again";

    QX_LOG_INFO("information");
    QX_LOG_TRACE("trace");
    EXPECT_THAT(readFile("faults.log"), HasSubstr("information\n"));
    EXPECT_THAT(readFile("faults.log"), Not(HasSubstr("trace")));
}

TEST(Log, AFileInAFolderThatCannotBeMadeGivesWayToTheDefaultFileAndSaysWhyOnce)
{
    writeFile("not-a-folder", "");
    writeFile("unmade.properties", "file=not-a-folder/logs/a.log\n");
    ASSERT_TRUE(LoadConfig("unmade.properties"));
    const std::string told = standardErrorWhile([] {
        QX_LOG_ERROR("first");
        QX_LOG_ERROR("second");
    });
    EXPECT_EQ(told, "QXSDK log: unmade.properties: file=not-a-folder/logs/a.log: cannot make the folder " +
                        std::filesystem::absolute("not-a-folder/logs").string() +
                        ": Not a directory; the log goes to " +
                        std::filesystem::absolute("state/qxsdk/qxsdk.log").string() + " instead\n");
    EXPECT_THAT(defaultLog(), HasSubstr("first\n"));
    EXPECT_THAT(defaultLog(), HasSubstr("second\n"));
}

TEST(Log, AFileThatCannotBeWrittenIsToldOnceAndKeepsErrno)
{
    writeFile("full.properties", "file=/dev/full");
    ASSERT_TRUE(LoadConfig("full.properties"));
    const std::string told = standardErrorWhile([] {
        for (int i = 0; i < 3; ++i) {
            errno = EDOM;
            QX_LOG_ERROR("%s", std::string(10000, 'x').c_str());
            EXPECT_EQ(errno, EDOM);
        }
    });
    EXPECT_THAT(told, testing::MatchesRegex("QXSDK log: the log cannot be kept in /dev/full: [^\n]*: No space left on "
                                            "device\n"));
}

TEST(Log, WithoutAFolderForTheDefaultFileSaysSo)
{
    std::filesystem::remove(configFileName);
    EXPECT_EXIT(
        {
            ::unsetenv("XDG_STATE_HOME");
            ::setenv("HOME", "relative", 1);
            LoadDefault();
            QX_LOG_ERROR("nowhere");
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "^QXSDK log: the log has no file: neither XDG_STATE_HOME nor HOME names an absolute folder for it\n$");
}

} // namespace
