/*
 * Runs file access, path operations, file search and program starts against real files in the
 * working directory. Contents are written and read back by separate helpers, so that the class
 * under test does not vouch for itself. Hooked file systems with a limited budget stand in for
 * short reads, and captured output shows what was logged on failure.
 */
#include "qxsdk/infra/File.h"

#include "../PrintCapture.h"
#include "qxsdk/infra/SystemCall.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

using namespace Korva::Infra;
using std::string;

namespace {

/// Reads two bytes at a time, up to a budget.
struct GrudgingFileSystem : FileDefaultOpt {
    size_t read(void* buffer, size_t size, size_t count, FILE* stream) override
    {
        // An exhausted budget makes the read return 0, as at the end of a file. The budget belongs
        // to the hook, so it runs down across all files that the hook serves.
        const size_t done = FileDefaultOpt::read(buffer, size, std::min({count, budget, size_t{2}}), stream);
        budget -= done;
        return done;
    }

    size_t budget = 100;
};

// Writes each entry as path, colon, length or "d" for a folder, then its attribute letters; an
// empty hidden file reads "tree/.b.xml:0h ".
string found(const char* pattern)
{
    string list;
    CFileFind search;
    for (bool more = search.findFile(pattern); more; more = search.findNextFile()) {
        list += search.getFilePath().str() + ":" + (search.isDirectory() ? "d" : std::to_string(search.getLength())) +
                (search.isHidden() ? "h" : "") + (search.isReadOnly() ? "r" : "") + (search.isNormal() ? "n " : " ");
    }
    return list;
}

} // namespace

TEST(File, TheFlagsChooseWhatAWriteDoesToAnExistingFile)
{
    const std::pair<unsigned, string> cases[] = {
        {CFile::modeWrite, "ab"},
        {CFile::modeWrite | CFile::modeNoTruncate, "1234ab"},
        {CFile::modeReadWrite | CFile::modeNoInherit, "ab34"},
        {CFile::modeReadWrite | CFile::modeCreate, "ab"},
        {CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate, "1234ab"},
    };
    for (const auto& [flags, expected] : cases) {
        writeFile("file", "1234");
        CFile file;
        ASSERT_TRUE(file.open("file", flags));
        EXPECT_GE(file.puts("a"), 0);
        // The next write puts "b" here, so its index is the position due after "a": 5 in "1234ab",
        // but 1 in "ab34". Text kept from before counts when appending.
        EXPECT_EQ(file.getPosition(), expected.find('b')) << flags;
        EXPECT_EQ(file.write("b", 1), 1);
        // Taken before the flush, so the length must include bytes that are still buffered.
        EXPECT_EQ(file.getLength(), expected.size()) << flags;
        file.flush();
        EXPECT_EQ(readFile("file"), expected);
    }
    EXPECT_FALSE(CFile().open("missing", CFile::modeReadWrite));
    EXPECT_FALSE(CFile().open("."));
}

TEST(File, TracksItsPositionAndLoadsWhole)
{
    PrintCapture log;
    writeFile("lines", "one\ntwo\n");
    CFile file;
    char buffer[16] = {};
    EXPECT_EQ(file.read(buffer, 1), -1);
    ASSERT_TRUE(file.open("lines"));
    EXPECT_STREQ(file.gets(buffer, sizeof buffer), "one\n");
    EXPECT_EQ(file.seek(1, CFile::current), 5);
    // Nine bytes back from the end of an 8-byte file would be before its start. The seek returns 0
    // and leaves the position at 5, which is why the read below gets 3 bytes of the 10 asked for.
    EXPECT_EQ(file.seek(-9, CFile::end), 0);
    EXPECT_EQ(file.writev(nullptr, 0), -1);
    EXPECT_EQ(file.read(buffer, 10), 3);
    EXPECT_NE(log.take().find("total 10 has read 3,expected 7 return 0"), string::npos);
    EXPECT_EQ(file.getPosition(), 8);

    const uint8_t* content = file.load("lines");
    EXPECT_EQ(string(content, content + file.getLength()), "one\ntwo\n");
    writeFile("empty", "");
    // An empty file loads as null although it opened, so null alone does not mean that the open
    // failed; isOpen tells the two apart.
    EXPECT_EQ(file.load("empty"), nullptr);
    EXPECT_TRUE(file.isOpen());
}

TEST(File, ReadsWhatIsAppendedAfterItHasMetTheEnd)
{
    const PrintCapture log;
    CFile writer, reader;
    ASSERT_TRUE(writer.open("growing", CFile::modeWrite));
    ASSERT_TRUE(reader.open("growing"));
    char buffer[16] = {};
    // This read meets the end of the file, which a stdio stream remembers. The reads below must
    // get past that mark to see the appended text.
    EXPECT_EQ(reader.read(buffer, 1), 0);
    writer.puts("one");
    writer.flush();
    EXPECT_STREQ(reader.gets(buffer, sizeof buffer), "one");
    writer.puts("two");
    writer.flush();
    EXPECT_EQ(reader.read(buffer, 3), 3);
}

