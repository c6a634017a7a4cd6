/*
 * Exercises the SDK's USB3 Vision path through the public C interface against a simulated bus and
 * camera. The fixture installs the bus as the USB host; a test plugs a camera in, opens it by the
 * key from the enumeration and steers faults, events and cable pulls on the simulator's side.
 * Pictures are checked against a pattern that depends on block id and offset, and taps on the bus
 * show what crossed the wire. Subscribers are recorder structs passed as the user pointer; they
 * collect under a mutex, and tests poll them until the expected events are there.
 */
#include "platform/UsbHost.h"
#include "qxsdk/iqx.h"
#include "sim/usb/U3vCamera.h"
#include "sim/usb/UsbCapture.h"
#include "support/BlockRun.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr char place[] = "2-3.1";

class UsbCameraTest : public testing::Test {
protected:
    // The bus member exists by now although it is declared below: default member initializers run
    // before this body.
    UsbCameraTest() { Korva::Platform::installUsbHost(bus); }
    ~UsbCameraTest() override
    {
        // Tests that only enumerate leave the handle null. A handle goes before the host it works
        // through.
        if (handle)
            IQX_DestroyHandle(handle);
        Korva::Platform::installUsbHost(nullptr);
    }

    IQX_DeviceInfo enumerateOne()
    {
        IQX_DeviceList list{};
        EXPECT_EQ(IQX_EnumDevices(&list, IQX_INTERFACE_USB3), IQX_OK);
        EXPECT_EQ(list.count, 1u);
        // An empty list gives a zeroed record, so pDevInfo is not read when it holds nothing.
        return list.count ? list.pDevInfo[0] : IQX_DeviceInfo{};
    }

    // Needs the camera plugged in already, as the key comes from the enumeration.
    void open()
    {
        const IQX_DeviceInfo device = enumerateOne();
        ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, device.cameraKey), IQX_OK);
        ASSERT_EQ(IQX_Open(handle), IQX_OK);
    }

    // Declared before camera, whose initializer dereferences it.
    const std::shared_ptr<Sim::UsbBus> bus = std::make_shared<Sim::UsbBus>();
    // Made but not plugged in: each test decides when it appears on the bus, or plugs in another.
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
    EXPECT_STREQ(device.cameraKey, "QXSDK:U3V00001") << "vendor and serial number";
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
    // Read from the simulator itself, so a value that got no further than a cache in the SDK would
    // not pass.
    EXPECT_EQ(camera->readRegister(0x51000000), 96u);
    // The last request must be the write itself: 12 bytes of header, 8 of address, then 4 of data.
    // From byte 20 on stands 96 in little-endian order.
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

TEST_F(UsbCameraTest, ARangeThatRunsPastTheEndOfTheAddressSpaceIsRefusedWhereItWouldWrap)
{
    bus->plug(place, camera);
    open();
    // The first register is where a wrapped write would land; it is compared again after the
    // refusals.
    const uint32_t start = camera->readRegister(0);
    std::vector<uint8_t> bytes(4096, 0xEE);

    // Its pieces after the first would go to the start of the camera's bootstrap registers.
    constexpr uint64_t last16 = UINT64_MAX - 15;
    // Only 16 of the 4096 bytes fit before the end; the other 4080 would wrap round to address 0.
    uint32_t length = 4096;
    EXPECT_NE(IQX_InternalWriteMemory(handle, last16, bytes.data(), &length), IQX_OK);
    EXPECT_NE(IQX_InternalReadMemory(handle, last16, bytes.data(), &length), IQX_OK);
    uint64_t value = 0;
    // From UINT64_MAX - 3 four bytes remain, so a register of 8 bytes overruns by 4.
    length = 8;
    EXPECT_NE(IQX_InternalReadReg(handle, UINT64_MAX - 3, &value, &length), IQX_OK);
    EXPECT_NE(IQX_InternalWriteReg(handle, UINT64_MAX - 3, value, &length), IQX_OK);
    EXPECT_EQ(camera->readRegister(0), start);

    // A range that ends with the address space is a range like any other.
    length = 16;
    // The last byte is at UINT64_MAX itself. Start plus length comes to exactly 0 in 64 bits, so a
    // check that merely looked for a wrapped sum would refuse this range too.
    EXPECT_EQ(IQX_InternalWriteMemory(handle, last16, bytes.data(), &length), IQX_OK);
    EXPECT_EQ(IQX_InternalReadMemory(handle, last16, bytes.data(), &length), IQX_OK);
    EXPECT_EQ(camera->readRegister(UINT64_MAX - 3), 0xEEEEEEEEu);
    length = 4;
    EXPECT_EQ(IQX_InternalReadReg(handle, UINT64_MAX - 3, &value, &length), IQX_OK);
    EXPECT_EQ(value, 0xEEEEEEEEu);
}

