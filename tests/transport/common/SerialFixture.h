#pragma once

#include "sim/SerialCamera.h"
#include "support/Environment.h"
#include "transport/common/ClserProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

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

    /// The descriptors that stay open: the targets listed in two looks, 50 ms apart, as often as in both. The
    /// sanitizers' checks of memory open pipes for a moment, and the log opens its file anew every second, on whichever
    /// thread, which a single look would count.
    static size_t openDescriptors()
    {
        const auto look = [] {
            std::multiset<std::string> targets;
            for (const auto& descriptor : std::filesystem::directory_iterator("/proc/self/fd")) {
                std::error_code error;
                const std::filesystem::path target = std::filesystem::read_symlink(descriptor.path(), error);
                if (!error)
                    targets.insert(target);
            }
            return targets;
        };
        const std::multiset<std::string> first = look();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::multiset<std::string> second = look();
        std::vector<std::string> both;
        std::ranges::set_intersection(first, second, std::back_inserter(both));
        return both.size();
    }

    std::unique_ptr<Sim::SerialCamera> camera;
};
