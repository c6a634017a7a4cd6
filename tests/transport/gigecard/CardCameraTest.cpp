#include "platform/Driver.h"
#include "qxsdk/component/Component.h"
#include "qxsdk/infra/Error.h"
#include "sim/Picture.h"
#include "sim/Rig.h"
#include "sim/card/Card.h"
#include "sim/firmware/Description.h"
#include "support/Environment.h"
#include "transport/contract/TLDevice.h"
#include "transport/contract/TLInterface.h"
#include "transport/gigecard/camera/CardCamSystem.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace Korva::KRGenTL {
namespace {

using namespace std::chrono_literals;

const Component::ClassID cardCamera("GigECardCamVision");

std::string lastErrorText()
{
    return "last error " + std::to_string(Korva::Infra::getLastError());
}

/// A camera behind the simulated card, found and made as the core does it.
struct CardCamera : testing::Test {
    explicit CardCamera(Sim::CameraConfig config = {}, Sim::LinkConfig link = {})
        : cameraConfig(std::move(config)), simCamera(rig.addCamera(rig.addLink(std::move(link)), cameraConfig))
    {
        Platform::installDriver(Platform::DriverFamily::gigeCard, Sim::makeCardDriver({card}));
        registerGigECardCamFactories();
    }
    ~CardCamera() override { Platform::installDriver(Platform::DriverFamily::gigeCard, nullptr); }

    TLInterfacePtr cardInterface() const
    {
        return Component::getComponentInstance<ITLInterface>(
            CTLInfo{{"Device ID", card->path()}, {"PcieInfo", "4&1a2b&0&0008"}}, cardCamera, "");
    }

    std::vector<CTLInfo> discover() const
    {
        const TLInterfacePtr port = cardInterface();
        EXPECT_TRUE(port->discoveryDeviceList());
        std::vector<CTLInfo> devices;
        port->getDeviceList(devices);
        return devices;
    }

    /// Connected, with the card's address and ports as the capture card's device gives them.
    TLDevicePtr connected()
    {
        const std::vector<CTLInfo> devices = discover();
        if (devices.empty())
            throw std::runtime_error("no camera behind the card");
        TLDevicePtr device =
            Component::getComponentInstance<ITLDevice>(devices.front(), cardInterface(), cardCamera, "");
        uint32_t unused = 0, cardIp = Sim::ipv4(rig.link().hostAddress()), gvcpPort = 0xABCD, gvspPort = 0xBCDE;
        device->syncCaptureCardNetInfo(unused, cardIp, gvcpPort, gvspPort);
        if (!device->connect(accessPermissionControl))
            throw std::runtime_error("connect: " + lastErrorText());
        return device;
    }

