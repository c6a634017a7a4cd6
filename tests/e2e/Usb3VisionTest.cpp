// The simulated USB3 Vision camera, reached through the shared library and the system's libusb interface alone: the
// test program links the simulated libusb, which the library then takes for the system's.

#include "e2e/IqxFixture.h"
#include "e2e/ReturnIntoAnotherOpen.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx.h"
#include "sim/libusb/SimLibusb.h"
#include "support/BlockRun.h"
#include "support/Environment.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Korva::GenICam;

namespace {

// The sysfs name of the device: bus 2, then port 3 of the root hub and port 1 of the hub behind
// it. The library reports only the port part, as "3-1".
constexpr char place[] = "2-3.1";

// Compares each byte with the one the simulator computes from the block ID and the offset, so a
// frame of the right size that holds another block's bytes is told apart as well.
bool isPicture(const IQX_Frame& frame, size_t size)
{
    // Checked first, because the loop below reads `size` bytes from pData whatever the frame says
    // it holds.
    if (frame.frameInfo.imageSize != size)
        return false;
    for (size_t i = 0; i < size; ++i)
        if (frame.pData[i] != qxsim_usb_pixel(frame.frameInfo.blockID, i))
            return false;
    return true;
}

class Usb3Vision : public testing::Test {
protected:
    // Runs after the destructor of a derived fixture and after the test body, also when an ASSERT
    // ended that early. The handle goes before the camera it was opened on.
    ~Usb3Vision() override
    {
        // Null when the test never got as far as a handle, or destroyed it itself and left null
        // behind through std::exchange.
        if (handle)
            IQX_DestroyHandle(handle);
        qxsim_usb_unplug_all();
        // The switch belongs to the simulator and not to this fixture, so the tests that turn
        // hot-plug off would otherwise leave it off for the next test in the same process.
        qxsim_usb_hotplug(1);
    }

    // Static, so that a test can call it from another thread without the fixture. A failed
    // enumeration is recorded, and whatever the zeroed list then holds is still returned.
    static IQX_DeviceList listUsb()
    {
        IQX_DeviceList list{};
        EXPECT_EQ(IQX_EnumDevices(&list, IQX_INTERFACE_USB3), IQX_OK);
        return list;
    }

    // Needs exactly one listed camera and no handle in `handle`, which is overwritten. A failed
    // ASSERT leaves only this function: the caller goes on unless it wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    void open()
    {
        const IQX_DeviceList list = listUsb();
        ASSERT_EQ(list.count, 1u);
        ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, list.pDevInfo[0].cameraKey), IQX_OK);
        ASSERT_EQ(IQX_Open(handle), IQX_OK);
    }

    // Asks the simulator and not the library, so it shows what really arrived in the camera. A
    // failed read is recorded and gives 0, so an expected 0 counts only together with that check.
    static uint32_t cameraRegister(uint64_t address)
    {
        uint32_t value = 0;
        EXPECT_EQ(qxsim_usb_read_register(place, address, &value), 0);
        return value;
    }

    /// Grabs, pulls the camera out until `gone`, and plugs it back: the grab goes on by itself, with a whole frame.
    void grabAcrossAReplug(const std::function<bool()>& gone)
    {
        // Plugged in only here, so a caller can choose the hot-plug mode beforehand.
        ASSERT_EQ(qxsim_usb_plug(place, nullptr), 0);
        open();
        ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
        IQX_Frame frame{};
        // One frame before the unplug proves that the stream was running, so that the later frame
        // is a resumption and not a late first start.
        ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK);
        ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
        ASSERT_EQ(qxsim_usb_unplug(place), 0);
        ASSERT_TRUE(eventually(gone)) << "told as gone";
        ASSERT_EQ(qxsim_usb_replug(place), 0);
        // Each try waits up to 200 ms, and the try that succeeds leaves its frame in `frame`. That
        // is the frame checked and released below.
        ASSERT_TRUE(eventually([&] { return IQX_GetFrame(handle, &frame, 200) == IQX_OK; }))
            << "grabbing resumes by itself";
        // The default picture is 64 pixels wide and 32 high at one byte each, so 2048 bytes.
        EXPECT_TRUE(isPicture(frame, 64 * 32)) << "the first frame after the replug is whole";
        ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
        EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
    }

    IQX_HANDLE handle = nullptr;
};

} // namespace

