#include "foundation/utils/ByteReader.h"
#include "platform/Driver.h"
#include "qxsdk/infra/Error.h"
#include "sim/pcie/PcieCamera.h"
#include "support/Environment.h"
#include "support/FramePixels.h"
#include "support/PrintedLines.h"
#include "transport/common/Failure.h"
#include "transport/pcie/PCIeDevice.h"
#include "transport/pcie/PCIeFrameBuffer.h"
#include "transport/pcie/PCIeProtocolAdapter.h"
#include "transport/pcie/PCIeStream.h"
#include "transport/pcie/PCIeSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace Korva::Platform;
using namespace std::chrono_literals;

namespace {

struct PCIeStack : testing::Test {
    PCIeStack() { installDriver(DriverFamily::pcie, Sim::makePcieDriver({camera, other})); }
    ~PCIeStack() override { installDriver(DriverFamily::pcie, nullptr); }

    std::vector<CTLInfo> discover()
    {
        const TLInterfacePtr interface(new CPCIeInterface({{"Port ID", "01"}}));
        EXPECT_TRUE(interface->discoveryDeviceList());
        std::vector<CTLInfo> devices;
        interface->getDeviceList(devices);
        return devices;
    }

    Component::TComPtr<PCIeDevice> connect(const CTLInfo& record)
    {
        Component::TComPtr<PCIeDevice> device(new PCIeDevice(record, nullptr));
        EXPECT_TRUE(device->connect());
        return device;
    }

    /// The writes that reached the camera, as (address, data).
    std::vector<std::pair<uint64_t, Sim::Bytes>> writes() const
    {
        std::vector<std::pair<uint64_t, Sim::Bytes>> found;
        for (const Sim::PciePacket& packet : camera->packets()) {
            if (packet.fromHost && Sim::get16(packet.bytes, 10) == 0x0802)
                found.emplace_back(Sim::getBig(packet.bytes, 16, 8),
                                   Sim::Bytes(packet.bytes.begin() + 24, packet.bytes.end()));
        }
        return found;
    }

    std::shared_ptr<Sim::PcieCamera> camera = std::make_shared<Sim::PcieCamera>();
    std::shared_ptr<Sim::PcieCamera> other = std::make_shared<Sim::PcieCamera>(
        Sim::PcieCameraConfig{.path = "\\\\?\\pci#sim-camera-2", .serialNumber = "PCIE0002"});
};

} // namespace

TEST_F(PCIeStack, DiscoveryListsEachCameraAndOpensAConnectedOneNoMore)
{
    const std::vector<CTLInfo> devices = discover();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].value("Vendor"), "QXSDK");
    EXPECT_EQ(devices[0].value("Model"), "PcieSim");
    EXPECT_EQ(devices[0].value("Serial Number"), "PCIE0001");
    EXPECT_EQ(devices[0].value("User Defined Name"), "pcie");
    EXPECT_EQ(devices[0].value("Device ID"), camera->path());
    EXPECT_EQ(devices[1].value("Serial Number"), "PCIE0002");

    {
        const auto first = connect(devices[0]);
        const auto second = connect(devices[1]);
        const unsigned opens[2] = {camera->opens(), other->opens()};
        const std::vector<CTLInfo> again = discover();
        ASSERT_EQ(again.size(), 2u);
        EXPECT_EQ(again[1].value("Serial Number"), "PCIE0002") << "each path keeps its own record";
        EXPECT_EQ(camera->opens(), opens[0]);
        EXPECT_EQ(other->opens(), opens[1]);
        EXPECT_TRUE(first->disConnect());
    }
    const unsigned opens = camera->opens();
    discover();
    EXPECT_EQ(camera->opens(), opens + 1) << "a closed camera is opened again";
}

