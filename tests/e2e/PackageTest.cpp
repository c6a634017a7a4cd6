/*
 * Installs the built library under a moved prefix, builds programs against it with CMake or
 * pkg-config, runs them against simulated cameras, and compares the library's dynamic symbols with
 * its headers. The Package fixture installs afresh for each of its tests; its build helpers leave
 * a program that the test then runs. Saved frames are checked by size and by the pattern that
 * their file name selects. The Exports and Tables tests read the build tree instead. Names such as
 * "installed", "out" and "consumer" are fixed, so tests that share a working directory must not
 * run at once.
 */
#include "sim/Rig.h"
#include "support/CameraProgram.h"
#include "support/Witness.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

namespace {

// The spaces at both ends let it be joined to other parts of a command without a separator.
const std::string Strict = " -Wall -Wextra -Wpedantic -Werror ";

testing::AssertionResult succeeds(const std::string& command)
{
    // The parentheses make the redirection cover a whole chain: in "a && b" the errors of a are
    // captured too, not just those of b.
    const CommandResult result = runCommand("(" + command + ") 2>&1");
    if (result.status == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << command << "\nended with " << result.status << ":\n" << result.output;
}

/// A library with a sanitizer can be loaded only by a program that has it too.
std::string compilerFlags()
{
    // With an empty setting the result is Strict alone; "address" would add "-fsanitize=address ".
    const std::string sanitizers = QX_SANITIZERS;
    return Strict + (sanitizers.empty() ? "" : "-fsanitize=" + sanitizers + " ");
}

/// A C source or a C header; the C headers include export.h too.
bool isC(const fs::path& file)
{
    // The name decides, not the content: iqx_fg.h and genicam_tables.h count as C, while
    // genicam/System.h does not, because the test looks at the file name and not at the folder
    // genicam. A new C header outside these patterns would be compiled as C++ here and in
    // PublicHeaders.
    return file.extension() == ".c" || file.filename().string().starts_with("iqx") ||
           file.filename().string().starts_with("genicam_") || file.filename() == "export.h" ||
           file.parent_path().filename() == "driver";
}

/// With the oldest standard that the headers promise.
std::string compilerFor(const fs::path& file)
{
    return isC(file) ? QX_CC " -std=c99 -x c " : QX_CXX " -std=c++17 -x c++ ";
}

/// The library, installed and then moved, so that nothing in the package can name an absolute path.
class Package : public testing::Test {
protected:
    void SetUp() override
    {
        // The rename below fails if its target is a folder with files in it, so the result of an
        // earlier test has to go first.
        fs::remove_all(prefix);
        ASSERT_TRUE(succeeds(QX_CMAKE " --install " + buildPath("") + " --prefix \"$PWD/staged\""));
        fs::rename("staged", prefix);
    }

    testing::AssertionResult buildWithCMake(const std::string& project, const std::string& options = {}) const
    {
        // A leftover CMake cache would keep the settings of the previous project, such as its
        // SOURCE or its compilers.
        fs::remove_all("out");
        // The flags contain spaces, hence the single quotes around them. The build step runs only
        // if configuring succeeded, and the status of the chain covers both.
        return succeeds(QX_CMAKE " -G Ninja -B out -S " + sourcePath(project) + " -DCMAKE_PREFIX_PATH=" + prefix +
                        " -DCMAKE_C_COMPILER=" QX_CC " -DCMAKE_CXX_COMPILER=" QX_CXX " -DCMAKE_C_FLAGS='" +
                        compilerFlags() + "' -DCMAKE_CXX_FLAGS='" + compilerFlags() + "' " + options +
                        " && " QX_CMAKE " --build out");
    }

    /// Leaves the program "consumer".
    testing::AssertionResult buildWithPkgConfig(const std::string& source) const
    {
        // The shell expands the pkg-config call, so the include and link flags come from the
        // installed package and not from the build tree. The language follows from the source's
        // name: "first.c" is built as C99, "gentl.cpp" as C++17.
        return succeeds(compilerFor(source) + compilerFlags() + source + " -pthread -o consumer $(PKG_CONFIG_PATH=" +
                        libraries + "/pkgconfig pkg-config --cflags --libs qxsdk)");
    }

    /// Without the library's folder on the loader's path: the package's flags name it in the program.
    static std::string consumerCommand() { return "env -u LD_LIBRARY_PATH timeout 100 ./consumer"; }

    // Must stay declared before libraries, which is initialized from it. It is absolute so that
    // tools working from another folder, such as CMake in "out", still find the package.
    const std::string prefix = fs::absolute("installed");
    const std::string libraries = prefix + "/" QX_LIBDIR;
};

/// The parameter is a program in tests/consumer that saves three frames in the folder "polled" and three in "called",
/// each named by its block id.
class PackageConsumer : public Package, public testing::WithParamInterface<const char*> {
protected:
    static void expectExactFrames(const std::string& program)
    {
        Sim::Rig rig;
        Sim::Camera& camera = rig.addCamera({.width = 644, .height = 481});
        // The folders are emptied first, since frames of an earlier run would be counted with the
        // new ones. A failure here leaves this function before the frames are looked at.
        ASSERT_EQ(runCameraProgram(camera, "rm -rf polled called && mkdir polled called && " + program).status, 0);
        expectSavedFrames();
        // The program has ended by now, so this shows that it gave up its control of the camera.
        EXPECT_FALSE(camera.isControlled());
    }

    /// Three frames of 644 x 481 in each folder.
    static void expectSavedFrames()
    {
        for (const char* folder : {"polled", "called"}) {
            int count = 0;
            for (const fs::path& file : fs::directory_iterator(folder)) {
                const std::string image = readFile(file);
                // One byte per pixel: 644 x 481 makes 309764 bytes.
                EXPECT_EQ(image.size(), 644u * 481u) << file;
                // The file name is the block id, and the expected pattern depends on it. An intact
                // image saved under another frame's id therefore fails as well.
                EXPECT_TRUE(Sim::matchesPattern(std::stoull(file.filename()), image.data(), image.size())) << file;
                ++count;
            }
            // Counted per folder, so that a surplus in one cannot hide a lack in the other. An
            // empty folder would pass the loop without a single check.
            EXPECT_EQ(count, 3) << folder;
        }
    }
};

// Each name serves as the source to build and, through its extension, picks the language, so both
// build tests run once for C++ and once for C.
INSTANTIATE_TEST_SUITE_P(Installed, PackageConsumer, testing::Values("SaveFrames.cpp", "SaveFrames.c"));

} // namespace

TEST_P(PackageConsumer, BuiltWithTheCMakePackageInAProjectAtCPlusPlus14GrabsExactFrames)
{
    ASSERT_TRUE(buildWithCMake("tests/consumer", std::string("-DSOURCE=") + GetParam()));
    expectExactFrames("timeout 100 out/consumer");
}

TEST_P(PackageConsumer, BuiltWithPkgConfigGrabsExactFrames)
{
    ASSERT_TRUE(buildWithPkgConfig(sourcePath("tests/consumer/") + GetParam()));
    expectExactFrames(consumerCommand());
}

TEST_F(Package, TheProgramInTheReadmeGrabsTenFramesOrSaysWhyNot)
{
    // Prints what stands between the opening fence for C and the next closing fence, leaving out
    // the two fence lines.
    ASSERT_TRUE(succeeds("sed -n '/^```c$/,/^```$/{/^```/!p}' " + sourcePath("README.md") + " > first.c"));
    EXPECT_EQ(readFile("first.c"), readFile(sourcePath("examples/first.c"))) << "the README shows another program";
    ASSERT_TRUE(buildWithPkgConfig("first.c"));

    // Runs before any rig exists, to get the answer for no camera; the same program is used again
    // below once there is one.
    const CommandResult alone = runCommand(consumerCommand() + " 2>&1");
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.output, ExampleFoundNoCamera);

    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    const CommandResult result = runCameraProgram(camera, consumerCommand());
    EXPECT_EQ(result.status, 0);
    // MatchesRegex has to match the whole output, so an eleventh line or any other message fails.
    EXPECT_THAT(result.output, testing::MatchesRegex("(320 x 240, first byte [0-9]+\n){10}"));
    EXPECT_FALSE(camera.isControlled());
}

