/*
 * Drives the C function tables against a simulated USB3 Vision camera. The fixture installs a
 * simulated bus as the platform's USB host, plugs the camera into it and fetches the system table.
 * The test then reads the camera's enumeration record, discovers its table, and creates the USB
 * camera and interface views from that table, releasing each view after use.
 */
#include "platform/UsbHost.h"
#include "qxsdk/genicam_tables.h"
#include "sim/usb/U3vCamera.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char place[] = "2-3.1";

/// A simulated USB3 Vision camera on a simulated host, reached through the function tables.
class UsbTables : public testing::Test {
protected:
    UsbTables()
    {
        Korva::Platform::installUsbHost(bus);
        bus->plug(place, camera);
        GENICAM_getSystemInstance(&system);
    }

    // Runs before the members are destroyed, so the simulated bus is no longer the installed host
    // when the fixture drops its pointers to it.
    ~UsbTables() override { Korva::Platform::installUsbHost(nullptr); }

    GENICAM_Camera* discover()
    {
        GENICAM_Camera* cameras = nullptr;
        uint32_t count = 0;
        EXPECT_EQ(system->discovery(system, &cameras, &count, GENICAM_INTERFACE_USB3), 0);
        EXPECT_EQ(count, 1u);
        // Callers must test for null: the count check above only records a failure and lets the
        // function go on.
        return count == 1 ? cameras : nullptr;
    }

    // Must stay declared before camera, whose initializer dereferences it. Both exist by the time
    // the constructor body plugs the camera in.
    const std::shared_ptr<Sim::UsbBus> bus = std::make_shared<Sim::UsbBus>();
    const std::shared_ptr<Sim::U3vCamera> camera = std::make_shared<Sim::U3vCamera>(*bus, place);
    GENICAM_System* system = nullptr;
};

std::string text(const char* value)
{
    // A std::string must not be built from a null pointer, so a missing answer becomes a readable
    // mismatch instead.
    return value ? value : "(null)";
}

} // namespace

TEST_F(UsbTables, TheRecordsAndViewsAnswerForTheCamera)
{
    GENICAM_DeviceInfo* records = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(system->enumDevicesInfo(system, &records, &count, GENICAM_INTERFACE_USB3), 0);
    ASSERT_EQ(count, 1u);
    const GENICAM_DeviceInfo& record = records[0];
    EXPECT_EQ(record.cameraType, static_cast<uint32_t>(GENICAM_CAMERA_USB3));
    EXPECT_STREQ(record.serialNumber, "U3V00001");
    EXPECT_STREQ(record.modelName, "U3vSim");
    EXPECT_STREQ(record.deviceSpecificInfo.usbInfo.speed, "Super");
    EXPECT_STREQ(record.deviceSpecificInfo.usbInfo.maxPower, "896 mA");
    EXPECT_STREQ(record.deviceSpecificInfo.usbInfo.familyName, "Simulated");
    EXPECT_EQ(record.deviceSpecificInfo.usbInfo.isDriverInstalled, 1u);

    GENICAM_Camera* table = discover();
    ASSERT_NE(table, nullptr);
    GENICAM_UsbCameraInfo cameraInfo = {table};
    GENICAM_UsbCamera* usb = nullptr;
    ASSERT_EQ(GENICAM_createUsbCamera(&cameraInfo, &usb), 0);
    const char* speed = usb->getSpeed(usb);
    EXPECT_EQ(text(speed), "Super");
    // Compares pointers, not text: a repeated call hands out the same string.
    EXPECT_EQ(usb->getSpeed(usb), speed);
    EXPECT_EQ(text(usb->getGenCPVersion(usb)), "1.00");
    EXPECT_EQ(text(usb->getFamilyName(usb)), "Simulated");
    // The view answers 0 for the camera whose record holds 1 in its field of the same name; -1 is
    // its answer to a null table.
    EXPECT_EQ(usb->isDriverInstalled(usb), 0);
    EXPECT_EQ(usb->isDriverInstalled(nullptr), -1);
    EXPECT_EQ(usb->getSpeed(nullptr), nullptr);
    EXPECT_EQ(usb->release(usb), 0);

    GENICAM_UsbInterfaceInfo hostInfo = {table};
    GENICAM_UsbInterface* host = nullptr;
    ASSERT_EQ(GENICAM_createUsbInterface(&hostInfo, &host), 0);
    EXPECT_NE(host->getDescription(host), nullptr);
    EXPECT_EQ(host->release(host), 0);

    // The camera has no GigE Vision view; nor is it found by an address.
    GENICAM_GigECameraInfo gigeInfo = {table};
    GENICAM_GigECamera* gige = nullptr;
    EXPECT_EQ(GENICAM_createGigECamera(&gigeInfo, &gige), -1);
    EXPECT_EQ(system->getCameraByIP(system, "0.0.0.0"), nullptr);
    // The lookup by key must return the very table that discovery handed out, not an equal copy.
    EXPECT_EQ(system->getCamera(system, table->getKey(table)), table);
}
