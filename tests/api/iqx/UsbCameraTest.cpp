#include "platform/UsbHost.h"
#include "qxsdk/iqx.h"
#include "sim/usb/U3vCamera.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr char place[] = "2-3.1";

class UsbCameraTest : public testing::Test {
protected:
    UsbCameraTest() { Korva::Platform::installUsbHost(bus); }
    ~UsbCameraTest() override
    {
        if (handle)
            IQX_DestroyHandle(handle);
        Korva::Platform::installUsbHost(nullptr);
    }

    IQX_DeviceInfo enumerateOne()
    {
        IQX_DeviceList list{};
        EXPECT_EQ(IQX_EnumDevices(&list, IQX_INTERFACE_USB3), IQX_OK);
        EXPECT_EQ(list.count, 1u);
        return list.count ? list.pDevInfo[0] : IQX_DeviceInfo{};
    }

    void open()
    {
        const IQX_DeviceInfo device = enumerateOne();
        ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, device.cameraKey), IQX_OK);
        ASSERT_EQ(IQX_Open(handle), IQX_OK);
    }

    const std::shared_ptr<Sim::UsbBus> bus = std::make_shared<Sim::UsbBus>();
    const std::shared_ptr<Sim::U3vCamera> camera = std::make_shared<Sim::U3vCamera>(*bus, place);
    IQX_HANDLE handle = nullptr;
};

} // namespace

TEST_F(UsbCameraTest, IsListedWithWhatItSaysOfItselfAndItsPort)
{
    IQX_DeviceList list{};
    ASSERT_EQ(IQX_EnumDevices(&list, IQX_INTERFACE_USB3), IQX_OK);
    EXPECT_EQ(list.count, 0u) << "no USB: an empty list";

    bus->plug(place, camera);
    const IQX_DeviceInfo device = enumerateOne();
    EXPECT_EQ(device.cameraType, static_cast<uint32_t>(IQX_CAMERA_USB3));
    EXPECT_STREQ(device.serialNumber, "U3V00001");
    EXPECT_STREQ(device.vendorName, "QXSDK");
    EXPECT_STREQ(device.modelName, "U3vSim");
    EXPECT_STREQ(device.cameraInfo.usbCameraInfo.speed, "Super");
    EXPECT_STREQ(device.cameraInfo.usbCameraInfo.maxPower, "896 mA");
    EXPECT_STREQ(device.cameraInfo.usbCameraInfo.genCPVersion, "1.00");
    EXPECT_TRUE(device.cameraInfo.usbCameraInfo.driverInstalled);
    EXPECT_STREQ(device.interfaceInfo.usbInterfaceInfo.usbPortId, "3-1");
    const std::string key = device.cameraKey;

    // Unplugged and plugged back into the same socket: the same key.
    bus->unplug(place);
    bus->plug(place, camera);
    EXPECT_EQ(std::string(enumerateOne().cameraKey), key);
}

TEST_F(UsbCameraTest, IsOpenedAndEachKindOfFeatureIsReadAndWritten)
{
    bus->plug(place, camera);
    open();
    int64_t width = 0;
    ASSERT_EQ(IQX_GetIntFeatureValue(handle, "Width", &width), IQX_OK);
    EXPECT_EQ(width, 64);
    ASSERT_EQ(IQX_SetIntFeatureValue(handle, "Width", 96), IQX_OK);
    EXPECT_EQ(camera->readRegister(0x51000000), 96u);
    const auto request = camera->requests().back();
    ASSERT_EQ(request.size(), 24u) << "a WRITEMEM of 4 bytes";
    EXPECT_EQ(std::vector<uint8_t>(request.begin() + 20, request.end()), (std::vector<uint8_t>{96, 0, 0, 0}));

    ASSERT_EQ(IQX_SetDoubleFeatureValue(handle, "ExposureTime", 1250.5), IQX_OK);
    double exposure = 0;
    ASSERT_EQ(IQX_GetDoubleFeatureValue(handle, "ExposureTime", &exposure), IQX_OK);
    EXPECT_FLOAT_EQ(exposure, 1250.5);

    ASSERT_EQ(IQX_SetBoolFeatureValue(handle, "ReverseX", true), IQX_OK);
    EXPECT_EQ(camera->readRegister(0x51000014), 1u);

    ASSERT_EQ(IQX_SetStringFeatureValue(handle, "DeviceUserID", "line 4"), IQX_OK);
    IQX_Text name = {};
    ASSERT_EQ(IQX_GetStringFeatureValue(handle, "DeviceUserID", name), IQX_OK);
    EXPECT_STREQ(name, "line 4");

    IQX_Text format = {};
    ASSERT_EQ(IQX_GetEnumFeatureSymbol(handle, "PixelFormat", format), IQX_OK);
    EXPECT_STREQ(format, "Mono8");
    ASSERT_EQ(IQX_SetEnumFeatureSymbol(handle, "PixelFormat", "Mono16"), IQX_OK);
    EXPECT_EQ(camera->readRegister(0x51000008), 0x01100007u);

    ASSERT_EQ(IQX_ExecuteCommandFeature(handle, "AcquisitionStart"), IQX_OK);
    EXPECT_EQ(camera->readRegister(0x51000100), 1u);
    EXPECT_EQ(IQX_Close(handle), IQX_OK);
}

TEST_F(UsbCameraTest, ACameraThatMayNotBeOpenedIsListedButDoesNotOpen)
{
    auto locked = std::make_shared<Sim::U3vCamera>(*bus, place, Sim::U3vCameraConfig{.mayOpen = false});
    bus->plug(place, locked);
    const IQX_DeviceInfo device = enumerateOne();
    EXPECT_FALSE(device.cameraInfo.usbCameraInfo.driverInstalled);
    EXPECT_STREQ(device.modelName, "U3vSim") << "named from what the system read";
    ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, device.cameraKey), IQX_OK);
    EXPECT_NE(IQX_Open(handle), IQX_OK);
}
