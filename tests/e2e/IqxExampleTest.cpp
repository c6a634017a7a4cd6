/*
 * Runs the built example programs as shell commands and compares their exit status and output with
 * what a user should see. Small helpers build the command line; tests without a `Sim::Rig` run
 * with no simulated camera, and the others hand one to `runCameraProgram`. Status 0 stands for
 * success, 1 for a run that failed and 2 for wrong arguments. Several tests also look at what a
 * run leaves behind: pictures, log files, and whether the camera is still under control. Files are
 * made in the working folder, so tests that need a fresh state clear it first.
 */
#include "sim/Rig.h"
#include "support/CameraProgram.h"
#include "support/LoggedLines.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <sstream>

using testing::ContainsRegex;
using testing::MatchesRegex;

namespace {

/// An example of the build with its arguments, as a shell command.
std::string programFor(const std::string& example)
{
    // A program that hangs is ended after 100 seconds, and `timeout` then gives a status that no
    // test here expects. The string may already hold arguments, as in "grab --help".
    return "timeout 100 " + buildPath("examples/") + example;
}

/// The same, with its standard error in its output.
std::string commandFor(const std::string& example)
{
    return programFor(example) + " 2>&1";
}

/// A VM with a library that has AddressSanitizer needs its run-time loaded first; one with ThreadSanitizer cannot run.
bool javaRuns()
{
    // A plain build runs. A build with a sanitizer runs only if a library to preload is named.
    return std::string(QX_SANITIZERS).empty() || !std::string(QX_JNI_PRELOAD).empty();
}

/// The Java example, as its first lines say to run it against the build.
std::string javaProgram()
{
    const std::string preload = QX_JNI_PRELOAD;
    // `env` stands after `timeout`, so the preload reaches the VM and not `timeout` itself. The
    // options leave SIGSEGV to the VM, which uses that signal for its own work, and turn off the
    // leak report at exit.
    return "timeout 100 " +
           (preload.empty() ? std::string()
                            : "env LD_PRELOAD='" + preload +
                                  "' ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0 ") +
           QX_JAVA " -Djava.library.path=" + buildPath("lib") + " -cp " + buildPath("lib/qxsdk.jar") + ":" +
           buildPath("examples/Grab.jar") + " Grab";
}

std::string javaExample()
{
    return javaProgram() + " 2>&1";
}

// Each program, with an argument that it does not take and what it says of it before its usage.
TEST(Examples, AnswerHelpWithTheirUsageAndAnArgumentThatTheyDoNotTakeWithWhatWasWrongAndTheUsage)
{
    const struct {
        std::string program;
        std::string arguments;
        std::string wrong;
    } cases[] = {
        {programFor("first"), "--frames 5", "first takes no argument, not --frames\n"},
        {programFor("callbacks"), "-v", "callbacks takes no argument, not -v\n"},
        {programFor("grab_cpp"), "camera", "grab_cpp takes no argument, not camera\n"},
        {programFor("integrated"), "--help-me", "integrated takes no argument, not --help-me\n"},
        {programFor("grab"), "--frames", "grab: there is no option --frames\n"},
        {programFor("grab"), "a.png b.png", "grab: one picture at most\n"},
        {programFor("grab"), "picture.bmp", "grab: picture.bmp: a picture's name ends in .png, .jpg or .jpeg\n"},
        {programFor("grab"), "picture", "grab: picture: a picture's name ends in .png, .jpg or .jpeg\n"},
        {programFor("gentl"), "--verbose", "gentl: there is no option --verbose\n"},
        {programFor("gentl"), "", "gentl: no producer named\n"},
        {programFor("gentl"), "a.cti b.cti", "gentl: one producer at most\n"},
        {javaProgram(), "--frames", "Grab takes no argument, not --frames\n"},
    };
    for (const auto& each : cases) {
        // The Java row is always in the table and is passed over here when the VM cannot run with
        // this build.
        if (each.program == javaProgram() && !javaRuns())
            continue;
        const CommandResult help = runCommand(each.program + " --help 2>&1");
        EXPECT_EQ(help.status, 0) << each.program;
        // The expression has to match the whole output: one usage line, then one line that begins
        // with a capital, and nothing more.
        EXPECT_THAT(help.output, MatchesRegex("usage: [^\n]+\n[A-Z][^\n]+\n")) << each.program;
        // With the standard error thrown away the text must be the same, so all of it went to the
        // standard output.
        EXPECT_EQ(runCommand(each.program + " --help 2>/dev/null").output, help.output) << "on the standard output";

        // The order of the redirections matters. The standard error first takes the place of the
        // standard output, which is then thrown away; the other way round both would be lost.
        const CommandResult wrong = runCommand(each.program + " " + each.arguments + " 2>&1 >/dev/null");
        EXPECT_EQ(wrong.status, 2) << each.program << " " << each.arguments;
        // The usage after the complaint must be the very text that --help gave.
        EXPECT_EQ(wrong.output, each.wrong + help.output) << "on the standard error";
    }
}

// Without a camera, a program that took --help for a picture's name would fail before it saved
// anything. Here it could grab, so the file and the commands that the camera received can give it
// away.
TEST(Examples, GrabAnswersHelpWithItsUsageEvenWhereACameraIs)
{
    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    const CommandResult result = runCameraProgram(camera, commandFor("grab --help"));
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, testing::StartsWith("usage: grab "));
    EXPECT_FALSE(std::filesystem::exists("--help")) << "grab took --help for a picture";
    EXPECT_TRUE(camera.commands().empty()) << "grab looked for the camera";
}

