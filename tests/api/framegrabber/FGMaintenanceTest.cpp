/*
 * Exercises the frame-grabber calls that maintain a device: description download, configuration
 * save and load, log level, version and forced IP address. The file tests work with relative paths
 * and read the results back from disk. The forced address is checked on the simulated camera
 * itself, not only by the return code. Both suite names stand for the same fixture, which supplies
 * the card and camera handles.
 */
#include "CardFixture.h"
#include "log/Log.h"
#include "support/Environment.h"

#include <gmock/gmock.h>

namespace {

using FGMaintenance = CardFixture;

TEST_F(FGMaintenance, EachHandleDownloadsTheDescriptionOfItsOwnDevice)
{
    ASSERT_EQ(IQX_FG_DownLoadGenICamXML(card, "card.xml"), IQX_OK);
    ASSERT_EQ(IQX_FG_DownLoadGenICamXML(camera, "camera.xml"), IQX_OK);
    const std::string cardFile = readFile("card.xml"), cameraFile = readFile("camera.xml");
    EXPECT_THAT(cardFile, testing::HasSubstr("<RegisterDescription"));
    EXPECT_THAT(cameraFile, testing::HasSubstr("<RegisterDescription"));
    EXPECT_NE(cardFile, cameraFile);
    // A path into a directory that does not exist fails with IQX_ERR_REGRAB_ACTIVE, the code that
    // the configuration calls below also give for a file they cannot use.
    EXPECT_EQ(IQX_FG_DownLoadGenICamXML(camera, "missing/camera.xml"), IQX_ERR_REGRAB_ACTIVE);
}

TEST_F(FGMaintenance, AConfigurationGoesToAFileAndBackAndAFailedLoadStillListsWhatFailed)
{
    ASSERT_EQ(IQX_FG_SaveDeviceCfg(camera, "camera.cfg"), IQX_OK);
    EXPECT_EQ(IQX_FG_SaveDeviceCfg(camera, "missing/camera.cfg"), IQX_ERR_REGRAB_ACTIVE);
    IQX_ErrorList errors{};
    // Starts at 77 so that the 0 checked below must have been written by the load.
    errors.count = 77;
    ASSERT_EQ(IQX_FG_LoadDeviceCfg(camera, "camera.cfg", &errors), IQX_OK);
    EXPECT_EQ(errors.count, 0u);

    // 200 features that the camera lacks, the first with a name longer than a slot.
    std::string config = readFile("camera.cfg");
    // The unknown features go in just before a real one, which keeps them inside the list of
    // features. The position must be valid, because inserting at npos throws.
    const size_t width = config.find("<Width>");
    ASSERT_NE(width, config.npos) << config;
    // 304 characters. The slot keeps the first 255, so the name comes back as "Long" and 251 times
    // x.
    const std::string longName = "Long" + std::string(300, 'x');
    std::string unknown = "<" + longName + ">1</" + longName + ">";
    for (int i = 1; i < 200; ++i)
        unknown += "<Missing" + std::to_string(i) + ">1</Missing" + std::to_string(i) + ">";
    writeFile("broken.cfg", config.insert(width, unknown));
    // Features that cannot be set do not fail the load: it returns IQX_OK, and the list stops at
    // its capacity although 200 names failed.
    ASSERT_EQ(IQX_FG_LoadDeviceCfg(camera, "broken.cfg", &errors), IQX_OK);
    ASSERT_EQ(errors.count, IQX_MAX_ERROR_LIST_NUM);
    EXPECT_EQ(errors.names[0], longName.substr(0, 255));
    // The long name takes entry 0 and the numbering starts at 1, so an entry's index equals its
    // number if the file's order is kept.
    EXPECT_STREQ(errors.names[127], "Missing127");
    EXPECT_EQ(IQX_FG_LoadDeviceCfg(camera, "nothing.cfg", &errors), IQX_ERR_REGRAB_ACTIVE);
}

TEST_F(FGMaintenance, ArgumentsComeFirstThenTheHandle)
{
    IQX_ErrorList errors{};
    EXPECT_THAT((std::vector{IQX_FG_DownLoadGenICamXML(nullptr, nullptr), IQX_FG_SaveDeviceCfg(nullptr, nullptr),
                             IQX_FG_LoadDeviceCfg(nullptr, nullptr, &errors),
                             IQX_FG_LoadDeviceCfg(nullptr, "camera.cfg", nullptr),
                             IQX_FG_GIGE_ForceIpAddress(nullptr, nullptr, nullptr, nullptr),
                             IQX_FG_GIGE_ForceIpAddress(nullptr, "10.0.0.2", "255.0.0.0", nullptr),
                             IQX_FG_GIGE_ForceIpAddress(nullptr, "10.0.0.2", nullptr, "10.0.0.1")}),
                testing::Each(IQX_ERR_PARAM));
    int notAHandle = 0;
    // The last call has a real handle, but the card's, and gets IQX_ERR_HANDLE although mask and
    // gateway are null: here the handle is judged before those two.
    EXPECT_THAT(
        (std::vector{IQX_FG_DownLoadGenICamXML(&notAHandle, "camera.xml"), IQX_FG_SaveDeviceCfg(nullptr, "camera.cfg"),
                     IQX_FG_LoadDeviceCfg(&notAHandle, "camera.cfg", &errors),
                     IQX_FG_GIGE_ForceIpAddress(card, "10.0.0.2", nullptr, nullptr)}),
        testing::Each(IQX_ERR_HANDLE));
}

// The checks are all EXPECT, which do not leave the test when they fail, so the last line is
// reached and restores the level.
TEST_F(FGMaintenance, TheLogLevelAppliesToTheWholeLibraryAndTheVersionIsTheSystemsOwn)
{
    EXPECT_EQ(IQX_FG_ModifyLogLevel(DUzEre::priorityTrace), IQX_OK);
    EXPECT_TRUE(DUzEre::isLevelEnabled(DUzEre::Zovaze_zuder, DUzEre::priorityTrace));
    EXPECT_EQ(IQX_FG_ModifyLogLevel(DUzEre::priorityError), IQX_OK);
    EXPECT_FALSE(DUzEre::isLevelEnabled(DUzEre::Zovaze_zuder, DUzEre::priorityInfo));
    EXPECT_STREQ(IQX_FG_GetVersion(), Korva::GenICam::CSystem::getInstance().getVersion());
    EXPECT_STRNE(IQX_FG_GetVersion(), "");
    // The level is the process's: the tests after this one log at the default level.
    IQX_FG_ModifyLogLevel(DUzEre::priorityInfo);
}

} // namespace

