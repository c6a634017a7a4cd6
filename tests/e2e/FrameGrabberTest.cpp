/*
 * Runs the frame-grabber interface of the library on simulated cards, from a C program, from a
 * Python program and in this process. The parameterised test installs the library, compiles a
 * consumer against it and compares the frame files that the program leaves with the pixels that
 * the simulation draws. The fixture tests open a card, then the camera behind it, and check
 * buffers, events, frame records, reconnects and feature calls through both handles. They share a
 * simulation that stays loaded from test to test, so state set by one has to be undone before the
 * next relies on it. The last tests look at the lists of cameras and at the flat calls.
 */
#include "ReconnectBesidePolls.h"
#include "e2e/IqxFixture.h"

#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx.h"
#include "qxsdk/iqx_fg.h"
#include "sim/Picture.h"
#include "sim/SerialCamera.h"
#include "sim/clcard/ClCard.h"
#include "support/CameraLinkCamera.h"
#include "support/DriverModule.h"
#include "support/Environment.h"
#include "support/ImageRecords.h"
#include "support/Netpbm.h"

#include <gmock/gmock.h>

#include <dlfcn.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

/// The simulated CoaXPress SDK library: a card with two ports and a camera on each, whose controls are reached in the
/// very file that the library loads. The library keeps that file open for the rest of the process, and with it what
/// an earlier test set on its cameras: each use gives the devices back their first registers.
class CoaXPress {
public:
    // RTLD_LOCAL keeps the file's names out of the global scope, so the controls are reached
    // through this handle with dlsym.
    CoaXPress() : m_handle(::dlopen(buildPath("sim/cxp/libDEZEDAZAdo.so").c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        // A fatal gtest assertion cannot stand in a constructor, as it returns a value; the failed
        // load is thrown instead.
        if (!m_handle)
            throw std::runtime_error("the simulated CoaXPress library does not load");
        ::setenv("QX_GENICAM_64", folder().c_str(), 1);
        control<void()>("SimProducer_restoreDevices")();
    }
    // Gives back the one reference that the constructor took. The handle is not null here, since a
    // constructor that throws runs no destructor.
    ~CoaXPress() { ::dlclose(m_handle); }
    // A copy would close the same reference a second time.
    CoaXPress(const CoaXPress&) = delete;
    CoaXPress& operator=(const CoaXPress&) = delete;

    // The constructor puts this folder into QX_GENICAM_64 for the process, replacing a value
    // already there; the Python test puts it on its command line instead.
    static std::string folder() { return buildPath("sim/cxp"); }

    // The value that the simulation draws in that frame at column x and row y. The control is
    // looked up by name at each call, so isFrame does that once for each byte.
    uint8_t pixel(uint64_t frame, uint32_t x, uint32_t y) const
    {
        return control<uint8_t(uint64_t, uint32_t, uint32_t)>("SimProducer_pixel")(frame, x, y);
    }
    // The buffer-count test reads from this file which stream calls were made.
    void setJournal(const char* path) const { control<void(const char*)>("SimProducer_setJournal")(path); }
    // The first argument of the control is fixed at 0, and `device` tells the cameras apart. The
    // tests take a result other than 0 as an event that was raised.
    int raise(int device, int type, int online) const
    {
        return control<int(int, int, int, int)>("SimProducer_raiseLinkEvent")(0, device, type, online);
    }

    /// Whether the image, of the width given, is the frame's.
    bool isFrame(uint64_t blockId, const std::string& image, uint32_t width) const
    {
        // One byte is one pixel, and rows follow each other without padding: at width 64, byte 130
        // is column 130 % 64 = 2 of row 130 / 64 = 2. The width must not be 0 unless the image is
        // empty.
        for (size_t i = 0; i < image.size(); ++i) {
            if (static_cast<uint8_t>(image[i]) != pixel(blockId, static_cast<uint32_t>(i % width), i / width))
                return false;
        }
        // The loop finds no fault in an empty image, so it is turned down here: a frame without
        // data must not count as exact.
        return !image.empty();
    }

private:
    // The caller states the signature, and the cast takes it unchecked: it has to agree with the
    // function of that name in the simulated library.
    template <class Function>
    Function* control(const char* name) const
    {
        auto* function = reinterpret_cast<Function*>(::dlsym(m_handle, name));
        // A misspelt name ends the test with that name in the message, where a call through the
        // null pointer would crash the program.
        if (!function)
            throw std::runtime_error(std::string("no control ") + name);
        return function;
    }

    void* m_handle;
};

// The row length of the restored CoaXPress camera's pictures. The frame files hold bare pixels
// without a geometry, so the comparison has to bring the width along.
constexpr uint32_t CameraWidth = 64;

// Runs a shell command and turns its exit status into an assertion result, so that a failed build
// step shows the command and all that it printed.
testing::AssertionResult succeeds(const std::string& command)
{
    // The parentheses make the redirection cover the whole command, even one made of several
    // parts; without them it would bind to the last part.
    const CommandResult result = runCommand("(" + command + ") 2>&1");
    if (result.status == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << command << "\nended with " << result.status << ":\n" << result.output;
}

/// The card kinds that the program goes its road on, each with its simulated card and what it needs beside it.
enum class Kind { coaxpress, cameraLink, gige };

/// Builds the program of tests/consumer against the installed library, and runs it on one card kind.
class FrameGrabberProgram : public testing::TestWithParam<Kind> {
protected:
    // Runs anew for each card kind. The old installation is removed first, so that a file which is
    // no longer installed cannot still satisfy the build.
    void SetUp() override
    {
        fs::remove_all(prefix);
        ASSERT_TRUE(succeeds(QX_CMAKE " --install " + buildPath("") + " --prefix " + prefix));
        const std::string sanitizers = QX_SANITIZERS;
        // With -Wpedantic and -Werror, a construct in the program that C99 does not know fails the
        // build. A library built with sanitizers needs their runtime in the program that loads it,
        // so the program is given the same ones; an empty list adds no flag.
        const std::string flags = " -std=c99 -Wall -Wextra -Wpedantic -Werror " +
                                  (sanitizers.empty() ? "" : "-fsanitize=" + sanitizers + " ");
        // The shell expands $(...) when it runs the command. PKG_CONFIG_PATH leads to the
        // installed description of the package, so the include and link flags are those that a
        // user of the installation gets.
        ASSERT_TRUE(succeeds(QX_CC + flags + sourcePath("tests/consumer/FrameGrabberRoad.c") +
                             " -pthread -ldl -o road $(PKG_CONFIG_PATH=" + libraries +
                             "/pkgconfig pkg-config --cflags --libs qxsdk)"));
        // Both folders start empty, because expectFrames counts the files in them: a frame left by
        // the card kind before would be taken for one of this run.
        for (const char* folder : {"polled", "called"}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
    }

    /// In a network of its own: the simulated drivers' module of this process keeps the links that it made for its
    /// GigE cards, under the names and addresses that the program's own copy of the module gives its links.
    CommandResult run(const std::string& arguments) const
    {
        // A program that hangs is ended by `timeout`, whose status of 124 then fails the check for
        // 0. LD_LIBRARY_PATH makes the program load the installed library. Creating the network of
        // its own needs the right to do so.
        return runCommand("LD_LIBRARY_PATH=" + libraries + " timeout 100 unshare -n ./road " + arguments + " 2>&1");
    }

    /// Three frames in each folder, each the one that its name says.
    static void expectFrames(const std::function<bool(uint64_t blockId, const std::string& image)>& isFrame)
    {
        for (const char* folder : {"polled", "called"}) {
            int frames = 0;
            for (const fs::path& file : fs::directory_iterator(folder)) {
                // The file's name starts with the block ID; std::stoull reads the leading digits
                // and throws on a name that has none.
                EXPECT_TRUE(isFrame(std::stoull(file.filename()), readFile(file))) << file;
                ++frames;
            }
            // Without the count, an empty folder would pass, as the loop would have compared
            // nothing.
            EXPECT_EQ(frames, 3) << folder;
        }
    }

    // Declared before `libraries`, which is built from it: members are initialised in the order of
    // their declaration. The path is absolute, so that it holds whatever folder a tool resolves it
    // from.
    const std::string prefix = fs::absolute("installed");
    const std::string libraries = prefix + "/" QX_LIBDIR;
};

// Each case prepares its simulated card, runs the program on it, and leaves behind how to
// recognise a frame and which statistics to expect; the checks after the switch are common to the
// three kinds.
TEST_P(FrameGrabberProgram, AC99ProgramOfTheInstalledHeadersOpensCardThenCameraAndGrabsExactFrames)
{
    CommandResult result;
    std::function<bool(uint64_t, const std::string&)> isFrame;
    // The number of the statistics' kind that the program has to print for the card: 3, 2 or 0, as
    // set in the cases below.
    uint32_t statistics = 0;
    // Declared outside the switch, as both simulations must outlive their case: the CoaXPress
    // comparison refers to its object until expectFrames is done.
    std::optional<CoaXPress> coaxpress;
    std::optional<Sim::SerialCamera> serialCamera;
    // The path goes to the program in single quotes, without which the shell would act on its
    // backslashes, its `&` and its `#`.
    const char* const cardPath =
        R"(\\?\pci#ven_10ee&dev_7025&subsys_00011d0f#4&2b3c4d5e&0&0010#{d1c92580-3bc6-435e-b932-608063b9282a})";
    const char* const gigeCardPath =
        R"(\\?\pci#ven_10ee&dev_5085&subsys_00011d0f#4&1a2b3c4d&0&0008#{d1c92580-3bc6-435e-b932-608063b9282a})";
    switch (GetParam()) {
    case Kind::coaxpress:
        // Comes before the run, as constructing it sets QX_GENICAM_64; the program is told no
        // folder in its arguments.
        coaxpress.emplace();
        result = run(std::to_string(IQX_FG_INTERFACE_CXP));
        isFrame = [&](uint64_t blockId, const std::string& image) {
            return coaxpress->isFrame(blockId, image, CameraWidth);
        };
        statistics = 3;
        break;
    case Kind::cameraLink:
        // The card's first port talks to the camera on its serial line, COM3.
        serialCamera.emplace(Sim::SerialCameraConfig{.description = cameraLinkCameraDescription(false)});
        for (const uint64_t address :
             {CameraLinkPixelFormatAddress, CameraLinkTapGeometryAddress, CameraLinkAcquisitionAddress})
            serialCamera->setU32(address, address == CameraLinkPixelFormatAddress ? 0x01080001 : 0);
        // The settings tie the port COM3 to the simulated camera's device, whose path is known
        // once the camera exists, and they have to be written before the program starts.
        SimDriverModule::name({"CLCard"}, SimDriverModule::path(),
                              "[Software/BQX/CameraLink/clserVsp/Ports]\nQX Virtual Serial (COM3) = " +
                                  serialCamera->devicePath() + "\n");
        // The arguments are the card kind, the command that triggers a frame, the driver module,
        // its family and the path of the card to plug in.
        result = run(std::to_string(IQX_FG_INTERFACE_CL) + " TriggerSoftware " + SimDriverModule::path() + " CLCard '" +
                     cardPath + "'");
        isFrame = [](uint64_t blockId, const std::string& image) {
            for (size_t i = 0; i < image.size(); ++i) {
                // The card's simulation counts frames from 0 and the block IDs start at 1, so the
                // file of block 1 is compared with frame 0.
                if (static_cast<uint8_t>(image[i]) != Sim::ClCard::pixel(i, static_cast<uint32_t>(blockId - 1)))
                    return false;
            }
            return !image.empty();
        };
        statistics = 2;
        break;
    case Kind::gige:
        SimDriverModule::name({"GigECard"});
        // The "-" stands where the CameraLink run names its trigger command.
        result = run(std::to_string(IQX_FG_INTERFACE_GIGE) + " - " + SimDriverModule::path() + " GigECard '" +
                     gigeCardPath + "'");
        isFrame = [](uint64_t blockId, const std::string& image) {
            return !image.empty() && Sim::matchesPattern(blockId, image.data(), image.size());
        };
        statistics = 0;
        break;
    }
    // A program that failed may have left no frames or some, so the test ends here with its
    // output, before the folders are looked at.
    ASSERT_EQ(result.status, 0) << result.output;
    // The numbers of cards and cameras may differ from kind to kind; the line after them has to
    // match to the letter.
    EXPECT_THAT(result.output, testing::ContainsRegex("cards?, [0-9]+ cameras?\ncamera first: -118\n"));
    EXPECT_THAT(result.output, HasSubstr("statistics of kind " + std::to_string(statistics) + "\nclosed\n"));
    expectFrames(isFrame);
}

// The last argument gives each instance a readable name in place of its index. Gtest takes
// letters, digits and underscores there, and the names must differ from one another.
INSTANTIATE_TEST_SUITE_P(CardKinds, FrameGrabberProgram, testing::Values(Kind::coaxpress, Kind::cameraLink, Kind::gige),
                         [](const testing::TestParamInfo<Kind>& kind) {
                             return std::string(kind.param == Kind::coaxpress    ? "CoaXPress"
                                                : kind.param == Kind::cameraLink ? "CameraLink"
                                                                                 : "GigE");
                         });

/// The card and the camera on its first port, open through the frame-grabber interface.
class FrameGrabberCoaXPress : public testing::Test {
protected:
    // Both keys come from one record, so the card is the one that the camera sits behind. If an
    // assertion fails here, gtest skips the body of the test.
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

    // The card goes first, as the camera sits behind it; close() takes them in the opposite order.
    void open()
    {
        ASSERT_EQ(IQX_FG_OpenInterfaceEx(IQX_FG_BY_KEY, cardKey.c_str(), &card), IQX_OK);
        ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_OK);
    }

    // Each member is null before the result of its close is looked at, so TearDown does not close
    // a handle again, not even one whose close was refused.
    void close()
    {
        EXPECT_EQ(IQX_FG_CloseDevice(std::exchange(camera, nullptr)), IQX_OK);
        EXPECT_EQ(IQX_FG_CloseInterface(std::exchange(card, nullptr)), IQX_OK);
    }

    // A test that has closed the camera itself leaves its member null, and then has to have closed
    // the card too.
    void TearDown() override
    {
        if (camera)
            close();
        // What the classes connected again under the handles is theirs, which the handles' closes leave; the camera
        // goes before the card.
        for (const std::string& key : {cameraKey, cardKey}) {
            const Korva::GenICam::ICameraPtr device = Korva::GenICam::CSystem::getInstance().getCameraPtr(key.c_str());
            if (device && device->isConnected())
                device->disConnect();
        }
        // The simulated library outlives the fixture, and a path set in it would carry over to the
        // next test.
        sim.setJournal(nullptr);
    }

    // As a member it is built before SetUp enumerates, so by then the variable that names the
    // folder is set and the devices have their first registers. It goes after TearDown has used
    // it.
    CoaXPress sim;
    std::string cameraKey;
    std::string cardKey;
    IQX_FG_IF_HANDLE card = nullptr;
    IQX_FG_DEV_HANDLE camera = nullptr;
};

TEST_F(FrameGrabberCoaXPress, TheCardsStreamStartsWithFourBuffersUnlessTheApplicationChoseACount)
{
    // A journal left by an earlier run would add to the counts, so it is removed before its path
    // is handed over.
    const fs::path journal = fs::absolute("journal.txt");
    fs::remove(journal);
    sim.setJournal(journal.c_str());
    open();
    // Counts the announcements in the whole journal, so a later call includes those of the earlier
    // grabs.
    const auto announced = [&] {
        const std::string text = readFile(journal);
        size_t count = 0;
        for (size_t at = text.find("DSAnnounceBuffer"); at != std::string::npos;
             at = text.find("DSAnnounceBuffer", at + 1))
            ++count;
        return count;
    };
    ASSERT_EQ(IQX_FG_StartGrabbing(camera), IQX_OK);
    EXPECT_EQ(announced(), 4u);
    EXPECT_EQ(IQX_FG_StartGrabbingEx(card, 0, 0), IQX_ERR_NOT_SUPPORTED) << "not for a CoaXPress stream";
    // Started through the camera and stopped through the card; the second grab goes the other way
    // round. Both handles drive the one stream, and the count set on the camera holds for a start
    // on the card.
    EXPECT_EQ(IQX_FG_StopGrabbing(card), IQX_OK);
    ASSERT_EQ(IQX_FG_SetBufferCount(camera, 6), IQX_OK);
    ASSERT_EQ(IQX_FG_StartGrabbing(card), IQX_OK);
    // The 4 buffers of the first start and the 6 of the second.
    EXPECT_EQ(announced(), 10u);
    EXPECT_EQ(IQX_FG_StopGrabbing(camera), IQX_OK);
}

// Collects the connection events of a subscription. The object itself is the user pointer, so it
// has to live for as long as the subscription may call.
struct Connections {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint32_t> events;

    static void onEvent(const IQX_SConnectArg* argument, void* user)
    {
        auto* self = static_cast<Connections*>(user);
        const std::lock_guard lock(self->mutex);
        self->events.push_back(argument->event);
        // Notified with the lock still held: the waiting test cannot go on, and perhaps free this
        // object, before notify_all has returned.
        self->changed.notify_all();
    }
};

// The record of events lives on the heap so that the test can free it while the simulation goes on
// raising events.
TEST_F(FrameGrabberCoaXPress, EventsAfterTheCameraIsClosedCallNothing)
{
    open();
    auto connections = std::make_unique<Connections>();
    ASSERT_EQ(IQX_FG_SubscribeConnectArg(camera, Connections::onEvent, connections.get()), IQX_OK);
    // Shows first that the subscription works; without it, the silence after the close would prove
    // nothing.
    ASSERT_TRUE(sim.raise(0, 4003, 0));
    {
        // The block lets the lock go before the object that owns the mutex is freed.
        std::unique_lock lock(connections->mutex);
        ASSERT_TRUE(
            connections->changed.wait_for(lock, std::chrono::seconds(5), [&] { return !connections->events.empty(); }));
    }
    close();
    // What the procedure was given is gone; an event that still reached it would write into freed memory.
    connections.reset();
    sim.raise(0, 4003, 0);
    sim.raise(0, 4001, 1);
    // Leaves time for an event delivered on another thread to arrive and do its harm while the
    // test still runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // close() has left the member null, and a null handle is refused.
    EXPECT_EQ(IQX_FG_SubscribeConnectArg(camera, nullptr, nullptr), IQX_ERR_HANDLE);
}

/// Counts the frames that a frame procedure is given.
struct FrameCount {
    std::mutex mutex;
    std::condition_variable changed;
    int frames = 0;

    static void onFrame(IQX_Frame*, void* user)
    {
        auto* self = static_cast<FrameCount*>(user);
        const std::lock_guard lock(self->mutex);
        ++self->frames;
        self->changed.notify_all();
    }
    // Waits up to 5 s for the count to reach the wanted number, and returns at once if it is there
    // already. The count runs on from its last reset, not from this call.
    bool reaches(int wanted)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return frames >= wanted; });
    }
};