TEST_F(UsbCameraTest, ACameraThatMayNotBeOpenedIsListedButDoesNotOpen)
{
    auto locked = std::make_shared<Sim::U3vCamera>(*bus, place, Sim::U3vCameraConfig{.mayOpen = false});
    bus->plug(place, locked);
    const IQX_DeviceInfo device = enumerateOne();
    EXPECT_FALSE(device.cameraInfo.usbCameraInfo.driverInstalled);
    EXPECT_STREQ(device.modelName, "U3vSim") << "named from what the system read";
    // Making the handle needs only the listing, so the refusal comes at the open.
    ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, device.cameraKey), IQX_OK);
    EXPECT_NE(IQX_Open(handle), IQX_OK);
}

namespace {

/// Where the bus put each payload transfer.
struct Landings {
    std::mutex mutex;
    std::set<const uint8_t*> addresses;

    void watch(Sim::UsbBus& bus)
    {
        // Leaders and trailers are shorter than 100 bytes and are passed over; a picture of 2560
        // bytes counts. The address is kept, not the bytes, for comparison with the frame's pData.
        bus.tap([this](const std::string&, uint8_t endpoint, Sim::ByteView data, Korva::Platform::UsbStatus) {
            if (endpoint != Sim::U3vCamera::StreamIn || data.size() < 100)
                return;
            const std::lock_guard lock(mutex);
            addresses.insert(data.data());
        });
    }
    bool has(const uint8_t* address)
    {
        const std::lock_guard lock(mutex);
        return addresses.count(address) != 0;
    }
};

// The pattern depends on the block id, so bytes left from another frame show up as well. The
// caller vouches that pData holds size bytes.
bool isPictureOf(const IQX_Frame& frame, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (frame.pData[i] != Sim::U3vCamera::pixel(frame.frameInfo.blockID, i))
            return false;
    return true;
}

} // namespace

TEST_F(UsbCameraTest, FramesArriveByteExactWhereTheBusPutThem)
{
    Landings landings;
    // Watched before the camera is plugged in, so no transfer of the stream goes unrecorded.
    landings.watch(*bus);
    bus->plug(place, camera);
    open();
    // 80 instead of the default 64 makes the expected size 80 x 32 = 2560 bytes, which a stale
    // payload size would not give.
    ASSERT_EQ(IQX_SetIntFeatureValue(handle, "Width", 80), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    for (int count = 0; count < 5; ++count) {
        IQX_Frame frame{};
        ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK);
        EXPECT_EQ(frame.frameInfo.imageWidth, 80u);
        EXPECT_EQ(frame.frameInfo.imageHeight, 32u);
        EXPECT_EQ(frame.frameInfo.imageSize, 80u * 32);
        EXPECT_TRUE(isPictureOf(frame, 80 * 32)) << "block " << frame.frameInfo.blockID;
        EXPECT_TRUE(landings.has(frame.pData)) << "the application reads the bytes where the USB transfer wrote them";
        ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    }

    // A camera changes its payload size only while it does not stream. It stops with frames that the host never
    // took, and the next acquisition begins with none of them.
    ASSERT_TRUE(eventually([&] { return bus->waiting(place, Sim::U3vCamera::StreamIn) > 0; }));
    // Stopped while the bus still holds data that the host has not taken, the case the restart
    // below must cope with.
    ASSERT_EQ(IQX_StopGrabbing(handle), IQX_OK);
    const std::string log = readFile("state/qxsdk/qxsdk.log");
    EXPECT_NE(log.find("errorImage=[0], lostPacketImage=[0], overrideImage=[0], missingBlock=[0], releaseFrameTimes=["),
              std::string::npos)
        << "the counters at the stop";
    camera->setStreamFaults({.chunks = true});
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    IQX_Frame frame{};
    ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK);
    // Chunks were switched on after the stop, so a count of 1 also shows that this frame is not a
    // leftover. The chunk bytes are not part of imageSize, which stays 2560.
    EXPECT_EQ(frame.frameInfo.chunkCount, 1u);
    EXPECT_TRUE(isPictureOf(frame, 80 * 32));
    EXPECT_EQ(frame.frameInfo.imageSize, 80u * 32);
    ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
}

