/*
 * Checks, through the public C interface, how PCIe cameras are listed, streamed, reported lost and
 * subscribed to, against simulated cameras. The fixture hands its cameras to a simulated driver
 * and installs that for the PCIe family, so a test opens a camera by serial number and then steers
 * the same camera object from behind. Frames prove themselves: each byte must match the
 * simulator's pixel for that block id and offset. Callbacks count into atomics, which the tests
 * poll.
 */
#include "foundation/memory/AllocationFaults.h"
#include "platform/Driver.h"
#include "qxsdk/iqx.h"
#include "sim/pcie/PcieCamera.h"
#include "support/Environment.h"
#include "support/LoggedLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <map>

using namespace Korva::Platform;
using namespace std::chrono_literals;

namespace {

class PcieGrab : public testing::Test {
protected:
    PcieGrab()
    {
        // Of two sizes, so that neither can pass for the other.
        for (const auto& [serial, width] : {std::pair("PCIE0001", 64u), std::pair("PCIE0002", 80u)})
            cameras.push_back(std::make_shared<Sim::PcieCamera>(Sim::PcieCameraConfig{
                .path = std::string("\\\\?\\pci#sim-") + serial, .serialNumber = serial, .width = width}));
        installDriver(DriverFamily::pcie, Sim::makePcieDriver(cameras));
    }
    ~PcieGrab() override
    {
        // Handles go first, while the driver they were opened through is still installed.
        for (IQX_HANDLE handle : handles)
            IQX_DestroyHandle(handle);
        installDriver(DriverFamily::pcie, nullptr);
    }

    /// Opens the camera with this serial number.
    IQX_HANDLE open(const IQX_DeviceList& list, const std::string& serial)
    {
        for (uint32_t i = 0; i < list.count; ++i) {
            if (serial != list.pDevInfo[i].serialNumber)
                continue;
            IQX_HANDLE handle = nullptr;
            // EXPECT rather than ASSERT, because a fatal check returns without a value and this
            // function has one to return.
            EXPECT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, list.pDevInfo[i].cameraKey), IQX_OK);
            EXPECT_EQ(IQX_Open(handle), IQX_OK);
            handles.push_back(handle);
            return handle;
        }
        ADD_FAILURE() << serial << " not listed";
        return nullptr;
    }

    std::vector<std::shared_ptr<Sim::PcieCamera>> cameras;
    std::vector<IQX_HANDLE> handles;
};

/// Takes frames until `count` have come, checking each byte; the block ids that came.
std::vector<uint64_t> grab(IQX_HANDLE handle, size_t count)
{
    std::vector<uint64_t> blockIds;
    // A fetch that fails ends the loop with fewer ids than asked for, so a caller that needs the
    // number compares the size.
    while (blockIds.size() < count) {
        IQX_Frame frame;
        if (IQX_GetFrame(handle, &frame, 5000) != IQX_OK) {
            ADD_FAILURE() << "no frame";
            break;
        }
        const IQX_FrameInfo& info = frame.frameInfo;
        blockIds.push_back(info.blockID);
        EXPECT_EQ(info.imageSize, info.imageWidth * info.imageHeight);
        for (size_t i = 0; i < info.imageSize; ++i) {
            if (frame.pData[i] != Sim::PcieCamera::pixel(info.blockID, i)) {
                ADD_FAILURE() << "block " << info.blockID << " byte " << i;
                // Leaves only the byte loop: one failure a frame is enough, and the frame is still
                // released below.
                break;
            }
        }
        EXPECT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    }
    return blockIds;
}

void onConnect(const IQX_SConnectArg* argument, void* user)
{
    auto& events = *static_cast<std::map<uint32_t, std::atomic<int>>*>(user);
    // Runs outside the test's own flow, hence the atomics. The test puts both keys in the map
    // before it subscribes, so for these events the lookup adds no entry.
    ++events[argument->event];
}

} // namespace

TEST_F(PcieGrab, TwoCamerasStreamAtOnceByteExactWhileADiscoveryOpensNeither)
{
    IQX_DeviceList list;
    ASSERT_EQ(IQX_EnumDevices(&list, IQX_INTERFACE_PCIE), IQX_OK);
    ASSERT_EQ(list.count, 2u);
    const IQX_HANDLE first = open(list, "PCIE0001");
    const IQX_HANDLE second = open(list, "PCIE0002");
    ASSERT_TRUE(first && second);

    // Taken after both cameras are open, so an open made by the discovery below would show as a
    // higher count.
    const unsigned opensBefore[2] = {cameras[0]->opens(), cameras[1]->opens()};
    ASSERT_EQ(IQX_EnumDevices(&list, IQX_INTERFACE_PCIE), IQX_OK);
    EXPECT_EQ(list.count, 2u) << "connected cameras are listed from their records";
    EXPECT_EQ(cameras[0]->opens(), opensBefore[0]);
    EXPECT_EQ(cameras[1]->opens(), opensBefore[1]);

    ASSERT_EQ(IQX_StartGrabbing(first), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(second), IQX_OK);
    constexpr size_t frames = 40;
    // The second camera is drained on its own thread so that both streams run together;
    // launch::async rules out a deferred run that would start only at get().
    auto other = std::async(std::launch::async, [&] { return grab(second, frames); });
    const std::vector<uint64_t> firstIds = grab(first, frames);
    const std::vector<uint64_t> secondIds = other.get();
    // Ids must rise strictly, but gaps pass: 5, 7 is accepted, 5, 5 is not.
    for (const auto* ids : {&firstIds, &secondIds})
        for (size_t i = 1; i < ids->size(); ++i)
            EXPECT_GT((*ids)[i], (*ids)[i - 1]);

    IQX_StreamStatisticsInfo statistics;
    ASSERT_EQ(IQX_GetStatisticsInfo(first, &statistics), IQX_OK);
    EXPECT_EQ(statistics.cameraType, IQX_CAMERA_PCIE);
    EXPECT_GE(statistics.pcieStatisticsInfo.imageReceived, frames);
    EXPECT_GT(statistics.pcieStatisticsInfo.fps, 0);
    EXPECT_EQ(IQX_StopGrabbing(first), IQX_OK);
    EXPECT_EQ(IQX_StopGrabbing(second), IQX_OK);
}