TEST_F(FrameGrabberCoaXPress, ACardOpenedAgainByItsIndexKeepsItsFrameProcedure)
{
    open();
    IQX_FG_InterfaceList cards{};
    // IQX_FG_OpenInterface takes a place in the list, so the card's place is looked up by its key
    // in a fresh one.
    ASSERT_EQ(IQX_FG_EnumInterface(IQX_FG_INTERFACE_CXP, &cards), IQX_OK);
    uint32_t index = 0;
    // The bound is tested first: a card that is not listed ends the search at interfaceNum, which
    // the assertion after it refuses.
    while (index < cards.interfaceNum && cardKey != cards.interfaceInfoList[index].interfaceKey)
        ++index;
    ASSERT_LT(index, cards.interfaceNum);
    FrameCount count;
    ASSERT_EQ(IQX_FG_AttachGrabbing(card, FrameCount::onFrame, &count), IQX_OK);
    ASSERT_EQ(IQX_FG_StartGrabbing(card), IQX_OK);
    ASSERT_TRUE(count.reaches(3));
    IQX_FG_IF_HANDLE again = nullptr;
    ASSERT_EQ(IQX_FG_OpenInterface(index, &again), IQX_OK);
    // Opening a card that is open already gives back the handle that it has, and no second one.
    EXPECT_EQ(again, card);
    {
        const std::lock_guard lock(count.mutex);
        // The grab is still running, so the count is reset under the lock. What is counted from
        // here on came through the procedure after the second opening.
        count.frames = 0;
    }
    EXPECT_TRUE(count.reaches(3)) << "the frame procedure was dropped";
    EXPECT_EQ(IQX_FG_StopGrabbing(card), IQX_OK);
    // The count is a local of this test, so the procedure that points to it is taken off before
    // the test ends.
    EXPECT_EQ(IQX_FG_AttachGrabbing(card, nullptr, nullptr), IQX_OK);
}

