/*
 * Runs a command inside a private network populated with simulated cameras and ends with that
 * command's status. Control goes one way: getopt collects the options as pairs of table entry and
 * text, two passes turn these into Settings, setUp builds links and cameras from them, and
 * runCommand spawns the command and relays signals until it ends. The option table drives parsing,
 * range checks and the help text, so a new option is one more row there. The order in main
 * matters: signals are blocked first, then the namespace is entered, then the rig is made, and the
 * command starts last.
 */
#include "sim/Rig.h"

#include <getopt.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Sim;

// Exit status when the arguments are wrong, no command is given or the set-up throws, kept apart
// from the command's own status, which is passed through unchanged.
constexpr int OwnFailure = 125;
constexpr int CannotRun = 127;

// What the options add up to. The link and camera parts serve as the template for every link and
// camera that setUp makes, so all cameras of one run are configured alike.
struct Settings {
    LinkConfig link;
    CameraConfig camera;
    unsigned long cameras = 1;
    bool oneLink = false;
    // A fraction from 0 to 1, while the option takes percent: --loss 5 stores 0.05.
    double loss = 0;
    bool help = false;
};

/// The values that a number option takes.
struct Range {
    // Both bounds are inclusive.
    double lowest;
    double highest;
    double step = 0; ///< from `base`; 0 for any value between the bounds
    double base = 0;
    bool isWhole = false;
    std::optional<double> besides = std::nullopt; ///< a value that means something of its own, such as "no pause"
};

// One row of the table. Exactly one of `apply` and `set` is non-null, and that decides the pass of
// apply() in which the option is handled: `apply` in the first, `set` in the second.
struct Option {
    const char* name;
    const char* argument; ///< null for a switch
    const char* help;
    void (*apply)(Settings&, const std::string&) = nullptr;

    // A number option instead.
    void (*set)(Settings&, double) = nullptr;
    // The widest range the option takes. It stays as written here; narrowing works on a copy.
    Range range = {};
    const char* feature = nullptr; ///< that of the camera's description whose range the number keeps too
};

// Leaves `set` null, so the second pass skips the option. The argument reaches the function as
// typed, or empty for a switch.
Option text(const char* name, const char* argument, const char* help, void (*apply)(Settings&, const std::string&))
{
    return {name, argument, help, apply};
}

// Leaves `apply` null, so the first pass skips the option; its text is checked against the range
// before `set` sees a number.
Option number(const char* name, const char* argument, const char* help, Range range, void (*set)(Settings&, double),
              const char* feature = nullptr)
{
    return {name, argument, help, nullptr, set, range, feature};
}

// Any uint32_t is exact as a double, so the bounds compare without rounding.
Range whole(uint32_t lowest, uint32_t highest)
{
    return {.lowest = double(lowest), .highest = double(highest), .isWhole = true};
}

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

// Must stand before Options and live as long: the table keeps its c_str(), and objects of one
// source file are initialised in the order of their definition.
const std::string PixelFormatHelp = pixelFormatNames() + " (Mono8)";

/// An argument that an option does not take, and the reason.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The match is exact, including case: "mono8" is refused with the list of accepted names.
uint32_t pixelFormat(const std::string& name)
{
    for (const auto& [known, value] : PixelFormats) {
        if (name == known)
            return value;
    }
    throw Refused("accepted are " + pixelFormatNames());
}

std::string contentOf(const std::string& path)
{
    // unique_ptr doesn't call its deleter on null, so a failed fopen never reaches fclose.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        throw Refused(std::strerror(errno));
    std::string content;
    char block[65536];
    // fread answers 0 both at the end and on an error, so ferror has to tell them apart
    // afterwards.
    while (const size_t length = std::fread(block, 1, sizeof block, file.get()))
        content.append(block, length);
    if (std::ferror(file.get()))
        throw Refused(std::strerror(errno));
    // An empty description means "serve the built-in one" in apply(), so an empty file would
    // otherwise be ignored without a word.
    if (content.empty())
        throw Refused("the file is empty");
    return content;
}

