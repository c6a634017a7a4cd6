#include "qxsdk/iqx.h"
#include "qxsdk/iqx_fg.h"
#include "support/Environment.h"

#include <gmock/gmock.h>

#include <dlfcn.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <variant>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

/// The simulated CoaXPress SDK library: a card with two ports and a camera on each, whose controls are reached in the
/// very file that the library loads.
class CoaXPress {
public:
    CoaXPress() : m_handle(::dlopen(buildPath("sim/cxp/libDEZEDAZAdo.so").c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!m_handle)
            throw std::runtime_error("the simulated CoaXPress library does not load");
        ::setenv("QX_GENICAM_64", folder().c_str(), 1);
    }
    ~CoaXPress() { ::dlclose(m_handle); }
    CoaXPress(const CoaXPress&) = delete;
    CoaXPress& operator=(const CoaXPress&) = delete;

    static std::string folder() { return buildPath("sim/cxp"); }

    uint8_t pixel(uint64_t frame, uint32_t x, uint32_t y) const
    {
        return control<uint8_t(uint64_t, uint32_t, uint32_t)>("SimProducer_pixel")(frame, x, y);
    }
    void setJournal(const char* path) const { control<void(const char*)>("SimProducer_setJournal")(path); }
    int raise(int device, int type, int online) const
    {
        return control<int(int, int, int, int)>("SimProducer_raiseLinkEvent")(0, device, type, online);
    }

    /// Whether the image, of the width given, is the frame's.
    bool isFrame(uint64_t blockId, const std::string& image, uint32_t width) const
    {
        for (size_t i = 0; i < image.size(); ++i) {
            if (static_cast<uint8_t>(image[i]) != pixel(blockId, static_cast<uint32_t>(i % width), i / width))
                return false;
        }
        return !image.empty();
    }

private:
    template <class Function>
    Function* control(const char* name) const
    {
        auto* function = reinterpret_cast<Function*>(::dlsym(m_handle, name));
        if (!function)
            throw std::runtime_error(std::string("no control ") + name);
        return function;
    }

    void* m_handle;
};

constexpr uint32_t CameraWidth = 64;

testing::AssertionResult succeeds(const std::string& command)
{
    const CommandResult result = runCommand("(" + command + ") 2>&1");
    if (result.status == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << command << "\nended with " << result.status << ":\n" << result.output;
}

TEST(FrameGrabberProgram, AC99ProgramOfTheInstalledHeadersGoesTheWholeRoadOnACoaXPressCard)
{
    const std::string prefix = fs::absolute("installed");
    fs::remove_all(prefix);
    ASSERT_TRUE(succeeds(QX_CMAKE " --install " + buildPath("") + " --prefix " + prefix));
    const std::string sanitizers = QX_SANITIZERS;
    const std::string flags =
        " -std=c99 -Wall -Wextra -Wpedantic -Werror " + (sanitizers.empty() ? "" : "-fsanitize=" + sanitizers + " ");
    const std::string libraries = prefix + "/" QX_LIBDIR;
    ASSERT_TRUE(succeeds(QX_CC + flags + sourcePath("tests/consumer/FrameGrabberRoad.c") +
                         " -pthread -o road $(PKG_CONFIG_PATH=" + libraries +
                         "/pkgconfig pkg-config --cflags --libs qxsdk)"));

    const CoaXPress sim;
    fs::remove_all("polled");
    fs::remove_all("called");
    fs::create_directories("polled");
    fs::create_directories("called");
    const CommandResult result = runCommand("QX_GENICAM_64=" + CoaXPress::folder() + " LD_LIBRARY_PATH=" + libraries +
                                            " timeout 100 ./road " + std::to_string(IQX_FG_INTERFACE_CXP) + " 2>&1");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_THAT(result.output, HasSubstr("2 cards, 2 cameras\ncamera first: -118\n"));
    EXPECT_THAT(result.output, HasSubstr("statistics of kind 3\nclosed\n"));
    for (const char* folder : {"polled", "called"}) {
        int frames = 0;
        for (const fs::path& file : fs::directory_iterator(folder)) {
            EXPECT_TRUE(sim.isFrame(std::stoull(file.filename()), readFile(file), CameraWidth)) << file;
            ++frames;
        }
        EXPECT_EQ(frames, 3) << folder;
    }
}

/// The card and the camera on its first port, open through the frame-grabber interface.
class FrameGrabberCoaXPress : public testing::Test {
protected:
    void SetUp() override
    {
        IQX_FG_InterfaceList cards{};
        IQX_FG_DeviceList cameras{};
        ASSERT_EQ(IQX_FG_EnumInterface(IQX_FG_INTERFACE_CXP, &cards), IQX_OK);
        ASSERT_EQ(IQX_FG_EnumDevices(IQX_FG_INTERFACE_CXP, &cameras), IQX_OK);
        ASSERT_EQ(cameras.deviceNum, 2u);
        cameraKey = cameras.deviceInfoList[0].deviceKey;
        cardKey = cameras.deviceInfoList[0].interfaceInfo.interfaceKey;
    }

    void open()
    {
        ASSERT_EQ(IQX_FG_OpenInterfaceEx(IQX_FG_BY_KEY, cardKey.c_str(), &card), IQX_OK);
        ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_OK);
    }

    void close()
    {
        EXPECT_EQ(IQX_FG_CloseDevice(std::exchange(camera, nullptr)), IQX_OK);
        EXPECT_EQ(IQX_FG_CloseInterface(std::exchange(card, nullptr)), IQX_OK);
    }

    void TearDown() override
    {
        if (camera)
            close();
        sim.setJournal(nullptr);
    }

    CoaXPress sim;
    std::string cameraKey;
    std::string cardKey;
    IQX_FG_IF_HANDLE card = nullptr;
    IQX_FG_DEV_HANDLE camera = nullptr;
};