namespace {

using FGForcedAddress = CardFixture;

TEST_F(FGForcedAddress, ReachesTheCameraBehindTheCard)
{
    const std::string address = addressBesideTheCard(77);
    EXPECT_EQ(IQX_FG_GIGE_ForceIpAddress(camera, address.c_str(), "255.255.255.0", "0.0.0.0"), IQX_OK);
    EXPECT_EQ(simCamera().address(), address);
}

TEST_F(FGForcedAddress, ReachesTheCameraBehindACardThatIsPluggedInAgain)
{
    const std::string first = addressBesideTheCard(78);
    ASSERT_EQ(IQX_FG_GIGE_ForceIpAddress(camera, first.c_str(), "255.255.255.0", "0.0.0.0"), IQX_OK);
    // The same card and camera, found again: the camera is back at its first address.
    ASSERT_NO_FATAL_FAILURE(replug());
    ASSERT_EQ(simCamera().address(), "192.168.10.2");
    // A different number from the first, 80 after 78, so the final check cannot be met by the
    // address forced before the replug.
    const std::string second = addressBesideTheCard(80);
    EXPECT_EQ(IQX_FG_GIGE_ForceIpAddress(camera, second.c_str(), "255.255.255.0", "0.0.0.0"), IQX_OK);
    EXPECT_EQ(simCamera().address(), second);
}

} // namespace