TEST_F(PCIeStack, ADiscoveryDuringAConnectWaitsForItAndDoesNotOpenTheCameraBesideIt)
{
    const CTLInfo record = discover().at(0);
    const Component::TComPtr<PCIeDevice> device(new PCIeDevice(record, nullptr));
    // The connect stops at its first packet, with the camera open.
    camera->holdPackets(true);
    std::future<bool> connecting = std::async(std::launch::async, [&] { return device->connect(); });
    std::future<std::vector<CTLInfo>> discovering;
    struct Release {
        Sim::PcieCamera& camera;
        ~Release() { camera.holdPackets(false); }
    } release{*camera};
    ASSERT_TRUE(eventually([&] { return camera->openNow() == 1; }));
    discovering = std::async(std::launch::async, [&] { return discover(); });
    eventually([&] { return camera->openNow() > 1; }, 300ms);
    camera->holdPackets(false);

    EXPECT_TRUE(connecting.get());
    const std::vector<CTLInfo> found = discovering.get();
    EXPECT_EQ(camera->mostOpenAtOnce(), 1u) << "the discovery opened the camera beside the connect";
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].value("Serial Number"), "PCIE0001");
    EXPECT_TRUE(device->disConnect());
}

TEST_F(PCIeStack, TheDescriptionIsNamedByItsIdAndItsSizeIsCheckedBeforeItIsRead)
{
    const CTLInfo record = discover().at(0);
    const auto device = connect(record);
    uint8_t* data = nullptr;
    uint32_t length = 0;
    Infra::CString name;
    ASSERT_TRUE(device->downLoadXML(data, length, name));
    EXPECT_STREQ(name.c_str(), "SchemaVersion.1.1@@XMLVersion.1.2.3.xml");
    EXPECT_NE(std::string_view(reinterpret_cast<const char*>(data), length).find("PcieSim"), std::string_view::npos);
    device->disConnect();

    camera->setBytes(Sim::PcieCamera::ManifestEntry + 16, Sim::Writer().u64(0x200001).take());
    camera->clearPackets();
    Component::TComPtr<PCIeDevice> refused(new PCIeDevice(record, nullptr));
    EXPECT_FALSE(refused->connect());
    for (const Sim::PciePacket& packet : camera->packets()) {
        if (packet.fromHost) {
            EXPECT_LT(Sim::getBig(packet.bytes, 16, 8), Sim::PcieCamera::DescriptionAddress) << "nothing of it read";
        }
    }
    EXPECT_EQ(camera->openNow(), 0u) << "a failed connect leaves the camera closed";
}

TEST_F(PCIeStack, TheDescriptionsIdAndFileComeOnlyIntoRoomEnoughAndOnlyForItsOwnId)
{
    CPCIeProtocolAdapter adapter;
    char id[64] = {};
    uint32_t size = sizeof id;
    EXPECT_EQ(adapter.getXmlIds(id, &size), -10011) << "not open";
    uint32_t fileSize = 16;
    EXPECT_EQ(adapter.getXmlDescription("", nullptr, &fileSize, nullptr), -20103);
    ASSERT_TRUE(adapter.connectDevice(camera->path()));

    // A null buffer is refused before its size is looked at, with a device open.
    uint32_t small = 10;
    EXPECT_EQ(adapter.getXmlIds(nullptr, &small), -10011);
    EXPECT_EQ(small, 10u);
    EXPECT_EQ(adapter.getXmlIds(nullptr, &size), -10011);
    const std::string expected = "SchemaVersion.1.1@@XMLVersion.1.2.3";
    EXPECT_EQ(adapter.getXmlIds(id, &small), -10001);
    EXPECT_EQ(small, expected.size() + 1);
    ASSERT_EQ(adapter.getXmlIds(id, &size), 0);
    EXPECT_EQ(id, expected);
    EXPECT_EQ(size, sizeof id) << "the size of a buffer that was large enough stays";

    std::vector<uint8_t> file(0x200000);
    bool zip = true;
    fileSize = 16;
    EXPECT_EQ(adapter.getXmlDescription(id, file.data(), &fileSize, &zip), PCIE_E_TEXT_TOO_SMALL);
    EXPECT_FALSE(zip) << "a buffer too small still tells whether the file is zipped";
    zip = true;
    const uint32_t needed = fileSize;
    EXPECT_GT(needed, 16u);
    fileSize = static_cast<uint32_t>(file.size());
    EXPECT_EQ(adapter.getXmlDescription("SchemaVersion.1.1@@XMLVersion.1.2.4", file.data(), &fileSize, &zip), -20102);
    EXPECT_EQ(adapter.getXmlDescription(nullptr, file.data(), &fileSize, &zip), -10011);
    ASSERT_EQ(adapter.getXmlDescription(id, file.data(), &fileSize, &zip), 0);
    EXPECT_EQ(fileSize, needed);
    EXPECT_FALSE(zip);
    EXPECT_NE(std::string_view(reinterpret_cast<const char*>(file.data()), fileSize).find("PcieSim"),
              std::string_view::npos);
    EXPECT_TRUE(adapter.disconnectDevice());
}