TEST_F(FrameGrabberCoaXPress, TheCardsStreamStartsWithFourBuffersUnlessTheApplicationChoseACount)
{
    const fs::path journal = fs::absolute("journal.txt");
    fs::remove(journal);
    sim.setJournal(journal.c_str());
    open();
    const auto announced = [&] {
        const std::string text = readFile(journal);
        size_t count = 0;
        for (size_t at = text.find("DSAllocAndAnnounceBuffer"); at != std::string::npos;
             at = text.find("DSAllocAndAnnounceBuffer", at + 1))
            ++count;
        return count;
    };
    ASSERT_EQ(IQX_FG_StartGrabbing(camera), IQX_OK);
    EXPECT_EQ(announced(), 4u);
    EXPECT_EQ(IQX_FG_StartGrabbingEx(card, 0, 0), IQX_ERR_NOT_SUPPORTED) << "not for a CoaXPress stream";
    EXPECT_EQ(IQX_FG_StopGrabbing(card), IQX_OK);
    ASSERT_EQ(IQX_FG_SetBufferCount(camera, 6), IQX_OK);
    ASSERT_EQ(IQX_FG_StartGrabbing(card), IQX_OK);
    EXPECT_EQ(announced(), 10u);
    EXPECT_EQ(IQX_FG_StopGrabbing(camera), IQX_OK);
}

struct Connections {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint32_t> events;

    static void onEvent(const IQX_SConnectArg* argument, void* user)
    {
        auto* self = static_cast<Connections*>(user);
        const std::lock_guard lock(self->mutex);
        self->events.push_back(argument->event);
        self->changed.notify_all();
    }
};

