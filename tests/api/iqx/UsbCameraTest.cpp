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