TEST_F(PCIeStack, RegistersTriggersAndUserData)
{
    const auto device = connect(discover().at(0));
    camera->clearPackets();
    uint32_t length = 9;
    EXPECT_FALSE(device->setRegister(0x51000000, 1, length, true)) << "a register of more than the u64";
    EXPECT_EQ(Infra::getLastError(), TLError::InvalidParameter);

    length = 4;
    EXPECT_TRUE(device->setRegister(0x22110010, 7, length, true));
    EXPECT_TRUE(device->setRegister(0x22111010, 7, length, true));
    EXPECT_EQ(camera->triggers(), (std::vector<int32_t>{1, 0}));
    EXPECT_TRUE(writes().empty()) << "a trigger is no packet";

    std::vector<uint8_t> data(40000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(device->writeUserPrivateData(data.data(), static_cast<uint32_t>(data.size())), 32768u);
    const auto written = writes();
    // 33 pieces of up to 1000 bytes, each in packets of up to 500, and the commit.
    ASSERT_EQ(written.size(), 67u);
    EXPECT_EQ(written[2].first, 0xEFFF4000u + 1000);
    EXPECT_EQ(written[64].first, 0xEFFF4000u + 32000);
    EXPECT_EQ(written[65].second.size(), 268u);
    EXPECT_EQ(written[66], std::pair(uint64_t{0xEFFFFC8C}, Sim::Bytes{1, 0, 0, 0}));
    std::vector<uint8_t> back(2500);
    EXPECT_EQ(device->readUserPrivateData(back.data(), static_cast<uint32_t>(back.size())), 2500u);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));

    const TLStreamPtr stream(new CPCIeStream(0));
    EXPECT_FALSE(device->openStreamChannel(stream, 1));
    EXPECT_EQ(Infra::getLastError(), TLError::OpenStreamChannel);
    EXPECT_TRUE(device->openStreamChannel(stream, 0));
    device->closeStreamChannel(stream);
}

TEST_F(PCIeStack, TheStreamLendsDriverBuffersAndTakesThemBack)
{
    const auto device = connect(discover().at(0));
    const Component::TComPtr<CPCIeStream> stream(new CPCIeStream(0));
    ASSERT_TRUE(device->openStreamChannel(stream, 0));
    const uint32_t payload = camera->config().width * camera->config().height;
    stream->setPayLoadSize(payload);
    {
        const PrintedLines printed;
        EXPECT_FALSE(stream->acquisitionStart(0)) << "no frame buffer queued";
        EXPECT_EQ(Infra::getLastError(), 0x10000001);
        // The driver's refusal goes to the foundation's print log, at its error level.
        EXPECT_THAT(printed.holding("malloc memory fail"),
                    testing::ElementsAre(testing::MatchesRegex("[^\n]* error [^\n]*tid:[0-9]+ malloc memory fail\n")));
    }

    EXPECT_TRUE(stream->setBufferCount(0));
    EXPECT_TRUE(stream->setBufferCount(500));
    std::vector<TLFrameBufferPtr> frames;
    for (int i = 0; i < 3; ++i) {
        frames.emplace_back(new CPCIeFrameBuffer(nullptr));
        ASSERT_TRUE(stream->queueBuffer(frames.back()));
    }
    ASSERT_TRUE(stream->acquisitionStart(0));
    camera->setU32(Sim::PcieCamera::AcquisitionStart, 1);
    camera->setU32(Sim::PcieCamera::AcquisitionStart + 0x200, 1);

    std::vector<TLFrameBufferPtr> out;
    for (int i = 0; i < 3; ++i) {
        TLFrameBufferPtr frame;
        ASSERT_TRUE(stream->getNextBuffer(frame, 2000));
        uint64_t blockId = 0;
        uint8_t* pixels = nullptr;
        uint32_t size = 0;
        uint32_t type = 0;
        ASSERT_TRUE(frame->getBlockId(blockId) && frame->getImageBuffer(pixels) && frame->getImageSize(size));
        EXPECT_TRUE(frame->getPayLoadType(type));
        EXPECT_EQ(type, 1u);
        EXPECT_EQ(size, payload);
        EXPECT_EQ(pixels[size - 1], Sim::PcieCamera::pixel(blockId, size - 1));
        uint32_t chunks = 0;
        EXPECT_FALSE(frame->getChunkCount(chunks));
        out.push_back(frame);
    }
    TLFrameBufferPtr none;
    EXPECT_FALSE(stream->getNextBuffer(none, 50)) << "every frame buffer is out, and every driver buffer";
    for (const TLFrameBufferPtr& frame : out)
        EXPECT_TRUE(stream->queueBuffer(frame));
    TLFrameBufferPtr next;
    EXPECT_TRUE(stream->getNextBuffer(next, 2000)) << "the driver buffers went back";

    GenICam::StreamStatisticsInfo statistics{};
    ASSERT_TRUE(stream->getStatisticsInfo(statistics));
    EXPECT_GE(statistics.compact.imageReceived, 4u);
    EXPECT_TRUE(stream->acquisitionStop());
    device->closeStreamChannel(stream);
}