// A frame that was not whole is a stream event; one handed out whole is not, and neither is the driver's notice of
// lost packets, whose frame fails its fetch instead.
TEST_F(UsbCameraTest, AFrameThatWasNotWholeIsAStreamEventAndOneHandedOutIsNot)
{
    struct Events {
        std::mutex mutex;
        std::vector<uint64_t> blocks;
        int errors = 0;
        // A C function pointer carries no object, so the static method gets its recorder through
        // user.
        static void record(const IQX_SStreamArg* arg, void* user)
        {
            auto& self = *static_cast<Events*>(user);
            const std::lock_guard lock(self.mutex);
            if (arg->streamEventStatus == IQX_STREAM_EVENT_NORMAL)
                self.blocks.push_back(arg->blockID);
            self.errors += arg->streamEventStatus == IQX_STREAM_EVENT_IMAGE_ERROR;
        }
    } events;
    bus->plug(place, camera);
    open();
    ASSERT_EQ(IQX_SubscribeStreamArg(handle, &Events::record, &events), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    for (int count = 0; count < 3; ++count) {
        IQX_Frame frame{};
        ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK);
        ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    }

    camera->setStreamFaults({.noTrailer = true});
    // Keeps fetching and releasing while it waits, so that buffers go back and the stream is not
    // held up. The lock is taken only after the fetch, as the callback needs the same mutex.
    ASSERT_TRUE(eventually([&] {
        IQX_Frame frame{};
        if (IQX_GetFrame(handle, &frame, 200) == IQX_OK)
            IQX_ReleaseFrame(handle, &frame);
        const std::lock_guard lock(events.mutex);
        return events.errors == 1;
    }));
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
    const std::lock_guard lock(events.mutex);
    // The message is built only when the check fails, and then blocks[0] exists.
    EXPECT_TRUE(events.blocks.empty()) << "the first of " << events.blocks.size() << " is block " << events.blocks[0];
}

TEST_F(UsbCameraTest, AfterAShortOrLyingTransferTheNextFrameIsWhole)
{
    bus->plug(place, camera);
    open();
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    for (const auto& faults : {Sim::U3vStreamFaults{.shortFrame = true}, Sim::U3vStreamFaults{.junkFirst = true},
                               Sim::U3vStreamFaults{.noTrailer = true}}) {
        // A changed number shows that the new fault has struck; a comparison with 0 would be
        // satisfied by the previous one.
        const uint64_t before = camera->lastFaultyBlock();
        camera->setStreamFaults(faults);
        ASSERT_TRUE(eventually([&] { return camera->lastFaultyBlock() != before; }));
        const uint64_t faulty = camera->lastFaultyBlock();
        int whole = 0;
        // Frames up to the faulty block may still be queued and are released unchecked. With block
        // 7 faulty, 5 and 6 are skipped, 8 and 9 are compared and the loop ends; 30 bounds it if
        // whole frames stay away.
        for (int count = 0; count < 30 && whole < 2; ++count) {
            IQX_Frame frame{};
            ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK);
            if (frame.frameInfo.blockID > faulty) {
                EXPECT_EQ(frame.frameInfo.imageSize, 64u * 32);
                EXPECT_TRUE(isPictureOf(frame, 64 * 32));
                ++whole;
            }
            ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
        }
        EXPECT_GE(whole, 2);
    }
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
}

