#include "DeviceFixture.h"
#include "core/LoggedLines.h"
#include "support/LoggedLines.h"

#include <algorithm>
#include <atomic>

using namespace Korva;
using namespace Korva::KRGenTL;
namespace Reg = Sim::Reg;

namespace {

using States = std::vector<std::string>;

struct Heartbeat : testing::Test {
    Heartbeat()
    {
        device->attachState([this](const std::string& state) { states.add(state); });
    }

    uint16_t interval() const
    {
        uint16_t milliseconds = 0;
        device->getHeartbeatIntervel(milliseconds);
        return milliseconds;
    }

    bool awaitProbes(size_t count)
    {
        camera.clearLog();
        return camera.waitUntil([&] { return camera.commands(Sim::Code::ReadRegister).size() >= count; });
    }

    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    Collected<std::string> states;
    TLDevicePtr device = deviceOn(rig.link());
};

/// The lines that tell the heartbeat's time-out and interval, in their order.
std::vector<std::string> timingLines(const std::string& log)
{
    std::vector<std::string> lines;
    for (const std::string& line : said(loggedLines(log, " ms"))) {
        if (line.find("heartbeatTimeout") != std::string::npos || line.find("HeartbeatInterval") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

} // namespace

// The interval follows each time-out written through the device, whatever the write's outcome, but 0.
TEST_F(Heartbeat, TheIntervalFollowsEachTimeoutWrittenButZero)
{
    EXPECT_EQ(interval(), 1000) << "before any connect";
    open(device);
    EXPECT_EQ(interval(), 750);
    ASSERT_TRUE(writeRegister(device, Reg::HeartbeatTimeout, 6000));
    EXPECT_EQ(interval(), 1000);
    device->setHeartbeatIntervel(2000);
    EXPECT_EQ(interval(), 1500);

    EXPECT_TRUE(writeRegister(device, Reg::HeartbeatTimeout, 0));
    EXPECT_EQ(interval(), 1500);
    replyTo(camera, Sim::Code::WriteRegister, Reg::HeartbeatTimeout, {.status = Sim::Status::Busy});
    const std::string log = logWhile(700, [&] { EXPECT_FALSE(writeRegister(device, Reg::HeartbeatTimeout, 2000)); });
    EXPECT_EQ(interval(), 500);
    EXPECT_EQ(timingLines(log),
              (std::vector<std::string>{"info heartbeatTimeout 2000 ms", "info update HeartbeatInterval 500 ms"}));
}

// A connect tells the time-out that the camera has, or the one that it writes, and derives the interval from it once
// more.
TEST(HeartbeatConnect, TellsTheTimeoutThatItFindsOrWritesAndThenTheInterval)
{
    const struct {
        const char* name;
        uint32_t timeout; ///< the camera's
        uint32_t permission;
        std::vector<std::string> lines;
    } cases[] = {
        {"a camera with a time-out",
         2000,
         accessPermissionControl,
         {"info heartbeatTimeout 2000 ms", "info update HeartbeatInterval 500 ms"}},
        {"a camera without",
         0,
         accessPermissionControl,
         {"info heartbeatTimeout 3000 ms", "info update HeartbeatInterval 750 ms",
          "info update HeartbeatInterval 750 ms"}},
        {"a monitor of a camera without", 0, accessPermissionMonitor, {"info update HeartbeatInterval 750 ms"}},
    };
    for (const auto& with : cases) {
        SCOPED_TRACE(with.name);
        Sim::Rig rig;
        rig.addCamera({.heartbeatTimeout = with.timeout});
        const TLDevicePtr device = deviceOn(rig.link());
        const std::string log = logWhile(700, [&] { open(device, with.permission); });
        EXPECT_EQ(timingLines(log), with.lines);
        device->disConnect();
    }
}

TEST_F(Heartbeat, AShorterIntervalTakesEffectAtOnce)
{
    open(device);
    ASSERT_TRUE(writeRegister(device, Reg::HeartbeatTimeout, 240'000));
    device->setHeartbeatIntervel(5);
    ASSERT_TRUE(awaitProbes(2));
    device->setHeartbeatIntervel(60'000);
    // By the time this has come to rest, the thread is in its long wait.
    eventually([&, seen = size_t{0}, quiet = 0]() mutable {
        quiet = std::exchange(seen, camera.commands().size()) == camera.commands().size() ? quiet + 1 : 0;
        return quiet == 20;
    });
    device->setHeartbeatIntervel(5);
    EXPECT_TRUE(awaitProbes(3));
}

TEST_F(Heartbeat, SilenceGivesOneDisconnectedThenConnectedUntilItIsConnectedAnew)
{
    open(device);
    ASSERT_TRUE(writeRegister(device, Reg::HeartbeatTimeout, 2000));
    device->setHeartbeatIntervel(20);
    camera.setCommandScript([](const Sim::Command&) { return Sim::Reply{.ignore = true}; });
    EXPECT_EQ(states.atLeast(1), States{"disconnected"});
    EXPECT_TRUE(device->isConnected(false));
    EXPECT_FALSE(device->isConnected(true));

    // The fourth request belongs to the cycle after a whole further silent one.
    ASSERT_TRUE(awaitProbes(4));
    EXPECT_EQ(states.atLeast(1), States{"disconnected"});

    camera.setCommandScript({});
    States seen = states.atLeast(3);
    seen.resize(3);
    EXPECT_EQ(seen, (States{"disconnected", "connected", "connected"}));

    ASSERT_TRUE(device->connect(accessPermissionControl));
    device->setHeartbeatIntervel(20);
    ASSERT_TRUE(awaitProbes(2));
    seen = states.atLeast(0);
    ASSERT_TRUE(awaitProbes(3));
    EXPECT_EQ(states.atLeast(0), seen);
    EXPECT_EQ(std::ranges::count(seen, "disconnected"), 1);
    EXPECT_TRUE(device->isConnected(true));
}

TEST_F(Heartbeat, ADisconnectDuringAnUnansweredProbeEndsTheRetries)
{
    open(device);
    // Long enough for the probe to go on asking, and to wait for its answer, through the whole test.
    ASSERT_TRUE(writeRegister(device, Reg::HeartbeatTimeout, 60'000));
    device->setAnswerTimeout(20'000);
    device->setHeartbeatIntervel(20);
    camera.setCommandScript(
        [](const Sim::Command& command) { return Sim::Reply{.ignore = command.code == Sim::Code::ReadRegister}; });
    ASSERT_TRUE(awaitProbes(1));
    const std::string log = logWhile(DUzEre::priorityInfo, [&] { EXPECT_TRUE(device->disConnect()); });
    EXPECT_EQ(said(loggedLines(log, "disconnect called!")),
              (States{"info disconnect called! break inner cycle 2", "info disconnect called! break outer cycle"}));
}

TEST_F(Heartbeat, LosingThePrivilegeIsALossExceptForAMonitor)
{
    open(device, accessPermissionMonitor);
    device->setHeartbeatIntervel(5);
    ASSERT_TRUE(awaitProbes(3));
    EXPECT_EQ(states.atLeast(0), States{});
    device->disConnect();

    open(device);
    device->setHeartbeatIntervel(5);
    camera.restart();
    EXPECT_EQ(states.atLeast(1).front(), "disconnected");

    camera.clearLog();
    EXPECT_TRUE(device->closeMessageChannel(0));
    EXPECT_TRUE(device->disConnect());
    EXPECT_TRUE(camera.commands(Sim::Code::WriteRegister).empty());
}

TEST(HeartbeatSubscriber, MayReconnectAndMayDropTheLastReference)
{
    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera({.heartbeatTimeout = 2000});
    std::mutex mutex;
    TLDevicePtr device = deviceOn(rig.link());
    const auto losses = std::make_shared<std::atomic<int>>(0);
    const ITLDevice::StateProc subscriber = [&, losses](const std::string&) {
        const std::lock_guard lock(mutex);
        if (*losses == 0) {
            device->disConnect();
            EXPECT_TRUE(device->connect(accessPermissionControl));
        } else {
            // The thread of the first connection has let go of the mutex, so joining it cannot block.
            device.reset();
        }
        ++*losses;
    };
    {
        const std::lock_guard lock(mutex);
        EXPECT_TRUE(device->attachState(subscriber));
        EXPECT_TRUE(device->attachState(subscriber));
        EXPECT_FALSE(device->attachState([](const std::string&) {}));
        EXPECT_EQ(lastError(), "0x4 attachState fail, recSlot=-3");
        open(device);
    }
    for (const int loss : {1, 2}) {
        camera.write(Reg::Privilege, 0);
        ASSERT_TRUE(eventually([&] { return *losses == loss; }));
    }
    const std::lock_guard lock(mutex);
    EXPECT_FALSE(device);
}
