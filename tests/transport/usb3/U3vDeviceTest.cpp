#include "transport/usb3/U3vDevice.h"
#include "core/LoggedLines.h"
#include "foundation/utils/ByteReader.h"
#include "qxsdk/infra/Error.h"
#include "sim/usb/U3vCamera.h"
#include "support/Environment.h"
#include "support/LoggedLines.h"
#include "transport/contract/TLErrors.h"
#include "transport/usb3/U3vInterface.h"
#include "transport/usb3/U3vStream.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Korva;
using namespace Korva::KRGenTL;

namespace {

constexpr char place[] = "2-3.1";

/// The camera on a simulated bus, found through its controller's interface as discovery finds it.
class U3vDeviceTest : public testing::Test {
protected:
    U3vDeviceTest()
    {
        Platform::installUsbHost(bus);
        bus->plug(place, camera);
    }
    ~U3vDeviceTest() override
    {
        if (device)
            device->disConnect();
        device = {};
        Platform::installUsbHost(nullptr);
    }

    std::vector<CTLInfo> discover()
    {
        EXPECT_TRUE(interface->discoveryDeviceList());
        std::vector<CTLInfo> devices;
        interface->getDeviceList(devices);
        return devices;
    }

    /// Connects the camera and reads its description, as the camera core does.
    void connect()
    {
        const std::vector<CTLInfo> devices = discover();
        ASSERT_EQ(devices.size(), 1u);
        device = Component::TComPtr<CU3VDevice>(new CU3VDevice(devices[0], interface));
        ASSERT_TRUE(device->connect());
    }

    /// The camera's 64-bit register, written as two 32-bit halves.
    void writeCamera64(uint64_t address, uint64_t value)
    {
        camera->writeRegister(address, static_cast<uint32_t>(value));
        camera->writeRegister(address + 4, static_cast<uint32_t>(value >> 32));
    }

    const std::shared_ptr<Sim::UsbBus> bus = std::make_shared<Sim::UsbBus>();
    const std::shared_ptr<Sim::U3vCamera> camera = std::make_shared<Sim::U3vCamera>(*bus, place);
    // The simulated camera's controller, as the registry describes it.
    const TLInterfacePtr interface {
        new CU3VInterface({{"Description", "xHCI Host Controller#0000:00:14.0"},
                           {"Vendor ID", "0x8086"},
                           {"Device ID", "0xA36D"},
                           {"Subsystem ID", "0x7270"},
                           {"Revision", "16"},
                           {"Speed", "Super"},
                           {"DriverKey", "usb\\0000:00:14.0"},
                           {"Host Controller ID", "0000:00:14.0"}})
    };
    Component::TComPtr<CU3VDevice> device;
};

} // namespace

TEST_F(U3vDeviceTest, IsListedWithItsPortsBelowTheController)
{
    const std::vector<CTLInfo> devices = discover();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].value("USB Port ID"), "3-1") << "the hub ports from the root hub";
    EXPECT_EQ(devices[0].value("Port ID"), "0000:00:14.0-3-1") << "the driver key's tail, then the hub ports";
    EXPECT_EQ(devices[0].value("Interface Name"), "xHCI Host Controller#0000:00:14.0");
    EXPECT_EQ(devices[0].value("Vendor"), "QXSDK");
    EXPECT_EQ(devices[0].value("Serial Number"), "U3V00001");
}

TEST_F(U3vDeviceTest, AShortReadAnswerFailsTheReadAndLeavesTheBufferAlone)
{
    connect();
    uint8_t bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    uint32_t length = sizeof bytes;
    camera->setFaults({.shortReadOnce = true});
    EXPECT_FALSE(device->readMemory(bytes, 0x0004, length));
    EXPECT_EQ(Infra::getLastError(), TLError::Status);
    EXPECT_EQ(bytes[3], 0xAA) << "no gap filled with what was not answered";
    ASSERT_TRUE(device->readMemory(bytes, 0x0004, length));
    EXPECT_EQ(std::string(bytes, bytes + 4), "QXSD");
}

TEST_F(U3vDeviceTest, ARegisterLongerThanItsValueIsRefusedBeforeItIsSent)
{
    connect();
    const size_t sent = camera->requests().size();
    uint64_t value = 0x1122334455667788;
    uint32_t length = 9;
    EXPECT_FALSE(device->getRegister(0x51000000, &value, length, true));
    EXPECT_EQ(Infra::getLastError(), TLError::InvalidParameter);
    EXPECT_EQ(value, 0x1122334455667788u);
    EXPECT_FALSE(device->setRegister(0x51000000, value, length, true));
    EXPECT_EQ(Infra::getLastError(), TLError::InvalidParameter);
    EXPECT_EQ(camera->requests().size(), sent);
    length = 8;
    EXPECT_TRUE(device->getRegister(0x51000000, &value, length, true));
    EXPECT_EQ(static_cast<uint32_t>(value), 64u) << "the width";
}