TEST_F(UsbCameraTest, AFramesGeometryAgreesWithItsBytesWhateverItsLeaderAndTrailerLeaveOutOrOverstate)
{
    struct Case {
        const char* name;
        // Bits 16 to 23 of a pixel format give its bits a pixel: 0x81080001 has 0x08 there,
        // 0x80000001 has 0, and both frames must still come out at one byte a pixel.
        Sim::U3vStreamFaults faults;
        // What the frame must report, not what the camera was told to claim. A leader width of 48
        // keeps 32 lines, so 1536 bytes; a width of 1000 leaves 2048 / 1000 = 2 whole lines, so
        // 2000 bytes.
        uint32_t width, height, size;
        // Whether frameStatus is 0. A leader height of 64 comes down to 2048 / 64 = 32 lines in
        // both cases that claim it, but the frame is good only where the trailer confirms the 32.
        bool good;
    };
    // The camera sends 64 x 32 Mono8: 2048 bytes.
    const Case cases[] = {
        {"trailer's height 0", {.trailerHeight = 0}, 64, 32, 2048, true},
        {"trailer without a height", {.trailerWithoutHeight = true}, 64, 32, 2048, true},
        {"trailer's height too large", {.trailerHeight = 1000}, 64, 32, 2048, true},
        {"trailer's valid payload size 0", {.trailerValidPayload = 0}, 64, 32, 2048, true},
        {"trailer's valid payload size and height 0",
         {.trailerHeight = 0, .trailerValidPayload = 0},
         64,
         32,
         2048,
         true},
        {"leader's height 0", {.leaderHeight = 0}, 64, 32, 2048, true},
        {"shorter last frame", {.lines = 16}, 64, 16, 1024, true},
        {"leader's height too large, trailer's right", {.leaderHeight = 64}, 64, 32, 2048, true},
        {"leader's height too large, trailer's 0", {.leaderHeight = 64, .trailerHeight = 0}, 64, 32, 2048, false},
        {"both heights 0", {.leaderHeight = 0, .trailerHeight = 0}, 64, 32, 2048, true},
        {"leader's height 0, trailer without a height",
         {.leaderHeight = 0, .trailerWithoutHeight = true},
         64,
         32,
         2048,
         true},
        {"leader's width too small", {.leaderWidth = 48}, 48, 32, 48 * 32, true},
        {"leader's width too large", {.leaderWidth = 1000}, 1000, 2, 2000, false},
        {"a maker's own format, both heights 0",
         {.leaderHeight = 0, .leaderPixelFormat = 0x81080001, .trailerHeight = 0},
         64,
         32,
         2048,
         true},
        {"a maker's own format without a pixel size", {.leaderPixelFormat = 0x80000001}, 64, 32, 2048, true},
    };
    bus->plug(place, camera);
    open();
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    for (const Case& c : cases) {
        camera->setStreamFaults(c.faults);
        // The frame that the camera was making may still have the earlier faults.
        const uint64_t first = camera->framesSent() + 2;
        IQX_Frame frame{};
        for (int count = 0; count < 30; ++count) {
            ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK) << c.name;
            // The break keeps this frame: it is released after the checks below, not here.
            if (frame.frameInfo.blockID >= first)
                break;
            ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
        }
        ASSERT_GE(frame.frameInfo.blockID, first) << c.name;
        EXPECT_EQ(frame.frameInfo.imageWidth, c.width) << c.name;
        EXPECT_EQ(frame.frameInfo.imageHeight, c.height) << c.name;
        EXPECT_EQ(frame.frameInfo.imageSize, c.size) << c.name;
        EXPECT_EQ(frame.frameInfo.frameStatus == 0, c.good) << c.name;
        // Widened first, so the product cannot overflow 32 bits and match by accident.
        EXPECT_EQ(uint64_t{frame.frameInfo.imageWidth} * frame.frameInfo.imageHeight, frame.frameInfo.imageSize)
            << c.name << ": one byte a pixel";
        EXPECT_TRUE(isPictureOf(frame, frame.frameInfo.imageSize)) << c.name;
        ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    }
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
}

namespace {

/// The blocks of the image errors that the stream events told.
struct ImageErrors {
    std::mutex mutex;
    std::vector<uint64_t> blocks;
    static void record(const IQX_SStreamArg* arg, void* user)
    {
        auto& self = *static_cast<ImageErrors*>(user);
        const std::lock_guard lock(self.mutex);
        if (arg->streamEventStatus == IQX_STREAM_EVENT_IMAGE_ERROR)
            self.blocks.push_back(arg->blockID);
    }
    // Lets a test count only the errors from a given block on, leaving out those of an earlier
    // fault. With blocks 4, 8, 9 and first 8 it gives 2.
    size_t from(uint64_t first)
    {
        const std::lock_guard lock(mutex);
        return static_cast<size_t>(std::ranges::count_if(blocks, [&](uint64_t block) { return block >= first; }));
    }
};

} // namespace