TEST_F(PcieGrab, SilenceIsReportedOnceAndTheCameraOpensAgain)
{
    IQX_DeviceList list;
    ASSERT_EQ(IQX_EnumDevices(&list, IQX_INTERFACE_PCIE), IQX_OK);
    const IQX_HANDLE handle = open(list, "PCIE0001");
    ASSERT_TRUE(handle);
    std::map<uint32_t, std::atomic<int>> events;
    events[IQX_EVENT_OFFLINE] = 0;
    events[IQX_EVENT_ONLINE] = 0;
    ASSERT_EQ(IQX_SubscribeConnectArg(handle, onConnect, &events), IQX_OK);

    cameras[0]->setSilent(true);
    ASSERT_TRUE(eventually([&] { return events[IQX_EVENT_OFFLINE] > 0; }, 10s));
    // A second report can only be ruled out by waiting, so it is given two seconds before the
    // count is compared with 1.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(events[IQX_EVENT_OFFLINE], 1);

    cameras[0]->setSilent(false);
    // The handle outlives the loss: it is closed and opened again without a new IQX_CreateHandle.
    EXPECT_EQ(IQX_Close(handle), IQX_OK);
    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    EXPECT_EQ(grab(handle, 3).size(), 3u);
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
}

// A camera's event bundle that cannot be made refuses the subscription in the factory's words and the export's, once
// each, and leaves nothing on the device: the next subscription is taken, and its events come.
TEST_F(PcieGrab, ASubscriptionWithoutMemoryForTheCamerasEventsIsRefusedAndTheNextIsTaken)
{
    // A camera that no test has subscribed to before, whose events have no bundle yet.
    cameras = {std::make_shared<Sim::PcieCamera>(
        Sim::PcieCameraConfig{.path = "\\\\?\\pci#sim-PCIE0077", .serialNumber = "PCIE0077"})};
    // Takes the place of the driver the fixture installed; the destructor's reset then removes
    // this one.
    installDriver(DriverFamily::pcie, Sim::makePcieDriver(cameras));
    IQX_DeviceList list;
    ASSERT_EQ(IQX_EnumDevices(&list, IQX_INTERFACE_PCIE), IQX_OK);
    const IQX_HANDLE handle = open(list, "PCIE0077");
    ASSERT_TRUE(handle);
    // Static because the callback is a plain function pointer: only a lambda without captures
    // converts to one, and it can still name a static.
    static std::atomic<int> updates = 0;
    const IQX_ParamUpdateCallBack onUpdate = [](const IQX_SParamUpdateArg*, void*) { ++updates; };
    // Where the log ends now. Only text after this offset is examined, so lines of earlier tests
    // do not count.
    const size_t before = readFile("state/qxsdk/qxsdk.log").size();

    using Korva::Memory::FallibleAllocation;
    Korva::Memory::failAllocations(FallibleAllocation::eventSignals, 1);
    EXPECT_EQ(IQX_SubscribeParamUpdateArg(handle, onUpdate, nullptr), IQX_ERR_OBJECT_MISSING);
    // Reads back what is left of the armed failure. A bundle that already existed would have
    // needed no allocation and left 1 here.
    ASSERT_EQ(Korva::Memory::failAllocations(FallibleAllocation::eventSignals, 0), 0u) << "the bundle is new";
    ASSERT_EQ(IQX_SubscribeParamUpdateArg(handle, onUpdate, nullptr), IQX_OK);
    ASSERT_EQ(IQX_SetIntFeatureValue(handle, "Height", 6), IQX_OK);
    EXPECT_TRUE(eventually([] { return updates > 0; }));

    std::vector<std::string> errors;
    for (const LoggedLine& line : loggedLines(readFile("state/qxsdk/qxsdk.log").substr(before), ""))
        if (line.level == "error")
            errors.push_back(line.text);
    EXPECT_EQ(errors, (std::vector<std::string>{"new signals failed.", "attach proc failed. [1]",
                                                "SubscribeParamUpdate failed! SerialNumber=[PCIE0077]"}));
}
