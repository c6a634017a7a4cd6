/*
 * Runs whole upgrades by CInternalUpgradeManager against a simulated camera on a test network. A
 * test discovers the camera, starts the server on a path and hands the camera over; the manager
 * then tells the camera where to fetch the file and follows its progress register. Tests set that
 * register, silence or restart the camera, or refuse single registers, and compare the state, the
 * log and the camera's recorded writes. Most of them step the manager on by calling pollTasks()
 * through reaches().
 */
#include "core/CameraFixture.h"
#include "core/registry/InternalSystem.h"
#include "core/upgrade/UpgradeManagerImpl.h"
#include "qxsdk/infra/Error.h"
#include "support/Firmware.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace Korva;
using namespace Korva::GenICam;
using namespace std::string_literals;
using namespace std::chrono_literals;
using enum SUpgradeProgress::EState;
using testing::HasSubstr;
namespace Reg = Sim::Reg;

namespace {

class UpgradeManagerTest : public CameraFixture {
protected:
    void TearDown() override
    {
        // The manager lets go of the camera before the base fixture takes its own things down.
        manager.stopServer();
        CameraFixture::TearDown();
    }

    /// Starts the upgrade of a camera that fetches nothing by itself.
    void startIdleCamera(const char* path)
    {
        discover({.heartbeatTimeout = 1000, .firmwareName = ""});
        ASSERT_TRUE(manager.startServer(path));
        ASSERT_TRUE(manager.upgradeCamera(camera));
    }

    // Runs the manager's poll before each look at the state, so a value just poked into the camera
    // is picked up here.
    bool reaches(uint32_t state)
    {
        return eventually([&] {
            manager.impl().pollTasks();
            return manager.getUpgradeProcess(camera).state == state;
        });
    }

    std::string log()
    {
        Infra::CString text;
        return manager.getUpgradeLog(camera, text) ? text.str() : "<none>";
    }

    CInternalUpgradeManager manager;
};

TEST_F(UpgradeManagerTest, TheCameraFetchesTheFileAndIsToldOfTheEndOnce)
{
    // 195 full blocks of 512 bytes and a last one of 160.
    const auto firmware = writeFirmware("firmware.bin", 100'000);
    discover();
    EXPECT_EQ(log(), "<none>");
    ASSERT_TRUE(manager.startServer("firmware.bin"));
    EXPECT_FALSE(manager.startServer("elsewhere"));
    ASSERT_TRUE(manager.upgradeCamera(camera));
    EXPECT_FALSE(manager.upgradeCamera(camera));

    ASSERT_TRUE(reaches(stateFinished));
    EXPECT_EQ(manager.getUpgradeProcess(camera).progress, 100);
    EXPECT_TRUE(manager.isIdle());
    EXPECT_EQ(sim().firmwareImage(), firmware);

    // One more poll and the stop both come after the end; a second write to UpgradeFinish would
    // make the count below five.
    manager.impl().pollTasks();
    manager.stopServer();
    // The address text is 12 characters, filled with zeros to 16 bytes.
    const std::string server = "192.168.10.1\0\0\0\0"s;
    std::vector<Sim::Write> writes = sim().writes();
    // Drops the writes below UpgradeFinish, the lowest of the four registers checked here.
    std::erase_if(writes, [](const Sim::Write& write) { return write.address < Reg::UpgradeFinish; });
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].address, Reg::UpgradeAccess);
    EXPECT_EQ(writes[1], (Sim::Write{Reg::UpgradeServer, {server.begin(), server.end()}}));
    // The command carries its 1 in the last byte, the finish in the first.
    EXPECT_EQ(writes[2], (Sim::Write{Reg::UpgradeCommand, {0, 0, 0, 1}}));
    EXPECT_EQ(writes[3], (Sim::Write{Reg::UpgradeFinish, {1, 0, 0, 0}}));
}