TEST_F(UsbCameraTest, AShortFrameIsAnImageErrorEventAndCountedAndNeverHandedOut)
{
    ImageErrors errors;
    bus->plug(place, camera);
    open();
    ASSERT_EQ(IQX_SubscribeStreamArg(handle, &ImageErrors::record, &errors), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    camera->setStreamFaults({.shortFrame = true});
    // 0 means that no fault has struck yet.
    ASSERT_TRUE(eventually([&] { return camera->lastFaultyBlock() != 0; }));
    const uint64_t faulty = camera->lastFaultyBlock();
    uint64_t last = 0;
    // Runs until a block beyond the faulty one arrives: with block 5 short, 4 and then 6 end it,
    // and a 5 in between fails the check. Only a later block proves that the short one was passed
    // over and is not merely late.
    for (int count = 0; count < 30 && last <= faulty; ++count) {
        IQX_Frame frame{};
        ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK);
        last = frame.frameInfo.blockID;
        EXPECT_NE(last, faulty) << "the short frame was handed out";
        ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    }
    // The event comes on its own path and may trail the frame that followed, so it is polled for.
    ASSERT_TRUE(eventually([&] {
        const std::lock_guard lock(errors.mutex);
        return std::ranges::find(errors.blocks, faulty) != errors.blocks.end();
    }));
    IQX_StreamStatisticsInfo statistics{};
    ASSERT_EQ(IQX_GetStatisticsInfo(handle, &statistics), IQX_OK);
    EXPECT_EQ(statistics.cameraType, static_cast<uint32_t>(IQX_CAMERA_USB3));
    EXPECT_EQ(statistics.u3vStatisticsInfo.imageError, 1u);
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
}

TEST_F(UsbCameraTest, AFrameWhoseLinesCannotBeCountedIsAnImageErrorEventAndCountedAndNeverHandedOut)
{
    // The camera sends 64 x 32 Mono8, 2048 bytes, which hold no line of any of these.
    const std::pair<const char*, Sim::U3vStreamFaults> cases[] = {
        {"width 0", {.leaderWidth = 0}},
        {"pixel format 0", {.leaderPixelFormat = 0}},
        {"no whole line", {.leaderWidth = 4096}},
    };
    // Several errors in a row show that the stream keeps running through bad frames, not just past
    // one.
    constexpr size_t errorsEach = 3;
    ImageErrors errors;
    bus->plug(place, camera);
    open();
    ASSERT_EQ(IQX_SubscribeStreamArg(handle, &ImageErrors::record, &errors), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    for (const auto& [name, faults] : cases) {
        SCOPED_TRACE(name);
        camera->setStreamFaults(faults);
        // The frame that the camera was making may still be whole.
        const uint64_t first = camera->framesSent() + 2;
        // The 50 bounds the fetches, including those that bring nothing because the bad frames are
        // withheld. A frame older than first may still come and is released as usual.
        for (int count = 0; count < 50 && errors.from(first) < errorsEach; ++count) {
            IQX_Frame frame{};
            if (IQX_GetFrame(handle, &frame, 100) != IQX_OK)
                continue;
            EXPECT_LT(frame.frameInfo.blockID, first)
                << "handed out as " << frame.frameInfo.imageWidth << " x " << frame.frameInfo.imageHeight << ", "
                << frame.frameInfo.imageSize << " bytes";
            ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
        }
        EXPECT_GE(errors.from(first), errorsEach);

        camera->setStreamFaults({});
        // Counted anew after the fault is cleared, again leaving out the frame in the making.
        const uint64_t whole = camera->framesSent() + 2;
        IQX_Frame frame{};
        for (int count = 0; count < 30; ++count) {
            ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK) << "the stream goes on";
            if (frame.frameInfo.blockID >= whole)
                break;
            ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
        }
        EXPECT_GE(frame.frameInfo.blockID, whole);
        EXPECT_EQ(frame.frameInfo.imageSize, 2048u);
        ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    }
    IQX_StreamStatisticsInfo statistics{};
    ASSERT_EQ(IQX_GetStatisticsInfo(handle, &statistics), IQX_OK);
    // At least 3 x 3 = 9. More is allowed, since bad frames between the checks count too.
    EXPECT_GE(statistics.u3vStatisticsInfo.imageError, errorsEach * std::size(cases));
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
}

