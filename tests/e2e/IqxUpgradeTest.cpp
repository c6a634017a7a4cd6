/*
 * Starts firmware upgrades through the C interface against simulated cameras and follows them by
 * polling. The fixture's create() sets the current handle, upgrade() starts the work and returns
 * at once with an acceptance or a refusal, and reaches() then polls the progress call for the
 * outcome. The tests shape that outcome from the camera's side, by poking its upgrade registers,
 * silencing it or restarting it. Running upgrades hold UDP port 69 of the host, so a test that
 * occupies or checks this port depends on when they let go of it.
 */
#include "e2e/IqxFixture.h"
#include "support/Firmware.h"
#include "support/Privileges.h"

#include <gmock/gmock.h>

#include <sched.h>

#include <cstdio>
#include <cstdlib>

using testing::HasSubstr;

namespace {

// Null handles and null paths go through unchecked, because the refusal test needs the library
// itself to answer them.
int upgrade(IQX_HANDLE handle, const char* path)
{
    const IQX_UpgradeParam param{0, path};
    return IQX_LocalUpgrade(handle, &param);
}

/// Waits for a percentage, or for an error.
bool reaches(IQX_HANDLE handle, int wanted)
{
    return eventually([&] {
        // Starting from -1 keeps a successful call that wrote nothing from passing for 0 percent.
        // An error code takes the place of the percentage, so one wanted value serves for both.
        int percent = -1;
        const int result = IQX_GetUpgradeProcess(handle, &percent);
        return (result == IQX_OK ? percent : result) == wanted;
    });
}

class IqxUpgradeTest : public IqxTest {
protected:
    // These 102400 bytes are an exact multiple of TFTP's default block of 512, where an empty last
    // block has to mark the end. The 1300 bytes of the other file end in a short block of 276
    // instead.
    const std::vector<uint8_t> firmware = writeFirmware("new.bin", 200 * 512);
};

TEST_F(IqxUpgradeTest, AHandleFollowsACameraThatWasAwayDuringAnEnumeration)
{
    create();
    camera().setSilent(true);
    ASSERT_EQ(enumerate(0).count, 0u);
    camera().setSilent(false);
    enumerate(1);

    ASSERT_EQ(upgrade(handle, "new.bin"), IQX_OK);
    EXPECT_TRUE(reaches(handle, 100));
}

TEST_F(IqxUpgradeTest, TwoCamerasGetTheirOwnFilesAndAllIsReleased)
{
    const auto other = writeFirmware("other.img", 1300);
    create();
    // The next create() puts the second camera's handle into the member, so the first has to be
    // kept here.
    const IQX_HANDLE first = handle;
    create();

    ASSERT_EQ(upgrade(first, "new.bin"), IQX_OK);
    ASSERT_EQ(upgrade(handle, "other.img"), IQX_OK);
    ASSERT_TRUE(reaches(first, 100));
    ASSERT_TRUE(reaches(handle, 100));
    EXPECT_EQ(rig.camera(0).firmwareImage(), firmware);
    EXPECT_EQ(rig.camera(1).firmwareImage(), other);
    EXPECT_EQ(camera().writesTo(Sim::Reg::UpgradeFinish).size(), 1u);

    // Binding the port here throws as long as an upgrade still holds it.
    EXPECT_NO_THROW(Sim::Socket({0, 69}));
    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    EXPECT_EQ(upgrade(handle, "new.bin"), IQX_ERR_ALREADY_CONNECTED);
}

TEST_F(IqxUpgradeTest, ProgressIsFollowedThroughARestartUntilAFailure)
{
    create({.heartbeatTimeout = 1000, .firmwareName = ""});
    ASSERT_EQ(upgrade(handle, "new.bin"), IQX_OK);
    EXPECT_TRUE(reaches(handle, 0));
    // The value is 0x6402: 100 in the second byte and the state 2 in the lowest. The handle must
    // report 99 for it, not 100.
    camera().poke(Sim::Reg::UpgradeProgress, 100 << 8 | 2);
    EXPECT_TRUE(reaches(handle, 99));

    camera().restart(std::chrono::milliseconds(200));
    camera().poke(Sim::Reg::UpgradeProgress, Sim::UpgradeState::Failed);
    EXPECT_TRUE(reaches(handle, IQX_ERR_NOT_SUPPORTED));
    EXPECT_FALSE(camera().isControlled());
}

TEST_F(IqxUpgradeTest, TheOutcomeAndTheHandleOutlastTheCamerasLeavingTheList)
{
    create();
    ASSERT_EQ(upgrade(handle, "new.bin"), IQX_OK);
    ASSERT_TRUE(reaches(handle, 100));
    camera().setSilent(true);
    ASSERT_EQ(enumerate(0).count, 0u);
    EXPECT_TRUE(reaches(handle, 100));

    camera().setSilent(false);
    enumerate(1);
    EXPECT_EQ(upgrade(handle, "new.bin"), IQX_OK);
    EXPECT_TRUE(reaches(handle, 100));
}

TEST_F(IqxUpgradeTest, WhatCannotStartIsRefusedBeforeTheCameraIsTouched)
{
    create();
    int percent = -1;
    EXPECT_EQ(IQX_LocalUpgrade(handle, nullptr), IQX_ERR_PARAM);
    EXPECT_EQ(upgrade(handle, nullptr), IQX_ERR_PARAM);
    EXPECT_EQ(upgrade(nullptr, "new.bin"), IQX_ERR_HANDLE);
    EXPECT_EQ(IQX_GetUpgradeProcess(handle, nullptr), IQX_ERR_PARAM);
    EXPECT_EQ(IQX_GetUpgradeProcess(nullptr, &percent), IQX_ERR_HANDLE);

    writeFile("empty.bin", "");
    for (const char* path : {"missing.bin", "empty.bin", ".", ""})
        EXPECT_EQ(upgrade(handle, path), IQX_ERR_NOT_SUPPORTED) << path;
    {
        // The socket lives only to the end of this block, so the unprivileged attempt after it
        // fails for its own reason and not because the port is taken.
        const Sim::Socket taken({0, 69});
        EXPECT_EQ(upgrade(handle, "new.bin"), IQX_ERR_NOT_SUPPORTED);
    }
    withoutPrivileges([&] { EXPECT_EQ(upgrade(handle, "new.bin"), IQX_ERR_NOT_SUPPORTED); });

    EXPECT_THAT(libraryLog(), HasSubstr("UDP port 69: Address already in use"));
    EXPECT_THAT(libraryLog(), HasSubstr("UDP port 69: Permission denied (the process needs CAP_NET_BIND_SERVICE)"));
    EXPECT_THAT(libraryLog(), HasSubstr("Camera[QXSDK:SIM0001] Upgrade Init Fail[0x4]"));
    EXPECT_EQ(IQX_GetUpgradeProcess(handle, &percent), IQX_ERR_NOT_SUPPORTED);
    EXPECT_THAT(libraryLog(), HasSubstr("Camera[QXSDK:SIM0001] get processss Fail[0x5]"));
    EXPECT_EQ(percent, -1);
    EXPECT_THAT(camera().writes(), testing::IsEmpty());
}

// The upgrade is left running when the process exits, which must neither hang nor crash. That process is one of its
// own, with a network of its own: the running upgrade holds the TFTP port, and the exit leaves the camera's link
// behind.
TEST_F(IqxUpgradeTest, ARefusedUpgradeCanBeTriedAgain)
{
    // The statement runs in a child process whose failed expectations the parent cannot see, so
    // exit code 1 reports them and 2 a missing network namespace. The namespace must come before
    // create(), which sets up the camera in it. Ending with std::exit runs the exit handlers and
    // static destructors while the upgrade is still going.
    EXPECT_EXIT(
        {
            if (unshare(CLONE_NEWNET) != 0)
                std::_Exit(2);
            create({.serialNumber = "STUCK", .firmwareName = ""});
            camera().define({.address = Sim::Reg::UpgradeAccess, .writable = false});
            EXPECT_EQ(upgrade(handle, "new.bin"), IQX_ERR_NOT_SUPPORTED);
            EXPECT_THAT(libraryLog(), HasSubstr("after: password error..."));

            for (const uint32_t address : {Sim::Reg::UpgradeAccess, Sim::Reg::UpgradeCommand})
                camera().define({address});
            camera().poke(Sim::Reg::UpgradeProgress, Sim::UpgradeState::Running);
            EXPECT_EQ(upgrade(handle, "new.bin"), IQX_OK);
            EXPECT_TRUE(reaches(handle, 0));
            std::fflush(stdout);
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