TEST_F(UpgradeManagerTest, CurlFetchesFilesExactlyAndNobodyGetsAnythingElse)
{
    std::filesystem::create_directory("fw");
    writeFirmware("fw/1300", 1300);
    writeFirmware("fw/1024", 1024);
    writeFile("x", "secret");
    // The camera itself fetches nothing, so curl can take its place at the server.
    startIdleCamera("fw");

    const Sim::Endpoint server{Sim::ipv4(rig.link().hostAddress()), 69};
    const auto request = [](const std::string& name) {
        const std::string text = "\0\1"s + name + "\0octet\0"s;
        return Sim::Bytes(text.begin(), text.end());
    };
    // One socket has an address that is not the camera's, the other has the camera's own. The
    // first asks for a file that exists, the second for one outside the folder.
    const Sim::Socket foreigner = rig.link().openSocket("192.168.10.77");
    const Sim::Socket insider = rig.link().openSocket(sim().address());
    foreigner.send(server, request("1300"));
    foreigner.send(server, Sim::Bytes(1400));
    insider.send(server, request("../x"));

    // 1300 bytes end in a short block of 276. 1024 bytes fill two blocks, so curl also needs the
    // empty third one to see the end.
    for (const std::string name : {"1300", "1024"}) {
        CommandResult curl{};
        rig.link().runInside([&] {
            // Binding curl to the camera's address makes the server take it for the camera.
            curl = runCommand("curl -sS --noproxy '*' --max-time 20 --interface " + sim().address() +
                              " tftp://192.168.10.1/" + name);
        });
        EXPECT_EQ(curl.status, 0);
        EXPECT_EQ(curl.output, readFile("fw/" + name));
    }
    // Their requests came first, so any answer would be here by now.
    EXPECT_FALSE(foreigner.receive(0ms));
    EXPECT_FALSE(insider.receive(0ms));
    // The log shows the name as it was asked for, joined to the folder.
    EXPECT_THAT(log(), HasSubstr("con't open send file fw/../x!"));
}

TEST_F(UpgradeManagerTest, TheCamerasStatusIsTranslated)
{
    startIdleCamera("fw");
    const struct {
        uint32_t status, state;
        int progress;
        bool idle;
    } cases[] = {
        {0xFFFF3204, 2, 50, false}, {0x0A01, 5, 10, true}, {0x0B02, 4, 11, true},
        {0x0C03, 5, 12, true},      {0x320B, 0, 0, true},  {0x0700, 3, 100, true},
    };
    // The low byte of the status gives the state and the next one the percentage; the upper half
    // is ignored. 0xFFFF3204 is code 4 at 0x32, so 50 percent. Code 0 means finished and reports
    // 100 whatever the percentage byte holds, and 0x320B, a code without a meaning here, gives
    // state 0 and progress 0. One task goes through all rows, so a status is still read after one
    // that left the manager idle.
    for (const auto& [status, state, progress, idle] : cases) {
        sim().poke(Reg::UpgradeProgress, status);
        ASSERT_TRUE(reaches(state)) << status;
        EXPECT_EQ(manager.getUpgradeProcess(camera).progress, progress);
        EXPECT_EQ(manager.isIdle(), idle) << status;
    }
    // 12804 is 0x3204, the low half of the first status in decimal.
    EXPECT_THAT(log(), HasSubstr("progress.12804..\n"));
}

TEST_F(UpgradeManagerTest, AStepThatTheCameraRefusesIsNamedAndTheCameraReleased)
{
    discover();
    const struct {
        uint32_t refused, state;
        const char* line;
    } cases[] = {
        {Reg::Privilege, stateConnectFailed, "connect fail...\n"},
        {Reg::SerialNumber, stateReadIdFailed, "read device ID fail...\n"},
        {Reg::UpgradeAccess, stateFailed, "password error...\n"},
        {Reg::UpgradeServer, stateFailed, "set tftp server IP fail...\n"},
        {Reg::UpgradeCommand, stateFailed, "send upgrade command fail...\n"},
    };
    for (const auto& row : cases) {
        // Refuses any command on the one register and answers the others with success. The row is
        // captured by value, since the simulator keeps the script beyond this statement.
        sim().setCommandScript([row](const Sim::Command& command) {
            return Sim::Reply{.status =
                                  command.address() == row.refused ? Sim::Status::AccessDenied : Sim::Status::Success};
        });
        EXPECT_FALSE(manager.upgradeCamera(camera));
        EXPECT_EQ(manager.getUpgradeProcess(camera).state, row.state) << row.line;
        // The failure has to be the last thing logged: no later step may run after a refused one.
        EXPECT_THAT(log(), testing::EndsWith(row.line + "\r\n"s));
        EXPECT_TRUE(manager.isIdle());
        EXPECT_FALSE(sim().isControlled());
        // No server was started in this test; the stop clears the manager before the same camera
        // is handed over again.
        manager.stopServer();
    }
}