namespace {

struct ConnectEvents {
    std::mutex mutex;
    std::vector<uint32_t> events;

    static void record(const IQX_SConnectArg* arg, void* user)
    {
        auto& self = *static_cast<ConnectEvents*>(user);
        const std::lock_guard lock(self.mutex);
        self.events.push_back(arg->event);
    }
    // Gives a copy made under the lock, so callers can compare it while further events arrive.
    std::vector<uint32_t> seen()
    {
        const std::lock_guard lock(mutex);
        return events;
    }
};

/// The processor time that the process spends in `span`.
std::chrono::microseconds processorTimeDuring(std::chrono::milliseconds span)
{
    const auto now = [] {
        timespec time{};
        // This clock adds up the time of all the process's threads, the simulator's included, and
        // stands still while they sleep. A busy thread anywhere shows up, and several together
        // could exceed span.
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
        return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    };
    const auto before = now();
    std::this_thread::sleep_for(span);
    return std::chrono::duration_cast<std::chrono::microseconds>(now() - before);
}

} // namespace

TEST_F(UsbCameraTest, AnUnplugAndAReplugReachTheSubscriber)
{
    bus->plug(place, camera);
    open();
    ConnectEvents connection;
    ASSERT_EQ(IQX_SubscribeConnectArg(handle, &ConnectEvents::record, &connection), IQX_OK);
    bus->unplug(place);
    ASSERT_TRUE(eventually([&] { return connection.seen() == std::vector<uint32_t>{IQX_EVENT_OFFLINE}; }));
    EXPECT_NE(readFile("state/qxsdk/qxsdk.log")
                  .find("notify device offline info, oFrequency=[1], sFrequency=[0], SerialNumber=[U3V00001]"),
              std::string::npos);
    // A new camera object with the default serial number: vendor and serial make the key, so it
    // counts as the same camera though the socket differs.
    bus->plug("2-4", std::make_shared<Sim::U3vCamera>(*bus, "2-4"));
    ASSERT_TRUE(eventually([&] { return connection.seen().size() == 2; })) << "back in another socket";
    EXPECT_EQ(connection.seen().back(), static_cast<uint32_t>(IQX_EVENT_ONLINE));
}

TEST_F(UsbCameraTest, UnpluggedWhileGrabbingItRestsAndGrabsAgainWhenBack)
{
    bus->plug(place, camera);
    open();
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    IQX_Frame frame{};
    ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK);
    ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);

    bus->unplug(place);
    // A frame that was on its way when the cable went may still come, and must be given back.
    ASSERT_TRUE(eventually([&] {
        // The first fetch that fails is taken to mean that nothing is left on its way.
        if (IQX_GetFrame(handle, &frame, 100) != IQX_OK)
            return true;
        IQX_ReleaseFrame(handle, &frame);
        return false;
    }));
    // Nothing spins while the camera is away: one spinning thread would take all of the 500 ms. The margin is for the
    // sanitizers, which make the polls of the device log dear.
    EXPECT_LT(processorTimeDuring(std::chrono::milliseconds(500)), std::chrono::milliseconds(200));

    // A fresh object keeps nothing of the earlier session, so the stream has to be set up from the
    // start, and no IQX_StartGrabbing is called here.
    bus->plug(place, std::make_shared<Sim::U3vCamera>(*bus, place));
    ASSERT_TRUE(eventually([&] { return IQX_GetFrame(handle, &frame, 200) == IQX_OK; }))
        << "grabbing resumes by itself";
    EXPECT_EQ(frame.frameInfo.imageSize, 64u * 32) << "the first frame is whole";
    EXPECT_TRUE(isPictureOf(frame, 64 * 32));
    ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
}

namespace {

// ids and data grow together, so the same index belongs to the same event.
struct MessageEvents {
    std::mutex mutex;
    std::vector<uint16_t> ids;
    std::vector<std::vector<uint8_t>> data;

    static void record(const IQX_SMsgChannelArgEx* arg, void* user)
    {
        auto& self = *static_cast<MessageEvents*>(user);
        const std::lock_guard lock(self.mutex);
        self.ids.push_back(arg->eventID);
        // Copies the bytes out of the argument, so the record does not depend on it after the
        // callback returns.
        self.data.emplace_back(arg->eventData, arg->eventData + arg->eventDataLen);
    }
    std::vector<uint16_t> seen()
    {
        const std::lock_guard lock(mutex);
        return ids;
    }
};

} // namespace