TEST_F(Usb3Vision, IsListedOpenedSetAndGrabbedByteExact)
{
    EXPECT_EQ(listUsb().count, 0u) << "nothing plugged: an empty list";
    ASSERT_EQ(qxsim_usb_plug(place, nullptr), 0);
    const IQX_DeviceList list = listUsb();
    ASSERT_EQ(list.count, 1u);
    const IQX_DeviceInfo& device = list.pDevInfo[0];
    EXPECT_EQ(device.cameraType, static_cast<uint32_t>(IQX_CAMERA_USB3));
    EXPECT_STREQ(device.serialNumber, "U3V00001");
    EXPECT_STREQ(device.modelName, "U3vSim");
    EXPECT_STREQ(device.cameraInfo.usbCameraInfo.speed, "Super");
    EXPECT_TRUE(device.cameraInfo.usbCameraInfo.driverInstalled);
    EXPECT_STREQ(device.cameraInfo.usbCameraInfo.maxPower, "896 mA") << "from the configuration descriptor";
    EXPECT_STREQ(device.cameraInfo.usbCameraInfo.genCPVersion, "1.00");
    // Derived from the place "2-3.1": the bus number 2 is dropped, and the ports 3 and 1 are
    // joined by a dash.
    EXPECT_STREQ(device.interfaceInfo.usbInterfaceInfo.usbPortId, "3-1") << "the hub ports";

    open();
    ASSERT_EQ(IQX_SetIntFeatureValue(handle, "Width", 96), IQX_OK);
    // Read at the camera, past the library, so a value that was merely kept in the library's own
    // node map would fail here.
    EXPECT_EQ(cameraRegister(0x51000000), 96u);
    ASSERT_EQ(IQX_SetDoubleFeatureValue(handle, "ExposureTime", 1250.5), IQX_OK);
    double exposure = 0;
    ASSERT_EQ(IQX_GetDoubleFeatureValue(handle, "ExposureTime", &exposure), IQX_OK);
    EXPECT_FLOAT_EQ(exposure, 1250.5);
    ASSERT_EQ(IQX_SetEnumFeatureSymbol(handle, "PixelFormat", "Mono16"), IQX_OK);
    EXPECT_EQ(cameraRegister(0x51000008), 0x01100007u);
    // Back to one byte per pixel: the sizes expected below are 96 * 32 = 3072 bytes, and Mono16
    // would double them.
    ASSERT_EQ(IQX_SetEnumFeatureSymbol(handle, "PixelFormat", "Mono8"), IQX_OK);

    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    // The block ID of the last frame taken. The loop after the fault starts from it, so a gap
    // right behind these three frames is noticed too.
    uint64_t previous = 0;
    for (int count = 0; count < 3; ++count) {
        IQX_Frame frame{};
        ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK);
        EXPECT_TRUE(isPicture(frame, 96 * 32)) << "block " << frame.frameInfo.blockID;
        previous = frame.frameInfo.blockID;
        ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    }
    // A frame that ends early is counted and not handed out, and the next ones are whole.
    ASSERT_EQ(qxsim_usb_stream_faults(place, QXSIM_USB_SHORT_FRAME), 0);
    // Set at the first frame whose block ID does not follow the one before, and kept from then on.
    bool gap = false;
    int wholeAfter = 0;
    // Frames from before the fault may still be queued, so the gap can come some frames later. The
    // limit of 30 ends the loop if it never comes.
    for (int count = 0; count < 30 && wholeAfter < 2; ++count) {
        IQX_Frame frame{};
        ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK);
        EXPECT_EQ(frame.frameInfo.imageSize, 96u * 32) << "block " << frame.frameInfo.blockID;
        EXPECT_TRUE(isPicture(frame, 96 * 32)) << "block " << frame.frameInfo.blockID;
        gap = gap || frame.frameInfo.blockID != previous + 1;
        // Adds 1 for each frame from the gap on, the one that reveals it included. With previous =
        // 3 and block 5 cut short, block 4 adds nothing, block 6 sets the gap and makes it 1, and
        // block 7 makes it 2 and ends the loop.
        wholeAfter += gap;
        previous = frame.frameInfo.blockID;
        ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    }
    EXPECT_EQ(wholeAfter, 2) << "the short frame left a gap";
    IQX_StreamStatisticsInfo statistics{};
    // Read while the grab still runs. The one frame cut short is the single image error, and the
    // whole frames around it add none.
    ASSERT_EQ(IQX_GetStatisticsInfo(handle, &statistics), IQX_OK);
    EXPECT_EQ(statistics.u3vStatisticsInfo.imageError, 1u);
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
    EXPECT_EQ(IQX_Close(handle), IQX_OK);
}

