/*
 * Drives the serial camera stack against simulated hardware: a fixture's camera for discovery and
 * connect, and a simulated card for streaming. Discovery fills a list that the caller then
 * fetches, and it takes the entry of a connected port from the shared camera map instead of
 * talking to the camera. The stream test needs a fixed order: driver installed, card opened,
 * handle given to the stream, buffers queued, acquisition started, and the reverse at the end. The
 * camera map and the installed driver outlive a test, so the tests that set them directly also
 * clear them.
 */
#include "transport/clcard/camera/CardCamStack.h"
#include "platform/Driver.h"
#include "qxsdk/infra/Error.h"
#include "sim/clcard/ClCard.h"
#include "support/PrintedLines.h"
#include "transport/clcard/camera/CardCamDevice.h"
#include "transport/clcard/camera/CardCamTools.h"
#include "transport/common/SerialFixture.h"

#include <gmock/gmock.h>

#include <cstring>
#include <thread>

using namespace Korva::KRGenTL;
using namespace Korva::Platform;
using namespace std::chrono_literals;

namespace {

using CardCamInterface = SerialFixture;

TEST_F(CardCamInterface, ListsTheCameraOnItsPortOnceAndLeavesAConnectedPortAlone)
{
    EXPECT_EQ(CCLCardCamInterface::comNameOf("QX Virtual Serial (COM12)"), "COM12");
    EXPECT_EQ(CCLCardCamInterface::comNameOf("cam0"), "");
    const std::string deviceId = "QX Virtual Serial (COM3)";
    CCLCardCamInterface port(CTLInfo{{"Device ID", deviceId}, {"Port ID", "0"}});
    EXPECT_EQ(port.getName(), deviceId);
    // The second round shows that a discovery replaces the list: appending would give two devices.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(port.discoveryDeviceList());
        std::vector<CTLInfo> devices;
        port.getDeviceList(devices);
        ASSERT_EQ(devices.size(), 1u);
        const auto& entries = devices[0].entries();
        ASSERT_GE(entries.size(), 9u);
        // The port's own three entries are counted from the end, because they follow those read
        // from the camera, however many these are.
        EXPECT_EQ(entries[entries.size() - 3], (CTLInfo::Entry{"Com_STR", "COM3"}));
        EXPECT_EQ(entries[entries.size() - 2], (CTLInfo::Entry{"Port ID", "0"}));
        EXPECT_EQ(entries[entries.size() - 1], (CTLInfo::Entry{"Device ID", deviceId}));
        EXPECT_EQ(devices[0].value("Model"), "SerialCam");
    }
    // A record in the map marks the port as connected. Discovery must then list this record and
    // send the camera nothing, which the unchanged command count shows.
    CCLCardCamTools::getInstance().cameraMapInsert(deviceId, CTLInfo{{"Vendor", "kept"}});
    const size_t commands = camera->commands().size();
    ASSERT_TRUE(port.discoveryDeviceList());
    std::vector<CTLInfo> devices;
    port.getDeviceList(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].value("Vendor"), "kept");
    EXPECT_EQ(camera->commands().size(), commands);
    // The map is a singleton; a record left here would make later discoveries skip the probe of
    // COM3.
    CCLCardCamTools::getInstance().cameraMapRemove(deviceId);
}

// A discovery that is probing a port, here still looking for the camera's rate, has it open; a connect that comes
// meanwhile waits for it rather than finding the port taken, and the discovery does not probe a connected port.
TEST_F(CardCamInterface, AConnectWaitsForTheProbeOfItsPort)
{
    const std::string deviceId = "QX Virtual Serial (COM9)"; // of no other test, so that its rate is not known
    CCLCardCamInterface port(CTLInfo{{"Device ID", deviceId}, {"Port ID", "0"}});
    const size_t opens = camera->opens();
    std::jthread discovery([&] { EXPECT_TRUE(port.discoveryDeviceList()); });
    // Connecting before the discovery has opened the port would not test the wait, so the test
    // holds until the open count rises.
    ASSERT_TRUE(eventually([&] { return camera->opens() > opens; }));
    CCLCardCamDevice device(CTLInfo{{"Vendor", "QXSDK"}, {"Port ID", "0"}, {"Device ID", deviceId}}, nullptr);
    EXPECT_TRUE(device.connect());
    discovery.join();

    // Taken after the join, when the probe can add no more opens; a higher count below could then
    // come only from the second discovery.
    const size_t probed = camera->opens();
    ASSERT_TRUE(port.discoveryDeviceList());
    std::vector<CTLInfo> devices;
    port.getDeviceList(devices);
    ASSERT_EQ(devices.size(), 1u);
    CTLInfo connected;
    device.getInformation(connected);
    EXPECT_EQ(devices[0], connected);
    EXPECT_EQ(camera->opens(), probed);
    EXPECT_TRUE(device.disConnect());
}