TEST_F(UsbCameraTest, AProtocolAnalyserReadsACaptureOfASessionWithNothingMalformed)
{
    {
        // Opened before the plug so that the set-up traffic is in the capture, and enclosed in
        // this scope so that it is finished before tshark reads the file.
        Sim::UsbCapture capture(*bus, "session.pcap");
        bus->plug(place, camera);
        open();
        ASSERT_EQ(IQX_SetIntFeatureValue(handle, "Width", 96), IQX_OK);
        ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
        for (int count = 0; count < 3; ++count) {
            IQX_Frame frame{};
            ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK);
            ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
        }
        ASSERT_EQ(IQX_StopGrabbing(handle), IQX_OK);
        MessageEvents events;
        ASSERT_EQ(IQX_SubscribeMsgChannelArgEx(handle, &MessageEvents::record, &events), IQX_OK);
        // sendEvent refuses until the host has switched events on, so it is repeated until one is
        // taken; exactly one event must then arrive.
        ASSERT_TRUE(eventually([&] { return camera->sendEvent(0x9001); }));
        ASSERT_TRUE(eventually([&] { return events.seen().size() == 1; }));
        ASSERT_EQ(IQX_Close(handle), IQX_OK);
    }
    // Needs tshark on the path. -n turns name resolution off, and what it writes to stderr is
    // dropped.
    const CommandResult summary = runCommand("tshark -n -r session.pcap 2>/dev/null");
    ASSERT_EQ(summary.status, 0);
    for (const char* expected : {"READMEM_CMD", "READMEM_ACK", "WRITEMEM_CMD", "WRITEMEM_ACK", "EVENT_CMD",
                                 "Stream Leader", "Stream Payload", "Stream Trailer"})
        EXPECT_NE(summary.output.find(expected), std::string::npos) << expected << summary.output.substr(0, 3000);
    // The stream's set-up: the maximum leader size is written into the streaming registers.
    const CommandResult sirm = runCommand("tshark -n -r session.pcap -Y 'u3v.gencp.address == 0x20018' 2>/dev/null");
    EXPECT_NE(sirm.output.find("WRITEMEM_CMD"), std::string::npos) << sirm.output;
    // grep -c prints 0 and exits with 1 when nothing matches, so the output is compared and not
    // the status.
    const CommandResult details = runCommand("tshark -n -r session.pcap -V 2>/dev/null | grep -c -i malformed");
    EXPECT_EQ(details.output, "0\n");
}

TEST_F(UsbCameraTest, FramesOfAVariablePayloadEachHaveTheirOwnSize)
{
    bus->plug(place, camera);
    open();
    ASSERT_EQ(IQX_SetEnumFeatureSymbol(handle, "SequenceMode", "On"), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    std::set<uint32_t> heights;
    for (int count = 0; count < 4; ++count) {
        IQX_Frame frame{};
        ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK);
        // The simulator alternates by block id: odd blocks have 32 lines, 2048 bytes, and even
        // ones 16 lines, 1024 bytes.
        const uint32_t height = frame.frameInfo.blockID % 2 ? 32 : 16;
        EXPECT_EQ(frame.frameInfo.imageHeight, height);
        EXPECT_EQ(frame.frameInfo.imageSize, 64 * height);
        EXPECT_TRUE(isPictureOf(frame, 64 * height));
        heights.insert(frame.frameInfo.imageHeight);
        ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    }
    // Both heights must have been seen; otherwise the test would pass on frames of one parity
    // alone.
    EXPECT_EQ(heights.size(), 2u);
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
}

