/*
 * Drives the log through its command-line switches and compares what reaches the captured output
 * or the log files. The settings are shared by the whole process, so the fixture puts back the
 * columns and the path after each test. The cases cover line layout, filtering by level and
 * module, attached print functions, hex dumps, rotating files and output that cannot be written.
 */
#include "qxsdk/infra/PrintLog.h"

#include "foundation/PrintCapture.h"
#include "support/Environment.h"

#include <gmock/gmock.h>

#include <unistd.h>

#include <filesystem>
#include <thread>

using namespace Korva::Infra;
using testing::MatchesRegex;

namespace {

// The words are taken by value, so the pointers in argv lead to writable text that lives until the
// call returns.
void command(std::vector<std::string> words)
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    setLogFilter(static_cast<int>(argv.size()), argv.data());
}

int logFrom(const char* module, int level)
{
    return logFilter(level, module, "src/a\\b/File.cpp", "open", 12, "1.0", "n=%d", 7);
}

struct PrintLog : testing::Test {
    // Runs before the captured log is released, as members are destroyed after the destructor's
    // body.
    ~PrintLog() override
    {
        setPrintOptions({});
        command({"-logtime", "on"});
        command({"-logthread", "on"});
        command({"-logversion", "off"});
        command({"-logfunction", "off"});
        command({"-logpath", ""});
    }

    // Leaves the bare message, so that tests can count its bytes exactly.
    static void hideColumns()
    {
        setPrintOptions({.hideTime = true, .hideModule = true, .hideLevel = true});
        command({"-logthread", "off"});
    }

    PrintCapture log;
};

} // namespace

TEST_F(PrintLog, BuildsItsColumnsAsSwitched)
{
    EXPECT_EQ(logInfo("dropped"), 0);
    const int length = logWarn("x");
    const std::string line = log.take();
    // The brackets are empty because no module was given. The returned length includes the line
    // end.
    EXPECT_THAT(line, MatchesRegex("[0-9]{2}:[0-9]{2}:[0-9]{2}\\|\\[] warn tid:" + std::to_string(gettid()) + " x\n"));
    EXPECT_EQ(length, static_cast<int>(line.size()));

    command({"-logtime", "off"});
    command({"-logthread", "no"});
    command({"-logversion", "ON"});
    command({"-logfunction", "on"});
    logFrom("Net", logLevelError);
    // The file column drops the folders at both kinds of slash. "no" and "ON" are accepted as off
    // and on.
    EXPECT_EQ(log.take(), "[Net] [ver:1.0] error File.cpp open 12 n=7\n");
    // The text brings its own line end and gets no second one. The empty function name still takes
    // its place, hence the two spaces after "fatal".
    logLibName(logLevelFatal, "Lib", "text\n");
    EXPECT_EQ(log.take(), "[Lib] [ver:] fatal  text\n");
}

TEST_F(PrintLog, SurvivesOddLevelsAndLengths)
{
    hideColumns();
    command({"-loglevel", "99"});
    // Levels 7, -1 and 0 print nothing, even with the limit set to 99.
    EXPECT_EQ(logFrom("Net", 7) + logFrom("Net", -1) + logLibName(0, "Lib", "x"), 0);
    EXPECT_EQ(logDebug("%s", ""), 1);
    // A long line is cut to 8190 characters plus the line end, 8191 in all.
    EXPECT_EQ(logDebug("%s", std::string(20000, 'x').c_str()), 8191);
    EXPECT_EQ(log.take(), "\n" + std::string(8190, 'x') + "\n");
}

TEST_F(PrintLog, FiltersByModule)
{
    command({"-logmodule", "Cam", "off"});
    command({"-logmoduleLevel", "Bus", "2"});
    // The level is absent, so the command is ignored and adds no entry to the table below.
    command({"-logmodule", "Incomplete"});
    EXPECT_EQ(logFrom("Cam", logLevelFatal) + logFrom("Bus", logLevelWarn), 0);
    EXPECT_GT(logFrom("Bus", logLevelError), 0);
    EXPECT_GT(logFrom("New", logLevelWarn), 0);

    ModulePrintLevel modules[256];
    int count = 0;
    getLogModules(modules, count);
    std::string table;
    for (int index = 0; index < count; ++index)
        table += modules[index].module + std::to_string(modules[index].level);
    // Switching a module off stores level 0, and New entered the table by printing. The entries
    // are sorted by name; others may follow these three.
    EXPECT_THAT(table, testing::StartsWith("Bus2Cam0New6"));
}

