/*
 * Leads readStoredSettings through one path that is missing, readable, missing again and then a
 * directory, and compares the warnings that the log gains. The steps form one sequence: each check
 * of the log counts the lines of the reads before it too.
 */
#include "transport/common/StoredSettings.h"

#include "support/Environment.h"
#include "support/LoggedLines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace Korva::KRGenTL {
namespace {

using Strings = std::vector<std::string>;

TEST(StoredSettings, AFileThatCannotBeReadIsToldOnceWithTheSettingsThatHoldAndAgainAfterItWasRead)
{
    const std::string path = std::filesystem::absolute("stored-settings-test.conf");
    // Clears a file or a directory, since a run that stopped midway can leave either at this path.
    std::filesystem::remove_all(path);
    ::setenv("QXSDK_SETTINGS", path.c_str(), 1);
    const std::string log = "state/qxsdk/qxsdk.log";
    // Only what is logged from here on counts, so warnings of earlier tests do not mix in.
    const size_t before = readFile(log).size();
    const auto told = [&] { return said(loggedLines(readFile(log).substr(before), "settings file [")); };
    const auto unread = [&](const std::string& reason) {
        return "warning settings file [" + path + "] that QXSDK_SETTINGS names cannot be read: " + reason +
               "; no stored setting holds: CameraLink on serial ports is off, and each driver family keeps the "
               "driver it has, the built-in one unless it loaded a module before";
    };

    EXPECT_FALSE(readStoredSettings().hasKey("A"));
    EXPECT_FALSE(readStoredSettings().hasKey("A"));
    EXPECT_EQ(told(), Strings{unread("No such file or directory")}) << "told once for the reads that fail alike";

    writeFile(path, "[A]\nB = 1\n");
    EXPECT_EQ(readStoredSettings().value("A", "B"), "1");
    // The good read in between makes the same reason count as new, hence the second identical
    // line.
    std::filesystem::remove(path);
    EXPECT_FALSE(readStoredSettings().hasKey("A"));
    // A directory exists but cannot be read as a file: another reason, told without a good read
    // before it.
    std::filesystem::create_directory(path);
    EXPECT_FALSE(readStoredSettings().hasKey("A"));
    EXPECT_EQ(told(), (Strings{unread("No such file or directory"), unread("No such file or directory"),
                               unread("Is a directory")}));

    std::filesystem::remove(path);
    ::unsetenv("QXSDK_SETTINGS");
    if (std::filesystem::exists(Platform::Settings::filePath()))
        GTEST_SKIP() << "this machine has stored settings of its own";
    readStoredSettings();
    // Still the three lines from above, so this read added none.
    EXPECT_EQ(told().size(), 3u) << "a machine without stored settings is no failure";
}

} // namespace
} // namespace Korva::KRGenTL