TEST_F(Package, TheReadmesGenTLProgramIsItsExampleAndListsTheCamerasOfTheSimulatedProducer)
{
    // Counts the fences that open with a language name. The -x makes grep compare the whole line,
    // so a count of 12 does not pass for 2.
    ASSERT_TRUE(succeeds("grep -c '^```[a-z]' " + sourcePath("README.md") + " | grep -qx 2"))
        << "a block of code besides the C and the C++ program goes unchecked";
    ASSERT_TRUE(succeeds("sed -n '/^```cpp$/,/^```$/{/^```/!p}' " + sourcePath("README.md") + " > gentl.cpp"));
    EXPECT_EQ(readFile("gentl.cpp"), readFile(sourcePath("examples/gentl.cpp"))) << "the README shows another program";
    ASSERT_TRUE(buildWithPkgConfig("gentl.cpp"));

    // The producer is given to the program as an argument, so this test needs no rig.
    const CommandResult listed = runCommand(consumerCommand() + " " + buildPath("sim/SimProducer.cti") + " 2>&1");
    EXPECT_EQ(listed.status, 0);
    EXPECT_THAT(listed.output, ContainsRegex("SimVendor:SN-GEV-0:[^\n]*: SimVendor SimCam-GEV\n"));

    const CommandResult none = runCommand(consumerCommand() + " no-such-producer.cti 2>&1");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.output,
              "No camera found; the log says why: ~/.local/state/qxsdk/qxsdk.log, unless XDG_STATE_HOME or "
              "SDKLOG_default.properties moves it.\n");
}