TEST_F(PrintLog, AnAttachedFunctionMayDetachItselfWhileItPrints)
{
    int calls = 0;
    PrintProc once;
    // The function captures itself by reference and detaches during its own call, so printing must
    // tolerate a change of its list meanwhile. The second message no longer reaches it.
    once = [&](const char*) { return ++calls && detachPrint(once); };
    EXPECT_TRUE(attachPrint(once));
    EXPECT_FALSE(attachPrint(once));
    logError("first");
    logError("second");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(detachPrint(once));
}

TEST_F(PrintLog, DumpsBytesInRowsOfSixteen)
{
    hideColumns();
    setPrintLogLevel(logLevelTrace);
    const unsigned char bytes[] = "0123456789abcdefz{";
    // Of the 19 bytes in the array the terminating zero is left out.
    dumpHex(bytes, 18);
    const std::string text = log.take();
    // Each row takes 3 lines and 2 per byte: 35 for the full row, 7 for the remaining two bytes
    // and 1 more, 43 in all.
    EXPECT_EQ(std::ranges::count(text, '\n'), (3 + 2 * 16) + 1 + (3 + 2 * 2));
    EXPECT_THAT(text, MatchesRegex(".* 7a \n.* 7b \n.* z\n.* \\.\n.*"));
}

TEST_F(PrintLog, RotatesItsFilesAndResumesAtTheNewest)
{
    // Each letter becomes a line of 600 bytes, and two of them fill a file at this size setting.
    const auto linesOf = [](std::string_view letters) {
        std::string text;
        for (const char letter : letters)
            text += std::string(599, letter) + "\n";
        return text;
    };
    const auto print = [&](std::string_view letters) {
        for (const char& letter : letters)
            logError("%s", linesOf({&letter, 1}).c_str());
    };
    hideColumns();
    command({"-logsize", "1"});
    command({"-lognum", "3"});
    command({"-logpath", "ring"});

    // The pairs ab, cd and ef fill files 0, 1 and 2; g then starts file 0 afresh, so a and b are
    // lost.
    print("abcdefg");
    EXPECT_EQ(readFile("ring0.log"), linesOf("g"));
    EXPECT_EQ(readFile("ring1.log"), linesOf("cd"));
    EXPECT_EQ(readFile("ring2.log"), linesOf("ef"));
    EXPECT_FALSE(std::filesystem::exists("ring3.log"));

    std::filesystem::remove("ring0.log");
    // Makes the next line open its file anew; it takes the vacant ring0.log.
    logCleanup();
    print("h");
    EXPECT_EQ(readFile("ring0.log"), linesOf("h"));

    writeFile("old0.log", linesOf("x"));
    writeFile("old1.log", linesOf("y"));
    // Makes old1.log the newest, so logging resumes there: i joins y and fills the file, and j
    // goes to old2.log.
    std::filesystem::last_write_time("old0.log", std::filesystem::last_write_time("old1.log") - std::chrono::hours(1));
    command({"-logpath", "old"});
    print("ij");
    EXPECT_EQ(readFile("old0.log") + readFile("old1.log") + readFile("old2.log"), linesOf("xyij"));
    EXPECT_EQ(readFile("old2.log"), linesOf("j"));
}

TEST_F(PrintLog, LinesOfSeveralThreadsStayWholeInTheFile)
{
    hideColumns();
    // Large enough that the 400 lines stay in one file.
    command({"-logsize", "1000"});
    command({"-logpath", "shared"});
    std::vector<std::jthread> threads;
    std::string expected;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([] {
            for (int line = 0; line < 100; ++line)
                logError("one line");
        });
    }
    // Joins the threads, so all lines are written before the file is read. The lines are
    // identical, so the order of the threads does not matter.
    threads.clear();
    for (int line = 0; line < 400; ++line)
        expected += "one line\n";
    EXPECT_EQ(readFile("shared0.log"), expected);
}

TEST(PrintLogDeathTest, AClosedOutputAndAnUnwritableFolderDoNoHarm)
{
    const auto printIntoNothing = [] {
        int ends[2];
        if (pipe(ends) != 0 || close(ends[0]) != 0 || dup2(ends[1], STDOUT_FILENO) < 0)
            _exit(2);
        // With the default action a write to the closed pipe would kill the process, so reaching
        // the exit with code 0 proves that logging copes with it.
        signal(SIGPIPE, SIG_DFL);
        command({"-logpath", "no/such/folder/"});
        _exit(logError("lost") > 0 ? 0 : 1);
    };
    EXPECT_EXIT(printIntoNothing(), testing::ExitedWithCode(0), "fopen:");
}