TEST_F(PCIeStack, AFrameHeldAcrossARestartKeepsItsPixelsAndItsBufferComesBackWhenItGoes)
{
    const auto device = connect(discover().at(0));
    const Component::TComPtr<CPCIeStream> stream(new CPCIeStream(0));
    ASSERT_TRUE(device->openStreamChannel(stream, 0));
    stream->setPayLoadSize(camera->config().width * camera->config().height);
    ASSERT_TRUE(stream->setBufferCount(8));
    // As the core does, each grab queues frame buffers of its own; a held one is not among them.
    const auto grab = [&](int buffers) {
        for (int i = 0; i < buffers; ++i)
            EXPECT_TRUE(stream->queueBuffer(TLFrameBufferPtr(new CPCIeFrameBuffer(nullptr))));
        return stream->acquisitionStart(0);
    };
    camera->setU32(Sim::PcieCamera::AcquisitionStart, 1);
    camera->setU32(Sim::PcieCamera::AcquisitionStart + 0x200, 1);

    // The same ring again, and a ring built anew for another count.
    for (const int next : {3, 4}) {
        ASSERT_TRUE(grab(3));
        TLFrameBufferPtr held;
        ASSERT_TRUE(stream->getNextBuffer(held, 2000));
        const std::vector<uint8_t> before = pixelsOf(held);
        ASSERT_FALSE(before.empty());
        ASSERT_TRUE(stream->acquisitionStop());
        ASSERT_TRUE(grab(next));
        for (int i = 0; i < 8; ++i) {
            TLFrameBufferPtr frame;
            ASSERT_TRUE(stream->getNextBuffer(frame, 2000)) << next << " " << i;
            EXPECT_NE(pixelsOf(frame), before);
            ASSERT_TRUE(stream->queueBuffer(frame));
        }
        EXPECT_EQ(pixelsOf(held), before) << next;

        // Released after its grab, the frame gives its buffer back as it goes: every buffer is the driver's again.
        held = nullptr;
        std::vector<TLFrameBufferPtr> all(next);
        for (TLFrameBufferPtr& frame : all)
            ASSERT_TRUE(stream->getNextBuffer(frame, 2000)) << next;
        ASSERT_TRUE(stream->acquisitionStop());
    }
    device->closeStreamChannel(stream);
}

