#include "sim/Rig.h"

#include <getopt.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using namespace Sim;

constexpr int OwnFailure = 125;
constexpr int CannotRun = 127;

struct Settings {
    LinkConfig link;
    CameraConfig camera;
    unsigned long cameras = 1;
    bool oneLink = false;
    double loss = 0;
    bool help = false;
};

struct Option {
    const char* name;
    const char* argument; ///< null for a switch
    const char* help;
    void (*apply)(Settings&, const std::string&);
};

/// In the order of Camera.xml's PixelFormat.
const std::pair<const char*, uint32_t> PixelFormats[] = {
    {"Mono8", Pixel::Mono8},       {"Mono10", Pixel::Mono10},
    {"Mono12", Pixel::Mono12},     {"Mono12Packed", Pixel::Mono12Packed},
    {"Mono16", Pixel::Mono16},     {"BayerGR8", Pixel::BayerGR8},
    {"BayerRG8", Pixel::BayerRG8}, {"BayerGB8", Pixel::BayerGB8},
    {"BayerBG8", Pixel::BayerBG8}, {"BayerRG12", Pixel::BayerRG12},
    {"RGB8", Pixel::RGB8}};

std::string pixelFormatNames()
{
    std::string names;
    for (const auto& [name, value] : PixelFormats)
        names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}

const std::string PixelFormatHelp = pixelFormatNames() + " (Mono8)";

/// An argument that is not one of a list; says which are.
struct NotAccepted : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

uint32_t pixelFormat(const std::string& name)
{
    for (const auto& [known, value] : PixelFormats) {
        if (name == known)
            return value;
    }
    throw NotAccepted("accepted are " + pixelFormatNames());
}

std::string contentOf(const std::string& path)
{
    std::ostringstream content;
    if (!(content << std::ifstream(path, std::ios::binary).rdbuf()))
        throw std::invalid_argument(path);
    return content.str();
}

double number(const std::string& text, double lowest, double highest)
{
    size_t used = 0;
    const double value = std::stod(text, &used);
    if (used != text.size() || !(value >= lowest && value <= highest))
        throw std::out_of_range(text);
    return value;
}

uint32_t whole(const std::string& text, uint32_t lowest, uint32_t highest)
{
    return static_cast<uint32_t>(number(text, lowest, highest));
}

// clang-format off
const Option Options[] = {
    {"help", nullptr, "prints this and exits", [](auto& s, auto&) { s.help = true; }},
    {"cameras", "N", "that many cameras, each on its own link (1)", [](auto& s, auto& v) { s.cameras = whole(v, 1, 200); }},
    {"one-link", nullptr, "all cameras share one link", [](auto& s, auto&) { s.oneLink = true; }},
    {"mtu", "BYTES", "of the links (1500)", [](auto& s, auto& v) { s.link.mtu = whole(v, 576, 65535); }},
    {"gro", nullptr, "the host's adapters merge packets", [](auto& s, auto&) { s.link.gro = true; }},
    {"width", "PIXELS", "(320)", [](auto& s, auto& v) { s.camera.width = whole(v, 1, 16384); }},
    {"height", "PIXELS", "(240)", [](auto& s, auto& v) { s.camera.height = whole(v, 1, 16384); }},
    {"pixel-format", "NAME", PixelFormatHelp.c_str(), [](auto& s, auto& v) { s.camera.pixelFormat = pixelFormat(v); }},
    {"scene", nullptr, "a picture instead of the pattern", [](auto& s, auto&) { s.camera.picture = Picture::Scene; }},
    {"frame-rate", "HZ", "0 for no pause (50)", [](auto& s, auto& v) { s.camera.frameRate = number(v, 0, 1e6); }},
    {"gbps", "RATE", "Gbit/s, 0 for no limit (1)",
     [](auto& s, auto& v) { s.camera.bitsPerSecond = static_cast<uint64_t>(number(v, 0, 32) * 1e9); }},
    {"loss", "PERCENT", "of stream packets, resent ones too", [](auto& s, auto& v) { s.loss = number(v, 0, 100) / 100; }},
    {"triggered", nullptr, "wait for TriggerSoftware", [](auto& s, auto&) { s.camera.triggered = true; }},
    {"chunks", nullptr, "start in chunk mode", [](auto& s, auto&) { s.camera.chunks = true; }},
    {"extended-ids", nullptr, "64-bit block ids", [](auto& s, auto&) { s.camera.extendedIds = true; }},
    {"loose", nullptr, "leave 0 what loose firmware leaves 0", [](auto& s, auto&) { s.camera.loose = true; }},
    {"description", "FILE", "serve this XML file", [](auto& s, auto& v) { s.camera.description = contentOf(v); }},
    {"zipped", nullptr, "serve the description zipped", [](auto& s, auto&) { s.camera.zipped = true; }},
};
// clang-format on