TEST_F(FrameGrabberCoaXPress, EventsAfterTheCameraIsClosedCallNothing)
{
    open();
    auto connections = std::make_unique<Connections>();
    ASSERT_EQ(IQX_FG_SubscribeConnectArg(camera, Connections::onEvent, connections.get()), IQX_OK);
    ASSERT_TRUE(sim.raise(0, 4003, 0));
    {
        std::unique_lock lock(connections->mutex);
        ASSERT_TRUE(
            connections->changed.wait_for(lock, std::chrono::seconds(5), [&] { return !connections->events.empty(); }));
    }
    close();
    // What the procedure was given is gone; an event that still reached it would write into freed memory.
    connections.reset();
    sim.raise(0, 4003, 0);
    sim.raise(0, 4001, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(IQX_FG_SubscribeConnectArg(camera, nullptr, nullptr), IQX_ERR_HANDLE);
}

/// One feature call, made through either interface on the same camera.
struct FeatureCase {
    const char* name;
    std::function<int(void* handle, bool frameGrabber)> call;
};

template <class Main, class Grabber, class... Arguments>
std::function<int(void*, bool)> both(Main main, Grabber grabber, Arguments... arguments)
{
    return [=](void* handle, bool frameGrabber) {
        return frameGrabber ? grabber(handle, arguments...) : main(handle, arguments...);
    };
}

/// A read, whose value is folded into the result so that the two interfaces are compared on it too.
template <class T, class Main, class Grabber>
std::function<int(void*, bool)> reading(Main main, Grabber grabber, const char* feature)
{
    return [=](void* handle, bool frameGrabber) {
        T value{};
        const int result = frameGrabber ? grabber(handle, feature, &value) : main(handle, feature, &value);
        return result * 1000 + static_cast<int>(value);
    };
}

std::vector<FeatureCase> featureCases()
{
    return {
        {"Width 128", both(IQX_SetIntFeatureValue, IQX_FG_SetIntFeatureValue, "Width", int64_t{128})},
        {"Width", reading<int64_t>(IQX_GetIntFeatureValue, IQX_FG_GetIntFeatureValue, "Width")},
        {"Width off the step", both(IQX_SetIntFeatureValue, IQX_FG_SetIntFeatureValue, "Width", int64_t{129})},
        {"Width too wide", both(IQX_SetIntFeatureValue, IQX_FG_SetIntFeatureValue, "Width", int64_t{4104})},
        {"Width's step", reading<int64_t>(IQX_GetIntFeatureInc, IQX_FG_GetIntFeatureInc, "Width")},
        {"Width as a float", reading<double>(IQX_GetDoubleFeatureValue, IQX_FG_GetDoubleFeatureValue, "Width")},
        {"Gain 2.5", both(IQX_SetDoubleFeatureValue, IQX_FG_SetDoubleFeatureValue, "Gain", 2.5)},
        {"Gain", reading<double>(IQX_GetDoubleFeatureValue, IQX_FG_GetDoubleFeatureValue, "Gain")},
        {"ReverseX on", both(IQX_SetBoolFeatureValue, IQX_FG_SetBoolFeatureValue, "ReverseX", true)},
        {"ReverseX", reading<bool>(IQX_GetBoolFeatureValue, IQX_FG_GetBoolFeatureValue, "ReverseX")},
        {"PixelFormat Mono16", both(IQX_SetEnumFeatureSymbol, IQX_FG_SetEnumFeatureSymbol, "PixelFormat", "Mono16")},
        {"PixelFormat no such", both(IQX_SetEnumFeatureSymbol, IQX_FG_SetEnumFeatureSymbol, "PixelFormat", "Mono9")},
        {"PixelFormat entries",
         reading<uint32_t>(IQX_GetEnumFeatureEntryNum, IQX_FG_GetEnumFeatureEntryNum, "PixelFormat")},
        {"DeviceUserID", both(IQX_SetStringFeatureValue, IQX_FG_SetStringFeatureValue, "DeviceUserID", "line 3")},
        {"PayloadSize read only", both(IQX_SetIntFeatureValue, IQX_FG_SetIntFeatureValue, "PayloadSize", int64_t{1})},
        {"no such feature", reading<int64_t>(IQX_GetIntFeatureValue, IQX_FG_GetIntFeatureValue, "NoSuchFeature")},
        {"null name", reading<int64_t>(IQX_GetIntFeatureValue, IQX_FG_GetIntFeatureValue, nullptr)},
        {"AcquisitionStart", both(IQX_ExecuteCommandFeature, IQX_FG_ExecuteCommandFeature, "AcquisitionStart")},
        {"Width valid", both(IQX_FeatureIsValid, IQX_FG_FeatureIsValid, "Width")},
        {"nothing valid", both(IQX_FeatureIsValid, IQX_FG_FeatureIsValid, "NoSuchFeature")},
    };
}

TEST_F(FrameGrabberCoaXPress, EveryFeatureCaseGivesWhatTheMainInterfaceGives)
{
    std::vector<int> main;
    IQX_HANDLE handle = nullptr;
    ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, cameraKey.c_str()), IQX_OK);
    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    for (const FeatureCase& row : featureCases())
        main.push_back(row.call(handle, false));
    ASSERT_EQ(IQX_DestroyHandle(handle), IQX_OK);

    open();
    const std::vector<FeatureCase> cases = featureCases();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].call(camera, true), main[i]) << cases[i].name;
    EXPECT_THAT(main, testing::Contains(IQX_ERR_RANGE));
    EXPECT_THAT(main, testing::Contains(IQX_ERR_FEATURE_TYPE * 1000));
}

} // namespace

namespace {

TEST_F(FrameGrabberCoaXPress, AShorterListOfCamerasLeavesNoneOfTheLongerOneToDescribeOrOpen)
{
    IQX_FG_DeviceList cameras{};
    ASSERT_EQ(IQX_FG_EnumDevices(IQX_FG_INTERFACE_GIGE, &cameras), IQX_OK);
    ASSERT_EQ(cameras.deviceNum, 0u);
    EXPECT_STREQ(cameras.deviceInfoList[0].deviceKey, "");
    for (const uint32_t index : {0u, 1u}) {
        IQX_FG_DEV_HANDLE stale = nullptr;
        EXPECT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_INDEX, &index, &stale), IQX_ERR_PARAM) << index;
        EXPECT_EQ(stale, nullptr);
    }
}

} // namespace