// A camera that was disconnected under its handle refuses the close; the handle stays, and so do its subscriptions.
TEST_F(FrameGrabberCoaXPress, ACloseThatTheCameraRefusesKeepsItsSubscriptions)
{
    open();
    auto connections = std::make_unique<Connections>();
    ASSERT_EQ(IQX_FG_SubscribeConnectArg(camera, Connections::onEvent, connections.get()), IQX_OK);
    // The class interface's view of the same camera, through which it can be disconnected without
    // the handle taking part.
    const Korva::GenICam::ICameraPtr model = Korva::GenICam::CSystem::getInstance().getCameraPtr(cameraKey.c_str());
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->disConnect());
    // The member keeps its value here, unlike in close(), because the handle stays valid and is
    // closed later on.
    EXPECT_EQ(IQX_FG_CloseDevice(camera), IQX_ERR_REFUSED);
    ASSERT_TRUE(model->connect(Korva::GenICam::ICamera::accessPermissionControl));
    ASSERT_TRUE(sim.raise(0, 4003, 0));
    {
        std::unique_lock lock(connections->mutex);
        EXPECT_TRUE(connections->changed.wait_for(lock, std::chrono::seconds(5), [&] {
            return !connections->events.empty();
        })) << "the subscription went with the refused close";
    }
    // The camera is the classes' now: the handle's close leaves it to them.
    EXPECT_EQ(IQX_FG_CloseDevice(std::exchange(camera, nullptr)), IQX_OK);
    // The handle's close left this connection standing, so the test ends it before the card goes.
    model->disConnect();
    // TearDown calls close() while `camera` is set; it is null by now, so the card has to be
    // closed here.
    EXPECT_EQ(IQX_FG_CloseInterface(std::exchange(card, nullptr)), IQX_OK);
}

