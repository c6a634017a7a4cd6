/*
 * Checks the Java binding from outside, by running the JniCheck program in a JVM of its own and
 * judging its exit status and output. A test sets up a simulated camera, java() builds the command
 * line, run() starts a scenario by name, and passed() decides on the result. The scenario names,
 * their arguments and the files left in the test's folder are the contract with the Java side, so
 * a change to one of them has to be made on both sides. Other tests compare the natives declared
 * in the jar with the table below, or run the library against altered classes to see what it still
 * binds.
 */
#include "e2e/HeldConnection.h"
#include "sim/Rig.h"
#include "support/CameraProgram.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

namespace {

/// Every native of the two classes, with its descriptor, in the order in which the library registers them.
constexpr char Natives[] = R"(getVersion ()Ljava/lang/String;
enumDevices (Lcom/company/qxsdk/enumeration/EInterfaceType;)Ljava/util/ArrayList;
enumDevicesEx (Lcom/company/qxsdk/enumeration/EDiscoveryMode;Lcom/company/qxsdk/api/DiscoveryModeInfo;)Ljava/util/ArrayList;
createCameraHandleByIndex (I)J
createCameraHandleByCameraKey (Ljava/lang/String;)J
createCameraHandleByDeviceUserID (Ljava/lang/String;)J
createCameraHandleByIPAddress (Ljava/lang/String;)J
destroyCameraHandle (J)V
isOpen (J)Z
open (J)Z
close (J)Z
getCameraType (J)Lcom/company/qxsdk/enumeration/ECameraType;
getName (J)Ljava/lang/String;
getKey (J)Ljava/lang/String;
getVendorName (J)Ljava/lang/String;
getModelName (J)Ljava/lang/String;
getSerialNumber (J)Ljava/lang/String;
getDeviceVersion (J)Ljava/lang/String;
getManufactureInfo (J)Ljava/lang/String;
getInterfaceType (J)Lcom/company/qxsdk/enumeration/EInterfaceType;
getInterfaceName (J)Ljava/lang/String;
saveDeviceCfg (JLjava/lang/String;)Z
loadDeviceCfg (JLjava/lang/String;Ljava/util/ArrayList;)Z
startGrabbing (JLcom/company/qxsdk/enumeration/EGrabStrategy;)Z
stopGrabbing (J)Z
isGrabbing (J)Z
attachGrabbing (JLcom/company/qxsdk/api/EventCallBack;)Z
detachGrabbing (JLcom/company/qxsdk/api/EventCallBack;)Z
attachGrabbingEx (JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z
detachGrabbingEx (JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z
setBufferCount (JI)Z
setInterPacketTimeout (JI)Z
setSingleResendMaxPacketNum (JI)Z
setMaxLostPacketNum (JI)Z
getStatisticsInfo (J)Lcom/company/qxsdk/api/StreamStatisticsInfo;
resetStatisticsInfo (J)Z
clearFrameBuffer (J)Z
setImageOutFormat (JLcom/company/qxsdk/enumeration/EImageOutFormat;)Z
setImageBayerDemosaic (JLcom/company/qxsdk/enumeration/EBayerDemosaic;)Z
getFrame (JLcom/company/qxsdk/api/FrameData;I)Z
setUsbUrbTransfer (JII)Z
getGigECameraIpAddress (J)Ljava/lang/String;
getGigECameraSubnetMask (J)Ljava/lang/String;
getGigECameraGateway (J)Ljava/lang/String;
getGigECameraMacAddress (J)Ljava/lang/String;
forceGigECameraIpAddress (JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z
getGigECameraAccessPermission (J)Lcom/company/qxsdk/enumeration/ECameraAccessPermission;
getGigECameraProtocolVersion (J)Ljava/lang/String;
getGigECameraIPConfiguration (J)Ljava/lang/String;
setGigECameraAnswerTimeout (JI)Z
getGigECameraIpConfigOptions (J)I
getGigECameraIpConfigCurrent (J)I
getGigEInterfaceDescription (J)Ljava/lang/String;
getGigEInterfaceIpAddress (J)Ljava/lang/String;
getGigEInterfaceSubnetMask (J)Ljava/lang/String;
getGigEInterfaceGateway (J)Ljava/lang/String;
getGigEInterfaceMacAddress (J)Ljava/lang/String;
getUsbCameraConfigurationValid (J)Ljava/lang/String;
getUsbCameraGenCPVersion (J)Ljava/lang/String;
getUsbCameraU3VVersion (J)Ljava/lang/String;
getUsbCameraDeviceGUID (J)Ljava/lang/String;
getUsbCameraFamilyName (J)Ljava/lang/String;
getUsbCameraU3VSerialNumber (J)Ljava/lang/String;
isUsbCameraLowSpeedSupported (J)Z
isUsbCameraFullSpeedSupported (J)Z
isUsbCameraHighSpeedSupported (J)Z
isUsbCameraSuperSpeedSupported (J)Z
getUsbCameraSpeed (J)Ljava/lang/String;
getUsbCameraMaxPower (J)Ljava/lang/String;
isUsbCameraDriverInstalled (J)Z
getUsbInterfaceDescription (J)Ljava/lang/String;
getUsbInterfaceVendorID (J)Ljava/lang/String;
getUsbInterfaceDeviceID (J)Ljava/lang/String;
getUsbInterfaceSubsystemID (J)Ljava/lang/String;
getUsbInterfaceRevision (J)Ljava/lang/String;
getUsbInterfaceSpeed (J)Ljava/lang/String;
subscribeConnectArg (JLcom/company/qxsdk/api/EventCallBack;)Z
unsubscribeConnectArg (JLcom/company/qxsdk/api/EventCallBack;)Z
subscribeConnectArgEx (JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z
unsubscribeConnectArgEx (JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z
subscribeStreamArg (JLcom/company/qxsdk/api/EventCallBack;)Z
unsubscribeStreamArg (JLcom/company/qxsdk/api/EventCallBack;)Z
subscribeStreamArgEx (JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z
unsubscribeStreamArgEx (JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z
subscribeParamUpdate (JLcom/company/qxsdk/api/EventCallBack;)Z
unsubscribeParamUpdate (JLcom/company/qxsdk/api/EventCallBack;)Z
subscribeParamUpdateEx (JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z
unsubscribeParamUpdateEx (JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z
subscribeMsgChannel (JLcom/company/qxsdk/api/EventCallBack;)Z
unsubscribeMsgChannel (JLcom/company/qxsdk/api/EventCallBack;)Z
subscribeMsgChannelEx (JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z
unsubscribeMsgChannelEx (JLcom/company/qxsdk/api/EventCallBack;Lcom/company/qxsdk/api/ICamera;)Z
paramIsAvailable (JLcom/company/qxsdk/impl/CameraImpl$EParameterNodeType;Ljava/lang/String;)Z
paramIsReadable (JLcom/company/qxsdk/impl/CameraImpl$EParameterNodeType;Ljava/lang/String;)Z
paramIsWriteable (JLcom/company/qxsdk/impl/CameraImpl$EParameterNodeType;Ljava/lang/String;)Z
paramIsStreamable (JLcom/company/qxsdk/impl/CameraImpl$EParameterNodeType;Ljava/lang/String;)Z
paramIsValid (JLcom/company/qxsdk/impl/CameraImpl$EParameterNodeType;Ljava/lang/String;)Z
intParamGetMinValue (JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxInt;)Z
intParamGetMaxValue (JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxInt;)Z
intParamGetIncrement (JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxInt;)Z
intParamGetValue (JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxInt;)Z
intParamSetValue (JLjava/lang/String;J)Z
doubleParamGetMinValue (JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxDouble;)Z
doubleParamGetMaxValue (JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxDouble;)Z
doubleParamGetValue (JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxDouble;)Z
doubleParamSetValue (JLjava/lang/String;D)Z
enumParamGetValue (JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxInt;)Z
enumParamGetValueSymbol (JLjava/lang/String;Ljava/lang/StringBuffer;)Z
enumParamGetValueBySymbol (JLjava/lang/String;Ljava/lang/String;Lcom/company/qxsdk/enumeration/EQxInt;)Z
enumParamGetSymbolByValue (JLjava/lang/String;ILjava/lang/StringBuffer;)Z
enumParamGetEnumSymbolList (JLjava/lang/String;)Ljava/util/ArrayList;
enumParamSetValue (JLjava/lang/String;I)Z
enumParamSetValueSymbol (JLjava/lang/String;Ljava/lang/String;)Z
booleanParamGetValue (JLjava/lang/String;Lcom/company/qxsdk/enumeration/EQxBoolean;)Z
booleanParamSetValue (JLjava/lang/String;Z)Z
stringParamGetValue (JLjava/lang/String;Ljava/lang/StringBuffer;)Z
stringParamSetValue (JLjava/lang/String;Ljava/lang/String;)Z
cmdParamCmdExecute (JLjava/lang/String;)Z
readReg (JJLjava/lang/Long;I)I
writeReg (JJJI)I
readMemory (JJ[BI)I
writeMemory (JJ[BI)I
)";

// The table has 122 lines. The first 118, up to cmdParamCmdExecute, belong to JniApi and the last
// four, from readReg on, to JniInternalApi. A native that is added or removed changes the table
// and one of these counts, since different tests check them.
constexpr int ApiNatives = 118;
constexpr int InternalNatives = 4;

/// The pairs "name descriptor" of a text of such lines.
std::multiset<std::string> linesOf(const std::string& text)
{
    // A multiset makes the comparison independent of the order in which the natives are declared,
    // while a line that occurs twice on one side only still counts as a difference.
    std::multiset<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            lines.insert(line);
    }
    return lines;
}

/// A folder of its own for each test, since the tests of a parallel run share their working directory.
std::string newFolder()
{
    std::string pattern = (fs::temp_directory_path() / "jni-XXXXXX").string();
    // mkdtemp writes the final name over the six X in place, which is why the pattern is a
    // modifiable string and is itself the result.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    return pattern;
}

/// A JVM under -Xcheck:jni with the library, the jar and the check program, in a folder of its own.
class JniTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A sanitized library needs its runtime loaded ahead of the plain java executable. A build
        // with sanitizers but no library to preload therefore cannot run these tests and skips
        // them.
        if (!std::string(QX_SANITIZERS).empty() && std::string(QX_JNI_PRELOAD).empty())
            GTEST_SKIP() << "ThreadSanitizer cannot see the VM's own synchronisation";
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::string java(const std::string& classPath, const std::string& arguments, const std::string& options = "")
    {
        // A JVM that hangs is ended after 60 seconds with a status other than 0, so passed()
        // reports it and the test run goes on. The options must stand before the class name, since
        // what follows JniCheck goes to the program. Standard error is merged in because passed()
        // searches the output for sanitizer reports too.
        return "timeout 60 " + launcher() + QX_JAVA " -Xcheck:jni " + options +
               " -Djava.library.path=" + buildPath("lib") + " -cp " + classPath + " JniCheck " + arguments + " 2>&1";
    }

    /// The VM takes SIGSEGV for its own checks, and what it allocates is its own business.
    static std::string launcher()
    {
        // The result stands between timeout and java in the command, so the preload and the
        // sanitizer options apply to the JVM and not to timeout. Without a preload nothing is
        // inserted.
        const std::string preload = QX_JNI_PRELOAD;
        return preload.empty() ? ""
                               : "env LD_PRELOAD='" + preload +
                                     "' ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0 ";
    }

    // Tests that alter the classes don't use this path: they name their unpacked folder in place
    // of the jar, so that the original classes cannot be found behind the altered ones.
    static std::string classPath() { return buildPath("lib/qxsdk.jar") + ":" + QX_JNI_CHECK; }

    /// Runs a scenario of the check program against the camera.
    CommandResult run(Sim::Camera& camera, const std::string& scenario, const std::string& argument = "")
    {
        // The program gets the scenario, then the folder, then the optional argument, which may
        // itself hold several words separated by blanks.
        return runCameraProgram(camera, java(classPath(), scenario + " " + folder + " " + argument));
    }

    static testing::AssertionResult passed(const CommandResult& result)
    {
        // The exit status alone is not enough. -Xcheck:jni prints its warnings and lets the
        // program go on, and so does the undefined behaviour sanitizer by default, so a run can
        // end with 0 and PASSED and still have to fail. Asking for PASSED catches the opposite
        // case, a program that ends with 0 before it finished its checks.
        if (result.status == 0 && result.output.find("PASSED") != std::string::npos &&
            result.output.find("WARNING in native method") == std::string::npos &&
            result.output.find("Sanitizer") == std::string::npos &&
            result.output.find("runtime error:") == std::string::npos)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "ended with " << result.status << ":\n" << result.output;
    }

    // Made with the fixture, before SetUp, so it exists for a skipped test too. GoogleTest calls
    // TearDown after a skip as well, which removes it.
    const std::string folder = newFolder();
    Sim::Rig rig;
};

TEST_F(JniTest, BindsEveryNativeOfTheTwoClasses)
{
    // With -verbose:jni the VM prints a line for each native that is registered, and counting
    // these lines shows how many were bound. The dot at the end of the searched text separates the
    // class name from the method name.
    const CommandResult result = runCommand(java(classPath(), "load " + folder, "-verbose:jni"));
    EXPECT_TRUE(passed(result));
    EXPECT_EQ(countOf(result.output, "Registering JNI native method com.company.qxsdk.impl.JniApi."), ApiNatives);
    EXPECT_EQ(countOf(result.output, "Registering JNI native method com.company.qxsdk.internal.impl.JniInternalApi."),
              InternalNatives);
}

// The jar alone, which every preset can check.
TEST(JniJar, DeclaresTheDescriptorsOfTheNatives)
{
    const CommandResult result =
        runCommand(QX_JAVAP " -s -cp " + buildPath("lib/qxsdk.jar") +
                   " com.company.qxsdk.impl.JniApi com.company.qxsdk.internal.impl.JniInternalApi");
    ASSERT_EQ(result.status, 0) << result.output;

    // "  public static native boolean open(long);" followed by "    descriptor: (J)Z"
    std::string declared;
    // The first group is the word right before the parenthesis, the second the rest of the
    // descriptor line. The two lines of the example above give "open (J)Z", the form of the table.
    // A return type must contain no blank to be matched.
    const std::regex native(R"(native [^ ]+ ([A-Za-z0-9]+)\(.*\n +descriptor: ([^\n]+))");
    for (auto match = std::sregex_iterator(result.output.begin(), result.output.end(), native);
         match != std::sregex_iterator(); ++match)
        declared += (*match)[1].str() + " " + (*match)[2].str() + "\n";
    EXPECT_EQ(linesOf(declared), linesOf(Natives));
}

TEST_F(JniTest, LoadsWithoutTheInternalClass)
{
    // The jar is unpacked and the internal package deleted, so the class behind the last four
    // natives cannot be found. The 118 natives of the other class must be bound all the same.
    ASSERT_EQ(runCommand("cd " + folder + " && " QX_JAR " xf " + buildPath("lib/qxsdk.jar") +
                         " && rm -r com/company/qxsdk/internal")
                  .status,
              0);
    const CommandResult result = runCommand(java(folder + ":" + QX_JNI_CHECK, "load " + folder, "-verbose:jni"));
    EXPECT_TRUE(passed(result));
    EXPECT_EQ(countOf(result.output, "Registering JNI native method com.company.qxsdk.impl.JniApi."), ApiNatives);
}

/// The classes of the jar in a folder, with one source of the jar changed and compiled again.
testing::AssertionResult changedJar(const std::string& classes, const std::string& source, const std::string& original,
                                    const std::string& replacement)
{
    // Unpacking into a folder leaves the built jar untouched for the other tests.
    if (runCommand("mkdir -p " + classes + " && cd " + classes + " && " QX_JAR " xf " + buildPath("lib/qxsdk.jar"))
            .status != 0)
        return testing::AssertionFailure() << "cannot unpack the jar";
    std::string text = readFile(sourcePath("java/com/company/qxsdk/" + source));
    // Without this check a reworded source would be compiled unchanged, and the test would run
    // against classes that match the library. Only the first occurrence is replaced below.
    if (text.find(original) == std::string::npos)
        return testing::AssertionFailure() << source << " has no " << original;
    text.replace(text.find(original), original.size(), replacement);
    // The source goes to the top of the folder under its bare file name. With -d the compiler then
    // writes the class file into its package folder, over the unpacked one: impl/JniApi.java
    // becomes classes/JniApi.java and com/company/qxsdk/impl/JniApi.class.
    const std::string changed = classes + "/" + fs::path(source).filename().string();
    writeFile(changed, text);
    // The other types are resolved from the unpacked classes. Those are not compiled again, so
    // they keep referring to the member as it was before the change.
    const CommandResult compiled =
        runCommand(QX_JAVAC " -nowarn -cp " + classes + " -d " + classes + " " + changed + " 2>&1");
    if (compiled.status != 0)
        return testing::AssertionFailure() << compiled.output;
    return testing::AssertionSuccess();
}

TEST_F(JniTest, RefusedGroupLeavesTheEarlierGroupsBound)
{
    // A Java side whose stream group does not match: its first native takes an int.
    const std::string classes = folder + "/classes";
    // The int changes the descriptor from the one in the table,
    // (JLcom/company/qxsdk/enumeration/EGrabStrategy;)Z, to (JI)Z, so the registration of this
    // native cannot find its method.
    ASSERT_TRUE(changedJar(classes, "impl/JniApi.java", "startGrabbing(long handle, EGrabStrategy grabStrategy)",
                           "startGrabbing(long handle, int grabStrategy)"));

    const CommandResult result = runCommand(java(classes + ":" + QX_JNI_CHECK, "load " + folder, "-verbose:jni"));
    EXPECT_TRUE(passed(result));
    // The 8 natives up to destroyCameraHandle and the 15 from isOpen to loadDeviceCfg come before
    // startGrabbing in the table. These 23 stay bound, while nothing of the refused group or after
    // it is, including the internal class.
    EXPECT_EQ(countOf(result.output, "Registering JNI native method com.company.qxsdk.impl.JniApi."), 8 + 15);
    EXPECT_EQ(countOf(result.output, "JniInternalApi."), 0);
}

// The user name is split into two literals because a hex escape takes in every hex digit that
// follows: in one literal, the c and a of "cam" would become part of \x28.
TEST_F(JniTest, SetsAndReadsEachKindOfFeature)
{
    // A name whose first two bytes are no UTF-8, followed by valid text.
    Sim::Camera& camera = rig.addCamera({.userName = "\xC3\x28"
                                                     "cam\xE2\x82\xAC"});
    EXPECT_TRUE(passed(run(camera, "features")));

    const std::vector<Sim::Write> writes = camera.writes();
    // The four bytes are 256 with the highest byte first, 0x00000100. The search compares address
    // and bytes together, so another value written to the same register does not count.
    const Sim::Write width{0x51000000, {0x00, 0x00, 0x01, 0x00}};
    EXPECT_NE(std::ranges::find(writes, width), writes.end()) << "the camera took Width 256";
    EXPECT_EQ(camera.address(), "192.168.10.7");
}

// A Java open and a main C open of one camera at the same moment: one makes the connection, and the close of the other
// leaves it open for the one that made it.
TEST_F(JniTest, OpenedAtOnceWithTheMainInterfaceOneMakesTheConnectionAndTheOtherLeavesIt)
{
    const CommandResult result = run(rig.addCamera(), "openedAtOnce", QX_JNI_CHECK_NATIVES);
    EXPECT_TRUE(passed(result));
    // This only shows the program's summary in the test log and decides nothing. If no newline
    // follows, the length becomes huge and substr stops at the end of the text.
    if (const size_t at = result.output.find("Of "); at != std::string::npos)
        std::cout << result.output.substr(at, result.output.find('\n', at) - at) << "\n";
}

// A handle destroyed while its open connects the camera leaves nothing connected: the connection would be nobody's.
TEST_F(JniTest, ADestroyWhileTheOpenConnectsLeavesTheCameraClosed)
{
    EXPECT_TRUE(passed(run(rig.addCamera(), "destroyedWhileOpening", QX_JNI_CHECK_NATIVES)));
}

// A Java close gives up only a connection that the handle's own open made, whatever it is called after.
TEST_F(JniTest, ACloseWithNoConnectionOfItsOwnLeavesTheCameraThatTheMainInterfaceOpened)
{
    EXPECT_TRUE(passed(run(rig.addCamera(), "closesOnlyItsOwn", QX_JNI_CHECK_NATIVES)));
}

/// A Java handle that holds the camera, and the other front end of the process beside it.
struct JavaRow {
    // Passed to the check program as a word and also used in the test's name, so it may hold only
    // letters, digits and underscores.
    const char* other;
    Held::Sequence sequence;
};

// JniTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class JniHeldConnection : public JniTest, public testing::WithParamInterface<JavaRow> {};

// The Java close, and the destroy of a handle, give up only the connection that the handle's own open made. A Java open
// answers true also when it finds the camera connected, and a close that has nothing of its own answers whether the
// camera is connected.
TEST_P(JniHeldConnection, TheHoldersCloseLeavesTheOthersConnection)
{
    // A Java answer is only true or false, written here as 0 and -1. Finding the camera connected
    // counts as true for the open and for the close, while closing a camera that is not connected
    // gives false.
    const Held::HolderAnswers java{
        .openOfAConnectedCamera = 0, .closeOfACameraFoundOpen = 0, .closeOfAClosedCamera = -1};
    std::string steps;
    // Each step is sent with the answer it must get, as " step=answer", so the expectations are
    // worked out here and not in the Java program. The leading blank also separates the first step
    // from the name of the other front end.
    for (const Held::Step& step : Held::stepsOf(GetParam().sequence))
        steps += " " + Held::describe(step) + "=" + std::to_string(Held::expected(step, java));
    const CommandResult result =
        run(rig.addCamera(), "heldConnection", std::string(QX_JNI_CHECK_NATIVES " ") + GetParam().other + steps);
    EXPECT_TRUE(passed(result));
    if (const size_t at = result.output.find("answers:"); at != std::string::npos)
        std::cout << result.output.substr(at, result.output.find('\n', at) - at) << "\n";
}

std::vector<JavaRow> javaRows()
{
    // The loops and single rows make ten pairs. No pair may occur twice, since the test name is
    // built from the two values and GoogleTest refuses duplicate names.
    std::vector<JavaRow> rows;
    for (const char* other : {"Classes", "Tables"}) {
        for (Held::Sequence sequence : {Held::Sequence::cutAndConnectedAgain, Held::Sequence::failedCloseThenFoundOpen,
                                        Held::Sequence::foundOpen})
            rows.push_back({other, sequence});
    }
    rows.push_back({"Main", Held::Sequence::foundOpen});
    rows.push_back({"Classes", Held::Sequence::destroyedWhileHolding});
    for (const char* other : {"Classes", "Main"})
        rows.push_back({other, Held::Sequence::destroyedBesideAnother});
    return rows;
}

// The empty first argument leaves the suite without an instantiation prefix in its name.
INSTANTIATE_TEST_SUITE_P(, JniHeldConnection, testing::ValuesIn(javaRows()),
                         [](const testing::TestParamInfo<JavaRow>& row) {
                             return std::string("JavaBesideThe") + row.param.other + "_" +
                                    Held::nameOf(row.param.sequence);
                         });

TEST_F(JniTest, IdentityAndGigEGettersAnswerForALiveHandle)
{
    Sim::Camera& camera = rig.addCamera({.gateway = "192.168.10.254", .userName = "line 4"});
    const CommandResult result = run(camera, "identity");
    ASSERT_TRUE(passed(result));

    // The newline put in front lets the first line match like the others. The search below takes
    // in the newline on both sides, so a getter's whole line has to agree and a longer value
    // doesn't pass.
    const std::string output = "\n" + result.output;
    // Read from the camera itself, so the expectation follows the simulator. The upper 16 bits are
    // the major and the lower 16 the minor number: 0x00020001 would read as "2.1".
    const uint32_t version = camera.peek(Sim::Reg::Version);
    const std::string adapter = rig.link().name();
    // The brief form prints columns separated by blanks. Reading three times into the same string
    // keeps the third and drops the two before it.
    std::istringstream brief(runCommand("ip -br link show dev " + adapter).output);
    std::string adapterMac;
    brief >> adapterMac >> adapterMac >> adapterMac; // name, state, address
    const std::pair<const char*, std::string> cases[] = {
        {"getName", "line 4"},
        {"getVendorName", "QXSDK"},
        {"getModelName", "SimCam"},
        {"getSerialNumber", "SIM0001"},
        {"getGigECameraGateway", "192.168.10.254"},
        {"getGigECameraProtocolVersion", std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF)},
        {"getGigECameraIPConfiguration", "Valid"},
        {"getGigECameraIpConfigOptions", std::to_string(camera.peek(Sim::Reg::IpOptions) & 7)},
        {"getGigECameraIpConfigCurrent", std::to_string(camera.peek(Sim::Reg::IpConfiguration) & 7)},
        {"getGigEInterfaceDescription", adapter},
        {"getGigEInterfaceSubnetMask", rig.link().mask()},
        {"getGigEInterfaceGateway", "0.0.0.0"}, // the namespace has no default route
        {"getGigEInterfaceMacAddress", adapterMac},
    };
    for (const auto& [getter, expected] : cases)
        EXPECT_THAT(output, testing::HasSubstr(std::string("\n") + getter + "=" + expected + "\n")) << getter;
}

TEST_F(JniTest, MakesNoHandleWhenAMemberOfTheJavaSideIsMissing)
{
    const std::string classes = folder + "/classes";
    // The field is taken out of FrameData alone, so the class still loads and only a lookup of
    // that member can fail. The scenario then expects that no handle is made.
    ASSERT_TRUE(changedJar(classes, "api/FrameData.java", "public ArrayList<FrameChunkData> chunkDataList;", ""));
    Sim::Camera& camera = rig.addCamera();
    const CommandResult result = runCameraProgram(camera, java(classes + ":" + QX_JNI_CHECK, "noHandle " + folder));
    EXPECT_TRUE(passed(result));
}

TEST_F(JniTest, RefusesNullsDeadHandlesLongLengthsAndCachedBoxes)
{
    EXPECT_TRUE(passed(run(rig.addCamera(), "failures")));
}

/// Whether the folder holds five frames of the camera's pattern, one of them with that block id.
void expectRawFrames(const std::string& folder, uint64_t firstBlockId)
{
    int frames = 0;
    bool hasFirst = false;
    // The order of a directory listing is unspecified, so the expected block id may turn up at any
    // point and is remembered in a flag. Other files in the folder are passed over.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("frame-"))
            continue;
        // The six characters of "frame-" are skipped, and stoull stops at the dot before the
        // extension. The full 64-bit range fits, up to 18446744073709551615.
        const uint64_t blockId = std::stoull(name.substr(6));
        const std::string bytes = readFile(entry.path().string());
        EXPECT_EQ(bytes.size(), 320u * 240u);
        // The pattern depends on the block id, so a frame saved under the id of another one is
        // noticed even though its size is right.
        EXPECT_TRUE(Sim::matchesPattern(blockId, bytes.data(), bytes.size())) << name;
        hasFirst = hasFirst || blockId == firstBlockId;
        ++frames;
    }
    // Frames saved under the same id would share one file and lower this count.
    EXPECT_EQ(frames, 5);
    EXPECT_TRUE(hasFirst) << "block id " << firstBlockId;
}

TEST_F(JniTest, RawFramesAreTheCamerasBytes)
{
    ASSERT_TRUE(passed(run(rig.addCamera(), "frames")));
    expectRawFrames(folder, 1);
}

TEST_F(JniTest, ABlockIdKeepsAllItsDigits)
{
    // The largest 64-bit id has all bits set, which a signed Java long holds as -1. The file name
    // shows whether the Java side turns it back into its twenty digits.
    ASSERT_TRUE(passed(run(rig.addCamera({.extendedIds = true, .firstBlockId = UINT64_MAX}), "frames")));
    expectRawFrames(folder, UINT64_MAX); // named "frame-18446744073709551615.raw" by the Java side
}

TEST_F(JniTest, ListsTheChunksOfAFrame)
{
    const CommandResult result = run(rig.addCamera({.chunks = true}), "chunks");
    EXPECT_TRUE(passed(result));
    EXPECT_THAT(result.output, HasSubstr("[ChunkFrameID Value:"));
}

/// The mean difference of the first `count` samples, which the converted image has `step` bytes apart from `offset`.
double meanDifference(const std::string& converted, size_t step, size_t offset, const Sim::Bytes& expected,
                      size_t expectedStep, size_t expectedOffset, size_t count)
{
    double sum = 0;
    // The cast is needed where char is signed: a sample of 200 would otherwise be read as -56. The
    // subtraction is done in int, so a negative difference does not wrap. Nothing checks the
    // bounds here, so callers compare the sizes first, and the count must not be 0.
    for (size_t index = 0; index < count; ++index)
        sum += std::abs(static_cast<uint8_t>(converted[index * step + offset]) -
                        expected[index * expectedStep + expectedOffset]);
    return sum / static_cast<double>(count);
}

TEST_F(JniTest, ConvertsABayerSceneOfEvenAndOddHeight)
{
    constexpr uint32_t width = 320;
    for (const uint32_t height : {240u, 241u}) {
        SCOPED_TRACE(height);
        // Each height gets a link and a camera of its own, and the camera is removed after its
        // run.
        Sim::Camera& camera = rig.addCamera(
            rig.addLink(), {.height = height, .pixelFormat = Sim::Pixel::BayerRG8, .picture = Sim::Picture::Scene});
        ASSERT_TRUE(passed(run(camera, "convert")));
        rig.removeCamera(camera);

        const std::string bgr = readFile(folder + "/imageOutFormatBGR24.bin");
        const std::string rgb = readFile(folder + "/imageOutFormatRGB24.bin");
        const std::string mono = readFile(folder + "/imageOutFormatMono8.bin");
        const std::string bgra = readFile(folder + "/imageOutFormatBGRA32.bin");
        // An odd height is sized with the row that it adds.
        const size_t rows = height + height % 2;
        // For a height of 241 there are 242 rows, so this image has 320 * 242 * 3 = 232320 bytes.
        ASSERT_EQ(bgr.size(), width * rows * 3);
        ASSERT_EQ(rgb.size(), bgr.size());
        ASSERT_EQ(mono.size(), width * rows);
        ASSERT_EQ(bgra.size(), width * rows * 4);

        const Sim::Bytes scene = Sim::scene(width, height, Sim::Pixel::RGB8);
        // Counts the rows of the scene only, so the row added to an odd height is left out of
        // every comparison below.
        const size_t pixels = size_t{width} * height;
        for (size_t channel = 0; channel < 3; ++channel) {
            // Demosaicing interpolates two of the three colours of a pixel, so the result is
            // compared by its mean difference and not byte by byte. In the BGR orders, channel 0,
            // red, lies at offset 2 and channel 2, blue, at offset 0.
            EXPECT_LT(meanDifference(rgb, 3, channel, scene, 3, channel, pixels), 3.0) << "RGB channel " << channel;
            EXPECT_LT(meanDifference(bgr, 3, 2 - channel, scene, 3, channel, pixels), 3.0) << "BGR channel " << channel;
            EXPECT_LT(meanDifference(bgra, 4, 2 - channel, scene, 3, channel, pixels), 3.0)
                << "BGRA channel " << channel;
        }
        for (size_t pixel = 0; pixel < pixels; ++pixel) {
            ASSERT_EQ(static_cast<uint8_t>(bgra[pixel * 4 + 3]), 255) << "alpha at " << pixel;
            // Unlike the comparison with the scene this one is exact: both formats must hold the
            // same interpolated colours, with only the order of the bytes reversed.
            const std::string swapped{rgb[pixel * 3 + 2], rgb[pixel * 3 + 1], rgb[pixel * 3]};
            ASSERT_EQ(bgr.substr(pixel * 3, 3), swapped) << "pixel " << pixel;
        }
        // The expected grey is the weighted sum of the colours, and adding 0.5 makes the cast
        // round. Full green gives 149.685, so 150 and not 149; white stays at 255.
        Sim::Bytes luma(pixels);
        for (size_t pixel = 0; pixel < pixels; ++pixel)
            luma[pixel] = static_cast<uint8_t>(0.299 * scene[pixel * 3] + 0.587 * scene[pixel * 3 + 1] +
                                               0.114 * scene[pixel * 3 + 2] + 0.5);
        EXPECT_LT(meanDifference(mono, 1, 0, luma, 1, 0, pixels), 3.0);
    }
}

TEST_F(JniTest, CallsEachKindOfCallbackPlainAndEx)
{
    const CommandResult result = run(rig.addCamera(), "callbacks");
    EXPECT_TRUE(passed(result));
    // The exception has to show up in the output while the run as a whole still passes, so it may
    // neither end the program nor leave a JNI warning behind.
    EXPECT_THAT(result.output, HasSubstr("thrown on purpose by the first frame callback"));
}

TEST_F(JniTest, ReportsALostCameraInBothForms)
{
    for (const std::string form : {"plain", "ex"}) {
        Sim::Camera& camera = rig.addCamera(rig.addLink(), {.heartbeatTimeout = 1000});
        // The second round uses the same folder. With the old file still there, the camera would
        // fall silent before the new program had subscribed.
        fs::remove(folder + "/subscribed");
        // runCommand returns only when the JVM has ended, but the camera must fall silent while it
        // runs, hence the second thread. If the wait below fails, the destructor of the future
        // still waits for that thread, for as long as the command's timeout allows, so the
        // captured references stay valid.
        auto finished = std::async(std::launch::async,
                                   [&] { return runCommand(java(classPath(), "connection " + folder + " " + form)); });
        ASSERT_TRUE(eventually([&] { return fs::exists(folder + "/subscribed"); })) << form;
        camera.setSilent(true);
        // get() waits for the program to end, so the camera is removed only when nothing uses it
        // any more.
        EXPECT_TRUE(passed(finished.get())) << form;
        rig.removeCamera(camera);
    }
}

TEST_F(JniTest, LongStreamKeepsHeapAndThreadsFlat)
{
    EXPECT_TRUE(passed(run(rig.addCamera({.frameRate = 200}), "stream", "6")));
}

TEST_F(JniTest, StopGrabbingWaitsForTheFrameCallback)
{
    EXPECT_TRUE(passed(run(rig.addCamera({.frameRate = 200}), "stop")));
}

TEST_F(JniTest, EndsWhileStreaming)
{
    Sim::Camera& camera = rig.addCamera({.frameRate = 200});
    // Each way runs in a JVM of its own but against the same camera, so the camera has to be
    // usable again after one ending for the next run to pass.
    for (const std::string way : {"destroy", "reopen", "exit", "exitInCallback", "exitFromCallback"}) {
        const CommandResult result = run(camera, "teardown", way);
        EXPECT_TRUE(passed(result)) << way;
        // The VM heads its crash report with these words. PASSED may already be printed when a
        // crash comes during shutdown, so the report is looked for by itself.
        EXPECT_THAT(result.output, Not(HasSubstr("A fatal error"))) << way;
    }
}

} // namespace