// The check changes nothing that is there: a link that points nowhere stays, and its target is not made.
TEST(Examples, GrabSaysBeforeItGrabsWhyItCannotWriteThePicture)
{
    std::filesystem::create_directories("folder.png");
    // Making a link fails where the name is taken, and an earlier run may have left it. The
    // removal acts on the link itself, not on its target.
    std::filesystem::remove("dangling.png");
    std::filesystem::create_symlink("no-such-target.png", "dangling.png");
    writeFile("kept.png", "kept");
    // No camera is there in any case, so a complaint about the picture alone shows that the check
    // comes before the search. The last two names pass the check and get as far as the missing
    // camera.
    const struct {
        std::string picture;
        std::string said;
    } cases[] = {
        {"/no/such/folder/picture.png",
         "Cannot write the picture /no/such/folder/picture.png: No such file or directory\n"},
        {"folder.png", "Cannot write the picture folder.png: Is a directory\n"},
        {"dangling.png", "Cannot write the picture dangling.png: No such file or directory\n"},
        {"fresh.jpg", ExampleFoundNoCamera},
        {"kept.png", ExampleFoundNoCamera},
    };
    for (const auto& each : cases) {
        const CommandResult result = runCommand(commandFor("grab " + each.picture));
        EXPECT_EQ(result.status, 1) << each.picture;
        EXPECT_EQ(result.output, each.said);
    }
    EXPECT_FALSE(std::filesystem::exists("fresh.jpg")) << "the file that the check made is left";
    // `exists` follows links and would say false for this one even while it stands, so the link
    // itself is asked for.
    EXPECT_TRUE(std::filesystem::is_symlink("dangling.png"));
    EXPECT_FALSE(std::filesystem::exists("no-such-target.png"));
    EXPECT_EQ(readFile("kept.png"), "kept");
}

