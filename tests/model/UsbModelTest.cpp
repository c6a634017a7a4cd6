#include "platform/UsbHost.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/genicam/UsbCamera.h"
#include "sim/usb/U3vCamera.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

using namespace Korva::GenICam;

namespace {

constexpr char place[] = "1-2";

} // namespace

TEST(UsbModel, TheClassesFindOpenSetAndGrabAUsb3VisionCamera)
{
    const auto bus = std::make_shared<Sim::UsbBus>();
    Korva::Platform::installUsbHost(bus);
    const auto simulated = std::make_shared<Sim::U3vCamera>(*bus, place);
    bus->plug(place, simulated);

    CSystem& system = CSystem::getInstance();
    CSystem::CameraList cameras;
    ASSERT_TRUE(system.discovery(cameras, CSystem::typeUsb3));
    ASSERT_EQ(cameras.size(), 1u);
    ICameraPtr camera = cameras[0];
    EXPECT_EQ(camera->getType(), ICamera::typeU3v);
    EXPECT_STREQ(camera->getSerialNumber(), "U3V00001");
    ASSERT_TRUE(camera->connect());

    CIntNode width = system.createImageFormatControl(camera)->width();
    int64_t value = 0;
    ASSERT_TRUE(width.setValue(72) && width.getValue(value));
    EXPECT_EQ(value, 72);
    EXPECT_EQ(simulated->readRegister(0x51000000), 72u);

    {
        const IStreamSourcePtr stream = system.createStreamSource(camera);
        ASSERT_TRUE(stream->startGrabbing());
        CFrame frame;
        ASSERT_TRUE(stream->getFrame(frame, 5000));
        ASSERT_EQ(frame.getImageSize(), 72u * 32);
        const auto* pixels = static_cast<const uint8_t*>(frame.getImage());
        for (size_t i = 0; i < 72 * 32; ++i)
            ASSERT_EQ(pixels[i], Sim::U3vCamera::pixel(frame.getBlockId(), i)) << i;
        EXPECT_TRUE(stream->stopGrabbing());
    }
    EXPECT_TRUE(camera->disConnect());
    Korva::Platform::installUsbHost(nullptr);
}