TEST_F(Package, TheIntegratedCameraProgramInItsHeaderGrabsAndSavesTheCamerasFeatures)
{
    // The example sits in a documentation comment, from its first include to the closing brace at
    // the same indent. The substitution strips the slashes and five spaces; the spaces are
    // optional so that a bare "///" becomes an empty line. The bars replace the usual slashes as
    // delimiters because the pattern is full of slashes.
    ASSERT_TRUE(
        succeeds("sed -En '\\|^///     #include <qxsdk/genicam/IntegratedCamera.h>|,\\|^///     }$|s|^///( {5})?||p' " +
                 sourcePath("include/qxsdk/genicam/IntegratedCamera.h") + " > integrated.cpp"));
    ASSERT_TRUE(buildWithPkgConfig("integrated.cpp"));

    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    // Removing camera.xml first ensures that the file read below was saved by this run.
    const CommandResult result = runCameraProgram(camera, "rm -f camera.xml && " + consumerCommand());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "640 x 480\n");
    EXPECT_FALSE(camera.isControlled());
    const std::string saved = readFile("camera.xml");
    EXPECT_THAT(saved, HasSubstr("\t<Width>640</Width>\n\t<Height>480</Height>\n"));
    EXPECT_THAT(saved, HasSubstr("\t<Gamma>1.000000</Gamma>\n\t<ReverseX>false</ReverseX>\n"));
}

TEST_F(Package, PkgConfigNamesTheJarBesideTheLibrary)
{
    const CommandResult result =
        runCommand("PKG_CONFIG_PATH=" + libraries + "/pkgconfig pkg-config --variable=jar qxsdk");
    ASSERT_EQ(result.status, 0);
    // Cuts the line end that pkg-config prints, which would otherwise become part of the path.
    const fs::path jar = result.output.substr(0, result.output.find('\n'));
    EXPECT_TRUE(fs::exists(jar)) << jar;
    // Compares the folders themselves and not their spelling, so a path with ".." or a symbolic
    // link in it is still accepted.
    EXPECT_TRUE(fs::equivalent(jar.parent_path(), libraries)) << jar;
}

