#include "support/DriverModule.h"
#include "qxsdk/driver/pcie_cl.h"
#include "qxsdk/iqx.h"
#include "sim/pcie/PcieCamera.h"
#include "support/Environment.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

/// The serial numbers of the PCIe cameras that the library lists, and the key of the last.
std::vector<std::string> listed(std::string* key = nullptr)
{
    IQX_DeviceList list{};
    EXPECT_EQ(IQX_EnumDevices(&list, IQX_INTERFACE_PCIE), IQX_OK);
    std::vector<std::string> serials;
    for (uint32_t i = 0; i < list.count; ++i) {
        serials.emplace_back(list.pDevInfo[i].serialNumber);
        if (key != nullptr)
            *key = list.pDevInfo[i].cameraKey;
    }
    return serials;
}

/// The camera with that key, open and grabbing, and its first frame, which `check` sees before it is released.
template <class Check>
IQX_HANDLE grabbing(const std::string& key, Check check)
{
    IQX_HANDLE handle = nullptr;
    EXPECT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, key.c_str()), IQX_OK);
    EXPECT_EQ(IQX_Open(handle), IQX_OK);
    EXPECT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    IQX_Frame frame;
    if (IQX_GetFrame(handle, &frame, 5000) != IQX_OK) {
        ADD_FAILURE() << "no frame";
        return handle;
    }
    check(frame);
    EXPECT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    return handle;
}

TEST(DriverModule, APcieCameraOfTheNamedModuleIsListedOpenedAndGivesItsFrames)
{
    const SimDriverModule module(SimDriverModule::allFamilies);
    EXPECT_EQ(listed(), std::vector<std::string>{}) << "nothing is plugged in yet";
    ASSERT_EQ(module.plug("PCIe", R"(\\?\pci#sim-module-1)"), 0);
    std::string key;
    ASSERT_EQ(listed(&key), std::vector<std::string>{"PCIE0001"});

    const IQX_HANDLE handle = grabbing(key, [](const IQX_Frame& frame) {
        const IQX_FrameInfo& info = frame.frameInfo;
        ASSERT_EQ(info.imageSize, info.imageWidth * info.imageHeight);
        for (size_t i = 0; i < info.imageSize; ++i)
            ASSERT_EQ(frame.pData[i], Sim::PcieCamera::pixel(info.blockID, i)) << "byte " << i;
    });
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
    EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);

    ASSERT_EQ(module.unplug("PCIe", R"(\\?\pci#sim-module-1)"), 0);
    EXPECT_EQ(listed(), std::vector<std::string>{});
}

TEST(DriverModule, OneThatCannotBeLoadedIsLoggedWithTheLoadersOwnWords)
{
    // The process has loaded its modules already, and loads each once: a program of its own meets this one.
    const std::string module = std::filesystem::absolute("no-such-module.so");
    writeFile("unloadable.conf", "[Drivers]\nPCIe = " + module + "\n");
    std::filesystem::remove_all("unloadable-state");
    const CommandResult result = runCommand("QXSDK_SETTINGS=$PWD/unloadable.conf XDG_STATE_HOME=$PWD/unloadable-state "
                                            "timeout 100 " +
                                            buildPath("examples/first") + " 2>&1");
    EXPECT_EQ(result.status, 1) << result.output;

    std::string log;
    for (const auto& file : std::filesystem::directory_iterator("unloadable-state/qxsdk"))
        log += readFile(file.path());
    EXPECT_THAT(log, testing::HasSubstr("module [" + module + "] for PCIe cannot be loaded: " + module +
                                        ": cannot open shared object file: No such file or directory; the built-in "
                                        "driver stays"));
}