    Sim::Rig rig;
    Sim::CameraConfig cameraConfig;
    Sim::Camera& simCamera;
    const std::shared_ptr<Sim::Card> card =
        std::make_shared<Sim::Card>(Sim::CardConfig{}, std::vector<Sim::Link*>{&rig.link()});
};

TEST_F(CardCamera, AreFoundBehindTheirPortsOnce)
{
    const std::vector<CTLInfo> devices = discover();
    ASSERT_EQ(devices.size(), 1u);
    const CTLInfo& camera = devices.front();
    EXPECT_EQ(camera.value("Port ID"), "0");
    EXPECT_EQ(camera.value("Port_STR"), "Port0");
    EXPECT_EQ(camera.value("Negotiate Packet Size"), "9000");
    EXPECT_EQ(camera.value("Device ID"), card->path());
    EXPECT_EQ(camera.value("PcieInfo"), "4&1a2b&0&0008");
    EXPECT_EQ(camera.value(InfoKey::IpAddress), simCamera.address());
    EXPECT_EQ(camera.value(InfoKey::Mac), simCamera.mac());
    EXPECT_EQ(camera.value(InfoKey::IpConfiguration), "Valid");
}

TEST_F(CardCamera, TakeControlAndHandOverTheirDescriptionByteForByte)
{
    const TLDevicePtr device = connected();
    EXPECT_TRUE(simCamera.isControlled());
    uint8_t* data = nullptr;
    uint32_t length = 0;
    Infra::CString name;
    ASSERT_TRUE(device->downLoadXML(data, length, name));
    const Sim::DescriptionFile file = Sim::makeDescriptionFile(cameraConfig);
    EXPECT_EQ(std::string(name.c_str()), file.name);
    ASSERT_EQ(length, file.content.size());
    EXPECT_TRUE(std::equal(data, data + length, file.content.begin()));

    EXPECT_TRUE(device->disConnect());
    EXPECT_TRUE(eventually([&] { return !simCamera.isControlled(); }));
    EXPECT_FALSE(device->disConnect());
}

/// The camera's stream through the card, opened and driven as the core does it.
struct CardGrab {
    CardGrab(CardCamera& fixture, uint32_t buffers = 4)
        : camera(fixture.simCamera), port(fixture.cardInterface()), device(fixture.connected()),
          stream(Component::getComponentInstance<ITLStream>(uint16_t{0}, cardCamera, ""))
    {
        if (!device->openStreamChannel(stream, 0))
            throw std::runtime_error("opening the stream channel: " + lastErrorText());
        const uint32_t size = camera.peek(Sim::Reg::PayloadSize);
        stream->setBufferCount(buffers);
        stream->setPayLoadSize(size);
        for (uint32_t i = 0; i < buffers; ++i) {
            const auto frame = Component::getComponentInstance<ITLFrameBuffer>(port, cardCamera, "");
            if (!stream->syncImageProcessInfo(frame) || !frame->allocDataMem(size) || !stream->queueBuffer(frame))
                throw std::runtime_error("announcing a buffer");
        }
        if (!stream->acquisitionStart(0))
            throw std::runtime_error("starting: " + lastErrorText());
    }
    ~CardGrab() { stream->acquisitionStop(); }

    TLFrameBufferPtr next(uint32_t timeoutMs = 5000) const
    {
        TLFrameBufferPtr frame;
        return stream->getNextBuffer(frame, timeoutMs) ? frame : nullptr;
    }

    Sim::Camera& camera;
    const TLInterfacePtr port;
    const TLDevicePtr device;
    const TLStreamPtr stream;
};

testing::AssertionResult hasPattern(const TLFrameBufferPtr& frame)
{
    uint8_t* pixels = nullptr;
    uint32_t size = 0;
    uint64_t blockId = 0;
    if (!frame || !frame->getImageBuffer(pixels) || !frame->getImageSize(size) || !frame->getBlockId(blockId))
        return testing::AssertionFailure() << "no image";
    if (!Sim::matchesPattern(blockId, pixels, size))
        return testing::AssertionFailure() << "wrong pixels in block " << blockId;
    return testing::AssertionSuccess();
}

TEST_F(CardCamera, StreamThroughTheCardIntoTheQueuedBuffers)
{
    CardGrab grab(*this);
    EXPECT_EQ(simCamera.peek(Sim::Reg::StreamAddress), Sim::ipv4(rig.link().hostAddress()));
    EXPECT_EQ(simCamera.peek(Sim::Reg::StreamPort) & 0xFFFF, 0xBCDEu);
    // Given back, the card's buffers are filled again.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(simCamera.sendFrames(2));
        for (int i = 0; i < 2; ++i) {
            const TLFrameBufferPtr frame = grab.next();
            ASSERT_TRUE(hasPattern(frame));
            EXPECT_TRUE(grab.stream->queueBuffer(frame));
        }
    }
    GenICam::StreamStatisticsInfo statistics{};
    ASSERT_TRUE(grab.stream->getStatisticsInfo(statistics));
    EXPECT_EQ(statistics.compact.imageReceived, 6u);
}

} // namespace
} // namespace Korva::KRGenTL