TEST_F(Package, PkgConfigTheCMakePackageAndTheLibrarysFileNameGiveOneVersion)
{
    const CommandResult pkgConfig =
        runCommand("PKG_CONFIG_PATH=" + libraries + "/pkgconfig pkg-config --modversion qxsdk");
    ASSERT_EQ(pkgConfig.status, 0);
    const std::string version = pkgConfig.output.substr(0, pkgConfig.output.find('\n'));
    EXPECT_THAT(version, testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+"));
    // Follows the symbolic links to the real file: for version 1.2.3 it has to be
    // libQXSDK.so.1.2.3.
    EXPECT_EQ(fs::canonical(libraries + "/libQXSDK.so").filename(), "libQXSDK.so." + version);
    EXPECT_THAT(readFile(libraries + "/cmake/QXSDK/QXSDKConfigVersion.cmake"),
                HasSubstr("set(PACKAGE_VERSION \"" + version + "\")"));
}

// Borrows the fixture for expectSavedFrames only. It is a TEST_F and has no parameter, so GetParam
// must not be called here.
TEST_F(PackageConsumer, AFunctionTableProgramSetsTheWidthAndGrabsExactFrames)
{
    ASSERT_TRUE(buildWithPkgConfig(sourcePath("tests/consumer/TablesSaveFrames.c")));
    Sim::Rig rig;
    // Four pixels wider than the frames that expectSavedFrames accepts, so the test passes only if
    // the program really sets the width to 644.
    Sim::Camera& camera = rig.addCamera({.width = 648, .height = 481});
    // Has to exist before the program runs, in order to see its traffic.
    Witness witness(rig.link().name());
    const CommandResult result =
        runCameraProgram(camera, "rm -rf polled called && mkdir polled called && " + consumerCommand());
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_THAT(result.output, ContainsRegex("^[0-9]+ frames\n$"));
    expectSavedFrames();

    // The write of Width, 644, to its register, as tshark sees it.
    bool widthWritten = false;
    // The payload is in hexadecimal, two digits a byte, so 16 digits skip the 8 bytes of the GVCP
    // header. What remains is the register address 51000000 and the value 00000284, which is 2 x
    // 256 + 8 x 16 + 4 = 644. The comparison takes in the whole rest, so a command that writes
    // several registers would not match.
    for (const std::string& payload : witness.values("gvcp.cmd.command == 0x0082", "udp.payload"))
        widthWritten = widthWritten || payload.substr(16) == "5100000000000284";
    EXPECT_TRUE(widthWritten);
    EXPECT_FALSE(camera.isControlled());
    EXPECT_THAT(readFile("saved.xml"), HasSubstr("<Width>644</Width>"));
}

TEST(Exports, AreTheFunctionTablesFactoriesThatTheHeaderDeclares)
{
    const CommandResult declared = runCommand("sed -n 's/^QX_API int \\(GENICAM_\\w*\\)(.*/\\1/p' " +
                                              sourcePath("include/qxsdk/genicam_tables.h") + " | sort");
    const CommandResult exported = runCommand(QX_NM " --dynamic --defined-only --format=just-symbols " +
                                              buildPath("lib/libQXSDK.so") + " | grep '^GENICAM_' | sort");
    // The fixed count catches a sed pattern that no longer fits the header: two empty lists would
    // be equal. It has to change along with the number of factories.
    EXPECT_EQ(std::count(declared.output.begin(), declared.output.end(), '\n'), 23);
    EXPECT_EQ(exported.output, declared.output);
}

TEST(Exports, AreThePCIeDriverClientsSixteenFunctions)
{
    const CommandResult declared = runCommand("sed -n 's/^QX_API .* \\(PCIE_[a-z]\\w*\\)(.*/\\1/p' " +
                                              sourcePath("include/qxsdk/driver/pcie.h") + " | sort");
    // The filter asks for a small letter after the prefix, as the one for the header does, so both
    // lists leave out the same names.
    const CommandResult exported = runCommand(QX_NM " --dynamic --defined-only --format=just-symbols " +
                                              buildPath("lib/libQXSDK.so") + " | grep '^PCIE_[a-z]' | sort");
    EXPECT_EQ(std::count(declared.output.begin(), declared.output.end(), '\n'), 16);
    EXPECT_EQ(exported.output, declared.output);
}

TEST(Exports, AreTheFrameGrabberCallsThatTheHeaderDeclaresTwoOfThemByTheirCPlusPlusNames)
{
    // The plain declarations, the flat second names, and the two that C declares under their C++ names.
    const std::string header = sourcePath("include/qxsdk/iqx_fg.h");
    // Three searches make one list. ClearFrameBuffer and ForceIp are dropped from the first,
    // because the library exports them under the mangled names that the last search takes from the
    // __asm__ labels. The sort comes after all three, to give the same order as the exported list.
    const CommandResult declared =
        runCommand("(sed -n 's/^QX_API [^(]* \\(IQX_FG_\\w*\\)(.*/\\1/p' " + header +
                   " | grep -v -e ClearFrameBuffer -e ForceIp;" + " sed -n 's/^ *X(\\(IQX_FG_VI_\\w*\\),.*/\\1/p' " +
                   header + "; sed -n 's/.*__asm__(\"\\(_Z\\w*\\)\").*/\\1/p' " + header + ") | sort");
    // The pattern is not tied to the start of the line, since a mangled name has "_Z" and a length
    // before the prefix.
    const CommandResult exported = runCommand(QX_NM " --dynamic --defined-only --format=just-symbols " +
                                              buildPath("lib/libQXSDK.so") + " | grep 'IQX_FG_' | sort");
    EXPECT_EQ(std::count(declared.output.begin(), declared.output.end(), '\n'), 129);
    // In the mangled name 23 is the length of IQX_FG_ClearFrameBuffer, and Pv stands for its one
    // parameter, a void*.
    EXPECT_THAT(exported.output, HasSubstr("_Z23IQX_FG_ClearFrameBufferPv\n"));
    EXPECT_THAT(exported.output, HasSubstr("_Z26IQX_FG_GIGE_ForceIpAddressPvPKcS1_S1_\n"));
    EXPECT_EQ(exported.output, declared.output);
}

TEST(Tables, AProgramWithoutTheHeaderCallsThemBySlotNumber)
{
    // QX_SANITIZERS is a string; its first character is zero when it is empty, which means a plain
    // build.
    if (*QX_SANITIZERS)
        GTEST_SKIP() << "the interpreter cannot load a library with a sanitizer";

    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    const CommandResult result =
        runCameraProgram(camera, "rm -rf frames && mkdir frames && python3 " + sourcePath("tests/e2e/TablesLayout.py") +
                                     " " + buildPath("lib/libQXSDK.so") + " frames");
    ASSERT_EQ(result.status, 0) << result.output;
    int frames = 0;
    for (const fs::path& file : fs::directory_iterator("frames")) {
        const std::string image = readFile(file);
        EXPECT_EQ(image.size(), 160u * 240u);
        EXPECT_TRUE(Sim::matchesPattern(std::stoull(file.filename()), image.data(), image.size()));
        ++frames;
    }
    // Without this count, a run that saved nothing would pass the loop above.
    EXPECT_EQ(frames, 1);
}

TEST_F(Package, BuildsTheExamplesAsAProjectOfTheirOwn)
{
    // Nothing is run; the test is that the examples configure and compile under the strict
    // warnings.
    EXPECT_TRUE(buildWithCMake("examples"));
}

namespace {

/// A standard of C or C++, and what the public headers of one kind do under it.
struct HeaderStandard {
    const char* name;
    const char* compiler; ///< with the standard and the language
    bool forCHeaders;     ///< the kind: the C headers, or the C++ ones
    // A header that must be among those found, so that a row cannot pass with nothing to compile.
    const char* oneOfThem;
    bool compiles; ///< or stops at the line that names the standard that the C++ headers need
};

// The C headers are tried as C99 and as C++98, the C++ headers just at and just below the standard
// they need.
const HeaderStandard HeaderStandards[] = {
    {"C99", QX_CC " -std=c99 -x c ", true, "qxsdk/iqx.h", true},
    {"CPlusPlus98", QX_CXX " -std=c++98 -x c++ ", true, "qxsdk/iqx_fg.h", true},
    {"CPlusPlus17", QX_CXX " -std=c++17 -x c++ ", false, "qxsdk/genicam/System.h", true},
    {"CPlusPlus14", QX_CXX " -std=c++14 -x c++ ", false, "qxsdk/genicam/System.h", false},
};

// GoogleTest finds this by the type of its argument and shows the name in its messages instead of
// the bytes of the struct.
void PrintTo(const HeaderStandard& standard, std::ostream* out)
{
    *out << standard.name;
}

/// The diagnostics that are errors, without the lines that show where.
std::vector<std::string> errorsIn(const std::string& output)
{
    std::vector<std::string> errors;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // The colons and spaces belong to the compiler's message format; they keep out source
        // lines that merely contain the word "error".
        if (line.find(": error: ") != std::string::npos || line.find(": fatal error: ") != std::string::npos)
            errors.push_back(line);
    }
    return errors;
}

class PublicHeaders : public Package, public testing::WithParamInterface<HeaderStandard> {};

INSTANTIATE_TEST_SUITE_P(, PublicHeaders, testing::ValuesIn(HeaderStandards),
                         [](const testing::TestParamInfo<HeaderStandard>& standard) {
                             // GoogleTest allows letters, digits and underscores in such a name
                             // and needs each to be unique, hence "CPlusPlus98" in the table.
                             return std::string(standard.param.name);
                         });

} // namespace