TEST(Examples, SayThatThereIsNoCamera)
{
    // The gentl example is left out, since without a producer named it stops at its arguments.
    std::vector<std::string> commands = {commandFor("first"), commandFor("grab"), commandFor("callbacks"),
                                         commandFor("grab_cpp"), commandFor("integrated")};
    if (javaRuns())
        commands.push_back(javaExample());
    for (const std::string& command : commands) {
        const CommandResult result = runCommand(command);
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_EQ(result.output, ExampleFoundNoCamera) << command;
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
    // Matches the whole output, so an eleventh frame or any message on the standard error fails.
    EXPECT_THAT(result.output, MatchesRegex("(Frame [0-9]+: 320 x 240\n){10}"));
    // The program must have given up control of the camera by the time it ends.
    EXPECT_FALSE(camera.isControlled());
}

TEST(Examples, GrabDescribesTheCameraAndSavesAColourPictureInTheFormatThatItsNameEndsIn)
{
    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera(
        {.pixelFormat = Sim::Pixel::BayerRG8, .picture = Sim::Picture::Scene, .frameRate = 200, .triggered = true});
    // The third name is in capitals: the ending picks the format whatever its case.
    const struct {
        std::string picture;
        std::string reader; ///< which takes nothing but its format
    } cases[] = {{"picture.png", "pngtopnm"}, {"picture.jpg", "jpegtopnm"}, {"PICTURE.JPEG", "jpegtopnm"}};
    for (const auto& each : cases) {
        const CommandResult result = runCameraProgram(camera, commandFor("grab " + each.picture));
        EXPECT_EQ(result.status, 0) << result.output;
        // The pattern covers the whole report in order. At 200 frames/s at least three digits of
        // received frames are expected, while lines that depend on the machine or the timing are
        // left open.
        EXPECT_THAT(result.output, MatchesRegex("Camera: +QXSDK SimCam, serial number SIM0001\n"
                                                "Address: +192.168.10.2 on [^\n]+\n"
                                                "Image: +320 x 240, pixel format 0x01080009\n"
                                                "Rate: +[1-9][0-9.]+ frames/s, [1-9][0-9]* Mbit/s\n"
                                                "Frames: +[0-9]{3,} received[^\n]+\n"
                                                "Packets: [^\n]+\n"
                                                "Picture: +" +
                                                each.picture + "\n"));
        // P6 is the header of a colour picture, where a grey one would give P5. So the Bayer frame
        // was turned into colour, and the reader proves that the content fits the name.
        EXPECT_THAT(runCommand(each.reader + " " + each.picture + " 2>/dev/null").output,
                    testing::StartsWith("P6\n320 240\n"))
            << each.picture;
        // Checked in the loop, because the next run needs the same camera.
        EXPECT_FALSE(camera.isControlled());
    }
}

TEST(Examples, CallbacksGetsFramesAndEvents)
{
    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    const CommandResult result = runCameraProgram(camera, commandFor("callbacks"));
    EXPECT_EQ(result.status, 0);
    // Frames and events are searched for separately, so their lines may mix and more than ten
    // frames are fine.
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
    // Stops here on failure, since the log of a failed run would say nothing about a clean one.
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string log = readFile(home + "/state/qxsdk/qxsdk.log");
    // Shows that the log has content; an empty one would pass the loop below without a single
    // check.
    EXPECT_THAT(log, testing::HasSubstr("statistics info:"));
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        EXPECT_THAT(line, testing::Not(testing::HasSubstr(" error ")));
}

TEST(Examples, TheFirstProgramSaysOnceEachWhichLogSettingsTheLibraryCannotTakeAndLogsWithTheirDefaults)
{
    const std::string home = std::filesystem::absolute("unkept-log-home").string();
    // Clears the log of an earlier run, which could otherwise satisfy the checks at the end.
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    // A plain file under this name makes it impossible to create the folder `logs` below it,
    // whatever rights the user has.
    writeFile(home + "/not-a-folder", "");
    writeFile(home + "/SDKLOG_default.properties", "level=abc\nfile=not-a-folder/logs/camera.log\n");
    const CommandResult result = runCommand("cd " + home + " && env -u QXSDK_SETTINGS HOME=" + home +
                                            " XDG_STATE_HOME=" + home + "/state " + commandFor("first"));
    EXPECT_EQ(result.status, 1);
    // Comparing the whole output proves that each complaint comes once and before the program's
    // own message.
    EXPECT_EQ(result.output,
              "QXSDK log: SDKLOG_default.properties: level=abc is not a number from 0 to 2147483647 "
              "(the library logs at 300 error, 400 warning, 700 information, 800 trace); level stays 700\n"
              "QXSDK log: SDKLOG_default.properties: file=not-a-folder/logs/camera.log: cannot make the folder " +
                  home + "/not-a-folder/logs: Not a directory; the log goes to " + home +
                  "/state/qxsdk/qxsdk.log instead\n" + ExampleFoundNoCamera);
    const std::string log = readFile(home + "/state/qxsdk/qxsdk.log");
    // An information line in the log at the default place shows that both defaults hold: level 700
    // and the path under the state folder.
    EXPECT_THAT(log, testing::HasSubstr(" info [InternalSystem.cpp("));
    EXPECT_THAT(log, testing::HasSubstr("use log configuration file\n"));
}

// The library reads its settings afresh at each step of a discovery that needs them, several times in one enumeration.
TEST(Examples, TheFirstProgramSaysOnceThatTheSettingsFileThatTheEnvironmentNamesIsNotThereAndWhatHoldsWithoutIt)
{
    const std::string home = std::filesystem::absolute("absent-settings-home").string();
    // The log must start empty, because the check below counts the lines of this run.
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const CommandResult result = runCommand("cd " + home + " && env HOME=" + home + " XDG_STATE_HOME=" + home +
                                            "/state QXSDK_SETTINGS=" + home + "/absent.conf " + commandFor("first"));
    EXPECT_EQ(result.status, 1);
    // This complaint goes to the log alone; the terminal shows just the program's own message.
    EXPECT_EQ(result.output, ExampleFoundNoCamera);
    // The list has exactly one element, so a warning repeated at a later reading of the settings
    // would fail.
    EXPECT_EQ(said(loggedLines(readFile(home + "/state/qxsdk/qxsdk.log"), "settings file")),
              std::vector<std::string>{"warning settings file [" + home +
                                       "/absent.conf] that QXSDK_SETTINGS names cannot be read: No such file or "
                                       "directory; no stored setting holds: CameraLink on serial ports is off, and "
                                       "each driver family keeps the driver it has, the built-in one unless it loaded "
                                       "a module before"});
}

} // namespace