TEST_F(U3vDeviceTest, ADescriptionSizeOfNothingOrAbove32MiBIsRefused)
{
    connect();
    for (const uint64_t size : {uint64_t{0}, uint64_t{32 << 20} + 1, uint64_t{0xFFFFFFFC}, ~uint64_t{0}}) {
        SCOPED_TRACE(size);
        writeCamera64(Sim::U3vCamera::Manifest + 0x18, size);
        uint8_t* data = nullptr;
        uint32_t length = 1;
        Infra::CString name;
        EXPECT_FALSE(device->downLoadXML(data, length, name));
        EXPECT_EQ(Infra::getLastError(), TLError::Memory);
        EXPECT_EQ(data, nullptr);
        EXPECT_FALSE(device->isConnected(false)) << "not connected without its description";
    }
}

TEST_F(U3vDeviceTest, ConnectingWhileADiscoveryReplacesTheListIsSafe)
{
    // Under the thread sanitizer, an unguarded copy of the list shows here.
    const std::vector<CTLInfo> devices = discover();
    ASSERT_EQ(devices.size(), 1u);
    device = Component::TComPtr<CU3VDevice>(new CU3VDevice(devices[0], interface));
    std::atomic<bool> done = false;
    std::thread discovery([&] {
        while (!done) {
            std::vector<CTLInfo> again;
            interface->discoveryDeviceList();
            interface->getDeviceList(again);
        }
    });
    for (int round = 0; round < 10; ++round) {
        EXPECT_TRUE(device->connect()) << round;
        EXPECT_TRUE(device->disConnect());
    }
    done = true;
    discovery.join();
}

TEST_F(U3vDeviceTest, RefusalsOfTheCameraAndOfTheChannelsCarryTheirCodesAndTexts)
{
    connect();
    uint8_t* data = nullptr;
    uint32_t size = 0;
    Infra::CString name;
    ASSERT_TRUE(device->downLoadXML(data, size, name));
    uint8_t bytes[4] = {};
    uint32_t length = sizeof bytes;
    for (const uint16_t status : {uint16_t{0x8FFF}, uint16_t{0x8123}}) {
        camera->setFaults({.statusOnce = status});
        EXPECT_FALSE(device->readMemory(bytes, 0x0004, length));
        EXPECT_EQ(Infra::getLastError(), TLError::Status) << status;
    }
    const TLStreamPtr stream(new CU3VStream(1));
    EXPECT_FALSE(device->openStreamChannel(stream, 1)) << "the camera has one stream channel";
    EXPECT_EQ(Infra::getLastError(), TLError::OpenStreamChannel);
    ASSERT_TRUE(device->openMessageChannel(0));
    camera->setFaults({.statusOnce = 0x8006});
    EXPECT_FALSE(device->closeMessageChannel(0));
    EXPECT_EQ(Infra::getLastError(), 0x2000000B) << "the code of the message channel";
    const std::string log = readFile("state/qxsdk/qxsdk.log");
    EXPECT_NE(log.find("readMemory(0x4) fail, [Generic Error]"), std::string::npos);
    EXPECT_NE(log.find("not support streamIdx=1"), std::string::npos);
    EXPECT_NE(log.find("Close Message Channel failed"), std::string::npos);
}

TEST_F(U3vDeviceTest, TheMultiRegisterCallsNeedAnOpenCameraAndRefuseANullAddressArrayWithTheirOwnText)
{
    const uint64_t addresses[] = {0x0004};
    uint64_t values[1] = {};
    uint32_t length = 4;
    uint16_t index = 0;
    const auto closed = Component::TComPtr<CU3VDevice>(new CU3VDevice(discover().at(0), interface));
    EXPECT_FALSE(closed->getRegisterMulti(0, addresses, values, length, index, true)) << "not open, even for none";
    EXPECT_FALSE(closed->setRegisterMulti(0, addresses, values, length, index, true));

    connect();
    EXPECT_TRUE(device->getRegisterMulti(0, addresses, values, length, index, true));
    ASSERT_TRUE(device->getRegisterMulti(1, addresses, values, length, index, true));
    Infra::setLastError(0);
    EXPECT_FALSE(device->getRegisterMulti(1, nullptr, values, length, index, true));
    EXPECT_EQ(Infra::getLastError(), TLError::InvalidParameter);
    EXPECT_FALSE(device->setRegisterMulti(1, nullptr, values, length, index, true));
    EXPECT_EQ(std::string(Infra::getErrMsg(TLError::InvalidParameter)).rfind("!regAddress(", 0), 0u)
        << Infra::getErrMsg(TLError::InvalidParameter);
}