TEST_F(Usb3Vision, OneThatTheUserMayNotOpenIsListedWithoutItsDriverAndItsOpenSaysWhy)
{
    QxSimUsbCamera locked{};
    // The simulated device then refuses to be opened, while its entry in the device tree stays
    // readable.
    locked.locked = 1;
    ASSERT_EQ(qxsim_usb_plug(place, &locked), 0);
    const IQX_DeviceList list = listUsb();
    ASSERT_EQ(list.count, 1u) << "listed, as on a host whose udev rule is missing";
    const IQX_DeviceInfo& device = list.pDevInfo[0];
    EXPECT_STREQ(device.serialNumber, "U3V00001");
    EXPECT_STREQ(device.modelName, "U3vSim") << "what the system shows without an open";
    EXPECT_FALSE(device.cameraInfo.usbCameraInfo.driverInstalled);

    // The key from the list is enough to create a handle even here: the missing permission shows
    // only at the open.
    ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, device.cameraKey), IQX_OK);
    EXPECT_NE(IQX_Open(handle), IQX_OK);
    // The return code tells only that the open failed. The reason, and what the user can do about
    // it, stand in the log.
    EXPECT_THAT(libraryLog(), testing::HasSubstr("fail, no permission: install the udev rule"));
}

TEST_F(Usb3Vision, UnpluggedWhileGrabbingItGrabsWholeFramesAgainWhenPluggedBack)
{
    grabAcrossAReplug([&] {
        IQX_Frame frame{};
        // Any result but a frame within 100 ms counts as gone. The frames still queued are taken
        // one by one, a call of this function for each, until none is left.
        if (IQX_GetFrame(handle, &frame, 100) != IQX_OK)
            return true;
        // A frame that was on its way before the camera was pulled out.
        EXPECT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
        return false;
    });
}

TEST_F(Usb3Vision, WithoutHotPlugAPulledCameraIsStillToldAndGrabsAgainWhenBack)
{
    // Set before the camera is plugged in and opened, so the loss can be noticed only by a look at
    // the list. The helper waits for the log line and not for frames to stop: these stop at the
    // unplug, and a camera plugged back before the next look would never have been missed.
    qxsim_usb_hotplug(0);
    // The device list is looked at once a second.
    grabAcrossAReplug(
        [] { return readFile("state/qxsdk/qxsdk.log").find("notify device offline") != std::string::npos; });
}