// clang-format off
const Option Options[] = {
    text("help", nullptr, "prints this and exits", [](auto& s, auto&) { s.help = true; }),
    number("cameras", "N", "that many cameras, each on its own link (1)", whole(1, 200), [](auto& s, double v) { s.cameras = static_cast<unsigned long>(v); }),
    text("one-link", nullptr, "all cameras share one link", [](auto& s, auto&) { s.oneLink = true; }),
    number("mtu", "BYTES", "of the links (1500)", whole(576, 65535), [](auto& s, double v) { s.link.mtu = static_cast<uint32_t>(v); }),
    text("gro", nullptr, "the host's adapters merge packets", [](auto& s, auto&) { s.link.gro = true; }),
    number("width", "PIXELS", "(320)", whole(1, 16384), [](auto& s, double v) { s.camera.width = static_cast<uint32_t>(v); }, "Width"),
    number("height", "PIXELS", "(240)", whole(1, 16384), [](auto& s, double v) { s.camera.height = static_cast<uint32_t>(v); }, "Height"),
    text("pixel-format", "NAME", PixelFormatHelp.c_str(), [](auto& s, auto& v) { s.camera.pixelFormat = pixelFormat(v); }),
    text("scene", nullptr, "a picture instead of the pattern", [](auto& s, auto&) { s.camera.picture = Picture::Scene; }),
    number("frame-rate", "HZ", "0 for no pause (50)", {.lowest = 0, .highest = 1e6, .besides = 0}, [](auto& s, double v) { s.camera.frameRate = v; }, "AcquisitionFrameRate"),
    number("gbps", "RATE", "Gbit/s, 0 for no limit (1)", {.lowest = 0, .highest = 32},
           [](auto& s, double v) { s.camera.bitsPerSecond = static_cast<uint64_t>(v * 1e9); }),
    number("loss", "PERCENT", "of stream packets, resent ones too", {.lowest = 0, .highest = 100}, [](auto& s, double v) { s.loss = v / 100; }),
    text("triggered", nullptr, "wait for TriggerSoftware", [](auto& s, auto&) { s.camera.triggered = true; }),
    text("chunks", nullptr, "start in chunk mode", [](auto& s, auto&) { s.camera.chunks = true; }),
    text("extended-ids", nullptr, "64-bit block ids", [](auto& s, auto&) { s.camera.extendedIds = true; }),
    text("loose", nullptr, "leave 0 what loose firmware leaves 0", [](auto& s, auto&) { s.camera.loose = true; }),
    text("description", "FILE", "serve this XML file", [](auto& s, auto& v) { s.camera.description = contentOf(v); }),
    text("zipped", nullptr, "serve the description zipped", [](auto& s, auto&) { s.camera.zipped = true; }),
};
// clang-format on

std::string numberText(double value)
{
    // Whole values below 1e15 are written out in full, since %g would turn 1000000 into "1e+06".
    // The bound also keeps the text within the buffer.
    char text[32];
    std::snprintf(text, sizeof text, value == std::floor(value) && std::fabs(value) < 1e15 ? "%.0f" : "%g", value);
    return text;
}