TEST_F(PCIeStack, ALeaderThatLeavesItsGeometryOutOrLiesGetsTheOtherSourceOrIsDropped)
{
    // 64 x 48 Mono8, 3072 bytes: the leader's width at 32, height at 36, format at 28 and payload size at 56.
    const auto put32 = [](uint8_t* leader, size_t at, uint32_t value) { std::memcpy(leader + at, &value, 4); };
    const auto put64 = [](uint8_t* leader, size_t at, uint64_t value) { std::memcpy(leader + at, &value, 8); };
    struct Case {
        const char* name;
        std::function<void(uint8_t*)> mangle;
        bool delivered;
        uint32_t width, height, size;
        bool incomplete; ///< the status says so: the trailer of a payload that lies about its size is not the driver's
    };
    const Case cases[] = {
        {"as it is", [](uint8_t*) {}, true, 64, 48, 3072, false},
        {"height 0", [&](uint8_t* leader) { put32(leader, 36, 0); }, true, 64, 48, 3072, false},
        {"width 0", [&](uint8_t* leader) { put32(leader, 32, 0); }, true, 64, 48, 3072, false},
        {"size 0", [&](uint8_t* leader) { put64(leader, 56, 0); }, true, 64, 48, 3072, false},
        {"fewer bytes than lines", [&](uint8_t* leader) { put64(leader, 56, 64 * 20 + 5); }, true, 64, 20, 64 * 20,
         true},
        {"more lines than the payload", [&](uint8_t* leader) { put32(leader, 36, 4000); }, true, 64, 48, 3072, true},
        {"size beyond 32 bits", [&](uint8_t* leader) { put64(leader, 56, (uint64_t{1} << 32) + 3072); }, false},
        {"no dimensions", [&](uint8_t* leader) { put32(leader, 32, 0), put32(leader, 36, 0); }, false},
        {"no pixel format", [&](uint8_t* leader) { put32(leader, 28, 0); }, false},
    };
    const auto device = connect(discover().at(0));
    const Component::TComPtr<CPCIeStream> stream(new CPCIeStream(0));
    ASSERT_TRUE(device->openStreamChannel(stream, 0));
    stream->setPayLoadSize(camera->config().width * camera->config().height);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(stream->queueBuffer(TLFrameBufferPtr(new CPCIeFrameBuffer(nullptr))));
    ASSERT_TRUE(stream->acquisitionStart(0));
    camera->setU32(Sim::PcieCamera::AcquisitionStart, 1);
    camera->setU32(Sim::PcieCamera::AcquisitionStart + 0x200, 1);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        camera->setFaults({.mangleLeader = test.mangle});
        TLFrameBufferPtr frame;
        // Frames of the fault before may still wait: the first of the new one is awaited, and those after it taken.
        for (int i = 0; i < 3; ++i) {
            if (stream->getNextBuffer(frame, 200)) {
                ASSERT_TRUE(stream->queueBuffer(frame));
            }
        }
        if (!test.delivered) {
            EXPECT_FALSE(stream->getNextBuffer(frame, 200));
            continue;
        }
        ASSERT_TRUE(stream->getNextBuffer(frame, 2000));
        uint32_t width = 0, height = 0, size = 0;
        uint8_t* pixels = nullptr;
        uint64_t blockId = 0;
        ASSERT_TRUE(frame->getImageWidth(width) && frame->getImageHeight(height) && frame->getImageSize(size) &&
                    frame->getImageBuffer(pixels) && frame->getBlockId(blockId));
        EXPECT_EQ(width, test.width);
        EXPECT_EQ(height, test.height);
        EXPECT_EQ(size, test.size);
        EXPECT_EQ(size, width * height) << "the numbers agree with the bytes";
        EXPECT_EQ(pixels[size - 1], Sim::PcieCamera::pixel(blockId, size - 1));
        uint32_t status = 0;
        ASSERT_TRUE(frame->getFrameStatus(status));
        EXPECT_EQ(status != 0, test.incomplete) << status;
        ASSERT_TRUE(stream->queueBuffer(frame));
    }
    camera->setFaults({});
    // A frame of the last fault may still wait, and is dropped as the fetch takes it: the first sound one is awaited.
    TLFrameBufferPtr frame;
    bool delivered = false;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         !delivered && std::chrono::steady_clock::now() < until;)
        delivered = stream->getNextBuffer(frame, 200);
    EXPECT_TRUE(delivered) << "no buffer was lost";
    EXPECT_TRUE(stream->acquisitionStop());
    device->closeStreamChannel(stream);
}

