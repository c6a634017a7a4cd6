#include "log/Log.h"

#include "support/Environment.h"

#include <gmock/gmock.h>

#include <filesystem>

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

TEST(Log, UnwritableFileIsSilentAndKeepsErrno)
{
    for (const char* settings : {"file=/proc/none/a.log", "file=/dev/full"}) {
        writeFile("bad.properties", settings);
        ASSERT_TRUE(LoadConfig("bad.properties"));
        testing::internal::CaptureStderr();
        errno = EDOM;
        QX_LOG_ERROR("%s", std::string(10000, 'x').c_str());
        EXPECT_EQ(errno, EDOM);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

} // namespace