TEST(File, PathOperationsReportWhatTheyDid)
{
    // 5 GiB, an offset that a 32-bit integer would cut off. The single byte written there gives a
    // size of the offset plus 1, while the skipped range stays a hole.
    constexpr int64_t beyond32Bits = int64_t{5} << 30;
    ASSERT_TRUE(CFile::makeDirectory("folder"));
    CFile file;
    ASSERT_TRUE(file.open("folder/sparse", CFile::modeWrite));
    EXPECT_EQ(file.seek(beyond32Bits, CFile::begin), beyond32Bits);
    file.write("x", 1);
    file.close();

    FileInfo info{};
    // A folder that still holds a file is refused; it can go once the file is renamed out of it.
    EXPECT_FALSE(CFile::removeDirectory("folder"));
    EXPECT_TRUE(CFile::rename("folder/sparse", "moved"));
    EXPECT_TRUE(CFile::removeDirectory("folder"));
    ASSERT_TRUE(CFile::stat("moved", info));
    EXPECT_EQ(info.size, beyond32Bits + 1);
    EXPECT_EQ(info.attributes, S_IFREG | 0600);
    // The mode is that of POSIX access: 6 asks for reading (4) and writing (2), 0 for mere
    // existence.
    EXPECT_TRUE(CFile::access("moved", 6));
    EXPECT_TRUE(CFile::remove("moved"));
    EXPECT_FALSE(CFile::access("moved", 0));

    uint64_t available = 0, total = 0, unused = 0;
    ASSERT_TRUE(CFile::statFS(".", available, total, unused));
    // The tr strips everything but digits and line ends, and tail drops what is left of the
    // heading.
    EXPECT_EQ(std::to_string(total) + "\n", runCommand("df -B1 --output=size . | tr -dc '0-9\\n' | tail -1").output);
}

TEST(File, TheFirstHookOfAPrefixServesItsPaths)
{
    PrintCapture log;
    GrudgingFileSystem first;
    GrudgingFileSystem second;
    second.budget = 3;
    hookFileSystem("flash", &first);
    hookFileSystem("flash", &second);
    writeFile("flash.bin", "12345");

    CFile file;
    const uint8_t* content = file.load("flash.bin");
    EXPECT_EQ(string(content, content + 5), "12345");
    // This path does not begin with the prefix, so it bypasses the hook: the budget falls by the 5
    // bytes of the first load alone, from 100 to 95. That load needed reads of 2, 2 and 1 bytes.
    EXPECT_NE(file.load("./flash.bin"), nullptr);
    EXPECT_EQ(first.budget, 95);

    // A short load runs no program: not even one that the path offers under the name "ls".
    runCommand("mkdir -p bin; printf '#!/bin/sh\\ntouch ran\\n' > bin/ls; chmod +x bin/ls");
    const string path = std::getenv("PATH");
    setenv("PATH", (std::filesystem::current_path().string() + "/bin:" + path).c_str(), 1);
    // A null hook removes the first one for the prefix, and the second takes over. Its budget of 3
    // ends the load after 3 of 5 bytes, so load returns null and closes the file.
    hookFileSystem("flash", nullptr);
    EXPECT_EQ(file.load("flash.bin"), nullptr);
    setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(file.isOpen());
    EXPECT_NE(log.take().find("filename(flash.bin), length(5), ret(3)"), string::npos);
    EXPECT_FALSE(CFile::access("ran", 0));
    hookFileSystem("flash", nullptr);
    EXPECT_NE(file.load("flash.bin"), nullptr);
}

TEST(FileFind, ListsTheMatchingEntriesWithTheirAttributes)
{
    runCommand("mkdir -p tree/sub; cd tree; echo 12 > a.xml; touch .b.xml c.xml ../top.ini; chmod a-w c.xml");
    // The star also matches a leading dot, unlike in a shell. The length 3 is "12" with its line
    // end.
    EXPECT_EQ(found("tree/*.xml"), "tree/.b.xml:0h tree/a.xml:3n tree/c.xml:0r ");
    EXPECT_EQ(found("tree/s?b"), "tree/sub:d ");
    // "*.*" has to match names without a dot too, such as sub.
    EXPECT_EQ(found("tree/*.*"), found("tree/*"));
    EXPECT_EQ(found("top.*"), "top.ini:0n ");
    EXPECT_EQ(found("tree/*.zip") + found("nowhere/*"), "");
}

TEST(SystemCall, RunsWordsWithoutAShellOrOurDescriptors)
{
    // Quotes join words and a backslash keeps a quote literal, while ";" and "$HOME" have no
    // special meaning and end up in a file name.
    EXPECT_EQ(systemCall("touch  \"two words\" a\\\"b ;$HOME"), 0);
    for (const char* name : {"two words", "a\"b", ";$HOME"})
        EXPECT_TRUE(CFile::access(name, 0)) << name;

    // F_DUPFD returns a descriptor of at least 100 that would survive an exec, so its absence in
    // the child shows that systemCall closed it.
    const int inheritable = fcntl(STDERR_FILENO, F_DUPFD, 100);
    const string probe = "sh -c \"test -e /proc/self/fd/" + std::to_string(inheritable) + "; echo $? > seen; exit 3\"";
    // The program exits with 3, yet the result is 0: it tells that the program was started, not
    // how it ended.
    EXPECT_EQ(systemCall(probe.c_str()), 0);
    EXPECT_EQ(readFile("seen"), "1\n");
    close(inheritable);

    PrintCapture log;
    // A word may have 254 characters; one of 255 is refused and logged.
    EXPECT_EQ(systemCall(("true " + string(254, 'x')).c_str()), 0);
    EXPECT_EQ(systemCall(("true " + string(255, 'x')).c_str()), -1);
    EXPECT_NE(log.take().find("too long"), string::npos);
    EXPECT_EQ(systemCall("no-such-program"), -1);
    EXPECT_NE(log.take().find("cmd : no-such-program failed"), string::npos);
}