TEST_F(Usb3Vision, WithoutHotPlugACameraPulledRightAfterItsOpenIsStillTold)
{
    qxsim_usb_hotplug(0);
    // A first camera starts the looks at the device list, and leaves before the one that it is opened after.
    ASSERT_EQ(qxsim_usb_plug(place, nullptr), 0);
    open();
    // Leaves null in `handle`, so that the open() below starts without a handle and the destructor
    // does not destroy this one again.
    ASSERT_EQ(IQX_DestroyHandle(std::exchange(handle, nullptr)), IQX_OK);
    qxsim_usb_unplug_all();
    // Longer than the one second between two looks, so at least one of them finds the list without
    // a camera before the second one is plugged in.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(qxsim_usb_plug(place, nullptr), 0);
    open();
    // Pulled out before the next look, which so never finds it there.
    ASSERT_EQ(qxsim_usb_unplug(place), 0);
    // No look has seen this camera present, so comparing one look with the next would show no
    // change. The loss must be noticed from the open itself.
    EXPECT_TRUE(eventually([&] { return !IQX_IsOpen(handle); })) << "told as gone";
}

// The same path as through the C functions, taken through the C++ classes: discovery, connection,
// a feature and a grab.
TEST_F(Usb3Vision, TheClassesFindOpenSetAndGrabIt)
{
    ASSERT_EQ(qxsim_usb_plug(place, nullptr), 0);
    CSystem& system = CSystem::getInstance();
    CSystem::CameraList cameras;
    ASSERT_TRUE(system.discovery(cameras, CSystem::typeUsb3));
    ASSERT_EQ(cameras.size(), 1u);
    ICameraPtr camera = cameras[0];
    EXPECT_EQ(camera->getType(), ICamera::typeU3v);
    EXPECT_STREQ(camera->getKey(), "QXSDK:U3V00001") << "vendor and serial number";
    ASSERT_TRUE(camera->connect());
    CIntNode width = system.createImageFormatControl(camera)->width();
    int64_t value = 0;
    // The read is tried only when the write succeeded, and the register checked below shows that
    // the value also left the library.
    ASSERT_TRUE(width.setValue(72) && width.getValue(value));
    EXPECT_EQ(value, 72);
    EXPECT_EQ(cameraRegister(0x51000000), 72u);
    {
        // The inner block makes the frame and the stream source go, in that order, before the
        // camera is disconnected.
        const IStreamSourcePtr stream = system.createStreamSource(camera);
        ASSERT_TRUE(stream->startGrabbing());
        CFrame frame;
        ASSERT_TRUE(stream->getFrame(frame, 5000));
        // 72 pixels by 32 lines in Mono8, 2304 bytes: the width set above has taken effect in the
        // stream. The loop below relies on this size.
        ASSERT_EQ(frame.getImageSize(), 72u * 32);
        const auto* pixels = static_cast<const uint8_t*>(frame.getImage());
        for (size_t i = 0; i < 72 * 32; ++i)
            ASSERT_EQ(pixels[i], qxsim_usb_pixel(frame.getBlockId(), i)) << i;
        EXPECT_TRUE(stream->stopGrabbing());
    }
    EXPECT_TRUE(camera->disConnect());
}

namespace {

// Gathers event IDs from the library's callback while the test polls for them. Both sides take the
// mutex, since the callback may run on a thread of the library.
struct EventIds {
    std::mutex mutex;
    std::vector<uint16_t> ids;

    // Static to fit the C callback type; the object comes back through the user pointer given at
    // the subscription. It must therefore outlive the subscription.
    static void record(const IQX_SMsgChannelArgEx* arg, void* user)
    {
        auto& self = *static_cast<EventIds*>(user);
        const std::lock_guard lock(self.mutex);
        self.ids.push_back(arg->eventID);
    }
    // Returns a copy made under the lock, so the caller can compare it while further events
    // arrive.
    std::vector<uint16_t> seen()
    {
        const std::lock_guard lock(mutex);
        return ids;
    }
};

} // namespace