TEST_F(UsbCameraTest, EventsOfTheEventInterfaceReachTheSubscriber)
{
    bus->plug(place, camera);
    open();
    EXPECT_FALSE(camera->sendEvent(0x9001)) << "no event before the host switches them on";
    MessageEvents events;
    ASSERT_EQ(IQX_SubscribeMsgChannelArgEx(handle, &MessageEvents::record, &events), IQX_OK);
    // Waits for the enable register before sending, since sendEvent would refuse until then.
    ASSERT_TRUE(eventually([&] { return camera->readRegister(Sim::U3vCamera::Eirm) == 1; }));
    ASSERT_TRUE(camera->sendEvent(0x9001));
    ASSERT_TRUE(camera->sendEvent(0x9002, std::vector<uint8_t>{1, 2, 3, 4}));
    ASSERT_TRUE(eventually([&] { return events.seen().size() == 2; }));
    EXPECT_EQ(events.seen(), (std::vector<uint16_t>{0x9001, 0x9002}));
    EXPECT_EQ(events.data.back(), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(IQX_Close(handle), IQX_OK);
    EXPECT_EQ(camera->readRegister(Sim::U3vCamera::Eirm), 0u);
}

namespace {

/// Which cable each frame's leader came over, by block id.
struct Cables {
    std::mutex mutex;
    std::map<uint64_t, std::string> byBlock;

    void watch(Sim::UsbBus& bus)
    {
        bus.tap([this](const std::string& portPath, uint8_t endpoint, Sim::ByteView data, Korva::Platform::UsbStatus) {
            constexpr uint32_t leaderMagic = 0x4C563355;
            // The length is checked first: bytes 0 to 3 hold the magic and 8 to 15 the block id,
            // so 16 must be there.
            if (endpoint != Sim::U3vCamera::StreamIn || data.size() < 16 ||
                (data[0] | data[1] << 8 | data[2] << 16 | uint32_t{data[3]} << 24) != leaderMagic)
                return;
            uint64_t blockId = 0;
            // memcpy because the id need not be aligned in the buffer; it takes the little-endian
            // bytes as they are, which suits a little-endian host.
            std::memcpy(&blockId, data.data() + 8, sizeof blockId);
            const std::lock_guard lock(mutex);
            byBlock[blockId] = portPath;
        });
    }
    std::string of(uint64_t blockId)
    {
        const std::lock_guard lock(mutex);
        // A block whose leader was not seen gives an empty string, which the test's comparison of
        // cable names then rejects.
        return byBlock[blockId];
    }
};

} // namespace

TEST_F(UsbCameraTest, ACameraOfTwoCablesIsListedOnceAndStreamsOverBoth)
{
    constexpr char second[] = "2-3.2";
    Cables cables;
    cables.watch(*bus);
    // Each cable has its own simulated half. The master names the other's socket, and the part
    // after # in the model name is gone from the merged listing.
    const auto master = std::make_shared<Sim::U3vCamera>(
        *bus, place, Sim::U3vCameraConfig{.model = "U3vSim#Master", .secondCable = second});
    const auto aux =
        std::make_shared<Sim::U3vCamera>(*bus, second, Sim::U3vCameraConfig{.model = "U3vSim#Aux", .productId = 2});
    bus->plug(place, master);
    bus->plug(second, aux);
    const IQX_DeviceInfo device = enumerateOne();
    EXPECT_STREQ(device.modelName, "U3vSim") << "the halves merged";
    ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, device.cameraKey), IQX_OK);
    ASSERT_EQ(IQX_Open(handle), IQX_OK);

    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    std::vector<uint64_t> blocks;
    std::set<std::string> over;
    for (int count = 0; count < 10; ++count) {
        IQX_Frame frame{};
        ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK);
        EXPECT_EQ(frame.frameInfo.imageSize, 64u * 32);
        EXPECT_TRUE(isPictureOf(frame, 64 * 32)) << "block " << frame.frameInfo.blockID;
        blocks.push_back(frame.frameInfo.blockID);
        over.insert(cables.of(frame.frameInfo.blockID));
        ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    }
    EXPECT_EQ(over, (std::set<std::string>{place, second})) << "frames came over both cables";
    EXPECT_EQ(missingFromRun(blocks, 8), std::vector<uint64_t>{}) << "and none was lost between them";

    // The second cable pulled out while the camera streams over both: the camera is lost.
    ConnectEvents connection;
    ASSERT_EQ(IQX_SubscribeConnectArg(handle, &ConnectEvents::record, &connection), IQX_OK);
    // The master's cable stays in, yet half a camera counts as gone.
    bus->unplug(second);
    ASSERT_TRUE(eventually([&] { return connection.seen() == std::vector<uint32_t>{IQX_EVENT_OFFLINE}; }));
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
}