// The lines of a packed format at an odd width end within a byte. The frame states its whole picture: a size cut to
// whole bytes per line loses the last pixels, and a conversion refuses the frame as too short for its geometry.
TEST(DriverModule, AFrameOfAPackedFormatAtAnOddWidthHoldsItsWholePicture)
{
    const SimDriverModule module(SimDriverModule::allFamilies);
    ASSERT_EQ(module.plug("PCIe", R"(\\?\pci#sim-module-1)"), 0);
    std::string key;
    ASSERT_EQ(listed(&key), std::vector<std::string>{"PCIE0001"});
    const struct {
        const char* format;
        int64_t width, height;
        uint32_t imageSize; ///< of the bits of every pixel, rounded up once
    } cases[] = {
        {"Mono12Packed", 41, 45, 2768}, // pairs of pixels in three bytes, the last pixel alone in two
        {"Mono10p", 43, 7, 377},
    };
    IQX_HANDLE handle = nullptr;
    ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, key.c_str()), IQX_OK);
    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.format);
        ASSERT_EQ(IQX_SetEnumFeatureSymbol(handle, "PixelFormat", entry.format), IQX_OK);
        ASSERT_EQ(IQX_SetIntFeatureValue(handle, "Width", entry.width), IQX_OK);
        ASSERT_EQ(IQX_SetIntFeatureValue(handle, "Height", entry.height), IQX_OK);
        ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
        IQX_Frame frame;
        ASSERT_EQ(IQX_GetFrame(handle, &frame, 5000), IQX_OK);
        const IQX_FrameInfo& info = frame.frameInfo;
        EXPECT_EQ(info.imageWidth, entry.width);
        EXPECT_EQ(info.imageHeight, entry.height);
        EXPECT_EQ(info.frameStatus, 0u);
        EXPECT_EQ(info.imageSize, entry.imageSize);
        for (size_t i = 0; i < std::min(info.imageSize, entry.imageSize); ++i)
            ASSERT_EQ(frame.pData[i], Sim::PcieCamera::pixel(info.blockID, i)) << "byte " << i;
        if (info.imagePixelFormat == IQX_PIXEL_MONO12_PACKED) {
            std::vector<uint8_t> grey(info.imageWidth * info.imageHeight);
            IQX_PixelConvertParam convert{};
            convert.nWidth = info.imageWidth;
            convert.nHeight = info.imageHeight;
            convert.ePixelFormat = info.imagePixelFormat;
            convert.pSrcData = frame.pData;
            convert.nSrcDataLen = info.imageSize;
            convert.eDstPixelFormat = IQX_PIXEL_MONO8;
            convert.pDstBuf = grey.data();
            convert.nDstBufSize = static_cast<uint32_t>(grey.size());
            EXPECT_EQ(IQX_PixelConvert(handle, &convert), IQX_OK);
            // The last pixel, the first of a pair that has no second, keeps its high bits in the pair's first byte.
            EXPECT_EQ(grey.back(), Sim::PcieCamera::pixel(info.blockID, entry.imageSize - 2));
        }
        EXPECT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
        EXPECT_EQ(IQX_StopGrabbing(handle), IQX_OK);
    }
    EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);
    ASSERT_EQ(module.unplug("PCIe", R"(\\?\pci#sim-module-1)"), 0);
}

constexpr char gigeCardPath[] =
    R"(\\?\pci#ven_10ee&dev_5085&subsys_00011d0f#4&1a2b3c4d&0&0008#{d1c92580-3bc6-435e-b932-608063b9282a})";

/// The key of the camera behind the module's GigE card, once it is listed; empty if it never is.
std::string gigeCardCameraKey()
{
    IQX_DeviceList list{};
    std::string key;
    eventually([&] {
        if (IQX_EnumDevices(&list, IQX_INTERFACE_ALL) != IQX_OK)
            return false;
        for (uint32_t i = 0; i < list.count; ++i)
            if (std::string(list.pDevInfo[i].cameraKey).starts_with("CaptureCard_"))
                key = list.pDevInfo[i].cameraKey;
        return !key.empty();
    });
    return key;
}

/// Counts the camera's reports of its loss.
void countOfflines(IQX_HANDLE handle, std::atomic<int>& offline)
{
    ASSERT_EQ(IQX_SubscribeConnectArg(
                  handle,
                  [](const IQX_SConnectArg* argument, void* user) {
                      if (argument->event == IQX_EVENT_OFFLINE)
                          ++*static_cast<std::atomic<int>*>(user);
                  },
                  &offline),
              IQX_OK);
}