TEST_F(Usb3Vision, EventsReachTheSubscriberAndTheirCountIsLoggedAtTheClose)
{
    // The register that switches the camera's events. It reads 1 once the subscription has reached
    // the camera and 0 again after the close.
    constexpr uint64_t eventControl = 0x28000;
    ASSERT_EQ(qxsim_usb_plug(place, nullptr), 0);
    open();
    EventIds events;
    ASSERT_EQ(IQX_SubscribeMsgChannelArgEx(handle, &EventIds::record, &events), IQX_OK);
    // Waited for before anything is sent, since an event sent while the camera's events are still
    // off could be lost.
    ASSERT_TRUE(eventually([&] { return cameraRegister(eventControl) == 1; }));
    const uint8_t data[] = {1, 2, 3, 4};
    // One event without data and one with four bytes, so both forms of the message are parsed. The
    // IDs must arrive in the order sent.
    ASSERT_EQ(qxsim_usb_send_event(place, 0x9001, nullptr, 0), 0);
    ASSERT_EQ(qxsim_usb_send_event(place, 0x9002, data, sizeof data), 0);
    ASSERT_TRUE(eventually([&] { return events.seen().size() == 2; }));
    EXPECT_EQ(events.seen(), (std::vector<uint16_t>{0x9001, 0x9002}));
    // The statistics line is written at the close, so the log is searched only after it.
    EXPECT_EQ(IQX_Close(handle), IQX_OK);
    EXPECT_EQ(cameraRegister(eventControl), 0u);
    EXPECT_NE(libraryLog().find("U3V event statistics info:eventReceived=[2],lostPacketIEvent=[0], overrideEvent=[0], "
                                "missingBlock=[0],SerialNumber=[U3V00001]"),
              std::string::npos);
}

TEST_F(Usb3Vision, ACameraOfTwoCablesIsListedOnceAndGrabbedOverBoth)
{
    // Such a camera shows up as two USB devices, one for each cable, which the enumeration has to
    // recognise as one.
    const QxSimUsbCamera twoCables{.twoCables = 1};
    ASSERT_EQ(qxsim_usb_plug(place, &twoCables), 0);
    const IQX_DeviceList list = listUsb();
    ASSERT_EQ(list.count, 1u) << "the halves merged";
    EXPECT_STREQ(list.pDevInfo[0].modelName, "U3vSim");
    open();
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    // Filled with the block ID of each of the ten frames and judged as a whole after the loop:
    // were the frames of one cable dropped, their IDs would be missing here.
    std::vector<uint64_t> blocks;
    for (int count = 0; count < 10; ++count) {
        IQX_Frame frame{};
        ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK);
        EXPECT_TRUE(isPicture(frame, 64 * 32)) << "block " << frame.frameInfo.blockID;
        blocks.push_back(frame.frameInfo.blockID);
        ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    }
    EXPECT_EQ(missingFromRun(blocks, 8), std::vector<uint64_t>{}) << "the frames of both cables, none lost";
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
}

namespace {

/// A camera that sends one frame and then nothing: one whose frames come 10 s apart, or one in software trigger mode
/// that is triggered once. What ends its grab must not wait for a frame that does not come.
struct QuietCamera {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    bool triggered;
    // How the grab ends while the library is still waiting for a frame.
    enum Ending { stop, close, unplug } ending;
};

// Long enough that an ending which waits for the next frame cannot pass: little of the 10 s has
// gone by when it starts, and it may take no more than 2 s.
constexpr auto quietInterval = std::chrono::seconds(10);
/// Far below the camera's interval, and with room for a loaded machine.
constexpr auto promptly = std::chrono::milliseconds(2000);

class Usb3VisionQuiet : public Usb3Vision, public testing::WithParamInterface<QuietCamera> {
protected:
    // Called again after an unplug, so it sets the whole camera up anew. `handle` must be null by
    // then.
    void plugAndOpen()
    {
        QxSimUsbCamera slow{};
        // The conversion gives 10,000,000 microseconds.
        slow.frameIntervalUs = std::chrono::microseconds(quietInterval).count();
        ASSERT_EQ(qxsim_usb_plug(place, &slow), 0);
        open();
        const char* mode = GetParam().triggered ? "On" : "Off";
        ASSERT_EQ(IQX_SetEnumFeatureSymbol(handle, "TriggerMode", mode), IQX_OK);
        ASSERT_EQ(IQX_SetEnumFeatureSymbol(handle, "TriggerSource", "Software"), IQX_OK);
    }

