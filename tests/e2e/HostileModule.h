#pragma once

#include "sim/hostile/HostileDriver.h"
#include "support/Environment.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

/// The hostile module, named for the USB3 Vision and GigE filter families in a settings file of its own, with the lines
/// of `moreDrivers` for other families. The library takes a family's driver once per process, so this runs in a child
/// process, before anything asks for those drivers.
class HostileModule {
public:
    explicit HostileModule(const std::string& moreDrivers = "")
    {
        const std::string path = buildPath("sim/libQxHostileDriver.so");
        const std::string file = std::filesystem::absolute("hostile-" + std::to_string(::getpid()) + ".conf");
        writeFile(file, "[Drivers]\nUSB3Vision = " + path + "\nGigEFilter = " + path + "\n" + moreDrivers);
        ::setenv("QXSDK_SETTINGS", file.c_str(), 1);
        m_library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_library == nullptr)
            return;
        answer = reinterpret_cast<QXHOSTILE_Answer>(::dlsym(m_library, QXHOSTILE_ANSWER));
        buffer = reinterpret_cast<QXHOSTILE_Buffer>(::dlsym(m_library, QXHOSTILE_BUFFER));
        givenBack = reinterpret_cast<QXHOSTILE_GivenBack>(::dlsym(m_library, QXHOSTILE_GIVEN_BACK));
    }

    bool loaded() const { return answer != nullptr && buffer != nullptr && givenBack != nullptr; }

    QXHOSTILE_Answer answer = nullptr;
    QXHOSTILE_Buffer buffer = nullptr;
    QXHOSTILE_GivenBack givenBack = nullptr;

private:
    void* m_library = nullptr;
};

/// Counts what a child finds wrong, and tells it on the standard error, which the parent shows.
struct Findings {
    int count = 0;

    void check(bool holds, const char* what)
    {
        if (!holds) {
            std::fprintf(stderr, "wrong: %s\n", what);
            ++count;
        }
    }
};