// The stream of a card disconnected and connected again under the kept handle is the new connection's.
TEST_F(FrameGrabberCoaXPress, ACardConnectedAgainThroughTheClassesGrabsThroughTheKeptHandle)
{
    open();
    ASSERT_EQ(IQX_FG_StartGrabbing(card), IQX_OK);
    const Korva::GenICam::ICameraPtr model = Korva::GenICam::CSystem::getInstance().getCameraPtr(cardKey.c_str());
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->disConnect());
    // No stop was called: the disconnect alone has to reset the state of the grab, or the start
    // below would meet one still running.
    EXPECT_FALSE(IQX_FG_IsGrabbing(card)) << "the disconnect ended the grab";
    ASSERT_TRUE(model->connect(Korva::GenICam::ICamera::accessPermissionControl));
    ASSERT_EQ(IQX_FG_StartGrabbing(card), IQX_OK);
    IQX_Frame frame{};
    // Started through the card and fetched through the camera: both handles have to have moved on
    // to the new connection's stream.
    ASSERT_EQ(IQX_FG_GetFrame(camera, &frame, 5000), IQX_OK);
    EXPECT_TRUE(sim.isFrame(frame.frameInfo.blockID,
                            std::string(reinterpret_cast<const char*>(frame.pData), frame.frameInfo.imageSize),
                            frame.frameInfo.imageWidth));
    EXPECT_EQ(IQX_FG_ReleaseFrame(camera, &frame), IQX_OK);
    EXPECT_EQ(IQX_FG_StopGrabbing(card), IQX_OK);
}