void usage(FILE* to)
{
    std::fputs("usage: qxsim [OPTION...] [--] COMMAND [ARGUMENT...]\n\n"
               "Runs the command in a private network whose only devices are simulated GigE Vision cameras, and exits\n"
               "with its status. The first camera is 192.168.10.2, behind the adapter qx0. The command is one's own\n"
               "program, which finds the cameras as it would find real ones; put -- before it when it has options.\n\n",
               to);
    for (const Option& option : Options) {
        const std::string form = std::string(option.name) + " " + (option.argument ? option.argument : "");
        std::fprintf(to, "  --%-20s%s\n", form.c_str(), option.help);
    }
}

/// Names the wrong argument in one line, and points to the help; the caller ends with OwnFailure.
std::nullopt_t wrongArgument(const std::string& what)
{
    std::fprintf(stderr, "qxsim: %s\nTry 'qxsim --help' for every option.\n", what.c_str());
    return std::nullopt;
}

/// Leaves `optind` at the command. Empty after a wrong argument, which it has reported.
std::optional<Settings> parse(int argc, char** argv)
{
    std::vector<option> known;
    for (const Option& each : Options)
        known.push_back({each.name, each.argument ? required_argument : no_argument, nullptr, 0});
    known.push_back({});

    Settings settings;
    opterr = 0; // getopt would name the program by its path
    // A leading ':' tells a missing argument from an unknown option.
    for (int index = 0, result; (result = getopt_long(argc, argv, "+:", known.data(), &index)) != -1;) {
        // A short option is named by optopt, since optind stays within a cluster such as -xy.
        const std::string given = optopt ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
        if (result == ':')
            return wrongArgument(given + " needs an argument");
        if (result != 0)
            return wrongArgument("unknown option " + given);
        try {
            Options[index].apply(settings, optarg ? optarg : "");
        } catch (const NotAccepted& refusal) {
            return wrongArgument("cannot use --" + std::string(Options[index].name) + " " + optarg + "; " +
                                 refusal.what());
        } catch (const std::logic_error&) {
            return wrongArgument("cannot use --" + std::string(Options[index].name) + " " + optarg);
        }
    }
    return settings;
}

void setUp(Rig& rig, const Settings& settings)
{
    for (uint32_t i = 0; i < settings.cameras; ++i) {
        Link& link = i > 0 && settings.oneLink ? rig.link() : rig.addLink(settings.link);
        rig.addCamera(link, settings.camera).setPacketLoss(settings.loss, i + 1);
    }
}

/// The signals must be blocked in every thread. All but SIGCHLD are passed on to the command.
int runCommand(char** command, const sigset_t& signals)
{
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    const int error = posix_spawnp(&child, command[0], nullptr, &attributes, command, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        std::fprintf(stderr, "qxsim: %s: %s\n", command[0], std::strerror(error));
        return CannotRun;
    }

    int status = 0;
    while (checked(waitpid(child, &status, WNOHANG), "waitpid") == 0) {
        // What the terminal sends reaches the command by itself.
        siginfo_t signal{};
        if (sigwaitinfo(&signals, &signal) > 0 && signal.si_signo != SIGCHLD && signal.si_code != SI_KERNEL)
            kill(child, signal.si_signo);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

int main(int argc, char** argv)
{
    const auto settings = parse(argc, argv);
    if (!settings)
        return OwnFailure;
    if (settings->help) {
        usage(stdout);
        return 0;
    }
    if (optind == argc) {
        usage(stderr);
        return OwnFailure;
    }

    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGCHLD, SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, signal);
    sigprocmask(SIG_BLOCK, &signals, nullptr);

    try {
        enterPrivateNamespace();
        Rig rig;
        setUp(rig, *settings);
        return runCommand(argv + optind, signals);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "qxsim: %s\n", failure.what());
        return OwnFailure;
    }
}