TEST_F(UpgradeManagerTest, ACameraThatRestartsIsReconnectedUntilTheServerStops)
{
    startIdleCamera("fw");
    sim().poke(Reg::UpgradeProgress, 0x5004);
    ASSERT_TRUE(reaches(stateUpdating));

    sim().setSilent(true);
    // Waits without polling: the loss has to reach the state by itself. The progress stays at the
    // last one read, 0x50 or 80.
    ASSERT_TRUE(eventually([&] { return manager.getUpgradeProcess(camera).state == stateDeviceLost; }));
    EXPECT_EQ(manager.getUpgradeProcess(camera).progress, 0x50);
    sim().restart();
    // Set while the camera is still silent, so that the first status read after the reconnection
    // is already the finished one.
    sim().poke(Reg::UpgradeProgress, 0);
    sim().setSilent(false);
    ASSERT_TRUE(reaches(stateFinished));
    EXPECT_THAT(log(), HasSubstr("device reconnected...\n"));

    // A camera takes ten subscribers: tasks that stayed subscribed would use them up.
    for (int i = 0; i < 10; ++i) {
        // The stop comes first, because a camera whose upgrade is under way is not accepted again.
        manager.stopServer();
        ASSERT_TRUE(manager.upgradeCamera(camera));
    }
    const CInternalEventManager::Proc<SConnectArg> another = [](const SConnectArg&) {};
    EXPECT_TRUE(CInternalEventManager(camera).subscribeConnectArgs(another));
    // The procedure is a local of this test, so it is taken off before it goes out of scope.
    CInternalEventManager(camera).unsubscribeConnectArgs(another);
}

TEST_F(UpgradeManagerTest, ADiscoveryDuringTheRestartNeitherDropsNorReplacesTheCamera)
{
    startIdleCamera("fw");
    camera->disConnect(); // as after a reconnection that came too early

    sim().setSilent(true);
    CInternalSystem::CameraList found;
    // The silent camera does not answer this search, yet the registry has to keep its object.
    CInternalSystem::getInstance()->discovery(found, DiscoveryTypes::typeNic);
    // The camera comes back with another version, as after an upgrade. While the upgrade holds it,
    // the discovery must still return the same object.
    sim().pokeText(Reg::DeviceVersion, "2.0.0");
    sim().setSilent(false);
    ASSERT_EQ(rediscover(sim()).get(), camera.get());

    ASSERT_TRUE(open());
    sim().poke(Reg::UpgradeProgress, 0);
    ASSERT_TRUE(reaches(stateFinished));
    camera->disConnect();
    // With the upgrade finished and the camera disconnected, a discovery takes in the new version.
    EXPECT_STREQ(rediscover(sim())->getDeviceVersion().c_str(), "2.0.0");
}

TEST_F(UpgradeManagerTest, ATakenPortIsAClearErrorAndHarmsNoLaterStart)
{
    EXPECT_FALSE(manager.startServer(nullptr));
    {
        // The block ends the other manager's life, which frees the port for the start further
        // down.
        CInternalUpgradeManager other;
        ASSERT_TRUE(other.startServer("."));
        EXPECT_FALSE(manager.startServer("."));
        // Read right after the refused start, whose error is the last one set.
        EXPECT_THAT(Infra::getErrMsg(Infra::getLastError()), HasSubstr("UDP port 69: Address already in use"));
        EXPECT_FALSE(manager.isStart());
    }
    const auto firmware = writeFirmware("firmware.bin", 10);
    discover();
    // The same manager that was refused twice now starts and serves a whole upgrade, so nothing of
    // the failed starts was left in it.
    ASSERT_TRUE(manager.startServer("."));
    ASSERT_TRUE(manager.upgradeCamera(camera));
    ASSERT_TRUE(reaches(stateFinished));
    EXPECT_EQ(sim().firmwareImage(), firmware);
}

} // namespace