// A copy of a released record, a frame handle given back twice to the flat release, and a record of garbage hold no
// frame: each call that takes one refuses them, through either handle, and frees nothing.
TEST_F(FrameGrabberCoaXPress, ARecordThatHoldsNoFrameIsRefusedAndFreesNothing)
{
    open();
    // With two buffers in all, one that a wrong release loses or queues twice soon shows in the
    // fetches that follow.
    ASSERT_EQ(IQX_FG_SetBufferCount(card, 2), IQX_OK);
    ASSERT_EQ(IQX_FG_StartGrabbing(card), IQX_OK);
    // Takes the record by value, so the caller's stays as it is. The closing memcmp proves that
    // the refused calls changed nothing in the record either, and the zeroed clone that no frame
    // was made from it.
    const auto holdsNoFrame = [&](IQX_Frame record) {
        const IQX_Frame before = record;
        IQX_Frame clone{};
        return IQX_FG_ReleaseFrame(camera, &record) == IQX_ERR_FRAME_HANDLE &&
               IQX_FG_ReleaseFrame(card, &record) == IQX_ERR_FRAME_HANDLE &&
               IQX_FG_CloneFrame(camera, &record, &clone) == IQX_ERR_FRAME_HANDLE && !clone.frameHandle &&
               IQX_FG_VI_ReleaseFrame(card, &record.frameInfo, reinterpret_cast<void**>(&record.pData),
                                      reinterpret_cast<uintptr_t>(record.frameHandle)) == IQX_ERR_FRAME_HANDLE &&
               std::memcmp(&record, &before, sizeof record) == 0;
    };
    const auto isExact = [&](const IQX_Frame& frame) {
        return sim.isFrame(frame.frameInfo.blockID,
                           std::string(reinterpret_cast<const char*>(frame.pData), frame.frameInfo.imageSize),
                           frame.frameInfo.imageWidth);
    };

    for (int round = 0; round < 4; ++round) {
        IQX_Frame frame{};
        ASSERT_EQ(IQX_FG_GetFrame(camera, &frame, 5000), IQX_OK);
        // Copies the record and not the picture: both records now name the same frame, of which
        // one release is due.
        IQX_Frame copy = frame;
        IQX_Frame clone{};
        ASSERT_EQ(IQX_FG_CloneFrame(card, &frame, &clone), IQX_OK);
        // Rounds 0 and 1 release the original and then try the copy; rounds 2 and 3 do the
        // reverse. Even rounds release through the camera, odd ones through the card, so round 3
        // releases the copy through the card.
        EXPECT_EQ(IQX_FG_ReleaseFrame(round % 2 ? card : camera, round < 2 ? &frame : &copy), IQX_OK);
        EXPECT_TRUE(holdsNoFrame(round < 2 ? copy : frame));
        EXPECT_TRUE(isExact(clone)) << "a clone outlives its source";
        EXPECT_EQ(IQX_FG_ReleaseFrame(camera, &clone), IQX_OK);
    }

    IQX_FrameInfo info{};
    void* image = nullptr;
    uint64_t frameHandle = 0;
    ASSERT_EQ(IQX_FG_VI_GetFrame(camera, &info, 5000, &image, &frameHandle), IQX_OK);
    ASSERT_EQ(IQX_FG_VI_ReleaseFrame(card, &info, &image, frameHandle), IQX_OK);
    int mark = 0;
    // Points at a local variable, so the check below sees whether the refused release touched the
    // pointer.
    image = &mark;
    EXPECT_EQ(IQX_FG_VI_ReleaseFrame(card, &info, &image, frameHandle), IQX_ERR_FRAME_HANDLE);
    EXPECT_EQ(image, &mark);

    // The frame handle and the data pointer are filled too: with 0x01, eight bytes read as
    // 0x0101010101010101. The calls have to refuse such a handle without following it as an
    // address.
    for (const int fill : {0x01, 0xA5, 0xFF}) {
        IQX_Frame garbage;
        std::memset(&garbage, fill, sizeof garbage);
        EXPECT_TRUE(holdsNoFrame(garbage)) << fill;
    }

    // Both buffers are still the stream's.
    for (int i = 0; i < 4; ++i) {
        IQX_Frame frame{};
        ASSERT_EQ(IQX_FG_GetFrame(camera, &frame, 5000), IQX_OK);
        EXPECT_TRUE(isExact(frame));
        EXPECT_EQ(IQX_FG_ReleaseFrame(camera, &frame), IQX_OK);
    }
    EXPECT_EQ(IQX_FG_StopGrabbing(card), IQX_OK);
}