TEST_F(PCIeStack, ACommandFileSwitchesTheCamerasLogOnAndItsLinesReachIt)
{
    camera = std::make_shared<Sim::PcieCamera>(Sim::PcieCameraConfig{.vendor = "../x"});
    installDriver(DriverFamily::pcie, Sim::makePcieDriver({camera}));
    const auto device = connect(discover().at(0));
    const auto logWrites = [&] {
        std::string sent;
        bool on = false;
        for (const auto& [address, data] : writes()) {
            if (address == 0xD4000500)
                sent.append(data.begin(), data.end());
            if (address == 0xD4000900)
                on = data == Sim::Bytes{1, 0, 0, 0};
        }
        return std::pair(on, sent);
    };
    writeFile(".._x_PCIE0001.txt", "abc\n");
    ASSERT_TRUE(eventually([&] { return logWrites().second.size() >= 12; }));
    EXPECT_EQ(logWrites(), std::pair(true, std::string("abc\n00000000")));
    EXPECT_TRUE(device->disConnect());
    EXPECT_FALSE(logWrites().first) << "switched off at the close";
    std::filesystem::remove(".._x_PCIE0001.txt");
}

TEST_F(PCIeStack, TheAnswerTimeoutIsTheCamerasOwnAndStaysAtItsDefaultWhenItCannotBeRead)
{
    const CTLInfo record = discover().at(0);
    uint16_t timeout = 0;
    {
        const auto device = connect(record);
        EXPECT_TRUE(device->getAnswerTimeout(timeout));
        EXPECT_EQ(timeout, camera->config().responseTimeMs);
    }
    camera->setFaults({.refusedRead = 0x01CC});
    const auto device = connect(record);
    EXPECT_TRUE(device->getAnswerTimeout(timeout));
    EXPECT_EQ(timeout, 300u);
}

TEST_F(PCIeStack, OneStateCallbackAtATime)
{
    const Component::TComPtr<PCIeDevice> device(new PCIeDevice(discover().at(0), nullptr));
    struct Listener {
        void on(const std::string&) {}
    } first, second;
    const ITLDevice::StateProc one(&Listener::on, &first);
    const ITLDevice::StateProc two(&Listener::on, &second);
    EXPECT_TRUE(device->attachState(one));
    EXPECT_TRUE(device->attachState(one)) << "the same again";
    EXPECT_FALSE(device->attachState(two));
    EXPECT_EQ(Infra::getLastError(), TLError::AttachFailed);
    EXPECT_TRUE(device->detachState(one, true));
    EXPECT_TRUE(device->attachState(two));
}

TEST_F(PCIeStack, ASilentCameraIsReportedOnceAndNoLongerProbedButACloseDuringAProbeReportsNothing)
{
    const CTLInfo record = discover().at(0);
    std::atomic<int> lost = 0;
    const ITLDevice::StateProc onState([&](const std::string& state) { lost += state == "disconnected"; });
    {
        const auto device = connect(record);
        device->setTiming({.retry = 50ms, .timeout = 400ms});
        device->setHeartbeatIntervel(100);
        ASSERT_TRUE(device->attachState(onState));
        camera->setSilent(true);
        ASSERT_TRUE(eventually([&] { return lost > 0; }));
        EXPECT_FALSE(device->isConnected(true));
        EXPECT_TRUE(device->isConnected(false));
        camera->clearPackets();
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(camera->packets().empty()) << "a lost camera is not probed";
        EXPECT_EQ(lost, 1);

        camera->setSilent(false);
        ASSERT_TRUE(device->connect()) << "a new connect opens it again";
        EXPECT_TRUE(device->isConnected(true));
        EXPECT_EQ(camera->mostOpenAtOnce(), 1u) << "after it has closed it";
        EXPECT_TRUE(device->disConnect());
    }
    lost = 0;
    const auto device = connect(record);
    device->setTiming({.retry = 50ms, .timeout = 3000ms});
    device->setHeartbeatIntervel(50);
    ASSERT_TRUE(device->attachState(onState));
    camera->setSilent(true);
    std::this_thread::sleep_for(600ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(device->disConnect());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << "within one probe";
    EXPECT_EQ(lost, 0);
}