    /// Starts, takes the one frame that comes, and finds that no other follows.
    void grabTheOneFrame()
    {
        ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
        IQX_Frame frame{};
        if (GetParam().triggered) {
            // Shows that the camera really waits for its trigger. Without this check, a
            // free-running first frame would pass for the triggered one.
            EXPECT_NE(IQX_GetFrame(handle, &frame, 300), IQX_OK) << "nothing comes before the trigger";
            ASSERT_EQ(IQX_ExecuteCommandFeature(handle, "TriggerSoftware"), IQX_OK);
        }
        ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK);
        EXPECT_TRUE(isPicture(frame, 64 * 32)) << "block " << frame.frameInfo.blockID;
        ASSERT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
        // 300 ms is far less than the 10 s interval, so a free-running camera is quiet as well,
        // and the ending that follows meets a stream with nothing on its way.
        EXPECT_NE(IQX_GetFrame(handle, &frame, 300), IQX_OK) << "the camera is quiet now";
    }

    // Measures on the steady clock, which a change of the system time does not disturb, and rounds
    // down to whole milliseconds. A failed ASSERT within the step ends only the step.
    static std::chrono::milliseconds timed(const std::function<void()>& step)
    {
        const auto began = std::chrono::steady_clock::now();
        step();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    }
};

} // namespace

TEST_P(Usb3VisionQuiet, ItsGrabEndsAtOnceAndTheNextGrabTakesWholeFrames)
{
    plugAndOpen();
    grabTheOneFrame();
    switch (GetParam().ending) {
    case QuietCamera::stop: EXPECT_LT(timed([&] { EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK); }), promptly); break;
    case QuietCamera::close:
        EXPECT_LT(timed([&] { EXPECT_EQ(IQX_Close(handle), IQX_OK); }), promptly) << "closed while grabbing";
        // The same handle is opened again. The trigger mode is not set a second time, as the
        // camera kept its power and its settings.
        ASSERT_EQ(IQX_Open(handle), IQX_OK);
        break;
    case QuietCamera::unplug:
        // The handle that waits for its camera ends, busy or not.
        EXPECT_LT(timed([&] {
                      ASSERT_EQ(qxsim_usb_unplug(place), 0);
                      EXPECT_TRUE(eventually([&] { return !IQX_IsOpen(handle); })) << "told as gone";
                      // Part of the measured time, since destroying the handle has to end the
                      // waiting stream too. The null left behind lets plugAndOpen() create a new
                      // handle.
                      EXPECT_EQ(IQX_DestroyHandle(std::exchange(handle, nullptr)), IQX_OK);
                  }),
                  promptly);
        // Plugged in again, it starts afresh, as a camera does when its power comes back.
        ASSERT_NO_FATAL_FAILURE(plugAndOpen());
        break;
    }
    // What the early end left behind takes nothing from the next grab.
    grabTheOneFrame();
    // Measured a second time, because this grab too ends while no frame is on its way.
    EXPECT_LT(timed([&] { EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK); }), promptly);
    EXPECT_LT(timed([&] { EXPECT_EQ(IQX_Close(handle), IQX_OK); }), promptly);
}

// Each of the three endings, once free-running and once triggered. The prefix is left empty, so
// the names read Usb3VisionQuiet.<test>/SlowStopped and so on.
INSTANTIATE_TEST_SUITE_P(, Usb3VisionQuiet,
                         testing::Values(QuietCamera{"SlowStopped", false, QuietCamera::stop},
                                         QuietCamera{"SlowClosed", false, QuietCamera::close},
                                         QuietCamera{"SlowUnplugged", false, QuietCamera::unplug},
                                         QuietCamera{"UntriggeredStopped", true, QuietCamera::stop},
                                         QuietCamera{"UntriggeredClosed", true, QuietCamera::close},
                                         QuietCamera{"UntriggeredUnplugged", true, QuietCamera::unplug}),
                         [](const testing::TestParamInfo<QuietCamera>& row) { return std::string(row.param.name); });