// The grab that the disconnect ended leaves the camera unlocked, as a stop would, once it is connected again.
TEST_F(FrameGrabberCoaXPress, ACardConnectedAgainAfterTheDisconnectEndedItsGrabLeavesItsCameraUnlocked)
{
    open();
    ASSERT_EQ(IQX_FG_StartGrabbing(card), IQX_OK);
    // Starts at a value that is neither locked nor unlocked, so the check for 1 needs the call to
    // have written it.
    int64_t locked = -1;
    ASSERT_EQ(IQX_FG_GetIntFeatureValue(camera, "TLParamsLocked", &locked), IQX_OK);
    // The grab was started on the card, yet it locks the parameters of the camera behind it.
    ASSERT_EQ(locked, 1);
    const Korva::GenICam::ICameraPtr model = Korva::GenICam::CSystem::getInstance().getCameraPtr(cardKey.c_str());
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->disConnect());
    ASSERT_TRUE(model->connect(Korva::GenICam::ICamera::accessPermissionControl));
    // Connecting again does not resume the grab that the disconnect ended.
    EXPECT_FALSE(IQX_FG_IsGrabbing(card));
    ASSERT_EQ(IQX_FG_GetIntFeatureValue(camera, "TLParamsLocked", &locked), IQX_OK);
    EXPECT_EQ(locked, 0);
}

