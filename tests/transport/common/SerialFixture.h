#pragma once

#include "sim/SerialCamera.h"
#include "support/Environment.h"
#include "transport/common/ClserProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <thread>

/// A simulated camera on a pty, named as the serial library's one port by a settings file in the working directory.
struct SerialFixture : testing::Test {
    static constexpr const char* PortId = "clserVsp#cam0";

    void SetUp() override { start({}); }

    void start(Sim::SerialCameraConfig config, const std::string& extraSettings = "")
    {
        camera = std::make_unique<Sim::SerialCamera>(std::move(config));
        writeSettings(extraSettings);
        Korva::KRGenTL::ClserProxy::setLibraryFolder(buildPath("lib"));
    }

    void writeSettings(const std::string& extra)
    {
        const std::string path = std::filesystem::absolute("settings.conf");
        writeFile(path, "[Software/BQX/CameraLink/clserVsp/Ports]\ncam0 = " + camera->devicePath() +
                            "\n[Software/BQX/CameraLink/CLPortConfig]\nCameraLinkEnable = 1\n" + extra);
        ::setenv("QXSDK_SETTINGS", path.c_str(), 1);
    }

    /// The descriptors that stay open: each target as often as the middle one of three looks, 50 ms apart, finds it.
    /// The sanitizers' checks of memory open pipes for a moment, and the log opens its file anew every second, on
    /// whichever thread; a look may so find one or two more, or, taken while the log's file changes its number, one
    /// fewer. Targets are matched rather than numbers, since the log's file comes back under another.
    static size_t openDescriptors()
    {
        std::array<std::multiset<std::string>, 3> looks;
        for (std::multiset<std::string>& look : looks) {
            if (&look != looks.data())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (const auto& descriptor : std::filesystem::directory_iterator("/proc/self/fd")) {
                std::error_code error;
                const std::filesystem::path target = std::filesystem::read_symlink(descriptor.path(), error);
                if (!error)
                    look.insert(target);
            }
        }
        std::set<std::string> targets;
        for (const std::multiset<std::string>& look : looks)
            targets.insert(look.begin(), look.end());
        size_t count = 0;
        for (const std::string& target : targets) {
            std::array<size_t, 3> found{};
            std::ranges::transform(looks, found.begin(), [&](const auto& look) { return look.count(target); });
            std::ranges::sort(found);
            count += found[1];
        }
        return count;
    }

    std::unique_ptr<Sim::SerialCamera> camera;
};