namespace {

/// What stands in the device tree in place of one of a camera's files.
struct UnreadableFile {
    const char* name;
    // Relative to the camera's folder in the device tree.
    const char* file;
    enum Kind { fifo, endless, huge } kind;
    // The end of the log line that is expected for this file.
    const char* why;
};

class Usb3VisionTree : public Usb3Vision, public testing::WithParamInterface<UnreadableFile> {
protected:
    // The folder holds a file that the test put there itself, so it is removed here, before the
    // base class unplugs the cameras. The error_code form does not throw for a file system error,
    // and a link to /dev/zero is removed without being followed.
    ~Usb3VisionTree() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    /// Puts the kind of file in place of the one that the system keeps.
    void spoil(const std::string& path)
    {
        // The name must be free first: mkfifo and symlink fail on a path that exists.
        ASSERT_EQ(::unlink(path.c_str()), 0) << path;
        switch (GetParam().kind) {
        // Opening a FIFO for reading blocks until somebody opens it for writing, so a plain open
        // would hang the enumeration.
        case UnreadableFile::fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
        // Reading /dev/zero never reaches an end, so a reader that goes on until the end of the
        // file would not return.
        case UnreadableFile::endless: ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); break;
        case UnreadableFile::huge: {
            // 300 MiB. The file is only extended and not written, so it is sparse and takes hardly
            // any disk space.
            constexpr off_t hugeSize = off_t{300} << 20;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            // EXPECT and not ASSERT, so that the descriptor is closed below even when this fails.
            EXPECT_EQ(::ftruncate(fd, hugeSize), 0);
            ::close(fd);
            break;
        }
        }
    }

    std::string folder;
};

} // namespace

TEST_P(Usb3VisionTree, ACameraWhoseFileCannotBeReadIsLeftOutWithWhyAndTheOthersAreListed)
{
    constexpr char spoiled[] = "2-3.2";
    // A serial number of its own tells it apart from the camera that must stay listed.
    const QxSimUsbCamera second{.serialNumber = "U3V00002"};
    ASSERT_EQ(qxsim_usb_plug(place, nullptr), 0);
    ASSERT_EQ(qxsim_usb_plug(spoiled, &second), 0);
    // Makes sure that the second camera is listed while its files are intact, so its absence later
    // comes from the spoiled one.
    ASSERT_EQ(listUsb().count, 2u) << "both shown in the device tree";
    // The simulated device tree is found through the same variable that the environment sets for
    // it, which must be present: a std::string cannot be made from a null pointer.
    folder = std::string(std::getenv("SYSFS_PATH")) + "/bus/usb/devices/" + spoiled;
    const std::string path = folder + "/" + GetParam().file;
    ASSERT_NO_FATAL_FAILURE(spoil(path));

    // On a thread of its own, so that an enumeration that blocks becomes a failure after 20 s and
    // does not hang the test program.
    auto listing = std::async(std::launch::async, [] { return listUsb(); });
    if (listing.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Not a fatal failure: returning here would block in the destructor of the future, which
        // waits for its thread. The loop below frees a blocked reader first; its non-blocking open
        // fails at once while nobody reads.
        ADD_FAILURE() << "the enumeration waits on " << path;
        // Each reader that waits for a writer of the FIFO gets one, and then its end.
        for (int tries = 0;
             tries < 100 && listing.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++tries)
            ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
    }
    const IQX_DeviceList list = listing.get();
    ASSERT_EQ(list.count, 1u);
    EXPECT_STREQ(list.pDevInfo[0].serialNumber, "U3V00001");
    EXPECT_THAT(libraryLog(),
                testing::HasSubstr("the USB device at 2-3.2 is left out, its descriptors cannot be read: " + path +
                                   ": " + GetParam().why));
}