TEST(CardCamStream, TakesFramesFromTheCardAndGivesBackWhatItRefuses)
{
    const auto card = std::make_shared<Sim::ClCard>();
    installDriver(DriverFamily::clCard, Sim::makeClCardDriver({card}));
    CLCardOpenInfo info{};
    std::strcpy(info.devicePath, card->path().c_str());
    PCIE_CL_HANDLE handle = 0;
    ASSERT_EQ(PCIE_CL_openDevice(&info, &handle), PCIE_CL_OK);
    CCLCardCamDevice device(CTLInfo{}, nullptr);
    const TLStreamPtr stream(new CCLCardCamStream(0));
    auto& cardStream = dynamic_cast<CCLCardCamStream&>(*stream);
    cardStream.setDevice(&device);
    cardStream.setHandle(handle);
    CCLCardCamFrameBuffer fresh;
    // A value other than zero, so that the zero written by getChunkCount is seen.
    uint32_t value = 7;
    EXPECT_FALSE(fresh.getImageWidth(value));
    EXPECT_FALSE(fresh.getImageHeight(value));
    EXPECT_TRUE(fresh.getChunkCount(value));
    EXPECT_EQ(value, 0u);
    Korva::GenICam::StreamStatisticsInfo statistics{};
    EXPECT_FALSE(stream->getStatisticsInfo(statistics));
    // The payload is 512 bytes, the size of the frame delivered below.
    ASSERT_TRUE(stream->setPayLoadSize(64 * 8));
    EXPECT_FALSE(stream->queueBuffer(TLFrameBufferPtr()));
    {
        const PrintedLines printed;
        EXPECT_FALSE(stream->acquisitionStart(0)) << "no frame buffer queued";
        EXPECT_EQ(Korva::Infra::getLastError(), 0x10000001);
        // The driver's refusal goes to the foundation's print log, at its error level.
        EXPECT_THAT(printed.holding("malloc memory fail"),
                    testing::ElementsAre(testing::MatchesRegex("[^\n]* error [^\n]*tid:[0-9]+ malloc memory fail\n")));
    }
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(stream->queueBuffer(TLFrameBufferPtr(new CCLCardCamFrameBuffer())));
    ASSERT_TRUE(stream->acquisitionStart(0));
    // Lowered to 511 while running, so each 512-byte frame is one byte too large.
    ASSERT_TRUE(stream->setPayLoadSize(64 * 8 - 1));

    // Too large for the payload: given back, so that both driver buffers stay in use.
    TLFrameBufferPtr frame;
    // Three refusals with two buffers: if refused frames were kept, none would be left for the
    // fourth trigger, whose frame must arrive.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(PCIE_CL_softTrigger(handle, 1), PCIE_CL_OK);
        EXPECT_FALSE(stream->getNextBuffer(frame, 1000));
    }
    ASSERT_TRUE(stream->setPayLoadSize(64 * 8));
    ASSERT_EQ(PCIE_CL_softTrigger(handle, 1), PCIE_CL_OK);
    ASSERT_TRUE(stream->getNextBuffer(frame, 1000));
    uint8_t* pixels = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(frame->getImageBuffer(pixels) && frame->getImageSize(size));
    ASSERT_EQ(size, 512u);
    // Frames 0, 1 and 2 were refused, so the delivered one has index 3, and its pixels prove that
    // no refused frame is handed out late.
    for (size_t i = 0; i < size; ++i)
        ASSERT_EQ(pixels[i], Sim::ClCard::pixel(i, 3)) << i;
    EXPECT_TRUE(stream->getStatisticsInfo(statistics));
    ASSERT_TRUE(stream->queueBuffer(frame));
    uint32_t count = 0;
    ASSERT_TRUE(stream->getRecommendBufferCount(count));
    EXPECT_EQ(count, 200u);
    // Acquisition stops while the handle is still open; the driver is taken out last, after the
    // call that closes the card through it.
    ASSERT_TRUE(stream->acquisitionStop());
    PCIE_CL_closeDevice(handle);
    installDriver(DriverFamily::clCard, nullptr);
}

} // namespace
