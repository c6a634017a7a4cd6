// The upgrade of cameras that do not fetch their firmware.

#include "core/BoardDevice.h"
#include "core/FakeStack.h"
#include "core/camera/InternalCamera.h"
#include "core/registry/RegistryTesting.h"
#include "core/upgrade/InternalUpgradeManager.h"
#include "core/upgrade/LocalUpgrade.h"
#include "sim/Socket.h"
#include "support/Firmware.h"

#include <gmock/gmock.h>

#include <cstring>

using namespace RegistryTesting;

namespace {

/// One without a stream, which the fake stack lacks.
constexpr uint32_t Streamless = CameraTypes::typeGigECaptureCard;

// Gives each test one discovered camera whose device is a BoardDevice on a Board that the test can
// see. The members go in reverse order: the camera first, then the stack, and the board last.
class RegisterPushTest : public testing::Test {
protected:
    RegisterPushTest()
    {
        stack.setDevices({deviceRecord("1")});
        stack->makeDevice = [this](const KRGenTL::CTLInfo& info) { return new BoardDevice(info, Streamless, board); };
        // The device list and the factory are set before the discovery that uses them. Here
        // discover() gets a bit mask of technologies, not a single type.
        camera = discover(1 << Streamless)[0];
    }

    const std::shared_ptr<Board> board = std::make_shared<Board>();
    FakeStack stack{Streamless};
    CameraPtr camera;
};

TEST_F(RegisterPushTest, TheFileGoesThroughOneWindowAndNeedsNoPort)
{
    const auto firmware = writeFirmware("cam.bin", 1300);
    // Holds port 69 on every address, so an upgrade that had to open the TFTP port could not
    // start.
    const Sim::Socket taken({0, 69});
    const auto mayEnd = std::make_shared<std::atomic<bool>>();
    // Holds the first write back until mayEnd is set, so the second start below meets an upgrade
    // that still runs. The flag is captured by value, which keeps it alive as long as the board
    // keeps the procedure.
    board->acceptsMemoryWrite = [mayEnd] { return eventually([&] { return mayEnd->load(); }); };
    const std::string key = camera->getKey().str();
    ASSERT_EQ(QX_CU_CallStartUpgrade(key.c_str(), "cam.bin"), upgradeOk);
    EXPECT_EQ(QX_CU_CallStartUpgrade(key.c_str(), "cam.bin"), upgradeBusy);
    *mayEnd = true;
    int percent = 0;
    // An error ends the wait as well as 100 percent does; the check after it tells the two apart.
    ASSERT_TRUE(
        eventually([&] { return QX_CU_CallUpgradeProgress(key.c_str(), &percent) != upgradeOk || percent == 100; }));
    EXPECT_EQ(percent, 100);

    const auto piece = [&](size_t from, size_t to) {
        // Every piece is written to the same address, not to a rising one. 1300 bytes make pieces
        // of 512, 512 and 276, the last one not padded.
        return Board::MemoryWrite{0xEFFFFC80, {firmware.begin() + from, firmware.begin() + to}};
    };
    EXPECT_THAT(board->memoryWrites, testing::ElementsAre(piece(0, 512), piece(512, 1024), piece(1024, 1300)));
    EXPECT_FALSE(board->open);
}

TEST_F(RegisterPushTest, APushThatCannotGoOnEndsAsFailed)
{
    writeFirmware("cam.bin", 1300);
    // Just the third case gets as far as a write: "folder" names no file, and "missing.bin" cannot
    // be opened.
    board->acceptsMemoryWrite = [] { return false; };
    const uint8_t updating[8] = {0, 0, 0, 4};
    std::memcpy(&board->registers[0xEFFFFFE8], updating, sizeof updating);
    const std::pair<const char*, const char*> cases[] = {
        {"folder", "upgrade file name is empty...\n"},
        {"missing.bin", "con't open send file missing.bin!\n"},
        {"cam.bin", "writeMemory fail(sending file)...\n"},
    };
    for (const auto& [path, line] : cases) {
        CInternalUpgradeManager manager;
        // The server and the upgrade both start even with a bad path; the failure shows later, in
        // the camera's state and log. A manager of its own keeps each case apart from the one
        // before.
        ASSERT_TRUE(manager.startServer(path));
        ASSERT_TRUE(manager.upgradeCamera(camera));
        ASSERT_TRUE(
            eventually([&] { return manager.getUpgradeProcess(camera).state == SUpgradeProgress::stateFailed; }));
        EXPECT_TRUE(manager.isIdle());

        Infra::CString log;
        manager.getUpgradeLog(camera, log);
        EXPECT_THAT(log.str(), testing::HasSubstr(line));
        manager.stopServer();
        EXPECT_FALSE(board->open);
    }
}

} // namespace