TEST_P(PublicHeaders, EachCompilesAloneOrStopsAtOneLineThatSaysWhy)
{
    if (*QX_SANITIZERS)
        GTEST_SKIP() << "the headers are those of the plain build";

    const HeaderStandard& standard = GetParam();
    std::vector<std::string> commands;
    for (const fs::path& header : fs::recursive_directory_iterator(prefix + "/include")) {
        // Each header gets a command of its own, so one that relies on another being included
        // before it fails. It comes in through -include and not as the main file, with "unit" as
        // the source that follows.
        if (header.extension() == ".h" && isC(header) == standard.forCHeaders)
            commands.push_back(std::string(standard.compiler) + Strict + "-Wshadow -fsyntax-only -I " + prefix +
                               "/include -include " + header.string() + " unit");
    }
    ASSERT_THAT(commands, testing::Contains(HasSubstr(standard.oneOfThem)));
    // Strict makes an empty C source an error, so the unit has to declare something. It has no
    // extension; the -x in the compiler command gives its language.
    writeFile("unit", "typedef int NotEmpty;\n");

    if (standard.compiles) {
        std::string lines;
        for (const std::string& command : commands)
            lines += command + "\n";
        writeFile("commands", lines);
        // Runs one command for each line, four at a time; env takes the first word of the line as
        // the program. xargs ends with a nonzero status if any of them fails, which is enough here
        // because success is expected of all.
        EXPECT_TRUE(succeeds("xargs -P 4 -L 1 env < commands"));
        return;
    }
    // After the line, only what stops a compiler that goes on after an #error.
    for (const std::string& command : commands) {
        // Run one by one, because the messages of each header are examined separately.
        const CommandResult result = runCommand(command + " 2>&1");
        EXPECT_NE(result.status, 0) << command;
        const std::vector<std::string> errors = errorsIn(result.output);
        ASSERT_FALSE(errors.empty()) << command << "\n" << result.output;
        EXPECT_THAT(errors.front(), HasSubstr("the C++ headers of QXSDK need C++17 or later (-std=c++17)")) << command;
        for (size_t i = 1; i < errors.size(); ++i)
            EXPECT_THAT(errors[i], HasSubstr("qxsdk/needs-C++17")) << command;
        // Together with the loop above: the explanation comes first, and at most one more error
        // may follow, which has to name qxsdk/needs-C++17.
        EXPECT_LE(errors.size(), 2u) << command << "\n" << result.output;
    }
}

