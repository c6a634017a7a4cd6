#include "core/acquisition/InternalStreamSource.h"
#include "core/events/InternalEventManager.h"
#include "core/parameters/InternalParameterNode.h"
#include "core/registry/RegistryTesting.h"
#include "sim/Rig.h"
#include "support/Environment.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <list>
#include <thread>

using namespace RegistryTesting;

// Start-up and exit happen once in a process, so each test here runs itself again as a child.

namespace {

bool isChild()
{
    return std::getenv("QXSDK_TEST_CHILD") != nullptr;
}

/// A child that hangs is ended, and has the status 124.
CommandResult runAsChild(const std::string& environment = "")
{
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    return runCommand("QXSDK_TEST_CHILD=1 " + environment + " timeout 60 " +
                      std::filesystem::read_symlink("/proc/self/exe").string() +
                      " --gtest_filter=" + test.test_suite_name() + "." + test.name() + " 2>&1");
}

/// An application that never cleans up: it has a camera open, grabbing and subscribed to when it ends.
struct Application {
    bool start()
    {
        CameraList cameras;
        if (!eventually([&] { return !(cameras = discover(typeNic)).empty(); }))
            return false;
        camera = cameras[0];
        if (!camera->connect(CInternalCamera::accessPermissionControl))
            return false;
        camera->setPollingTimeUpdateParamSwitch(true);
        events.emplace(camera);
        source.emplace(camera, 0);
        return events->subscribeConnectArgs([](const SConnectArg&) {}) && source->startGrabbing() &&
               source->getFrame(heldFrame, 20'000);
    }

    CameraPtr camera;
    std::optional<CInternalEventManager> events;
    std::optional<CInternalStreamSource> source;
    CFrame heldFrame;
};

Application& leakedApplication()
{
    static auto* application = new Application;
    return *application;
}

/// Runs `end` in a child with a started application, and expects the camera to be left stopped and released.
void expectCleanExit(Application& application, const std::function<void()>& end)
{
    if (isChild()) {
        ASSERT_TRUE(application.start());
        end();
        std::exit(testing::Test::HasFailure() ? EXIT_FAILURE : EXIT_SUCCESS);
    }

    Sim::Rig rig;
    Sim::Camera& sim = rig.addCamera({.heartbeatTimeout = 600'000});
    const CommandResult child = runAsChild();
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_TRUE(sim.waitUntil([&] { return !sim.isControlled(); }));
    EXPECT_FALSE(sim.writesTo(Sim::Reg::AcquisitionStop).empty());
    EXPECT_EQ(sim.counters().heartbeatExpiries, 0u);
}

} // namespace

TEST(Exit, StopsAndReleasesACameraThatIsGrabbing)
{
    expectCleanExit(leakedApplication(), [] { leakedApplication().source->attachGrabbing([](const CFrame&) {}); });
}

TEST(Exit, GetsPastACameraThatHasJustFallenSilent)
{
    if (isChild()) {
        ASSERT_TRUE(leakedApplication().start());
        return;
    }

    Sim::Rig rig;
    Sim::Camera& sim = rig.addCamera({.heartbeatTimeout = 600'000});
    sim.setCommandScript([&](const Sim::Command& command) {
        if (command.code == Sim::Code::WriteRegister && command.address() == Sim::Reg::AcquisitionStop)
            sim.setSilent(true);
        return Sim::Reply{};
    });
    const CommandResult child = runAsChild();
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_TRUE(sim.isControlled());
}

TEST(Exit, DoesNotTryToStopAndReleaseCamerasThatAreSilentAlready)
{
    constexpr size_t count = 4;
    if (isChild()) {
        CameraList cameras;
        ASSERT_TRUE(eventually([&] { return (cameras = discover(typeNic)).size() == count; }));
        static auto* sources = new std::list<CInternalStreamSource>;
        for (const CameraPtr& camera : cameras) {
            ASSERT_TRUE(camera->connect(CInternalCamera::accessPermissionControl));
            ASSERT_TRUE(sources->emplace_back(camera, 0).startGrabbing());
        }
        for (const CameraPtr& camera : cameras)
            ASSERT_TRUE(CInternalParameterNode(camera, "DeviceUserID").setStringValue("last words"));
        return;
    }

    Sim::Rig rig;
    const auto writesInVain = std::make_shared<std::atomic<int>>(0);
    for (size_t index = 0; index < count; ++index) {
        const auto silent = std::make_shared<bool>(false);
        rig.addCamera({.heartbeatTimeout = 600'000}).setCommandScript([=](const Sim::Command& command) {
            const bool isWrite = command.code == Sim::Code::WriteRegister;
            if (*silent && isWrite &&
                (command.address() == Sim::Reg::AcquisitionStop || command.address() == Sim::Reg::Privilege))
                ++*writesInVain;
            const Sim::Reply reply{.ignore = *silent};
            *silent |= command.code == Sim::Code::WriteMemory && command.address() == Sim::Reg::UserName;
            return reply;
        });
    }
    const CommandResult child = runAsChild();
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_EQ(*writesInVain, 0);
}

TEST(Exit, LeavesTheObjectsOfOlderStaticsUsable)
{
    // Made before the registry, and so destroyed after its tear-down.
    static struct LateApplication : Application {
        ~LateApplication()
        {
            if (!source)
                return;
            CameraList cameras;
            source->stopGrabbing();
            const bool foundAny = registry().discovery(cameras, 0) || registry().getCameraPtr(camera->getKey());
            if (foundAny || camera->connect(CInternalCamera::accessPermissionControl) || !heldFrame.getImage())
                std::abort();
        }
    } application;
    expectCleanExit(application, [] {});
}

TEST(Exit, MayBeCalledFromAFrameCallback)
{
    expectCleanExit(leakedApplication(), [] {
        ASSERT_TRUE(leakedApplication().source->attachGrabbing([](const CFrame&) { std::exit(EXIT_SUCCESS); }));
        for (;;)
            pause();
    });
}

TEST(Exit, WhileOtherThreadsFetchAndDiscover)
{
    expectCleanExit(leakedApplication(), [] {
        static std::atomic<int> frames = 0;
        static std::atomic<int> discoveries = 0;
        std::thread([] {
            for (CFrame frame; leakedApplication().source->getFrame(frame, 20'000);)
                ++frames;
        }).detach();
        std::thread([] {
            for (CameraList cameras; registry().discovery(cameras, 0); cameras.clear())
                ++discoveries;
        }).detach();
        EXPECT_TRUE(eventually([] { return frames > 0 && discoveries > 0; }));
    });
}

TEST(Exit, OfAForkedChildLeavesTheParentsCameraAlone)
{
    // Runs after the library's exit handler, and keeps the sanitizers' handlers from a process without its threads.
    static bool forked = false;
    std::atexit([] {
        if (forked)
            _exit(EXIT_SUCCESS);
    });

    expectCleanExit(leakedApplication(), [] {
        const pid_t child = fork();
        forked = child == 0;
        if (forked)
            std::exit(EXIT_SUCCESS);
        ASSERT_EQ(waitpid(child, nullptr, 0), child);
        for (int count = 0; count < 20; ++count) {
            CFrame frame;
            ASSERT_TRUE(leakedApplication().source->getFrame(frame, 20'000));
        }
    });
}

TEST(StartUp, ConfiguresTheLogAndTheCameraLinkEnvironmentOnce)
{
    if (isChild()) {
        writeFile("SDKLOG_default.properties", "file=start-up.log\n");
        ASSERT_EQ(&registry(), &registry());
        EXPECT_EQ(registry().getVersion().str(), "2.5.1.33.393171");
        EXPECT_STREQ(std::getenv("GENICAM_CLPROTOCOL"), "/opt/protocols");

        EXPECT_FALSE(registry().checkIsEnumCLByStd());
        std::filesystem::create_directory("SupportEnumCL");
        EXPECT_FALSE(registry().checkIsEnumCLByStd());
        std::filesystem::remove("SupportEnumCL");
        writeFile("SupportEnumCL", "");
        EXPECT_TRUE(registry().checkIsEnumCLByStd());
        return;
    }

    const CommandResult child = runAsChild("QX_GENICAM_CLPROTOCOL=/opt/protocols APPDATA=.");
    std::filesystem::remove("SDKLOG_default.properties");
    EXPECT_EQ(child.status, 0) << child.output;
    for (const std::string line : {"use log configuration file", "RerODazEZA", "verison:.2.5.1.33.393171"})
        EXPECT_EQ(runCommand("grep -c '" + line + "' start-up.log").output, "1\n") << line;
}