TEST(DriverModule, ACameraBehindTheModulesGigECardGivesFramesAndIsLostWithTheCable)
{
    const SimDriverModule module(SimDriverModule::allFamilies);
    ASSERT_EQ(module.plug("GigECard", gigeCardPath), 0);
    const std::string key = gigeCardCameraKey();
    ASSERT_FALSE(key.empty());

    const IQX_HANDLE handle = grabbing(key, [](const IQX_Frame& frame) { EXPECT_GT(frame.frameInfo.imageSize, 0u); });

    std::atomic<int> offline = 0;
    countOfflines(handle, offline);
    ASSERT_EQ(module.setLink("GigECard", gigeCardPath, false), 0);
    EXPECT_TRUE(eventually([&] { return offline > 0; }));
    EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);
}

TEST(DriverModule, ACameraBehindTheGigECardThatTakesAHeartbeatTimeOutOf0IsGivenUpOnlyAfterTheTimeOutThatTheHostKept)
{
    using namespace std::chrono_literals;
    constexpr uint64_t heartbeatTimeout = 0x0938;
    const SimDriverModule module(SimDriverModule::allFamilies);
    ASSERT_EQ(module.plug("GigECard", gigeCardPath), 0);
    const std::string key = gigeCardCameraKey();
    ASSERT_FALSE(key.empty());
    IQX_HANDLE handle = nullptr;
    ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, key.c_str()), IQX_OK);
    ASSERT_EQ(IQX_Open(handle), IQX_OK);

    // Register values travel in the camera's byte order.
    uint32_t length = 4;
    ASSERT_EQ(IQX_InternalWriteReg(handle, heartbeatTimeout, htonl(6000), &length), IQX_OK);
    ASSERT_EQ(IQX_InternalWriteReg(handle, heartbeatTimeout, 0, &length), IQX_OK);
    uint64_t taken = 1;
    ASSERT_EQ(IQX_InternalReadReg(handle, heartbeatTimeout, &taken, &length), IQX_OK);
    ASSERT_EQ(taken, 0u) << "the camera takes 0";

    std::atomic<int> offline = 0;
    countOfflines(handle, offline);
    const auto cut = std::chrono::steady_clock::now();
    ASSERT_EQ(module.setLink("GigECard", gigeCardPath, false), 0);
    ASSERT_TRUE(eventually([&] { return offline > 0; }));
    // The 6 s run from the start of the cycle whose probe went unanswered, at most one interval of 1.5 s before the
    // cut. A time-out of 0 would give the camera up after its first unanswered probe and a pause of 0.5 s.
    EXPECT_GE(std::chrono::steady_clock::now() - cut, 4s);
    EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);
}

/// Port 0 of a CameraLink card plugged in under that path; 0 when it cannot be opened.
PCIE_CL_HANDLE openClCard(const SimDriverModule& module, const char* cardPath)
{
    EXPECT_EQ(module.plug("CLCard", cardPath), 0);
    CLCardOpenInfo info{};
    std::snprintf(info.devicePath, sizeof info.devicePath, "%s", cardPath);
    PCIE_CL_HANDLE handle = 0;
    EXPECT_EQ(PCIE_CL_openDevice(&info, &handle), PCIE_CL_OK);
    return handle;
}

TEST(DriverModule, ABufferOfTheCameraLinkCardHeldAcrossARingOfAnotherSizeGoesBackToNoDriver)
{
    const SimDriverModule module(SimDriverModule::allFamilies);
    const PCIE_CL_HANDLE handle = openClCard(
        module,
        R"(\\?\pci#ven_10ee&dev_7025&subsys_00011d0f#4&2b3c4d5e&0&0010#{d1c92580-3bc6-435e-b932-608063b9282a})");
    ASSERT_NE(handle, 0u);
    CLCardStreamParam param{4096, 4};
    ASSERT_EQ(PCIE_CL_startStream(handle, &param, 0), PCIE_CL_OK);
    ASSERT_EQ(PCIE_CL_softTrigger(handle, 1), PCIE_CL_OK);
    uint64_t held = 0;
    ASSERT_EQ(PCIE_CL_getBuffer(handle, &held, 5000), PCIE_CL_OK);
    ASSERT_EQ(PCIE_CL_stopStream(handle), PCIE_CL_OK);
    param.bufferSize = 8192;
    ASSERT_EQ(PCIE_CL_startStream(handle, &param, 0), PCIE_CL_OK);
    // The driver released the ring that the buffer was of, and refuses it: the client gives it to no one.
    EXPECT_EQ(PCIE_CL_queueBuffer(handle, held), PCIE_CL_OK);
    EXPECT_EQ(PCIE_CL_queueBuffer(handle, held), PCIE_CL_E_ARGUMENT);
    ASSERT_EQ(PCIE_CL_softTrigger(handle, 1), PCIE_CL_OK);
    uint64_t fresh = 0;
    ASSERT_EQ(PCIE_CL_getBuffer(handle, &fresh, 5000), PCIE_CL_OK);
    EXPECT_EQ(PCIE_CL_queueBuffer(handle, fresh), PCIE_CL_OK);
    EXPECT_EQ(PCIE_CL_closeDevice(handle), PCIE_CL_OK);
}

