#pragma once

#include "log/Log.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

/// What the library logs while `action` runs, with the log at `level`. The log has its default configuration again
/// afterwards.
inline std::string logWhile(int level, const std::function<void()>& action)
{
    std::filesystem::remove("lines.log");
    writeFile("lines.properties", "level=" + std::to_string(level) + "\nfile=lines.log\n");
    EXPECT_TRUE(DUzEre::LoadConfig("lines.properties"));
    action();
    DUzEre::LoadDefault();
    return readFile("lines.log");
}