/// A value of a number feature of the description, where it gives one without a formula.
std::optional<double> property(const pugi::xml_node& feature, const char* name)
{
    // A missing node or child reads as empty text, from which strtod consumes nothing, so the
    // result is empty. Trailing blanks are allowed, but anything else after the number, as in "16
    // * 2", also gives an empty result.
    const std::string text = feature.child(name).text().as_string();
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    while (std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    return end != text.c_str() && *end == '\0' ? std::optional(value) : std::nullopt;
}

/// Narrows the option's range to what the description's feature takes. Whether the feature gives a bound.
bool narrowToFeature(Range& range, const std::string& description, const char* name)
{
    // A description that can't be parsed leaves the range untouched.
    pugi::xml_document document;
    if (!document.load_string(description.c_str()))
        return false;
    // The name comes from the option table, not from the user, so it goes into the quotes
    // unescaped. When nothing matches, the node is null and the three lookups below come back
    // empty.
    const std::string path = "//*[(self::Integer or self::Float) and @Name='" + std::string(name) + "']";
    const pugi::xml_node feature = document.select_node(path.c_str()).node();
    const std::optional<double> minimum = property(feature, "Min");
    const std::optional<double> maximum = property(feature, "Max");
    // For a whole-number option an increment of 1 adds nothing to the whole-number check.
    const std::optional<double> increment = property(feature, "Inc");
    // The steps begin at the minimum, which a formula may give.
    const bool hasSteps = minimum && increment && *increment > 1;
    // The result is the overlap of both ranges, so a description can tighten an option but not
    // widen it: 1 to 16384 with a Min of 8 and a Max of 4096 becomes 8 to 4096.
    if (minimum)
        range.lowest = std::max(range.lowest, *minimum);
    if (maximum)
        range.highest = std::min(range.highest, *maximum);
    if (hasSteps) {
        range.step = *increment;
        range.base = *minimum;
    }
    // An increment alone doesn't count, as it is not applied without a minimum.
    return minimum || maximum;
}

/// Such as "it takes a whole number from 8 to 16384, in steps of 4, as the camera's Width does".
std::string rangeText(const Range& range, const char* feature)
{
    std::string text = "it takes ";
    // Named apart because it may lie outside the bounds: a frame rate narrowed to a minimum of 1
    // still takes 0, shown as "0, or 1 to ...".
    if (range.besides)
        text += numberText(*range.besides) + ", or ";
    text +=
        (range.isWhole ? "a whole number from " : "") + numberText(range.lowest) + " to " + numberText(range.highest);
    if (range.step != 0)
        text += ", in steps of " + numberText(range.step);
    return feature ? text + ", as the camera's " + feature + " does" : text;
}

double parseNumber(const std::string& text, const Range& range, const char* feature)
{
    size_t used = 0;
    // Stays NaN when stod throws. NaN fails every comparison below, which is what refuses an empty
    // argument, where `used` and the size are both 0.
    double value = std::nan("");
    try {
        value = std::stod(text, &used);
    } catch (const std::logic_error&) {
    }
    // Steps count from `base`, not from zero. With base 8 and step 4, 324 passes since 316 is a
    // multiple of 4, while 322 leaves a remainder of 2 and is refused.
    const bool fits = value >= range.lowest && value <= range.highest &&
                      (!range.isWhole || value == std::floor(value)) &&
                      (range.step == 0 || std::fmod(value - range.base, range.step) == 0);
    // The whole text must have been read, so "320px" fails with 3 of 5 characters used. The value
    // in `besides` skips the bounds and steps; an empty `besides` equals no number.
    if (used == text.size() && (fits || value == range.besides))
        return value;
    throw Refused(rangeText(range, feature));
}

// Goes to stdout when asked for and to stderr when the command is missing.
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
    std::fputs(
        "\nThe camera acts on Width, Height, PixelFormat, TestPattern, AcquisitionMode, AcquisitionFrameCount,\n"
        "AcquisitionStart, AcquisitionStop, AcquisitionFrameRate(Enable), TriggerMode and TriggerSoftware (with\n"
        "TriggerSource Software), ChunkModeActive, ChunkEnable, EventNotification, TestEventGenerate, the UserSet\n"
        "features, DeviceReset, DeviceLinkThroughputLimit, GevSCPSPacketSize and GevHeartbeatTimeout. Its other\n"
        "features keep what is written and change no frame: ExposureTime (told only in its chunk), Gain,\n"
        "BlackLevel, Gamma, ReverseX and the rest. OffsetX and OffsetY are told in the leader only.\n",
        to);
}

/// Names the wrong argument in one line, and points to the help; the caller ends with OwnFailure.
std::nullopt_t wrongArgument(const std::string& what)
{
    // Returning nullopt lets parse() report and give up in one return statement.
    std::fprintf(stderr, "qxsim: %s\nTry 'qxsim --help' for every option.\n", what.c_str());
    return std::nullopt;
}

using Given = std::vector<std::pair<const Option*, std::string>>;

/// Runs `action`, and names the option and its argument in what it refuses.
template <class Action>
void applying(const Option& option, const std::string& argument, Action action)
{
    try {
        action();
    } catch (const Refused& refusal) {
        // With the prefix that parse() adds, the user reads, for example, "cannot use --width 322;
        // it takes a whole number from ...".
        throw Refused("--" + std::string(option.name) + " " + argument + "; " + refusal.what());
    }
}

/// The texts first, since the description that they may name decides what the numbers take.
Settings apply(const Given& given)
{
    // Within each pass the options run in the order given, so of a repeated option the last one
    // wins.
    Settings settings;
    for (const auto& [option, argument] : given) {
        if (option->apply)
            applying(*option, argument, [&] { option->apply(settings, argument); });
    }
    const std::string description =
        settings.camera.description.empty() ? ownDescription() : settings.camera.description;
    for (const auto& [option, argument] : given) {
        if (!option->set)
            continue;
        // A copy, since the table is constant and narrowing changes the range.
        Range range = option->range;
        // The feature is named in a refusal only if it gave a bound; otherwise the limits are the
        // option's own.
        const bool isNarrowed = option->feature && narrowToFeature(range, description, option->feature);
        applying(*option, argument,
                 [&] { option->set(settings, parseNumber(argument, range, isNarrowed ? option->feature : nullptr)); });
    }
    return settings;
}