TEST(DriverModule, ACloseOfACameraLinkCardPortEndsAFetchOfEventsWaitingOnAnotherThread)
{
    using namespace std::chrono_literals;
    const SimDriverModule module(SimDriverModule::allFamilies);
    const PCIE_CL_HANDLE handle = openClCard(
        module,
        R"(\\?\pci#ven_10ee&dev_7025&subsys_00011d0f#4&2b3c4d5e&0&0011#{d1c92580-3bc6-435e-b932-608063b9282a})");
    ASSERT_NE(handle, 0u);
    CLCardEventParam events{};
    events.bufferSize = 1024;
    events.bufferCount = 8;
    ASSERT_EQ(PCIE_CL_openEvent(handle, &events), PCIE_CL_OK);
    // The camera sends no event: the fetch polls the ring until something ends it.
    auto fetch = std::async(std::launch::async, [handle] {
        CLCardEventBuffer buffer{};
        return PCIE_CL_getEventBuffer(handle, &buffer, 20000);
    });
    // Time for the fetch to begin; one that begins after the close fails at once, and proves nothing.
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(PCIE_CL_closeDevice(handle), PCIE_CL_OK);
    ASSERT_EQ(fetch.wait_for(1s), std::future_status::ready) << "the close ended the fetch";
    EXPECT_EQ(fetch.get(), PCIE_CL_E_HANDLE) << "as a fetch on a port that is not open";
}

TEST(DriverModule, ACloseOfACameraLinkCardPortThatRacesFetchesOfEventsLeavesThePortClosedWhenItReturns)
{
    using namespace std::chrono_literals;
    const SimDriverModule module(SimDriverModule::allFamilies);
    constexpr char cardPath[] =
        R"(\\?\pci#ven_10ee&dev_7025&subsys_00011d0f#4&2b3c4d5e&0&0012#{d1c92580-3bc6-435e-b932-608063b9282a})";
    ASSERT_EQ(module.plug("CLCard", cardPath), 0);
    const int openBefore = module.openDevices("CLCard");
    // Threads that fetch on the published handle without pause, so that at any time some of them have found it and
    // not yet been let in.
    std::atomic<PCIE_CL_HANDLE> published = 0;
    std::atomic<uint64_t> calls = 0;
    std::atomic<bool> stop = false;
    std::vector<std::thread> fetchers;
    for (int index = 0; index < 4; ++index)
        fetchers.emplace_back([&] {
            while (!stop) {
                CLCardEventBuffer buffer{};
                PCIE_CL_getEventBuffer(published, &buffer, 0);
                ++calls;
            }
        });
    const auto end = std::chrono::steady_clock::now() + 2s;
    for (int round = 0; round < 2000 && std::chrono::steady_clock::now() < end; ++round) {
        CLCardOpenInfo info{};
        std::snprintf(info.devicePath, sizeof info.devicePath, "%s", cardPath);
        PCIE_CL_HANDLE handle = 0;
        EXPECT_EQ(PCIE_CL_openDevice(&info, &handle), PCIE_CL_OK);
        published = handle;
        for (const uint64_t start = calls; calls < start + 64;)
            std::this_thread::yield();
        EXPECT_EQ(PCIE_CL_closeDevice(handle), PCIE_CL_OK);
        // A fetch that found the handle before the close and was let in after it must not hold the port still.
        EXPECT_EQ(module.openDevices("CLCard"), openBefore)
            << "the port is closed once the close returns, in round " << round;
        if (HasFailure())
            break;
    }
    stop = true;
    for (std::thread& fetcher : fetchers)
        fetcher.join();
}

} // namespace
