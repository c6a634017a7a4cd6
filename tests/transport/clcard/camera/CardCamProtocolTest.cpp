#include "transport/clcard/camera/CardCamProtocol.h"
#include "core/LoggedLines.h"
#include "support/LoggedLines.h"
#include "transport/common/SerialFixture.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <thread>

using namespace Korva::KRGenTL;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t Rate57600 = 0x08, Rate115200 = 0x10, Rate460800 = 0x40;

std::string hex(uint64_t value)
{
    char text[20];
    std::snprintf(text, sizeof text, "%" PRIx64, value);
    return text;
}

struct CardCamProtocol : SerialFixture {
    void SetUp() override
    {
        // The walk may try 115200, 57600 and 460800 only, so that a wrong rate costs one probe.
        start({.rate = Rate57600}, "[Software/BQX/CameraLink/Overrides/libclserVsp.so]\nclGetSupportedBaudRates = " +
                                       std::to_string(Rate57600 | Rate115200 | Rate460800) + "\n");
    }
};

TEST_F(CardCamProtocol, FindsTheRateRemembersItAndReadsTheDescriptionFastThenRestoresTheRate)
{
    const std::string deviceId = "card0 (COM3)";
    {
        CCLCardCamProtocol protocol;
        CTLInfo info;
        ASSERT_TRUE(protocol.discoveryDevice(info, "0", deviceId));
        EXPECT_EQ(info.value("Vendor"), "QXSDK");
        EXPECT_EQ(info.value("Serial Number"), "CL0001");
        EXPECT_EQ(info.value("User Defined Name"), "left");
        EXPECT_FALSE(protocol.isOpen());
    }
    EXPECT_EQ(ClserProxy::getInstance().getPortBaudRate(deviceId), Rate57600);
    EXPECT_EQ(camera->rate(), Rate57600);

    // Counted once the library is loaded, which keeps what it opens.
    const size_t descriptors = openDescriptors();
    const size_t probesBefore = camera->probes();
    const size_t noiseBefore = camera->noise();
    CCLCardCamProtocol protocol;
    ASSERT_TRUE(protocol.connectDevice("0", deviceId));
    // Tried at the remembered rate first: one probe, and none sent at another rate, whose answer would be waited for.
    EXPECT_EQ(camera->probes() - probesBefore, 1u);
    EXPECT_EQ(camera->noise(), noiseBefore) << "a probe was sent at another rate first";
    EXPECT_TRUE(camera->atRate()) << "the pty's termios";

    CardCamXmlFile file;
    ASSERT_TRUE(protocol.getXMLDescription(file, "QXSDK"));
    const std::vector<uint8_t> expected = camera->bytes(0x100000, file.size);
    EXPECT_EQ(std::vector<uint8_t>(file.data.begin(), file.data.begin() + file.size), expected);
    EXPECT_NE(std::string(file.data.begin(), file.data.end()).find("</RegisterDescription>"), std::string::npos);
    EXPECT_EQ(file.data.size(), file.size + 4u);
    bool raised = false;
    for (const Sim::SerialCommand& command : camera->commands())
        raised |= command.write && command.address == 0x20004 && command.data == std::vector<uint8_t>{0, 0, 0, 0x40};
    EXPECT_TRUE(raised);
    // The camera is back at its rate, and answers there: so is the host's side of the line.
    EXPECT_EQ(camera->rate(), Rate57600);
    EXPECT_TRUE(camera->atRate()) << "the pty's termios";
    uint32_t width = 0;
    const uint32_t length = 4;
    EXPECT_TRUE(protocol.readRegister(Sim::SerialCamera::WidthAddress, reinterpret_cast<uint8_t*>(&width), &length));

    // A rate that the camera refuses leaves both sides of the line where they were.
    const uint8_t refused[] = {0, 0, 0, 0x40};
    camera->refuseNext(1, 0x8001);
    EXPECT_FALSE(protocol.writeRegister(Sim::SerialCamera::RateBlock + 4, refused, &length));
    EXPECT_EQ(camera->rate(), Rate57600);
    EXPECT_TRUE(camera->atRate()) << "the host's side moved to the refused rate";
    EXPECT_EQ(ClserProxy::getInstance().getPortBaudRate(deviceId), Rate57600);
    EXPECT_TRUE(protocol.readRegister(Sim::SerialCamera::WidthAddress, reinterpret_cast<uint8_t*>(&width), &length));
    protocol.disConnectDevice();
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(CardCamProtocol, ALineThatHangsUpEndsAReadAtOnce)
{
    CCLCardCamProtocol protocol;
    ASSERT_TRUE(protocol.connectDevice("0", "card0 (COM3)"));
    camera->setSilent(true);
    std::thread hangUp([&] {
        std::this_thread::sleep_for(100ms);
        camera.reset();
    });
    // Each of the three attempts would wait a second for its answer; the line that is gone ends them at once.
    const auto start = std::chrono::steady_clock::now();
    std::array<uint8_t, 4> word{};
    const uint32_t length = word.size();
    const std::string log = logWhile(
        700, [&] { EXPECT_FALSE(protocol.readRegister(Sim::SerialCamera::WidthAddress, word.data(), &length)); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
    hangUp.join();
    // The failed range is told once, in the card camera's own words.
    EXPECT_EQ(said(loggedLines(log, "] failed!")),
              std::vector<std::string>{"error readData addr=[0x" + hex(Sim::SerialCamera::WidthAddress) + "] failed!"});
}

TEST_F(CardCamProtocol, APortThatIsSwitchedOffIsNotOpenedAndAnInterruptEndsTheSearch)
{
    writeSettings("[Software/BQX/CameraLink/CLPortConfig/Machine Vision#card1]\nPortEnable = 0\n");
    CCLCardCamProtocol protocol;
    CTLInfo info;
    EXPECT_FALSE(protocol.discoveryDevice(info, "0", "card1"));
    EXPECT_EQ(camera->opens(), 0u);

    camera->setSilent(true);
    CCLCardCamProtocol silent;
    std::thread closer([&] {
        std::this_thread::sleep_for(200ms);
        silent.interrupt();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(silent.connectDevice("0", "card2"));
    // A probe that has begun ends within its attempts; no further rate is tried.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    closer.join();
    EXPECT_EQ(CCLCardCamProtocol::getBaudrateStr(0x10000000), std::string("115200"));
    EXPECT_EQ(CCLCardCamProtocol::getBaudrateStr(0x03), std::string("not match baudrate"));
}

} // namespace

#include "transport/clcard/camera/CardCamDevice.h"

namespace {

TEST_F(CardCamProtocol, ASilentCardCameraIsReportedLostAndBackAndClosesItsPort)
{
    {
        // The first connection finds the rate; the descriptors are counted once the library holds what it keeps.
        CCLCardCamProtocol first;
        ASSERT_TRUE(first.connectDevice("0", "card0 (COM3)"));
    }
    const size_t descriptors = openDescriptors();
    auto device = std::make_unique<CCLCardCamDevice>(
        CTLInfo{{"Vendor", "QXSDK"}, {"Port ID", "0"}, {"Device ID", "card0 (COM3)"}}, nullptr);
    device->setTiming({.retry = 50ms, .pause = 50ms, .timeout = 400ms, .afterConnect = 0ms});
    ASSERT_TRUE(device->setHeartbeatIntervel(100));
    std::mutex mutex;
    std::vector<std::string> states;
    ASSERT_TRUE(device->attachState(ITLDevice::StateProc([&](const std::string& state) {
        const std::lock_guard lock(mutex);
        states.push_back(state);
    })));
    const auto waitFor = [&](size_t count) {
        for (int i = 0; i < 400; ++i) {
            {
                const std::lock_guard lock(mutex);
                if (states.size() >= count)
                    return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    ASSERT_TRUE(device->connect());
    const size_t whileOpen = openDescriptors();
    uint8_t* xml = nullptr;
    uint32_t size = 0;
    Korva::Infra::CString name;
    ASSERT_TRUE(device->downLoadXML(xml, size, name));
    EXPECT_EQ(std::string(name.c_str()).substr(0, 26), "SchemaVersion.1.1@clBoardC");
    uint64_t width = 0;
    uint32_t length = 4;
    EXPECT_TRUE(device->getRegister(Sim::SerialCamera::WidthAddress, &width, length, true));

    camera->setSilent(true);
    ASSERT_TRUE(waitFor(1));
    EXPECT_FALSE(device->isConnected(true));
    EXPECT_FALSE(device->getRegister(Sim::SerialCamera::WidthAddress, &width, length, true));
    camera->setSilent(false);
    ASSERT_TRUE(waitFor(2));
    {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(states, (std::vector<std::string>{"disconnected", "connected"}));
    }
    // Lost and back, the camera is opened again: on a port that was closed first, so nothing leaks.
    EXPECT_FALSE(device->isConnected(true));
    ASSERT_TRUE(device->connect());
    EXPECT_TRUE(device->isConnected(true));
    EXPECT_EQ(openDescriptors(), whileOpen);
    // The pauses of the heartbeat do not hold a disconnection up.
    device->setHeartbeatIntervel(60000);
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(device->disConnect());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    device.reset();
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(CardCamProtocol, AHostileDescriptionSizeOrRegisterLengthIsRefusedAndTheCameraCanBeOpenedAgain)
{
    {
        // The first connection finds the rate; the descriptors are counted once the library holds what it keeps.
        CCLCardCamProtocol first;
        ASSERT_TRUE(first.connectDevice("0", "card0 (COM3)"));
    }
    const size_t descriptors = openDescriptors();
    // The size field of the manifest entry (big-endian u64 at table + 8 + 16).
    constexpr uint64_t SizeHigh = 0x10018, SizeLow = 0x1001C;
    const std::vector<uint8_t> sizeBefore = camera->bytes(SizeHigh, 8);
    const struct {
        uint32_t high, low;
    } sizes[] = {{0, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFC}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.high);
        camera->setU32(SizeHigh, size.high);
        camera->setU32(SizeLow, size.low);
        CCLCardCamDevice device(CTLInfo{{"Vendor", "QXSDK"}, {"Port ID", "0"}, {"Device ID", "card0 (COM3)"}}, nullptr);
        EXPECT_FALSE(device.connect());
        // The failed description read closed the port.
        EXPECT_EQ(openDescriptors(), descriptors);
    }
    camera->setU32(SizeHigh, uint32_t{sizeBefore[0]} << 24 | uint32_t{sizeBefore[1]} << 16 |
                                 uint32_t{sizeBefore[2]} << 8 | sizeBefore[3]);
    camera->setU32(SizeLow, uint32_t{sizeBefore[4]} << 24 | uint32_t{sizeBefore[5]} << 16 |
                                uint32_t{sizeBefore[6]} << 8 | sizeBefore[7]);
    CCLCardCamDevice device(CTLInfo{{"Vendor", "QXSDK"}, {"Port ID", "0"}, {"Device ID", "card0 (COM3)"}}, nullptr);
    ASSERT_TRUE(device.connect());
    uint64_t value = 0;
    for (const uint32_t tooLong : {9u, 16u}) {
        uint32_t length = tooLong;
        EXPECT_FALSE(device.getRegister(Sim::SerialCamera::WidthAddress, &value, length, true)) << tooLong;
        EXPECT_FALSE(device.setRegister(Sim::SerialCamera::WidthAddress, value, length, true)) << tooLong;
    }
    uint32_t eight = 8;
    EXPECT_TRUE(device.getRegister(Sim::SerialCamera::WidthAddress, &value, eight, true));
    ASSERT_TRUE(device.disConnect());
    EXPECT_EQ(openDescriptors(), descriptors);
}

} // namespace