/// Leaves `optind` at the command. Empty after a wrong argument, which it has reported.
std::optional<Settings> parse(int argc, char** argv)
{
    // Built in the order of Options, so the index that getopt_long reports also finds the row
    // there. With a null flag and a value of 0, each recognised option makes it return 0.
    std::vector<option> known;
    for (const Option& each : Options)
        known.push_back({each.name, each.argument ? required_argument : no_argument, nullptr, 0});
    // getopt_long needs an all-zero entry to end the list.
    known.push_back({});

    Given given;
    // The leading '+' below stops the parsing at the first word that is no option, so in "qxsim
    // --cameras 2 viewer --help" the --help is left for viewer.
    opterr = 0; // getopt would name the program by its path
    // A leading ':' tells a missing argument from an unknown option.
    for (int index = 0, result; (result = getopt_long(argc, argv, "+:", known.data(), &index)) != -1;) {
        // A short option is named by optopt, since optind stays within a cluster such as -xy.
        const std::string name = optopt ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
        if (result == ':')
            return wrongArgument(name + " needs an argument");
        // Also reached by an ambiguous abbreviation and by a switch given a value, as in --gro=1.
        if (result != 0)
            return wrongArgument("unknown option " + name);
        // optarg is null for a switch, and a std::string must not be built from null.
        given.emplace_back(&Options[index], optarg ? optarg : "");
    }

    try {
        return apply(given);
    } catch (const Refused& refusal) {
        return wrongArgument(std::string("cannot use ") + refusal.what());
    }
}

void setUp(Rig& rig, const Settings& settings)
{
    for (uint32_t i = 0; i < settings.cameras; ++i) {
        // The first camera adds a link in either mode, so there is one to share when the next
        // camera asks for it.
        Link& link = i > 0 && settings.oneLink ? rig.link() : rig.addLink(settings.link);
        rig.addCamera(link, settings.camera).setPacketLoss(settings.loss, i + 1);
    }
}

/// The signals must be blocked in every thread. All but SIGCHLD are passed on to the command.
int runCommand(char** command, const sigset_t& signals)
{
    // A spawned process inherits the signal mask. Without this empty one the command would start
    // with SIGINT and SIGTERM blocked and not react to them.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    // Searches PATH as a shell does, and returns the error number itself, which is why strerror
    // gets `error` and not errno.
    const int error = posix_spawnp(&child, command[0], nullptr, &attributes, command, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        std::fprintf(stderr, "qxsim: %s: %s\n", command[0], std::strerror(error));
        return CannotRun;
    }

    int status = 0;
    // 0 means that the command still runs. As SIGCHLD is blocked, it stays pending if the command
    // ends between this check and the wait below, so the wait returns at once and the loop comes
    // back here.
    while (checked(waitpid(child, &status, WNOHANG), "waitpid") == 0) {
        // What the terminal sends reaches the command by itself.
        siginfo_t signal{};
        // SI_KERNEL marks what the terminal sent, such as Ctrl-C, which goes to the whole
        // foreground group; passing it on would deliver it twice. A failed wait just leads to
        // another check. The child has not been reaped yet at this point, so its pid can't belong
        // to another process.
        if (sigwaitinfo(&signals, &signal) > 0 && signal.si_signo != SIGCHLD && signal.si_code != SI_KERNEL)
            kill(child, signal.si_signo);
    }
    // Follows the shell's convention: an exit with 3 gives 3, and an end by SIGTERM, signal 15,
    // gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

int main(int argc, char** argv)
{
    const auto settings = parse(argc, argv);
    if (!settings)
        return OwnFailure;
    // Checked before the command, so --help works alone; a wrong option beside it is still
    // refused, as parse() has come first.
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
    // Before anything can start a thread, since new threads inherit this mask. One thread with
    // SIGTERM unblocked would let the signal end the process instead of reaching sigwaitinfo.
    sigprocmask(SIG_BLOCK, &signals, nullptr);

    try {
        // Comes before the rig and the command, as a child process inherits the namespaces of its
        // parent.
        enterPrivateNamespace();
        Rig rig;
        setUp(rig, *settings);
        // argv ends with a null pointer, so the tail from optind is already the terminated list
        // that posix_spawnp needs. The rig outlives the command, being destroyed after this call
        // has returned.
        return runCommand(argv + optind, signals);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "qxsim: %s\n", failure.what());
        return OwnFailure;
    }
}