TEST(Exports, AreTheInterfaceAndNothingOfItsInsides)
{
    const CommandResult symbols =
        runCommand(QX_NM " --dynamic --defined-only --demangle --format=just-symbols " + buildPath("lib/libQXSDK.so"));
    // Shows that the list is there and demangled before the patterns below are applied to it.
    ASSERT_THAT(symbols.output, HasSubstr("Korva::GenICam::CSystem::getInstance()"));

    const std::string kind = "^((vtable|VTT|typeinfo|typeinfo name) for |(non-)?virtual thunk to )?";
    // JNI_OnLoad is what a Java VM calls when it loads the library.
    // Two frame-grabber calls go by their C++ names.
    const auto ours =
        ContainsRegex(kind + "(Korva::|BQX::|Tool::|(IQX|GENICAM)_[A-Za-z0-9_]+$|JNI_OnLoad$|log[A-Z][a-z]+\\(|"
                             "IQX_FG_(ClearFrameBuffer|GIGE_ForceIpAddress)\\()");
    // Looked for anywhere in the symbol, so a public function that has such a type among its
    // parameters fails too.
    const auto foreignType = ContainsRegex("std::|GenApi|KRGenTL|Platform::|Imaging|Sim::|::Impl");
    const auto memberOfNestedClass = ContainsRegex(kind + "[A-Za-z:]*::[CI][A-Z][A-Za-z0-9]*::[A-Za-z]+::");

    // The driver clients' functions have no common prefix.
    std::set<std::string> driverCalls;
    std::istringstream declared(
        runCommand("sed -n 's/^QX_API .* \\(\\w*\\)(.*/\\1/p' " + sourcePath("include/qxsdk/driver") + "/*.h").output);
    for (std::string name; declared >> name;)
        driverCalls.insert(name);

    const std::string memberOfPublicNestedClass = "Korva::Component::IClient::IFactory::instance(int)";
    EXPECT_THAT(symbols.output, HasSubstr(memberOfPublicNestedClass));

    std::istringstream lines(symbols.output);
    for (std::string symbol; std::getline(lines, symbol);) {
        // The erase does two things: a driver call skips the patterns, and it is struck off the
        // list of those still to be found.
        if (driverCalls.erase(symbol) == 0 && symbol != memberOfPublicNestedClass) {
            EXPECT_THAT(symbol, testing::AllOf(ours, Not(foreignType), Not(memberOfNestedClass)));
        }
    }
    // What is left was declared in a driver header but not exported by the library.
    EXPECT_THAT(driverCalls, testing::IsEmpty());
}
