#include "sim/NetworkStack.h"
#include "sim/card/Card.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

// The main function of every test program. A program that is not yet inside scripts/sandbox starts itself again there,
// with the same arguments, so that no test sees the machine's own network; QXSDK_SANDBOX names the sandbox's
// namespace. Listing the tests needs no sandbox. Inside, before any socket is made, the simulated card's fixed ports
// are kept out of those that the kernel gives a socket that asks for any port.

namespace {

bool insideSandbox()
{
    const char* sandbox = std::getenv("QXSDK_SANDBOX");
    return sandbox != nullptr && std::filesystem::read_symlink("/proc/self/ns/net") == sandbox;
}

int restartInSandbox(std::vector<char*> arguments)
{
    std::string sandbox = sourcePath("scripts/sandbox");
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    arguments.front() = self.data();
    arguments.insert(arguments.begin(), sandbox.data());
    arguments.push_back(nullptr);
    execv(sandbox.c_str(), arguments.data());
    std::perror(sandbox.c_str());
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<char*> arguments(argv, argv + argc);
    testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests) && !insideSandbox())
        return restartInSandbox(arguments);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A test may run a program in a further user namespace, where the rig then refuses the network.
    if (!GTEST_FLAG_GET(list_tests) && Sim::inPrivateNamespace())
        Sim::reserveCardPorts();
    return RUN_ALL_TESTS();
}