TEST_F(FrameGrabberCoaXPress, LeavesNoLockAndRefusesNoStartWhileAnotherThreadPollsAcrossItsReconnects)
{
    open();
    reconnectBesidePolls(Korva::GenICam::CSystem::getInstance().getCameraPtr(cardKey.c_str()), card, camera, 20);
}

/// One feature call, made through either interface on the same camera.
struct FeatureCase {
    const char* name;
    // The flag picks the interface, and the handle has to be one of that interface: a void* lets
    // either through unchecked.
    std::function<int(void* handle, bool frameGrabber)> call;
};

// Binds one set of arguments to the two functions of a pair. The arguments are kept by value,
// which for a text means its pointer; the table passes literals, which live as long as the
// program.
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
        // The code goes in the thousands and the value is added to it, cut to a whole number: a
        // Gain of 2.5 adds 2. A refused read that leaves the value at 0 gives its code times 1000.
        return result * 1000 + static_cast<int>(value);
    };
}

// The order counts: a row that reads Width, Gain or ReverseX follows one that writes it, so its
// result does not depend on what the camera held before.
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

TEST_F(FrameGrabberCoaXPress, ARefusedSaveLogsTheFieldItsValueAndWhatItTakesOnce)
{
    open();
    // Cuts out each refusal from its first word to the end of its line, so that a test can require
    // exactly one. The last line of the log may lack its newline; substr then takes the rest.
    const auto refusals = [](const std::string& log) {
        std::vector<std::string> lines;
        for (size_t at = log.find("The pstSaveFileParam->"); at != log.npos;
             at = log.find("The pstSaveFileParam->", at + 1))
            lines.push_back(log.substr(at, log.find('\n', at) - at));
        return lines;
    };
    // The picture itself is valid, which leaves the field under test as the one thing to refuse.
    auto param = withSource<IQX_SaveImageToFileParam>(oddBayer, 3, 3, IQX_PIXEL_MONO8);
    param.pImagePath = "image";
    param.eImageType = IQX_IMAGE_PNG;
    param.nQuality = 10;
    // The log keeps growing, so its size before the call marks where the call's own lines begin.
    size_t before = libraryLog().size();
    EXPECT_EQ(IQX_FG_SaveImageToFile(camera, &param), IQX_ERR_NOT_SUPPORTED);
    EXPECT_THAT(refusals(libraryLog().substr(before)),
                testing::ElementsAre("The pstSaveFileParam->nQuality [10] is refused: a PNG takes 0 to 9"));

    // The quality of 10 stays in the record, yet the one refusal expected is that of the image
    // type.
    param.eImageType = 99;
    before = libraryLog().size();
    EXPECT_EQ(IQX_FG_SaveImageToFile(card, &param), IQX_ERR_NOT_SUPPORTED);
    const std::string log = libraryLog().substr(before);
    EXPECT_THAT(refusals(log),
                testing::ElementsAre(testing::StartsWith(
                    "The pstSaveFileParam->eImageType [99] is refused: it takes 0 to 6, SerialNumber=[")));
    EXPECT_THAT(log, HasSubstr("Image save failed! ErrorCode=[-113]"));
}

TEST_F(FrameGrabberCoaXPress, EveryFeatureCaseGivesWhatTheMainInterfaceGives)
{
    std::vector<int> main;
    IQX_HANDLE handle = nullptr;
    ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, cameraKey.c_str()), IQX_OK);
    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    // The simulated camera keeps what the cases write for the tests that follow, which take its geometry as given.
    int64_t width = 0;
    IQX_Text pixelFormat{};
    // Read before the first case runs, as the cases overwrite both; they are written back once
    // both interfaces have been through the table.
    ASSERT_EQ(IQX_GetIntFeatureValue(handle, "Width", &width), IQX_OK);
    ASSERT_EQ(IQX_GetEnumFeatureSymbol(handle, "PixelFormat", pixelFormat), IQX_OK);
    for (const FeatureCase& row : featureCases())
        main.push_back(row.call(handle, false));
    // The main interface lets the camera go before the frame-grabber interface opens it.
    ASSERT_EQ(IQX_DestroyHandle(handle), IQX_OK);

    open();
    const std::vector<FeatureCase> cases = featureCases();
    // Starts from the registers that the first pass left, without a reset between: the table
    // writes what it reads back, so the results can still be compared one by one.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].call(camera, true), main[i]) << cases[i].name;
    EXPECT_EQ(IQX_FG_SetIntFeatureValue(camera, "Width", width), IQX_OK);
    EXPECT_EQ(IQX_FG_SetEnumFeatureSymbol(camera, "PixelFormat", pixelFormat), IQX_OK);
    // Two interfaces that failed alike would agree as well. These two checks make sure that the
    // table reached a value out of range, and a read of the wrong type, whose code was multiplied
    // by 1000 in reading().
    EXPECT_THAT(main, testing::Contains(IQX_ERR_RANGE));
    EXPECT_THAT(main, testing::Contains(IQX_ERR_FEATURE_TYPE * 1000));
}

} // namespace

