#pragma once

#include "sim/SerialCamera.h"
#include "support/Environment.h"
#include "transport/common/ClserProxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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

    static size_t openDescriptors()
    {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
    }

    std::unique_ptr<Sim::SerialCamera> camera;
};
