#include "sim/Rig.h"
#include "support/CameraProgram.h"
#include "support/LoggedLines.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <sstream>

using testing::ContainsRegex;
using testing::MatchesRegex;

namespace {

std::string commandFor(const std::string& example)
{
    return "timeout 100 " + buildPath("examples/") + example + " 2>&1";
}

/// A VM with a library that has AddressSanitizer needs its run-time loaded first; one with ThreadSanitizer cannot run.
bool javaRuns()
{
    return std::string(QX_SANITIZERS).empty() || !std::string(QX_JNI_PRELOAD).empty();
}

/// The Java example, as its first lines say to run it against the build.
std::string javaExample()
{
    const std::string preload = QX_JNI_PRELOAD;
    return "timeout 100 " +
           (preload.empty() ? std::string()
                            : "env LD_PRELOAD='" + preload +
                                  "' ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0 ") +
           QX_JAVA " -Djava.library.path=" + buildPath("lib") + " -cp " + buildPath("lib/qxsdk.jar") + ":" +
           buildPath("examples/Grab.jar") + " Grab 2>&1";
}

TEST(Examples, SayThatThereIsNoCamera)
{
    std::vector<std::string> commands = {commandFor("grab"), commandFor("callbacks")};
    if (javaRuns())
        commands.push_back(javaExample());
    for (const std::string& command : commands) {
        const CommandResult result = runCommand(command);
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_EQ(result.output, "No camera found.\n") << command;
    }
}

TEST(Examples, TheJavaGrabPrintsTenFramesFromItsFrameHandler)
{
    if (!javaRuns())
        GTEST_SKIP() << "ThreadSanitizer cannot see the VM's own synchronisation";
    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    const CommandResult result = runCameraProgram(camera, javaExample());
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_THAT(result.output, MatchesRegex("(Frame [0-9]+: 320 x 240\n){10}"));
    EXPECT_FALSE(camera.isControlled());
}

TEST(Examples, GrabDescribesTheCameraAndSavesAColourPicture)
{
    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera(
        {.pixelFormat = Sim::Pixel::BayerRG8, .picture = Sim::Picture::Scene, .frameRate = 200, .triggered = true});
    const CommandResult result = runCameraProgram(camera, commandFor("grab picture.png"));
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, MatchesRegex("Camera: +QXSDK SimCam, serial number SIM0001\n"
                                            "Address: +192.168.10.2 on [^\n]+\n"
                                            "Image: +320 x 240, pixel format 0x01080009\n"
                                            "Rate: +[1-9][0-9.]+ frames/s, [1-9][0-9]* Mbit/s\n"
                                            "Frames: +[0-9]{3,} received[^\n]+\n"
                                            "Packets: [^\n]+\n"
                                            "Picture: +picture.png\n"));
    EXPECT_THAT(runCommand("pngtopnm picture.png").output, testing::StartsWith("P6\n320 240\n"));
    EXPECT_FALSE(camera.isControlled());
}

TEST(Examples, CallbacksGetsFramesAndEvents)
{
    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    const CommandResult result = runCameraProgram(camera, commandFor("callbacks"));
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, ContainsRegex("(Frame [0-9]+: 320 x 240\n.*){10}"));
    EXPECT_THAT(result.output, ContainsRegex("Event 0x9001 for frame [0-9]+\n"));
    EXPECT_FALSE(camera.isControlled());
}

TEST(Examples, TheFirstProgramLogsNoErrorOnACleanRun)
{
    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    // As a new user runs it: in a folder of its own, with no settings that earlier tests left behind.
    const std::string home = std::filesystem::absolute("first-home").string();
    std::filesystem::create_directories(home);
    const CommandResult result =
        runCameraProgram(camera, "cd " + home + " && env -u QXSDK_SETTINGS HOME=" + home + " XDG_STATE_HOME=" + home +
                                     "/state " + commandFor("first"));
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string log = readFile(home + "/state/qxsdk/qxsdk.log");
    EXPECT_THAT(log, testing::HasSubstr("statistics info:"));
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        EXPECT_THAT(line, testing::Not(testing::HasSubstr(" error ")));
}

TEST(Examples, TheFirstProgramSaysOnceEachWhichLogSettingsTheLibraryCannotTakeAndLogsWithTheirDefaults)
{
    const std::string home = std::filesystem::absolute("unkept-log-home").string();
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    writeFile(home + "/not-a-folder", "");
    writeFile(home + "/SDKLOG_default.properties", "level=abc\nfile=not-a-folder/logs/camera.log\n");
    const CommandResult result = runCommand("cd " + home + " && env -u QXSDK_SETTINGS HOME=" + home +
                                            " XDG_STATE_HOME=" + home + "/state " + commandFor("first"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output,
              "QXSDK log: SDKLOG_default.properties: level=abc is not a number from 0 to 2147483647 "
              "(the library logs at 300 error, 400 warning, 700 information, 800 trace); level stays 700\n"
              "QXSDK log: SDKLOG_default.properties: file=not-a-folder/logs/camera.log: cannot make the folder " +
                  home + "/not-a-folder/logs: Not a directory; the log goes to " + home +
                  "/state/qxsdk/qxsdk.log instead\n"
                  "No camera found.\n");
    const std::string log = readFile(home + "/state/qxsdk/qxsdk.log");
    EXPECT_THAT(log, testing::HasSubstr(" info [InternalSystem.cpp("));
    EXPECT_THAT(log, testing::HasSubstr("use log configuration file\n"));
}

// The library reads its settings afresh at each step of a discovery that needs them, several times in one enumeration.
TEST(Examples, TheFirstProgramSaysOnceThatTheSettingsFileThatTheEnvironmentNamesIsNotThereAndWhatHoldsWithoutIt)
{
    const std::string home = std::filesystem::absolute("absent-settings-home").string();
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const CommandResult result = runCommand("cd " + home + " && env HOME=" + home + " XDG_STATE_HOME=" + home +
                                            "/state QXSDK_SETTINGS=" + home + "/absent.conf " + commandFor("first"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "No camera found.\n");
    EXPECT_EQ(said(loggedLines(readFile(home + "/state/qxsdk/qxsdk.log"), "settings file")),
              std::vector<std::string>{"warning settings file [" + home +
                                       "/absent.conf] that QXSDK_SETTINGS names cannot be read: No such file or "
                                       "directory; no stored setting holds: CameraLink is off, and every driver family "
                                       "keeps its built-in driver"});
}

} // namespace