namespace {

// SetUp has listed two CoaXPress cameras. Once a list of no camera has replaced that one, indices
// 0 and 1, good before, have to be refused.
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

namespace {

/// A GigE Vision camera, which sits behind no card.
class FrameGrabberCameraBehindNoCard : public IqxTest {};

// A mask of no card's bit finds every technology: the camera behind no card is described by its own texts, by no
// card's type and by the card record of an empty slot, as is each record that the list counts, and opens by its place
// in the list.
TEST_F(FrameGrabberCameraBehindNoCard, IsListedWithItsOwnTextsAndOpensByItsIndex)
{
    create();
    constexpr uint32_t NoCardBit = 16;
    const std::string serialNumber = camera().config().serialNumber;
    IQX_FG_DeviceList cameras{};
    const IQX_FG_DeviceInfo* listed = nullptr;
    ASSERT_TRUE(eventually([&] {
        // Each attempt fills the list anew, so a pointer found in the attempt before must not
        // count for this one.
        listed = nullptr;
        if (IQX_FG_EnumDevices(NoCardBit, &cameras) != IQX_OK)
            return false;
        for (uint32_t i = 0; i < cameras.deviceNum; ++i) {
            if (cameras.deviceInfoList[i].serialNumber == serialNumber)
                listed = &cameras.deviceInfoList[i];
        }
        return listed != nullptr;
    }));
    // Covers each record counted, not just the camera's own: a blank one among them would mean
    // that the count is larger than the list.
    for (uint32_t i = 0; i < cameras.deviceNum; ++i)
        EXPECT_STRNE(cameras.deviceInfoList[i].deviceKey, "") << "record " << i << " of " << cameras.deviceNum;
    EXPECT_EQ(listed->deviceKey, camera().config().vendor + ":" + serialNumber);
    EXPECT_EQ(listed->deviceType, IQX_FG_INTERFACE_UNDEFINED) << "0 is a camera behind a GigE card";
    EXPECT_EQ(listed->interfaceInfo.interfaceType, IQX_FG_INTERFACE_UNDEFINED);
    EXPECT_STREQ(listed->interfaceInfo.interfaceKey, "");

    // The distance from the start of the array is the camera's place in the list. It holds for the
    // latest enumeration, so none may come between that one and the opening.
    const uint32_t index = static_cast<uint32_t>(listed - cameras.deviceInfoList);
    IQX_FG_DEV_HANDLE opened = nullptr;
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_INDEX, &index, &opened), IQX_OK);
    EXPECT_TRUE(IQX_FG_IsDeviceOpen(opened));
    EXPECT_EQ(IQX_FG_CloseDevice(opened), IQX_OK);
}

} // namespace

namespace {

TEST(FrameGrabberFlat, APythonProgramWithoutTheHeaderGoesTheFlatRoadAndItsBmpIsTheFrame)
{
    // Reads the first character of the text, which is the terminating zero when there are no
    // sanitizers.
    if (*QX_SANITIZERS)
        GTEST_SKIP() << "the interpreter cannot load a library with a sanitizer";
    // Supplies the expected pixels in this process; the Python program finds the simulation by
    // itself through the folder on its command line.
    const CoaXPress sim;
    fs::remove_all("flat");
    fs::create_directories("flat");
    const CommandResult result =
        runCommand("QX_GENICAM_64=" + CoaXPress::folder() + " timeout 100 python3 " +
                   sourcePath("tests/e2e/FrameGrabberFlat.py") + " " + buildPath("lib/libQXSDK.so") + " flat 2>&1");
    ASSERT_EQ(result.status, 0) << result.output;
    // The first line that the program prints is the block ID of its frame, which also names the
    // BMP file.
    const std::string blockId = result.output.substr(0, result.output.find('\n'));
    // An outside tool decodes the file, so a mistake in the library's way of writing a BMP cannot
    // be hidden by its own way of reading one.
    const DecodedImage image = decodeImage("bmptopnm", "flat/" + blockId + ".bmp");
    // Checked before the pixels, whose rows and columns are worked out from this width.
    ASSERT_EQ(image.width, CameraWidth) << result.output;
    const std::string pixels(image.samples.begin(), image.samples.end());
    EXPECT_TRUE(sim.isFrame(std::stoull(blockId), pixels, CameraWidth));
}

} // namespace
