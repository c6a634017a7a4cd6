/*
 * Checks how settings text becomes sections and values, and how the settings file is found and
 * read. The first test parses a string, while the second rewrites the file that QXSDK_SETTINGS
 * names and reads it again after each change.
 */
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using Korva::Platform::Settings;

TEST(Settings, SectionsAreKeyPathsAndValuesAreNamedTexts)
{
    const Settings settings(R"(# the machine's CameraLink ports
[Software\BQX\CameraLink\CLPortConfig\]
CameraLinkEnable = 1
[Software/BQX/CameraLink/CLPortConfig/clserVsp#ttyS0/]
  PortEnable=0  
; a comment
not a value
[software/bqx/cameralink/clportconfig]
cameralinkenable = 0
Extra = a = b
[Software/BQX/Empty]
)");
    // Both spellings of the section are one key, whatever their case and slashes, so the later 0
    // replaces the earlier 1.
    EXPECT_EQ(settings.value("Software/BQX/CameraLink/CLPortConfig", "CameraLinkEnable"), "0");
    EXPECT_EQ(settings.value("Software\\BQX\\CameraLink\\CLPortConfig\\clserVsp#ttyS0\\", "PortEnable"), "0");
    // Only the first equals sign splits a line.
    EXPECT_EQ(settings.value("Software/BQX/CameraLink/CLPortConfig", "Extra"), "a = b");
    EXPECT_EQ(settings.value("Software/BQX/CameraLink/CLPortConfig", "Missing"), std::nullopt);
    EXPECT_TRUE(settings.hasKey("Software/BQX/Empty"));
    // A section does not bring its parents into being.
    EXPECT_FALSE(settings.hasKey("Software/BQX"));
    EXPECT_EQ(settings.value("Software/BQX/Other", "PortEnable"), std::nullopt);
    const auto values = settings.values("SOFTWARE/BQX/CAMERALINK/CLPORTCONFIG");
    // The repeated name keeps its first place and spelling, and the line without an equals sign
    // adds nothing.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].first, "CameraLinkEnable");
    EXPECT_EQ(values[1].first, "Extra");
}

TEST(Settings, TheFileIsReadAfreshFromWhereTheEnvironmentMovesIt)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "qxsdk-settings-test.conf";
    ::setenv("QXSDK_SETTINGS", path.c_str(), 1);
    EXPECT_EQ(Settings::filePath(), path.string());
    std::filesystem::remove(path);
    EXPECT_FALSE(Settings::read().hasKey("A"));
    // A missing file gives empty settings, and the reason is kept in failure().
    EXPECT_EQ(Settings::read().failure(),
              "[" + path.string() + "] that QXSDK_SETTINGS names cannot be read: No such file or directory");
    std::ofstream(path) << "[A]\nB = 1\n";
    EXPECT_EQ(Settings::read().value("A", "B"), "1");
    EXPECT_EQ(Settings::read().failure(), "");
    std::ofstream(path) << "[A]\nB = 2\n";
    EXPECT_EQ(Settings::read().value("A", "B"), "2");
    std::filesystem::remove(path);
    ::unsetenv("QXSDK_SETTINGS");
    EXPECT_EQ(Settings::filePath(), "/etc/qxsdk/settings.conf");
}