// The size limit is tried on the descriptors only, the two other kinds on both files.
INSTANTIATE_TEST_SUITE_P(
    , Usb3VisionTree,
    testing::Values(UnreadableFile{"FifoForDescriptors", "descriptors", UnreadableFile::fifo, "not a regular file"},
                    UnreadableFile{"EndlessDescriptors", "descriptors", UnreadableFile::endless, "not a regular file"},
                    UnreadableFile{"HugeDescriptors", "descriptors", UnreadableFile::huge, "longer than 65553 bytes"},
                    UnreadableFile{"FifoForSerial", "serial", UnreadableFile::fifo, "not a regular file"},
                    UnreadableFile{"EndlessSerial", "serial", UnreadableFile::endless, "not a regular file"}),
    [](const testing::TestParamInfo<UnreadableFile>& row) { return std::string(row.param.name); });

namespace {

class Usb3VisionReturn : public Usb3Vision, public testing::WithParamInterface<OtherFrontEnd> {};

// Runs each test below once for every other front end in the list.
INSTANTIATE_TEST_SUITE_P(, Usb3VisionReturn, testing::ValuesIn(OtherFrontEnds), nameOf);

// Unplugged and plugged back while another front end opens the camera, which comes back into that one's open.
TEST_P(Usb3VisionReturn, TheHandleTakesTheCameraBackOnceTheOtherClosesIt)
{
    ASSERT_EQ(qxsim_usb_plug(place, nullptr), 0);
    open();
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    // The helper is given the two steps as functions, because it has to fit the other front end's
    // open between the loss and the return.
    takesTheCameraBackFromTheOther(
        handle, "QXSDK:U3V00001", GetParam(),
        [&] {
            ASSERT_EQ(qxsim_usb_unplug(place), 0);
            // The loss must have reached the handle before the step counts as done, or the return
            // could overtake it.
            ASSERT_TRUE(eventually([&] { return !IQX_IsOpen(handle); }));
        },
        [&] { ASSERT_EQ(qxsim_usb_replug(place), 0); });
}

// The other front end's opens fail while the camera is away, and nobody opens it once it is back: the handle is told of
// the return all the same, and takes its camera back.
TEST_P(Usb3VisionReturn, OpensOfTheOtherThatFailWhileTheCameraIsAwayLeaveTheHandleToldOfItsReturn)
{
    ASSERT_EQ(qxsim_usb_plug(place, nullptr), 0);
    open();
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    ASSERT_EQ(qxsim_usb_unplug(place), 0);
    // The opens below have to come after the handle has dealt with its loss, since the test is
    // about a handle that is already waiting for the return.
    ASSERT_TRUE(eventually([&] { return HeldReturn::tookTheLoss(handle); })) << "the handle did not take its loss";
    for (int tries = 0; tries < 3; ++tries) {
        // A new one for each try, so nothing of a failed open is carried into the next.
        OtherFrontEnd::Held held;
        ASSERT_FALSE(GetParam().open("QXSDK:U3V00001", held)) << "opened a camera that is away";
        // The handle that a failed open gives back holds the camera as it was until it is closed.
        if (held.grabber)
            IQX_FG_CloseDevice(held.grabber);
    }
    // Only after what the failed opens gave back is closed, so nothing but the first handle is
    // left to want the camera.
    ASSERT_EQ(qxsim_usb_replug(place), 0);
    // Asks for a running stream and not just an open handle: the grab started before the loss has
    // to go on as well.
    EXPECT_TRUE(eventually([&] { return streams(handle); }, std::chrono::seconds(10)))
        << "IQX_IsOpen answers " << IQX_IsOpen(handle) << " 10 s after the replug";
}

} // namespace