TEST_F(U3vDeviceTest, TheDriversNoticesOfLostPacketsImageErrorsAndRestartsAreHandedOnButNotThoseThatClear)
{
    std::vector<uint32_t> pushed;
    U3VStreamBinding binding;
    binding.pushStreamEvent = [&](const structStreamEventInfo& event) {
        EXPECT_EQ(event.kind, structStreamEventInfo::kindFrameError);
        pushed.push_back(event.streamEvent);
    };
    const Component::TComPtr<CU3VStream> stream(new CU3VStream(0));
    stream->bind(std::move(binding));
    for (const uint32_t code : {2u, 3u, 4u, 5u})
        stream->streamNotice(U3VStreamEvent{code, 0, 7, 9});
    EXPECT_EQ(pushed, (std::vector<uint32_t>{3, 4, 5}));
}

TEST(U3vStreamNotices, TheNextFetchTellsTheLastLostPacketOrImageErrorThatNoLaterNoticeCleared)
{
    const struct {
        std::vector<uint32_t> codes;
        std::vector<std::string> said;
    } cases[] = {
        {{3}, {"info Stream notify. SerialNumber=[]"}},
        {{4}, {"error ERROR_IMAGE_ERROR, SerialNumber=[]"}},
        {{6}, {}},
        {{3, 6}, {"info Stream notify. SerialNumber=[]"}},
        {{4, 2}, {}},
        {{3, 5}, {}},
    };
    for (const auto& row : cases) {
        const Component::TComPtr<CU3VStream> stream(new CU3VStream(0));
        stream->bind(U3VStreamBinding());
        for (const uint32_t code : row.codes)
            stream->streamNotice(U3VStreamEvent{code, 0, 7, 9});
        TLFrameBufferPtr frame;
        const std::string log = logWhile(DUzEre::priorityInfo, [&] { EXPECT_FALSE(stream->getNextBuffer(frame, 0)); });
        EXPECT_EQ(said(loggedLines(log, "")), row.said) << testing::PrintToString(row.codes);
    }
}

TEST(U3vStreamEvents, ADeviceHandsOnImageErrorsAndRestartsButNotLostPacketsOrDeliveredFrames)
{
    constexpr uint32_t error = structStreamEventInfo::kindFrameError;
    constexpr uint32_t delivered = structStreamEventInfo::kindFrameDelivered;
    const struct {
        uint32_t kind;
        uint32_t code;
        bool handedOn;
    } cases[] = {
        {error, 4, true},      {error, 5, true},     {error, 3, false}, {error, 1, false},
        {delivered, 1, false}, {delivered, 0, true}, {0, 0, false},     {1, 4, false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(handsOnStreamEvent({row.kind, row.code, 0, 7, 9, 0}), row.handedOn)
            << "kind " << row.kind << ", code " << row.code;
}

TEST_F(U3vDeviceTest, AStreamWithoutAFrameBufferDoesNotStart)
{
    connect();
    const TLStreamPtr stream(new CU3VStream(0));
    ASSERT_TRUE(device->openStreamChannel(stream, 0));
    ASSERT_TRUE(stream->setPayLoadSize(64 * 32));
    Infra::setLastError(0);
    EXPECT_FALSE(stream->acquisitionStart(0)) << "no buffer for the driver to fill";
    EXPECT_EQ(Infra::getLastError(), 0x10000001);
    EXPECT_TRUE(device->closeStreamChannel(stream));
}

TEST_F(U3vDeviceTest, ClosingTheStreamChannelStopsTheChannelThatWasOpened)
{
    camera->writeRegister(Sim::U3vCamera::Sbrm + 0x1C, 2);
    connect();
    const TLStreamPtr stream(new CU3VStream(1));
    ASSERT_TRUE(device->openStreamChannel(stream, 1));
    camera->clearRequests();
    ASSERT_TRUE(device->closeStreamChannel(stream));
    std::vector<uint64_t> written;
    for (const Sim::Bytes& request : camera->requests())
        if (request.size() >= 24 && request[6] == 0x02 && request[7] == 0x08)
            written.push_back(ByteReader(Sim::ByteView(request).subspan(12)).le64());
    // The second channel's map lies one SIRM length (0x40) after the first.
    EXPECT_EQ(written, std::vector<uint64_t>{Sim::U3vCamera::Sirm + 0x40 + 0x04});
}
