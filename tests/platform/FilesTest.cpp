/*
 * Checks how readSmallFile sorts a path into one of three outcomes: read with its bytes, absent,
 * or refused with a failure text. A temporary folder holds the regular files, the FIFO and the
 * device link that lead to them.
 */
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using Korva::Platform::readSmallFile;
namespace fs = std::filesystem;

namespace {

// The refusal text "longer than 16 bytes" spells this number out, so the two change together.
constexpr size_t limit = 16;

struct Folder {
    Folder() { fs::create_directories(path); }
    ~Folder()
    {
        // Passing an error code keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string file(const char* name, const std::string& text) const
    {
        const fs::path made = path / name;
        // The unnamed stream closes at the end of this statement, so the text is in the file
        // before its path is returned.
        std::ofstream(made, std::ios::binary) << text;
        return made.string();
    }
    const fs::path path = fs::temp_directory_path() / "qxsdk-small-files";
};

} // namespace

TEST(SmallFile, OnlyARegularFileWithinItsLimitIsRead)
{
    const Folder folder;
    const auto read = readSmallFile(folder.file("full", std::string(limit, 'a')), limit);
    EXPECT_TRUE(read.read());
    EXPECT_EQ(read.bytes.size(), limit) << "one that fills its limit is whole";
    const auto empty = readSmallFile(folder.file("empty", ""), limit);
    EXPECT_TRUE(empty.read());
    EXPECT_TRUE(empty.bytes.empty());

    const auto absent = readSmallFile((folder.path / "absent").string(), limit);
    EXPECT_TRUE(absent.absent);
    EXPECT_EQ(absent.failure, "");
    EXPECT_TRUE(readSmallFile((folder.path / "full" / "below").string(), limit).absent) << "below a file";

    const std::string fifo = (folder.path / "fifo").string();
    // Nothing writes to this FIFO, so an ordinary blocking open for reading would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string endless = (folder.path / "endless").string();
    ASSERT_EQ(::symlink("/dev/zero", endless.c_str()), 0);
    const struct {
        std::string path;
        const char* failure;
    } refused[] = {
        {folder.file("long", std::string(limit + 1, 'a')), "longer than 16 bytes"},
        {fifo, "not a regular file"},
        {endless, "not a regular file"},
        {folder.path.string(), "not a regular file"},
    };
    for (const auto& [path, failure] : refused) {
        const auto file = readSmallFile(path, limit);
        EXPECT_FALSE(file.read()) << path;
        EXPECT_FALSE(file.absent) << path;
        EXPECT_EQ(file.failure, failure) << path;
        EXPECT_TRUE(file.bytes.empty()) << path;
    }
}
