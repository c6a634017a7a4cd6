/*
 * Exercises the serial path in layers: the loaded clserVsp library, a port opened through it, and
 * the protocol layer that finds a camera and reads its description. The fixture supplies a
 * simulated camera whose silence, rate, refusals and pending answers the tests control. The
 * library proxy is one shared instance, so the tests that change its folder unload it first. The
 * last test leaves the camera aside and talks to the port through a pseudo-terminal, to control
 * exactly when the far end hangs up.
 */
#include "transport/common/SerialFixture.h"

#include "transport/cameralink/ClProtocol.h"
#include "transport/common/GenCp.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace std::chrono_literals;
namespace Error = Platform::ClSerial::Error;

using SerialLibrary = SerialFixture;

TEST_F(SerialLibrary, ServesTheTtysThatTheSettingsNameWithWholeReadsAndTimeOuts)
{
    ClserProxy& proxy = ClserProxy::getInstance();
    ASSERT_TRUE(proxy.LoadDll());
    EXPECT_EQ(serialPortIdentifiers(), std::vector<std::string>{"cam0"});

    int error = 0;
    std::unique_ptr<CSerialPort> port = CSerialPort::open(0, error);
    ASSERT_TRUE(port) << error;
    // Rates are single bits of a mask, so 0xFF means that eight of them are offered.
    EXPECT_EQ(port->supportedBaudRates(error), 0xFFu);
    // The first port is still open here, which is what makes the second open fail. Index 1 fails
    // for another reason: the settings name a single port.
    EXPECT_FALSE(CSerialPort::open(0, error));
    EXPECT_EQ(error, Error::PortInUse);
    EXPECT_FALSE(CSerialPort::open(1, error));
    EXPECT_EQ(error, Error::InvalidIndex);

    // Asks for 64 bytes at 0x0044 under request id 7. The answer buffer has 16 more bytes for the
    // acknowledge header, so the text starts at index 16.
    const std::vector<uint8_t> command = GenCp::readMemCommand(0x0044, 64, 7);
    ASSERT_EQ(port->write(command, 1000ms), 0);
    std::array<uint8_t, 16 + 64> answer{};
    ASSERT_EQ(port->read(answer, 1000ms), 0);
    EXPECT_EQ(GenCp::checkAck(answer, 7, GenCp::Id::readMemAck).code, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&answer[16])), "SerialCam");

    camera->setSilent(true);
    ASSERT_EQ(port->write(command, 1000ms), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port->read(answer, 200ms), Error::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

TEST_F(SerialLibrary, ALibraryWithoutOneOfTheTwelveIsRefusedAndCanBeTriedAgain)
{
    ClserProxy& proxy = ClserProxy::getInstance();
    proxy.UnLoadDll();
    ClserProxy::setLibraryFolder(buildPath("tests/incomplete"));
    EXPECT_FALSE(proxy.LoadDll());
    // A failed load leaves no function pointer behind, so a partly resolved library cannot be
    // called by mistake.
    EXPECT_EQ(proxy.clSerialInit, nullptr);
    ClserProxy::setLibraryFolder(buildPath("lib"));
    EXPECT_TRUE(proxy.LoadDll());
    EXPECT_NE(proxy.clGetErrorText, nullptr);
}

TEST_F(SerialLibrary, IsNeverLoadedFromTheWorkingDirectory)
{
    // A loadable copy lies in the working directory, so the two refusals below cannot be put down
    // to a missing file. The first folder names that directory relatively, the second is an
    // absolute path somewhere else.
    std::filesystem::copy_file(buildPath("lib/libclserVsp.so"), "libclserVsp.so");
    ClserProxy& proxy = ClserProxy::getInstance();
    proxy.UnLoadDll();
    ClserProxy::setLibraryFolder(".");
    EXPECT_FALSE(proxy.LoadDll());
    ClserProxy::setLibraryFolder(std::filesystem::current_path().parent_path() / "elsewhere");
    EXPECT_FALSE(proxy.LoadDll());
}

TEST_F(SerialLibrary, TheProtocolLayerProbesEachRateAndFindsACameraThatAnswersAtOne)
{
    // The camera talks at rate 0x08 and stays there, so probing has to move the port to the
    // camera's rate.
    start({.rate = 0x08, .followsRate = false});
    CLProtocol::GenICam_StringVector ports;
    CLProtocol::CCLPort::GetPortIDs(ports);
    EXPECT_EQ(ports, CLProtocol::GenICam_StringVector{PortId});

    const std::string id = CLProtocol::CCLPort::ProbeDevice(PortId, "GenCP#*#*#*#*", 300);
    // The wildcards of the template come back replaced by what the camera reports. A template
    // whose fixed part does not match, such as Other below, gives an empty string instead.
    EXPECT_EQ(id, "GenCP#QXSDK#SerialCam#1.2.3#CL0001");
    EXPECT_EQ(ClserProxy::getInstance().getPortBaudRate(PortId), 0x08u);
    EXPECT_EQ(CLProtocol::CCLPort::ProbeDevice(PortId, "GenCP#Other#*#*#*", 300), "");

    // The rate that worked is tried first the next time.
    const size_t probes = camera->probes();
    EXPECT_EQ(CLProtocol::CCLPort::ProbeDevice(PortId, "GenCP#QXSDK#SerialCam#*#CL0001", 300), id);
    EXPECT_EQ(camera->probes(), probes + 1);
}

TEST_F(SerialLibrary, TheProtocolLayerReadsTheWholeDescriptionAndFollowsARateChange)
{
    CLProtocol::CCLPort port;
    port.Connect(PortId, "GenCP#*#*#*#*");
    CLProtocol::GenICam_StringVector ids;
    port.GetXMLIDs(ids);
    EXPECT_EQ(ids, CLProtocol::GenICam_StringVector{"SchemaVersion.1.1@SerialCam@XMLVersion.1.2.3"});
    const std::string xml = port.GetXML(true);
    // The expected size and bytes are taken straight from the simulated camera's memory, not
    // through the port, so a description that was cut or padded would show.
    const uint32_t size = camera->u32(0x10000 + 8 + 20);
    ASSERT_EQ(xml.size(), size);
    const std::vector<uint8_t> stored = camera->bytes(0x100000, size);
    EXPECT_EQ(xml, std::string(stored.begin(), stored.end()));

    // A rate that the camera refuses leaves both sides where they were.
    const uint8_t refused[] = {0, 0, 0, 0x40};
    camera->refuseNext(1, 0x8001);
    EXPECT_THROW(port.Write(refused, Sim::SerialCamera::RateBlock + 4, 4), GenApi::GenericException);
    std::array<uint8_t, 4> width{};
    camera->setPending(2, 1500); // the answer follows two pending acknowledges on the line
    port.Read(width.data(), Sim::SerialCamera::WidthAddress, 4);
    // 0x0280 is 640, most significant byte first. That the read works at all also shows that port
    // and camera still share a rate after the refused change.
    EXPECT_EQ(width, (std::array<uint8_t, 4>{0, 0, 0x02, 0x80}));
    camera->setPending(0, 0);

    const uint8_t rate[] = {0, 0, 0, 0x20};
    port.Write(rate, Sim::SerialCamera::RateBlock + 4, 4);
    EXPECT_EQ(camera->rate(), 0x20u);
    // Cleared so that the bytes of the earlier read cannot pass for a new answer. This read
    // succeeds only if the port moved to 0x20 together with the camera.
    width = {};
    port.Read(width.data(), Sim::SerialCamera::WidthAddress, 4);
    EXPECT_EQ(width, (std::array<uint8_t, 4>{0, 0, 0x02, 0x80}));
}

namespace {

/// The descriptors of this process that are near ends of pseudo-terminals.
std::set<int> ptyNearEnds()
{
    std::set<int> ends;
    for (const auto& descriptor : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // A link that cannot be read sets the error and is left out, instead of ending the walk
        // with an exception.
        if (std::filesystem::read_symlink(descriptor.path(), error) == "/dev/ptmx" && !error)
            ends.insert(std::stoi(descriptor.path().filename()));
    }
    return ends;
}

/// Opens the far end of the one near end that is not among `before`, raw; -1 when there is none.
int farEndOfNewPty(const std::set<int>& before)
{
    // The library hands out an opaque pointer, so the new descriptor is found by comparing the set
    // taken before the open with the present one.
    for (const int near : ptyNearEnds()) {
        if (before.contains(near))
            continue;
        std::array<char, 64> name{};
        if (::unlockpt(near) != 0 || ::ptsname_r(near, name.data(), name.size()) != 0)
            return -1;
        // O_NOCTTY keeps the terminal from becoming the controlling one of the test process. Raw
        // mode below stops the line discipline from echoing or changing bytes.
        const int far = ::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios line{};
        if (far >= 0 && ::tcgetattr(far, &line) == 0) {
            ::cfmakeraw(&line);
            ::tcsetattr(far, TCSANOW, &line);
        }
        return far;
    }
    return -1;
}

} // namespace

// A device may answer and hang up at once, while a read waits: its bytes wait beside the hang-up, and are read before
// the hang-up ends the read. The port is the near end of a new pseudo-terminal, whose input outlives its far end.
TEST_F(SerialLibrary, AReadTakesTheBytesThatCameWithAHangUpBeforeItEnds)
{
    writeFile(std::filesystem::absolute("settings.conf"),
              "[Software/BQX/CameraLink/clserVsp/Ports]\ncam0 = /dev/ptmx\n");
    ClserProxy& proxy = ClserProxy::getInstance();
    ASSERT_TRUE(proxy.LoadDll());
    const struct {
        std::string answer;
        int result;
    } cases[] = {{"answer", Error::None}, {"ans", Error::InvalidReference}};
    for (const auto& [answer, expected] : cases) {
        SCOPED_TRACE(answer);
        // Has to be taken before clSerialInit() opens the port, or the new near end would count as
        // an old one.
        const std::set<int> before = ptyNearEnds();
        void* port = nullptr;
        ASSERT_EQ(proxy.clSerialInit(0, &port), 0);
        const int device = farEndOfNewPty(before);
        ASSERT_GE(device, 0);
        // The delay lets the read below start waiting before the bytes and the hang-up arrive. The
        // text is captured by reference, which the join inside the same round makes valid.
        std::thread answerAndHangUp([&, device] {
            std::this_thread::sleep_for(100ms);
            EXPECT_EQ(::write(device, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
            ::close(device);
        });
        std::array<char, 6> bytes{};
        unsigned long size = bytes.size();
        // Short of bytes, the hang-up ends the read, long before its time-out.
        EXPECT_EQ(proxy.clSerialRead(port, bytes.data(), &size, 5000), expected);
        answerAndHangUp.join();
        // The size went in as 6 and comes back as the number of bytes received, also when the read
        // fails: 3 for the short answer.
        EXPECT_EQ(std::string(bytes.data(), size), answer);
        proxy.clSerialClose(port);
    }
}
