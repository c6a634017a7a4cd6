/*
 * Checks the simulated network and the qxsim program from outside. The tests of the network build
 * a Bench and talk to its cameras through a Host, either bound to its own address or turned into a
 * broadcaster for one link. Those of qxsim run the built program in a shell and compare its exit
 * status and output, often with ownDescription(), so that the two cannot drift apart. There 125
 * means that qxsim itself refused, and another status is that of the command it ran.
 */
#include "Host.h"
#include "support/Environment.h"

#include <gmock/gmock.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <regex>
#include <thread>

using namespace Sim;
using namespace std::chrono_literals;
using testing::UnorderedElementsAre;

namespace {

/// A host that broadcasts on one adapter, and hears broadcasts.
Host broadcaster(const Link& link, const Camera& camera)
{
    Host host(link, camera);
    // Bound to no address, since a socket bound to the host's own one hears no broadcast. The
    // device option below then ties it to this link, which the address no longer does.
    host.control = Socket({0, 0});
    setsockopt(host.control.fd(), SOL_SOCKET, SO_BINDTODEVICE, link.name().c_str(), link.name().size());
    host.target.address = ipv4("255.255.255.255");
    return host;
}

// Reads just `answers` acknowledgements to one request, which is why it uses send() and receive()
// and not ask(). Too high a count fails after Patience; an answer beyond the count stays unread in
// the socket.
std::vector<std::string> discover(Host& host, size_t answers)
{
    host.send(Code::Discovery, {}, Flag::Acknowledge | Flag::AllowBroadcast);
    std::vector<std::string> addresses;
    while (addresses.size() < answers)
        addresses.push_back(dotted(get32(host.receive().payload, Reg::CurrentAddress)));
    return addresses;
}

TEST(SimRig, EachLinkShowsItsOwnCamerasAndThoseItShares)
{
    auto [rig, first, camera, host] = Bench();
    rig.addCamera();
    Link& second = rig.addLink();
    rig.addCamera(second);
    camera.plugInto(second);

    Host onFirst = broadcaster(first, camera);
    Host onSecond = broadcaster(second, camera);
    EXPECT_THAT(discover(onFirst, 2), UnorderedElementsAre("192.168.10.2", "192.168.10.3"));
    EXPECT_THAT(discover(onSecond, 2), UnorderedElementsAre("192.168.10.2", "192.168.11.2"));
    // Camera 1 is on the first link alone, so a second command would mean that the other link's
    // broadcast had crossed over.
    EXPECT_EQ(rig.camera(1).commands().size(), 1u);
}

TEST(SimRig, ACameraOnAForeignSubnetAnswersByBroadcastAndIsForced)
{
    auto [rig, link, camera, host] = Bench({.address = "10.9.8.7"});
    Camera& bystander = rig.addCamera();
    Host everybody = broadcaster(link, camera);
    EXPECT_THAT(discover(everybody, 2), UnorderedElementsAre("10.9.8.7", "192.168.10.2"));

    // This host now broadcasts its request too, but from a socket bound to its own address, so it
    // gets the bystander's direct answer and misses the one that the foreign camera broadcasts.
    host.target = everybody.target;
    EXPECT_THAT(discover(host, 1), UnorderedElementsAre("192.168.10.2")) << "a bound socket hears no broadcast";

    Writer force;
    force.u64(camera.config().mac).zeros(12).u32(ipv4("192.168.10.50")).zeros(12).u32(ipv4("255.255.255.0")).zeros(16);
    EXPECT_EQ(everybody.ask(Code::ForceIp, force.take(), Flag::Acknowledge | Flag::AllowBroadcast).code, 5);
    host.target.address = ipv4("192.168.10.50");
    EXPECT_EQ(host.read(Reg::CurrentAddress), host.target.address);
    // The forcing request was broadcast, so the bystander heard it as well and had to leave it
    // alone because of the hardware address in it.
    EXPECT_EQ(bystander.address(), "192.168.10.2");

    camera.restart();
    EXPECT_EQ(camera.address(), "10.9.8.7");
    // The restart brought back an address outside the adapter's subnet, so a request sent straight
    // to it needs a route of its own.
    link.addHostRoute("10.9.8.0", "255.255.255.0");
    host.target.address = ipv4("10.9.8.7");
    EXPECT_EQ(host.read(Reg::Width), 320u);
}

TEST(SimRig, NothingCrossesWhileTheLinkIsDownOrTheCameraSilent)
{
    Bench bench({.width = 8, .height = 1});
    bench.host.open();
    // Each takes true for the working state, hence the negation for setSilent().
    const std::function<void(bool)> switches[] = {[&](bool on) { bench.link.setCable(on); },
                                                  [&](bool on) { bench.link.setAdapterUp(on); },
                                                  [&](bool on) { bench.camera.setSilent(!on); }};
    uint64_t blockId = 0;
    for (const auto& setOn : switches) {
        setOn(false);
        bench.camera.sendFrames();
        setOn(true);
        bench.camera.sendFrames();
        // The frame sent while off is lost but still uses up a block id: 1 is lost and 2 arrives,
        // then 4, then 6. An odd id here would be a frame that crossed or was held back.
        EXPECT_EQ(bench.host.nextFrame().blockId, blockId += 2);
        EXPECT_EQ(bench.host.read(Reg::Width), 8u);
    }
}

TEST(SimRig, AnotherMachineOnTheLinkReachesTheHost)
{
    auto [rig, link, camera, host] = Bench();
    // Without the camera, what arrives below can come only from the socket opened at
    // 192.168.10.99.
    rig.removeCamera(camera);
    link.openSocket("192.168.10.99").send(host.control.local(), Bytes{1});
    EXPECT_EQ(dotted(host.control.receive(Patience).value().from.address), "192.168.10.99");
}

TEST(SimRig, RefusesANetworkThatIsNotItsOwn)
{
    // In a further user namespace, the sandbox's network is somebody else's.
    const CommandResult result =
        runCommand("unshare -Ur " + buildPath("tests/test_sim") + " --gtest_filter=SimRig.AnotherMachine*");
    // The inner run picks the test above by name, as one that builds a Bench, and unshare passes
    // on its failure. If that test is renamed, the filter must follow.
    EXPECT_NE(result.status, 0);
    EXPECT_THAT(result.output, testing::HasSubstr("runs only in a private"));
}

TEST(SimRig, QxsimRunsACommandAmongItsCamerasAndPassesOnItsStatus)
{
    const std::string qxsim = buildPath("sim/qxsim");
    const CommandResult result = runCommand(qxsim + " --cameras 2 -- sh -c 'ip -br address; exit 7'");
    EXPECT_EQ(result.status, 7);
    EXPECT_THAT(result.output, testing::ContainsRegex("qx1.*UP.*192.168.11.1/24"));
    // The command `true` would have given 0, so 125 shows that the bad option won.
    EXPECT_EQ(runCommand(qxsim + " --width x true 2>&1").status, 125);
}

TEST(SimRig, QxsimSaysHowItIsUsedWhenAskedAndWhenNotGivenACommand)
{
    const std::string qxsim = buildPath("sim/qxsim");
    const CommandResult asked = runCommand(qxsim + " --help 2>/dev/null");
    EXPECT_EQ(asked.status, 0);
    EXPECT_THAT(asked.output, testing::HasSubstr("usage: qxsim [OPTION...] [--] COMMAND"));
    EXPECT_THAT(asked.output, testing::HasSubstr("--pixel-format"));
    // The order of the redirections matters: standard error goes to the captured output first, and
    // standard output is then dropped. The other way round both would be lost.
    const CommandResult bare = runCommand(qxsim + " 2>&1 >/dev/null");
    EXPECT_EQ(bare.status, 125);
    EXPECT_THAT(bare.output, testing::HasSubstr("usage: qxsim"));
}

TEST(SimRig, QxsimNamesOnlyFeaturesOfItsCamera)
{
    const std::string help = runCommand(buildPath("sim/qxsim") + " --help").output;
    const size_t told = help.find("The camera acts on ");
    ASSERT_NE(told, std::string::npos);
    // Without this, a paragraph that named no feature would pass, as the loop below would have
    // nothing to check.
    ASSERT_THAT(help.substr(told), testing::HasSubstr("ExposureTime"));
    const std::string description = ownDescription();
    const std::string paragraph = help.substr(told);
    // Takes words with a further capital inside, such as ExposureTime; a plain word such as The or
    // Width is passed over.
    const std::regex name("[A-Z][a-z]+(?:[A-Z][A-Za-z]*)+");
    for (std::sregex_iterator it(paragraph.begin(), paragraph.end(), name), end; it != end; ++it)
        EXPECT_THAT(description, testing::HasSubstr("Name=\"" + it->str())) << "no feature begins with " << it->str();
}

TEST(SimRig, QxsimAnswersAWrongArgumentWithOneLineInItsOwnNameAndAPointerToTheHelp)
{
    const std::string qxsim = buildPath("sim/qxsim");
    // The last case has no command after it, because `--cameras` would take `true` as its
    // argument.
    const struct {
        const char* arguments;
        const char* line;
    } cases[] = {
        {"--width x true",
         "cannot use --width x; it takes a whole number from 8 to 16384, in steps of 4, as the camera's Width does"},
        {"--no-such-option true", "unknown option --no-such-option"},
        {"-x true", "unknown option -x"},
        {"--cameras", "--cameras needs an argument"},
    };
    for (const auto& each : cases) {
        const CommandResult result = runCommand(qxsim + " " + each.arguments + " 2>&1");
        EXPECT_EQ(result.status, 125) << each.arguments;
        EXPECT_EQ(result.output, "qxsim: " + std::string(each.line) + "\nTry 'qxsim --help' for every option.\n")
            << "one line in the program's own name, and no page of usage";
    }
}

TEST(SimRig, QxsimRefusesWhatTheCameraWouldRefuseAndSaysTheLimitOrTheSystemsReason)
{
    const std::string qxsim = buildPath("sim/qxsim");
    // Of a camera whose Width begins where a formula says, qxsim leaves the steps to the camera.
    std::string formula = ownDescription();
    // Replaces the first match, 12 characters long, so it counts on Width being the first feature
    // with this minimum. Were the text absent, replace() would throw and not leave the description
    // unchanged.
    formula.replace(formula.find("<Min>8</Min>"), 12, "<pMin>WidthMin</pMin>");
    formula.insert(formula.find("<Integer Name=\"Width\""), "<Integer Name=\"WidthMin\"><Value>2</Value></Integer>");
    writeFile("formula.xml", formula);
    std::string coarse = ownDescription();
    // Blanks, a line break and a hexadecimal number must be read like plain numbers. The second
    // find() runs after the first replacement, which made the text three characters longer.
    coarse.replace(coarse.find("<Min>8</Min>"), 12, "<Min> 16\n</Min>")
        .replace(coarse.find("<Inc>4</Inc>"), 12, "<Inc>0x10</Inc>");
    writeFile("coarse.xml", coarse);
    const std::string width = "; it takes a whole number from 8 to 16384, in steps of 4, as the camera's Width does";
    // Steps count from the minimum: 8, 12, 16 leave out 14, and 16, 32 leave out 24. 16388 is on a
    // step but above the maximum. The description may stand before or after the width that it
    // governs.
    const struct {
        const char* arguments;
        std::string refusal; ///< empty for arguments that it takes
    } cases[] = {
        {"--width 7", "--width 7" + width},
        {"--width 14", "--width 14" + width},
        {"--width 12.5", "--width 12.5" + width},
        {"--width 16388", "--width 16388" + width},
        {"--width 12", ""},
        {"--width 14 --description formula.xml", ""},
        {"--width 24 --description coarse.xml",
         "--width 24; it takes a whole number from 16 to 16384, in steps of 16, as the camera's Width does"},
        {"--description coarse.xml --width 32", ""},
        {"--height 0", "--height 0; it takes a whole number from 1 to 16384, as the camera's Height does"},
        {"--frame-rate 0.05",
         "--frame-rate 0.05; it takes 0, or 0.1 to 100000, as the camera's AcquisitionFrameRate does"},
        {"--frame-rate 0", ""},
        {"--cameras 1000", "--cameras 1000; it takes a whole number from 1 to 200"},
        {"--loss 101", "--loss 101; it takes 0 to 100"},
        {"--description missing.xml", "--description missing.xml; No such file or directory"},
        {"--description .", "--description .; Is a directory"},
        {"--description /dev/null", "--description /dev/null; the file is empty"},
    };
    for (const auto& each : cases) {
        const CommandResult result = runCommand(qxsim + " " + each.arguments + " true 2>&1");
        if (each.refusal.empty()) {
            EXPECT_EQ(result.status, 0) << each.arguments << ": " << result.output;
            continue;
        }
        EXPECT_EQ(result.status, 125) << each.arguments;
        EXPECT_EQ(result.output, "qxsim: cannot use " + each.refusal + "\nTry 'qxsim --help' for every option.\n");
    }
}

TEST(SimRig, QxsimListsEveryPixelFormatOfTheCameraAndTakesEach)
{
    const std::string qxsim = buildPath("sim/qxsim");
    const std::string help = runCommand(qxsim + " --help").output;
    const std::string offered = help.substr(help.find("--pixel-format"));
    const std::string description = ownDescription();
    const std::regex entry("<EnumEntry Name=\"(\\w+)\"><Value>0x0[12]");
    std::string accepted;
    for (std::sregex_iterator it(description.begin(), description.end(), entry), end; it != end; ++it) {
        const std::string name = (*it)[1];
        // The separators keep Mono12 from being found inside Mono12Packed. Only the option's first
        // line is searched.
        EXPECT_THAT(offered.substr(0, offered.find('\n')), testing::ContainsRegex("[ ,]" + name + "[ ,]"));
        EXPECT_EQ(runCommand(qxsim + " --pixel-format " + name + " true").status, 0) << name;
        // Joined in the order of the description, which the refusal below must repeat exactly.
        accepted += (accepted.empty() ? "" : ", ") + name;
    }
    // Fails if the expression found no formats, in which case the loop would have checked nothing.
    ASSERT_THAT(accepted, testing::HasSubstr("BayerRG12"));

    const CommandResult refused = runCommand(qxsim + " --pixel-format BayerRG16 true 2>&1");
    EXPECT_EQ(refused.status, 125);
    EXPECT_THAT(refused.output,
                testing::StartsWith("qxsim: cannot use --pixel-format BayerRG16; accepted are " + accepted + "\n"));
}

// A process may end while a camera's thread runs, as a death test's child does; a leak checker that then fails to stop
// the thread does not see its stack. A forked child, which has none of the threads, is that case made certain.
TEST(SimRig, ACameraHoldsWhatItsThreadPollsWithSoThatNothingIsOnlyOnTheThreadsStack)
{
#if defined(__SANITIZE_ADDRESS__)
    Rig rig;
    Camera& camera = rig.addCamera();
    // A second link gives the thread more sockets to poll than it began with.
    camera.plugInto(rig.addLink());
    // Until the thread polls the sockets of both links.
    std::this_thread::sleep_for(200ms);
    const pid_t child = fork();
    // The child leaves by _Exit, so it runs no destructors or exit handlers of the parent's test
    // run. The check returns non-zero for a leak and does not end the process itself, so the exit
    // status carries its result.
    if (child == 0)
        std::_Exit(__lsan_do_recoverable_leak_check() == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status of its own and counts as a failure too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the leak checker found memory lost: " << status;
#else
    GTEST_SKIP() << "needs the leak checker: scripts/test asan runs it";
#endif
}

} // namespace
