/*
 * Drives the public C and C++ interfaces of the camera library against a simulated CoaXPress SDK
 * and checks what comes back, pixel by pixel where frames are involved. SimCoaXPress reaches into
 * the same shared object that the library loads, so a test can inject failures, raise link events
 * or hold a call, and then count the handles that are still open. The fixture points
 * "QX_GENICAM_64" at the simulator, starts a journal of SDK calls and destroys the recorded
 * handles in reverse order. A typical test discovers ports and cameras, opens the card before its
 * camera, grabs, closes and then expects nothing left open. Simulator state outlives a single
 * test, so a test that leaves failures or a changed layout behind has to undo them itself.
 */
#include "e2e/IqxFixture.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx.h"
#include "support/Environment.h"
#include "support/LoggedLines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using testing::HasSubstr;
using testing::Not;

namespace {

using Korva::GenICam::CSystem;

/// The controls of the simulated CoaXPress SDK library, found in the file that the library loads.
struct SimCoaXPress {
    // Loading a path that is already loaded yields the same instance with a higher reference
    // count, so a control called here acts on the state that the library under test sees.
    // RTLD_LOCAL keeps the simulator's symbols out of the global scope, where they could satisfy
    // lookups of other libraries.
    explicit SimCoaXPress(const std::string& path) : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        // Throwing from the constructor means that the destructor does not run, so dlclose is not
        // given a null handle.
        if (!m_handle)
            throw std::runtime_error("the simulated CoaXPress library does not load");
    }
    ~SimCoaXPress() { ::dlclose(m_handle); }
    // A copy would call dlclose a second time for a single dlopen and could unload the simulator
    // under its user.
    SimCoaXPress(const SimCoaXPress&) = delete;
    SimCoaXPress& operator=(const SimCoaXPress&) = delete;

    // The symbol carries no type information, so nothing checks the cast: the signature named by
    // the caller must match the exported function exactly, including the integer widths.
    template <class Function>
    Function* control(const char* name) const
    {
        auto* function = reinterpret_cast<Function*>(::dlsym(m_handle, name));
        // A misspelled control ends the test with its name in the message instead of a call
        // through a null pointer.
        if (!function)
            throw std::runtime_error(std::string("no control ") + name);
        return function;
    }

    int openCount(const char* kind) const { return control<int(const char*)>("SimProducer_openCount")(kind); }
    int stale() const { return control<int()>("SimProducer_staleHandleCount")(); }
    // The tests pass 1 as `nth` for a single failure, and confirm through pendingFailures that it
    // was met. They pass 0 where the refusal has to last for a whole pass, and end it with
    // clearFailures.
    void failAt(const char* function, int nth, int32_t error) const
    {
        control<void(const char*, int, int32_t)>("SimProducer_failAt")(function, nth, error);
    }
    void clearFailures() const { control<void()>("SimProducer_clearFailures")(); }
    void restoreDevices() const { control<void()>("SimProducer_restoreDevices")(); }
    int pendingFailures() const { return control<int()>("SimProducer_pendingFailures")(); }
    void shapeNextFrame(int shape) const { control<void(int)>("SimProducer_shapeNextFrame")(shape); }
    uint8_t pixel(uint64_t frame, uint32_t x, uint32_t y) const
    {
        return control<uint8_t(uint64_t, uint32_t, uint32_t)>("SimProducer_pixel")(frame, x, y);
    }
    int isBufferBase(const void* address) const
    {
        return control<int(const void*)>("SimProducer_isBufferBase")(address);
    }
    // The leading 0 is fixed, so a test picks just the device. The tests assert on the result,
    // because waiting for an event that was not raised would look like a fault of the library.
    int raise(int device, int type, int online) const
    {
        return control<int(int, int, int, int)>("SimProducer_raiseLinkEvent")(0, device, type, online);
    }
    void setCrcErrors(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const
    {
        control<void(int, uint32_t, uint32_t, uint32_t, uint32_t)>("SimProducer_setCrcErrors")(0, a, b, c, d);
    }
    int64_t cameraInteger(int device, const char* name) const
    {
        return control<int64_t(int, int, const char*)>("SimProducer_cameraInteger")(0, device, name);
    }
    void setJournal(const char* path) const { control<void(const char*)>("SimProducer_setJournal")(path); }
    int callCount(const char* function) const { return control<int(const char*)>("SimProducer_callCount")(function); }
    // The three hold controls belong together: arm the function, start whatever calls it, wait
    // until the call is held, then release it. A call that is not released keeps its thread
    // blocked, and with it any close that waits for that thread.
    void holdNextCall(const char* function) const { control<void(const char*)>("SimProducer_holdNextCall")(function); }
    bool waitForHeldCall(uint32_t milliseconds) const
    {
        return control<int(uint32_t)>("SimProducer_waitForHeldCall")(milliseconds) != 0;
    }
    void releaseHeldCall() const { control<void()>("SimProducer_releaseHeldCall")(); }
    /// The card is pulled out: the SDK knows no interface any more.
    void pullOut() const { control<void()>("SimProducer_clearLayout")(); }
    /// The card of the standard layout is plugged in again, with its two cameras.
    void plugIn() const
    {
        // The number that addInterface returns ties the two devices to this card. The serial
        // numbers are added in the order in which the tests expect them: "SN-CXP-A" as cameras[0]
        // and "SN-CXP-B" as cameras[1].
        const int card = control<int(const char*, const char*)>("SimProducer_addInterface")("SimCXP_Card0", "CXP");
        for (const char* serialNumber : {"SN-CXP-A", "SN-CXP-B"})
            control<int(int, const char*, int)>("SimProducer_addDevice")(card, serialNumber, 2);
    }

private:
    // Not null in any constructed object, since the constructor throws otherwise.
    void* m_handle;
};

/// The library finds the simulated SDK through the folder that "QX_GENICAM_64" names, and keeps it open for the rest
/// of the process: each test gives its devices back their first registers, and its failures and counts start anew.
class CoaXPressTest : public testing::Test {
protected:
    /// `folder` is where the library looks; `simulator` the file whose controls the test uses.
    explicit CoaXPressTest(const char* folder = "sim/cxp", const char* simulator = "sim/cxp/libDEZEDAZAdo.so")
        : folderPath(buildPath(folder)), sim(buildPath(simulator)),
          journalPath(std::filesystem::temp_directory_path() / "cxp-journal.txt")
    {
        // The former value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid once the variable changes.
        if (const char* former = std::getenv("QX_GENICAM_64"))
            formerFolder = former;
        ::setenv("QX_GENICAM_64", folderPath.c_str(), 1);
        sim.restoreDevices();
        // The old file goes before the new journal starts, so that a search for a journal line
        // cannot match a call made by an earlier test.
        std::filesystem::remove(journalPath);
        sim.setJournal(journalPath.c_str());
    }

    // The handles are destroyed while the journal and the simulator still exist, as `sim` is a
    // member and outlives this body. A handle that the test has closed is still in the list,
    // because closing does not destroy it.
    ~CoaXPressTest() override
    {
        // A camera goes before the card port that it streams through, as a program closes them.
        for (auto handle = handles.rbegin(); handle != handles.rend(); ++handle)
            IQX_DestroyHandle(*handle);
        sim.setJournal(nullptr);
        // An unset variable and an empty one are different states, so a variable that was not set
        // before is removed instead of being set to "".
        if (formerFolder)
            ::setenv("QX_GENICAM_64", formerFolder->c_str(), 1);
        else
            ::unsetenv("QX_GENICAM_64");
    }

    // `type` is a bit position, not a mask: a type numbered 3 would search with the mask 8. The
    // function throws because a fatal gtest assertion cannot be used in a function that returns a
    // value.
    CSystem::CameraList discover(uint32_t type)
    {
        CSystem::CameraList found;
        if (!CSystem::getInstance().discoveryByAnyInterfaceType(found, 1 << type))
            throw std::runtime_error("the discovery failed");
        return found;
    }

    // Creates and opens in one step and records the handle for the destructor. A test may close
    // the handle but must not destroy it without also taking it out of `handles`, or it would be
    // destroyed twice. Open the card before its camera, so that the reverse order at teardown
    // closes the camera first.
    IQX_HANDLE openHandle(const std::string& key)
    {
        IQX_HANDLE handle = nullptr;
        if (IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, key.c_str()) != IQX_OK || IQX_Open(handle) != IQX_OK)
            throw std::runtime_error("the handle of " + key + " did not open");
        handles.push_back(handle);
        return handle;
    }

    // Compares the frame with the pixels that the simulator computes for the same block number, so
    // a frame with valid bytes but the wrong number fails as well. Lines follow each other without
    // padding: at width 64, the pixel x=3, y=2 is byte 2 * 64 + 3 = 131.
    void expectPicture(const IQX_Frame& frame)
    {
        const IQX_FrameInfo& info = frame.frameInfo;
        // One byte per pixel is a precondition of the loop below. The assertion returns before the
        // loop could read past the data, but it leaves just this helper, and the calling test goes
        // on.
        ASSERT_EQ(info.imageSize, info.imageWidth * info.imageHeight);
        // Mismatches are summed so that a wrong frame gives one message with a count, not
        // thousands of failed expectations.
        size_t wrong = 0;
        for (uint32_t y = 0; y < info.imageHeight; ++y) {
            for (uint32_t x = 0; x < info.imageWidth; ++x)
                wrong += frame.pData[y * info.imageWidth + x] != sim.pixel(info.blockID, x, y);
        }
        EXPECT_EQ(wrong, 0U) << "block " << info.blockID;
    }

    /// Starts the card's stream, checks one frame and stops it again.
    void expectOneFrame(IQX_HANDLE card)
    {
        // Needs an open card that is not grabbing. A failed assertion here returns to the caller,
        // which continues with its own checks.
        ASSERT_EQ(IQX_StartGrabbing(card), IQX_OK);
        IQX_Frame frame = {};
        ASSERT_EQ(IQX_GetFrame(card, &frame, 2000), IQX_OK);
        expectPicture(frame);
        EXPECT_EQ(IQX_ReleaseFrame(card, &frame), IQX_OK);
        EXPECT_EQ(IQX_StopGrabbing(card), IQX_OK);
    }

    // Checks the open handles by kind, and that no call was made on a handle already closed.
    // Interfaces ("IF") are left out on purpose: the library may keep one after a failed close, so
    // the tests that care about them count them separately.
    void expectAllClosed()
    {
        for (const char* kind : {"DEV", "DS", "EVENT", "BUFFER", "SIM", "LINK"})
            EXPECT_EQ(sim.openCount(kind), 0) << kind;
        EXPECT_EQ(sim.stale(), 0);
    }

    // Reads the whole file anew on each call. A test that wants just the calls of one step notes
    // the size before it and looks at the text from there on.
    std::string journal() const { return readFile(journalPath); }

    /// The card ports and the cameras on them, in port order.
    void discoverBoth()
    {
        // Index i names the same port in both lists, which the tests rely on when they pair
        // cards[0] with cameras[0]. A wrong count throws, because an assertion would return to a
        // test that goes on to index the short lists.
        cards = discover(CSystem::typeCXPCaptureCard);
        cameras = discover(CSystem::typeCXPCamera);
        if (cards.size() != 2 || cameras.size() != 2)
            throw std::runtime_error("the simulated card is not listed whole");
    }

    CSystem::CameraList cards;
    CSystem::CameraList cameras;

    // Empty if the variable was not set before the test.
    std::optional<std::string> formerFolder;
    const std::string folderPath;
    SimCoaXPress sim;
    const std::string journalPath;
    // Kept in the order of opening, which the destructor reverses.
    std::vector<IQX_HANDLE> handles;
};

} // namespace

// Runs the plain path on both ports in turn, with the camera open beside its card. Frames are
// fetched from the card's handle, while features are read from the camera's.
TEST_F(CoaXPressTest, EachPortAndItsCameraOpenAndFramesArriveByteExactThroughTheCard)
{
    discoverBoth();
    for (size_t port = 0; port < cards.size(); ++port) {
        const IQX_HANDLE card = openHandle(cards[port]->getKey());
        const IQX_HANDLE camera = openHandle(cameras[port]->getKey());
        int64_t width = 0;
        ASSERT_EQ(IQX_GetIntFeatureValue(camera, "Width", &width), IQX_OK);
        // 64 is the width after restoreDevices in the fixture's constructor. Without that call,
        // the 128 that another test writes would show up here.
        EXPECT_EQ(width, 64);
        ASSERT_EQ(IQX_StartGrabbing(card), IQX_OK);
        for (int index = 0; index < 10; ++index) {
            IQX_Frame frame = {};
            ASSERT_EQ(IQX_GetFrame(card, &frame, 2000), IQX_OK) << index;
            // The frame has to point at the start of one of the SDK's announced buffers. Comparing
            // the address is what proves that no copy was made, as a copy would hold the same
            // pixels.
            EXPECT_TRUE(sim.isBufferBase(frame.pData)) << "the frame was copied";
            expectPicture(frame);
            ASSERT_EQ(IQX_ReleaseFrame(card, &frame), IQX_OK);
        }
        EXPECT_EQ(IQX_StopGrabbing(card), IQX_OK);
        EXPECT_EQ(IQX_Close(camera), IQX_OK);
        EXPECT_EQ(IQX_Close(card), IQX_OK);
    }
    expectAllClosed();
}

TEST_F(CoaXPressTest, ListsEachPortAsACardAndEachCameraWithItsKey)
{
    discoverBoth();
    EXPECT_EQ(cards[0]->getInterfaceType(), CSystem::typeCXPCaptureCard);
    EXPECT_EQ(cameras[1]->getInterfaceType(), CSystem::typeCXPCamera);
    EXPECT_STREQ(cameras[0]->getSerialNumber(), "SN-CXP-A");
    EXPECT_STREQ(cameras[1]->getSerialNumber(), "SN-CXP-B");
    EXPECT_STRNE(cards[0]->getKey(), cards[1]->getKey());
    EXPECT_STRNE(cameras[0]->getKey(), cameras[1]->getKey());
}

// Checks that the mask passed to the C enumeration selects ports and cameras independently of each
// other, and that a combined mask gives the union.
TEST_F(CoaXPressTest, TheCEnumerationListsThePortsAndTheirCamerasByTheBitsThatTheHeaderNames)
{
    // A multiset compares how often a type occurs without depending on the order of the list: two
    // ports must give two equal entries. If the enumeration fails, the zeroed list yields an empty
    // set, so the comparison fails too.
    const auto types = [](uint32_t mask) {
        IQX_DeviceList list{};
        EXPECT_EQ(IQX_EnumDevices(&list, mask), IQX_OK) << mask;
        std::multiset<uint32_t> found;
        for (uint32_t i = 0; i < list.count; ++i)
            found.insert(list.pDevInfo[i].cameraType);
        return found;
    };
    using Types = std::multiset<uint32_t>;
    EXPECT_EQ(types(IQX_INTERFACE_CXP_CARD), (Types{IQX_CAMERA_CXP_CARD, IQX_CAMERA_CXP_CARD}));
    EXPECT_EQ(
        types(IQX_INTERFACE_CXP_CARD | IQX_INTERFACE_BEHIND_CXP_CARD),
        (Types{IQX_CAMERA_CXP_CARD, IQX_CAMERA_CXP_CARD, IQX_CAMERA_BEHIND_CXP_CARD, IQX_CAMERA_BEHIND_CXP_CARD}));
    EXPECT_EQ(types(IQX_INTERFACE_BEHIND_CXP_CARD), (Types{IQX_CAMERA_BEHIND_CXP_CARD, IQX_CAMERA_BEHIND_CXP_CARD}));
    // The mask for all interfaces does not cover the two CoaXPress types. Just these two are
    // counted, since devices of other kinds may legitimately appear in this list.
    const Types all = types(IQX_INTERFACE_ALL);
    EXPECT_EQ(all.count(IQX_CAMERA_CXP_CARD) + all.count(IQX_CAMERA_BEHIND_CXP_CARD), 0u);

    IQX_DeviceList list{};
    EXPECT_EQ(IQX_EnumDevices(&list, 1u << IQX_CAMERA_GENTL), IQX_ERR_GENERAL) << "a bit that the header leaves out";
}

// Writes one feature of each type and reads it back. The width is also read through the simulator,
// so a value that the library merely remembered would not pass.
TEST_F(CoaXPressTest, ReadsAndWritesFeaturesOfEachTypeAndSetsTheTapGeometryByName)
{
    discoverBoth();
    const IQX_HANDLE card = openHandle(cards[0]->getKey());
    const IQX_HANDLE camera = openHandle(cameras[0]->getKey());
    // The card's stream set the camera's taps through the SDK's named features when it was bound.
    EXPECT_THAT(journal(), HasSubstr("qw_genapi_set_string DeviceTapGeometry Geometry_1X_1Y -> 0"));
    EXPECT_THAT(journal(), HasSubstr("qw_genapi_set_integer LineWidth 0 -> 0"));
    EXPECT_EQ(IQX_SetIntFeatureValue(camera, "Width", 128), IQX_OK);
    int64_t width = 0;
    EXPECT_EQ(IQX_GetIntFeatureValue(camera, "Width", &width), IQX_OK);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(sim.cameraInteger(0, "Width"), 128) << "the SDK's named feature sees the register";
    EXPECT_EQ(IQX_SetDoubleFeatureValue(camera, "Gain", 2.5), IQX_OK);
    double gain = 0;
    EXPECT_EQ(IQX_GetDoubleFeatureValue(camera, "Gain", &gain), IQX_OK);
    EXPECT_DOUBLE_EQ(gain, 2.5);
    bool reverse = false;
    EXPECT_EQ(IQX_SetBoolFeatureValue(camera, "ReverseX", true), IQX_OK);
    EXPECT_EQ(IQX_GetBoolFeatureValue(camera, "ReverseX", &reverse), IQX_OK);
    EXPECT_TRUE(reverse);
    EXPECT_EQ(IQX_SetEnumFeatureSymbol(camera, "PixelFormat", "Mono16"), IQX_OK);
    uint64_t format = 0;
    EXPECT_EQ(IQX_GetEnumFeatureValue(camera, "PixelFormat", &format), IQX_OK);
    // The number that the symbolic name "Mono16" written above stands for: the enumeration is set
    // by name and read back as a value.
    EXPECT_EQ(format, 0x01100007U);
    EXPECT_EQ(IQX_SetStringFeatureValue(camera, "DeviceUserID", "line 3"), IQX_OK);
    char name[256] = {};
    EXPECT_EQ(IQX_GetStringFeatureValue(camera, "DeviceUserID", name), IQX_OK);
    EXPECT_STREQ(name, "line 3");
    EXPECT_EQ(IQX_ExecuteCommandFeature(camera, "AcquisitionStart"), IQX_OK);
    // A register is one 64-bit value at most.
    uint64_t value = 0;
    // Four bytes are read into a zeroed 64-bit variable, so the upper half stays 0 and the whole
    // value can be compared with the width of 128 set above.
    uint32_t length = 4;
    EXPECT_EQ(IQX_InternalReadReg(camera, 0, &value, &length), IQX_OK);
    EXPECT_EQ(value, 128U);
    // The length goes in by address and may be changed by the call, so it is set again before each
    // of the two refused reads.
    length = 16;
    EXPECT_NE(IQX_InternalReadReg(camera, 0, &value, &length), IQX_OK);
    length = 16;
    EXPECT_NE(IQX_InternalReadReg(card, 0, &value, &length), IQX_OK);
}

// Holds four frames at once and returns them in a mixed order. Twenty frames pass in five rounds,
// and their block numbers must run on without a gap, also across rounds, which fails if a released
// buffer is not filled again.
TEST_F(CoaXPressTest, FramesReleasedOutOfOrderAreAllQueuedAgainAndNoneIsLost)
{
    discoverBoth();
    const IQX_HANDLE card = openHandle(cards[1]->getKey());
    ASSERT_EQ(IQX_StartGrabbing(card), IQX_OK);
    uint64_t lastBlock = 0;
    for (int round = 0; round < 5; ++round) {
        IQX_Frame held[4] = {};
        for (IQX_Frame& frame : held) {
            ASSERT_EQ(IQX_GetFrame(card, &frame, 2000), IQX_OK) << round;
            // 0 stands for "no frame yet", so the first block number is accepted as it is.
            if (lastBlock != 0) {
                EXPECT_EQ(frame.frameInfo.blockID, lastBlock + 1) << "no frame lost";
            }
            lastBlock = frame.frameInfo.blockID;
            expectPicture(frame);
        }
        // Names each of the four indexes once, in neither fetch order nor reverse order.
        for (const int index : {2, 0, 3, 1})
            ASSERT_EQ(IQX_ReleaseFrame(card, &held[index]), IQX_OK);
    }
    EXPECT_EQ(IQX_StopGrabbing(card), IQX_OK);
    EXPECT_EQ(IQX_Close(card), IQX_OK);
    expectAllClosed();
}

// A held frame keeps its buffer out of the restarted stream. The bytes are copied before the stop
// and compared after twelve more frames, which give the new run the chance to overwrite a buffer
// that it took wrongly.
TEST_F(CoaXPressTest, AFrameHeldAcrossARestartKeepsItsBytesAndIsReleasedCleanly)
{
    discoverBoth();
    const IQX_HANDLE card = openHandle(cards[1]->getKey());
    ASSERT_EQ(IQX_StartGrabbing(card), IQX_OK);
    IQX_Frame held = {};
    ASSERT_EQ(IQX_GetFrame(card, &held, 2000), IQX_OK);
    const auto* pixels = static_cast<const uint8_t*>(held.pData);
    const std::vector<uint8_t> before(pixels, pixels + held.frameInfo.imageSize);
    ASSERT_EQ(IQX_StopGrabbing(card), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(card), IQX_OK);
    for (int i = 0; i < 12; ++i) {
        IQX_Frame frame = {};
        ASSERT_EQ(IQX_GetFrame(card, &frame, 2000), IQX_OK) << i;
        expectPicture(frame);
        ASSERT_EQ(IQX_ReleaseFrame(card, &frame), IQX_OK);
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), static_cast<const uint8_t*>(held.pData)))
        << "a start took a buffer that a frame held";
    // Comparing the bytes shows that they did not change; this also shows that the block number
    // and the size of the held frame still describe them.
    expectPicture(held);
    EXPECT_EQ(IQX_ReleaseFrame(card, &held), IQX_OK);
    EXPECT_EQ(IQX_StopGrabbing(card), IQX_OK);
    EXPECT_EQ(IQX_Close(card), IQX_OK);
    expectAllClosed();
}

// The SDK frees its data stream's buffers when the card closes: a frame that the application holds then keeps its bytes
// until it is released, whether they are in memory of the library's or were copied out of the SDK's own buffers.
TEST_F(CoaXPressTest, AFrameHeldWhenItsCardClosesIsReadableUntilItIsReleased)
{
    discoverBoth();
    // The second pass makes the SDK refuse the library's memory, which leads the library to copy
    // frames out of the SDK's buffers. Both kinds of memory have to outlast the close.
    for (const bool sdkMemory : {false, true}) {
        SCOPED_TRACE(sdkMemory ? "the SDK takes no memory of the library's" : "buffers of the library's");
        if (sdkMemory)
            sim.failAt("DSAnnounceBuffer", 0, -1003);
        // Created without openHandle, because the test destroys the handle itself and the fixture
        // must not do it again.
        IQX_HANDLE card = nullptr;
        ASSERT_EQ(IQX_CreateHandle(&card, IQX_BY_CAMERA_KEY, cards[0]->getKey()), IQX_OK);
        ASSERT_EQ(IQX_Open(card), IQX_OK);
        ASSERT_EQ(IQX_StartGrabbing(card), IQX_OK);
        IQX_Frame held = {};
        ASSERT_EQ(IQX_GetFrame(card, &held, 2000), IQX_OK);
        EXPECT_EQ(IQX_StopGrabbing(card), IQX_OK);
        EXPECT_EQ(IQX_Close(card), IQX_OK);
        // Expected while `held` is still in use: the SDK's buffers are gone, yet the frame is
        // readable in the next step.
        expectAllClosed();
        expectPicture(held);
        // The release comes after the close but before the handle is destroyed, as the call needs
        // the handle. The second expectAllClosed below shows that this late release made no call
        // on a closed stream.
        EXPECT_EQ(IQX_ReleaseFrame(card, &held), IQX_OK);
        EXPECT_EQ(IQX_DestroyHandle(card), IQX_OK);
        sim.clearFailures();
        expectAllClosed();
    }
}

// Without its frame id or its address a frame is requeued; a geometry that the SDK does not tell is the camera's.
TEST_F(CoaXPressTest, AFrameWithoutIdOrAddressIsRequeuedAndOneWithoutGeometryTakesTheCameras)
{
    discoverBoth();
    const IQX_HANDLE card = openHandle(cards[1]->getKey());
    ASSERT_EQ(IQX_StartGrabbing(card), IQX_OK);
    IQX_Frame frame = {};
    ASSERT_EQ(IQX_GetFrame(card, &frame, 2000), IQX_OK);
    uint64_t last = frame.frameInfo.blockID;
    ASSERT_EQ(IQX_ReleaseFrame(card, &frame), IQX_OK);

    struct Case {
        // Appended to "DSGetBufferInfo:" to make one particular query fail instead of the next one
        // of any kind.
        int command;
        // How many block numbers the application misses: 1 if the frame is requeued, 0 if the
        // camera's own value can stand in.
        size_t lost;
    };
    // The address, the frame id, the width, the height and the pixel format, each failing once.
    for (const Case failing : {Case{0, 1}, Case{16, 1}, Case{10, 0}, Case{11, 0}, Case{20, 0}}) {
        SCOPED_TRACE(failing.command);
        sim.failAt(("DSGetBufferInfo:" + std::to_string(failing.command)).c_str(), 1, -1001);
        // The fetch that meets a requeued frame answers that none came.
        size_t gaps = 0;
        int fetched = 0;
        // A failed fetch uses up an attempt but not a frame. The limit of 20 ends the loop if no
        // more frames arrive, and the count of 8 is checked after it.
        for (int attempt = 0; fetched < 8 && attempt < 20; ++attempt) {
            if (IQX_GetFrame(card, &frame, 2000) != IQX_OK)
                continue;
            ++fetched;
            EXPECT_EQ(frame.frameInfo.imageWidth, 64U);
            EXPECT_EQ(frame.frameInfo.imageHeight, 48U);
            EXPECT_EQ(frame.frameInfo.imagePixelFormat, 0x01080001U);
            expectPicture(frame);
            // Counts the numbers skipped between two delivered frames. After block 10, block 12
            // adds 12 - 10 - 1 = 1 and block 11 adds 0. `last` carries over to the next case, so a
            // frame dropped right at its start is counted there.
            gaps += frame.frameInfo.blockID - last - 1;
            last = frame.frameInfo.blockID;
            ASSERT_EQ(IQX_ReleaseFrame(card, &frame), IQX_OK);
        }
        EXPECT_EQ(fetched, 8);
        EXPECT_EQ(gaps, failing.lost);
        EXPECT_EQ(sim.pendingFailures(), 0);
    }
    EXPECT_EQ(IQX_StopGrabbing(card), IQX_OK);
}

// Numbers of the SDK's that are 0 or picture more than the buffer give way to the camera's; a frame filled short keeps
// the whole lines that it holds and says that it is incomplete; a frame records only the bytes of its picture, in the
// library's memory and in a copy of the SDK's.
TEST_F(CoaXPressTest, AFramesNumbersAgreeWithItsBytesAndTheCamerasFeatures)
{
    // The numbers are those that the simulator's shape control takes, so they must not be
    // renumbered to close the gaps.
    enum Shape { normal = 0, shortFilled = 1, oversized = 2, filledZero = 5, noGeometry = 8, overfilled = 9 };
    struct Case {
        Shape shape;
        uint32_t height;
        bool complete;
    };
    // The height follows from the bytes that count as picture. For the short frame, 2072 / 64
    // gives 32 whole lines with 24 bytes left over, which are dropped. The overfilled frame is 24
    // lines, or 1536 bytes, and is complete even though more was written.
    const Case cases[] = {{normal, 48, true},     {noGeometry, 48, true},   {oversized, 48, true},
                          {filledZero, 48, true}, {shortFilled, 32, false}, // 2072 bytes: 32 whole lines
                          {overfilled, 24, true}};
    discoverBoth();
    const IQX_HANDLE card = openHandle(cards[1]->getKey());
    for (const bool sdkMemory : {false, true}) {
        SCOPED_TRACE(sdkMemory ? "the SDK's memory" : "the library's memory");
        if (sdkMemory)
            sim.failAt("DSAnnounceBuffer", 0, -1003);
        // Shapes are lined up before the start, one for each coming frame, so the fetch loop below
        // meets them in the order of `cases`. Queued after the start, they could hit later frames.
        for (const Case& shape : cases)
            sim.shapeNextFrame(shape.shape);
        ASSERT_EQ(IQX_StartGrabbing(card), IQX_OK);
        for (const Case& expected : cases) {
            SCOPED_TRACE(expected.shape);
            IQX_Frame frame = {};
            ASSERT_EQ(IQX_GetFrame(card, &frame, 2000), IQX_OK);
            const IQX_FrameInfo& info = frame.frameInfo;
            EXPECT_EQ(info.imageWidth, 64U);
            EXPECT_EQ(info.imageHeight, expected.height);
            EXPECT_EQ(info.imagePixelFormat, 0x01080001U);
            EXPECT_EQ(info.frameStatus == 0, expected.complete);
            // True in the first pass, where frames are handed out in place, and false in the
            // second, where the application gets a copy.
            EXPECT_EQ(sim.isBufferBase(frame.pData) != 0, !sdkMemory);
            expectPicture(frame);
            ASSERT_EQ(IQX_ReleaseFrame(card, &frame), IQX_OK);
        }
        EXPECT_EQ(IQX_StopGrabbing(card), IQX_OK);
        // The refusal has no end of its own, so it is lifted here and does not reach a later test.
        sim.clearFailures();
    }
}

// Four different values are used, so that a swap of two links would show in the log line. The
// counters are set before the grab, and the statistics are asked for after the stop.
TEST_F(CoaXPressTest, TheCardsCrcErrorCountersReachTheStatistics)
{
    discoverBoth();
    const IQX_HANDLE card = openHandle(cards[0]->getKey());
    sim.setCrcErrors(3, 5, 7, 9);
    ASSERT_EQ(IQX_StartGrabbing(card), IQX_OK);
    IQX_Frame frame = {};
    ASSERT_EQ(IQX_GetFrame(card, &frame, 2000), IQX_OK);
    ASSERT_EQ(IQX_ReleaseFrame(card, &frame), IQX_OK);
    EXPECT_EQ(IQX_StopGrabbing(card), IQX_OK);
    IQX_StreamStatisticsInfo statistics = {};
    ASSERT_EQ(IQX_GetStatisticsInfo(card, &statistics), IQX_OK);
    EXPECT_EQ(statistics.cameraType, static_cast<uint32_t>(CSystem::typeCXPCaptureCard));
    EXPECT_THAT(journal(), HasSubstr("GCReadPort DEV 0x2e0000fffe1040 4 -> 0"));
    EXPECT_THAT(readFile("state/qxsdk/qxsdk.log"), HasSubstr("crcError(A=[3] B=[5] C=[7] D=[9])"));
}

// The same counters seen through the C++ interface, where the numbers themselves are reachable.
// The first four driver counters must hold the links in the order A to D.
TEST_F(CoaXPressTest, TheCountersOfTheCardsStreamHoldTheLinksCrcErrors)
{
    discoverBoth();
    const auto& card = cards[0];
    ASSERT_TRUE(card->connect(Korva::GenICam::ICamera::accessPermissionControl));
    sim.setCrcErrors(3, 5, 7, 9);
    const auto stream = CSystem::getInstance().createStreamSource(card);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->startGrabbing());
    Korva::GenICam::CFrame frame;
    ASSERT_TRUE(stream->getFrame(frame, 2000));
    // Assigning an empty frame gives up the fetched one before the stream stops.
    frame = {};
    ASSERT_TRUE(stream->stopGrabbing());
    Korva::GenICam::StreamStatisticsInfo statistics = {};
    ASSERT_TRUE(stream->getStatisticsInfo(statistics));
    EXPECT_EQ(statistics.cameraType, static_cast<uint32_t>(CSystem::typeCXPCaptureCard));
    const uint32_t* counters = statistics.compact.driverCounters;
    EXPECT_EQ(std::vector<uint32_t>(counters, counters + 4), (std::vector<uint32_t>{3, 5, 7, 9}));
    EXPECT_TRUE(card->disConnect());
}

namespace {

// Collects connection events from the library's callback and lets the test wait for a number of
// them. The mutex guards `events`, which the callback appends to while the test reads.
struct Connections {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint32_t> events;

    // Static, because the C interface takes a plain function pointer; the object itself comes back
    // through the user pointer.
    static void onEvent(const IQX_SConnectArg* argument, void* user)
    {
        auto* self = static_cast<Connections*>(user);
        const std::lock_guard lock(self->mutex);
        self->events.push_back(argument->event);
        self->changed.notify_all();
    }
    // Waits until at least `count` events have arrived in total, not `count` new ones. Events that
    // came before the call therefore count, and after five seconds without enough of them the
    // result is false.
    bool waitFor(size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return events.size() >= count; });
    }
};

} // namespace

// Raises offline, a void online event and a real online event. The void one is raised between the
// other two, so if it were passed on, the list would hold a third entry or end differently.
TEST_F(CoaXPressTest, OfflineAndOnlineEventsReachTheConnectionCallback)
{
    discoverBoth();
    openHandle(cards[0]->getKey());
    const IQX_HANDLE camera = openHandle(cameras[0]->getKey());
    Connections connections;
    ASSERT_EQ(IQX_SubscribeConnectArg(camera, Connections::onEvent, &connections), IQX_OK);
    ASSERT_TRUE(sim.raise(0, 4003, 0));
    ASSERT_TRUE(connections.waitFor(1));
    // An online event that says the camera is not online is no news.
    ASSERT_TRUE(sim.raise(0, 4001, 0));
    ASSERT_TRUE(sim.raise(0, 4001, 1));
    ASSERT_TRUE(connections.waitFor(2));
    // waitFor has given up its lock on return, and a late event could still arrive, so the list is
    // read under the lock.
    const std::lock_guard lock(connections.mutex);
    EXPECT_EQ(connections.events, (std::vector<uint32_t>{IQX_EVENT_OFFLINE, IQX_EVENT_ONLINE}));
}

// Needs the card open, because the camera then runs on the device handle of its port. After the
// link event the camera must report itself lost, and connecting again must reuse that handle.
TEST_F(CoaXPressTest, ACameraReportedOfflineIsConnectedAgainAndStaysConnected)
{
    discoverBoth();
    openHandle(cards[0]->getKey());
    const auto& camera = cameras[0];
    ASSERT_TRUE(camera->connect(Korva::GenICam::ICamera::accessPermissionControl));
    ASSERT_TRUE(sim.raise(0, 4003, 0));
    // Polls for up to 100 * 50 ms, about five seconds, since the loss is noticed on another
    // thread.
    const auto waitUntil = [&](const auto& condition) {
        for (int step = 0; step < 100; ++step) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return !camera->isConnected(); })) << "the offline camera is not lost";
    // The card still holds the camera open: the connection takes it over.
    ASSERT_TRUE(camera->connect(Korva::GenICam::ICamera::accessPermissionControl));
    EXPECT_THAT(journal(), HasSubstr("IFOpenDevice device0 3 -> -1004"));
    // A connection that is taken over but dropped again by the library's own checks would pass
    // right after connecting, so the state is looked at once more after a pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(camera->isConnected()) << "the reconnection did not last";
    // Card and camera share one device handle; a count of 2 would mean that the reconnection
    // opened another.
    EXPECT_EQ(sim.openCount("DEV"), 1) << "the camera was opened twice";
    EXPECT_TRUE(camera->disConnect());
}

// The camera and its port share SDK handles that belong to the port. The test holds a frame while
// the lost camera is closed, then checks that the frame is intact and that five more arrive from
// the running stream.
TEST_F(CoaXPressTest, ACameraClosedAfterItsLinkDroppedLeavesItsPortStreaming)
{
    discoverBoth();
    const IQX_HANDLE card = openHandle(cards[0]->getKey());
    const auto& camera = cameras[0];
    ASSERT_TRUE(camera->connect(Korva::GenICam::ICamera::accessPermissionControl));
    ASSERT_EQ(IQX_StartGrabbing(card), IQX_OK);
    IQX_Frame held = {};
    ASSERT_EQ(IQX_GetFrame(card, &held, 2000), IQX_OK);
    ASSERT_TRUE(sim.raise(0, 4003, 0));
    for (int step = 0; step < 100 && camera->isConnected(); ++step)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(camera->isConnected()) << "the offline camera is not lost";
    // The port's stream reads the buffers behind the port's handles: the camera's close leaves them to the card.
    EXPECT_TRUE(camera->disConnect());
    // The data stream has to survive the camera's disconnect, or the held frame would point into
    // freed memory.
    EXPECT_EQ(sim.openCount("DS"), 1);
    expectPicture(held);
    EXPECT_EQ(IQX_ReleaseFrame(card, &held), IQX_OK);
    for (int index = 0; index < 5; ++index) {
        IQX_Frame frame = {};
        ASSERT_EQ(IQX_GetFrame(card, &frame, 2000), IQX_OK) << index;
        expectPicture(frame);
        ASSERT_EQ(IQX_ReleaseFrame(card, &frame), IQX_OK);
    }
    EXPECT_EQ(IQX_StopGrabbing(card), IQX_OK);
    // Connected again, the camera takes the port's handles as they are.
    ASSERT_TRUE(camera->connect(Korva::GenICam::ICamera::accessPermissionControl));
    EXPECT_EQ(sim.openCount("DEV"), 1);
    EXPECT_TRUE(camera->disConnect());
    EXPECT_EQ(IQX_Close(card), IQX_OK);
    expectAllClosed();
}

TEST_F(CoaXPressTest, APortClosedBeforeItsCameraLeavesNoCallOnItsClosedDevice)
{
    discoverBoth();
    const IQX_HANDLE card = openHandle(cards[0]->getKey());
    const IQX_HANDLE camera = openHandle(cameras[0]->getKey());
    // The camera's link events are the port's device's: their readers stop before that device closes.
    EXPECT_EQ(IQX_Close(card), IQX_OK);
    // Gives a reader that was not stopped the time to make a late call, which the stale count
    // would then show.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sim.stale(), 0) << "the camera read the events of its closed port";
    EXPECT_EQ(IQX_Close(camera), IQX_OK);
    expectAllClosed();
}

// Each caller of the SDK on a camera's port handles: its heartbeat's probe, an application's read of a register, and
// the fetch of a grab through another front end than the one that closes the card.
TEST_F(CoaXPressTest, ACallOnACameraPortUnderwayWhenThePortClosesEndsBeforeThePortCloses)
{
    enum class By { heartbeat, registerRead, grab };
    struct Caller {
        const char* name;
        const char* function; ///< of the SDK, which holds the call at its start
        // Selects which parts of the setup run: the register read and the grab need a thread of
        // their own, while the heartbeat's call comes from the library.
        By by;
    };
    for (const Caller& caller :
         {Caller{"heartbeat", "qw_genapi_get_integer", By::heartbeat},
          Caller{"register read", "GCReadPort", By::registerRead}, Caller{"grab's fetch", "EventGetData", By::grab}}) {
        SCOPED_TRACE(caller.name);
        sim.restoreDevices();
        discoverBoth();
        const IQX_HANDLE card = openHandle(cards[0]->getKey());
        // The camera's link events are read with the same function as frames: the grab goes without them.
        const IQX_HANDLE camera = caller.by == By::grab ? nullptr : openHandle(cameras[0]->getKey());
        // A second way to the same card: the stream comes from the C++ interface, while the close
        // below goes through the C handle.
        Korva::GenICam::IStreamSourcePtr stream;
        if (caller.by == By::grab) {
            stream = CSystem::getInstance().createStreamSource(cards[0]);
            ASSERT_TRUE(stream && stream->startGrabbing());
        }
        // Armed after the setup, so that the calls made while opening are not the ones that get
        // held.
        sim.holdNextCall(caller.function);
        std::future<int> read;
        if (caller.by == By::registerRead) {
            read = std::async(std::launch::async, [camera] {
                uint64_t value = 0;
                uint32_t length = 4;
                return IQX_InternalReadReg(camera, 0, &value, &length);
            });
        }
        std::future<bool> fetched;
        if (caller.by == By::grab) {
            fetched = std::async(std::launch::async, [stream] {
                Korva::GenICam::CFrame frame;
                return stream->getFrame(frame, 3000);
            });
        }
        ASSERT_TRUE(sim.waitForHeldCall(5000)) << "no call came";
        // Taken before the close starts, so the three link events that it drops can be told apart
        // from earlier unregistrations.
        const int unregistered = sim.callCount("GCUnregisterEvent");
        // The close is expected to wait for the held call, so it runs on its own thread; called
        // here, it would block before releaseHeldCall is reached.
        std::future<int> closed = std::async(std::launch::async, [&] { return IQX_Close(card); });
        // Once the close has dropped the camera's three link events, or woken the grab's fetch, the next step is the
        // port's own close.
        const int kills = sim.callCount("EventKill");
        ASSERT_TRUE(eventually([&] {
            return caller.by == By::grab ? sim.callCount("EventKill") > kills ||
                                               closed.wait_for(std::chrono::seconds(0)) == std::future_status::ready
                                         : sim.callCount("GCUnregisterEvent") >= unregistered + 3;
        }));
        // The result is ignored on purpose. A correct close is still waiting after this second,
        // while one that does not wait has time to close the port, and the released call then
        // lands on a closed handle and raises the stale count.
        closed.wait_for(std::chrono::seconds(1));
        sim.releaseHeldCall();
        EXPECT_EQ(closed.get(), IQX_OK);
        // A future that was not assigned is not valid, which tells the cases without such a thread
        // apart.
        if (read.valid()) {
            EXPECT_EQ(read.get(), IQX_OK);
        }
        if (fetched.valid()) {
            EXPECT_FALSE(fetched.get()) << "a frame of the closed port";
        }
        EXPECT_EQ(sim.stale(), 0) << "the call was made on the closed port";
        // The stream is let go before the handles are counted, because it may still keep resources
        // of the card.
        if (stream) {
            stream->stopGrabbing();
            stream.reset();
        }
        if (camera) {
            EXPECT_EQ(IQX_Close(camera), IQX_OK);
        }
        expectAllClosed();
        // Handles are destroyed within the pass, so the next caller starts without them, and the
        // list is cleared so that the fixture does not destroy them again.
        for (const IQX_HANDLE handle : handles)
            IQX_DestroyHandle(handle);
        handles.clear();
    }
}

// Fails the first call of one SDK function at a time and runs a whole session around it. The
// results of the steps are not asserted, since it depends on the function how far the session
// gets; what counts is that the failure was met and that nothing stays open.
TEST_F(CoaXPressTest, EveryHandleIsClosedAfterEachInjectedFailure)
{
    const char* const functions[] = {
        "TLOpenInterface",    "IFUpdateDeviceList", "DevGetPort",       "DevGetNumDataStreams",
        "DevGetDataStreamID", "DevOpenDataStream",  "GCRegisterEvent",  "qw_sim_register_handle",
        "qw_sim_get_xml",     "qw_get_xml",         "DSAnnounceBuffer", "DSQueueBuffer",
        "DSStartAcquisition", "EventGetData"};
    discoverBoth();
    for (const char* function : functions) {
        sim.failAt(function, 1, -1001);
        IQX_HANDLE card = nullptr, camera = nullptr;
        IQX_CreateHandle(&card, IQX_BY_CAMERA_KEY, cards[0]->getKey());
        IQX_CreateHandle(&camera, IQX_BY_CAMERA_KEY, cameras[0]->getKey());
        // A step runs only if the one it depends on worked, while both handles are destroyed in
        // any case, the camera before its card.
        if (IQX_Open(card) == IQX_OK) {
            IQX_Open(camera);
            if (IQX_StartGrabbing(card) == IQX_OK) {
                IQX_Frame frame = {};
                if (IQX_GetFrame(card, &frame, 2000) == IQX_OK)
                    IQX_ReleaseFrame(card, &frame);
                IQX_StopGrabbing(card);
            }
        }
        IQX_DestroyHandle(camera);
        IQX_DestroyHandle(card);
        SCOPED_TRACE(function);
        EXPECT_EQ(sim.pendingFailures(), 0) << "the injected failure was never reached";
        sim.clearFailures();
        expectAllClosed();
    }
}

// A port goes on past each stream handle that the SDK will not take or let go of, and says so; what it could close is
// closed.
TEST_F(CoaXPressTest, APortTellsEachStreamHandleThatTheSdkRefusesAndClosesTheRest)
{
    struct Case {
        const char* function;
        const char* line;
        // Null if the SDK is expected to count nothing as open afterwards.
        const char* kept; ///< what the SDK still counts as open
    };
    // The case that leaves a handle open comes last. Placed earlier, its remaining "SIM" handle
    // would be counted in the next case, where 0 is expected.
    const Case cases[] = {{"qw_sim_register_handle", "error register_handle error:-1001", nullptr},
                          {"GCUnregisterEvent", "error GCUnregisterEvent error:-1001", nullptr},
                          {"qw_sim_unregister_handle", "error unregister_handle error:-1001", "SIM"}};
    discoverBoth();
    for (const Case& failing : cases) {
        SCOPED_TRACE(failing.function);
        // Marks the end of the log so far, so that the comparison below sees just the lines of
        // this case.
        const size_t before = libraryLog().size();
        sim.failAt(failing.function, 1, -1001);
        IQX_HANDLE card = nullptr;
        ASSERT_EQ(IQX_CreateHandle(&card, IQX_BY_CAMERA_KEY, cards[0]->getKey()), IQX_OK);
        IQX_Open(card);
        IQX_DestroyHandle(card);
        EXPECT_EQ(sim.pendingFailures(), 0) << "the port did not make the call";
        sim.clearFailures();
        // Compares the complete list of error lines: a second complaint fails the test just as an
        // absent one does.
        EXPECT_EQ(said(loggedLines(libraryLog().substr(before), "error:")), std::vector<std::string>{failing.line});
        for (const char* kind : {"DEV", "DS", "EVENT", "BUFFER", "SIM"})
            EXPECT_EQ(sim.openCount(kind), failing.kept && std::strcmp(kind, failing.kept) == 0) << kind;
    }
    // A card whose SDK has forgotten every handle, for the tests that follow.
    sim.pullOut();
    sim.plugIn();
}

// Two ports share one interface of the card. Neither the close of the second port nor a search for
// cameras may close it while the first port is open, but closing the last port must.
TEST_F(CoaXPressTest, ACameraSearchLeavesTheInterfaceOfAnOpenPortToIt)
{
    discoverBoth();
    const IQX_HANDLE first = openHandle(cards[0]->getKey());
    const IQX_HANDLE second = openHandle(cards[1]->getKey());
    // The other port's close leaves the card's interface to the first port alone.
    EXPECT_EQ(IQX_Close(second), IQX_OK);
    // The closing of the second port is already in the journal, so just the part written by the
    // search is examined.
    const size_t before = journal().size();
    discover(CSystem::typeCXPCamera);
    EXPECT_THAT(journal().substr(before), Not(HasSubstr("IFClose"))) << "the search closed the open port's interface";
    expectOneFrame(first);
    EXPECT_EQ(IQX_Close(first), IQX_OK);
    expectAllClosed();
    EXPECT_EQ(sim.openCount("IF"), 0);
    // Opening the same handle once more shows that the library gave up its own claim on the
    // interface, too.
    EXPECT_EQ(IQX_Open(first), IQX_OK) << "the card's interface is refused as in use";
}

// Makes the SDK refuse to close the interface in three situations. After each, the card has to
// open and stream as if nothing had happened, so the library must still know the interface that
// stayed open.
TEST_F(CoaXPressTest, AnInterfaceWhoseCloseFailedIsOpenedAgainNotRefusedAsInUse)
{
    discoverBoth();
    struct Case {
        const char* where;
        // Run inside the loop, so the failure is injected right before the step that closes the
        // interface.
        std::function<void()> run;
    };
    const Case cases[] = {
        {"closing the card",
         [&] {
             const IQX_HANDLE card = openHandle(cards[0]->getKey());
             sim.failAt("IFClose", 1, -1001);
             IQX_Close(card);
         }},
        {"listing the cards",
         [&] {
             sim.failAt("IFClose", 1, -1001);
             discover(CSystem::typeCXPCaptureCard);
         }},
        {"listing the cameras",
         [&] {
             sim.failAt("IFClose", 1, -1001);
             discover(CSystem::typeCXPCamera);
         }},
    };
    for (const Case& failing : cases) {
        SCOPED_TRACE(failing.where);
        failing.run();
        sim.clearFailures();
        IQX_HANDLE card = nullptr;
        ASSERT_EQ(IQX_CreateHandle(&card, IQX_BY_CAMERA_KEY, cards[0]->getKey()), IQX_OK);
        handles.push_back(card);
        ASSERT_EQ(IQX_Open(card), IQX_OK);
        expectOneFrame(card);
        EXPECT_EQ(IQX_Close(card), IQX_OK);
        expectAllClosed();
    }
    // What was kept is closed by the next search that finds it unheld.
    discover(CSystem::typeCXPCamera);
    EXPECT_EQ(sim.openCount("IF"), 0);
}

TEST_F(CoaXPressTest, AStartThatTheSdkRefusesRevokesItsBuffersAndTheNextStartDelivers)
{
    discoverBoth();
    const IQX_HANDLE card = openHandle(cards[0]->getKey());
    sim.failAt("DSStartAcquisition", 1, -1001);
    ASSERT_NE(IQX_StartGrabbing(card), IQX_OK);
    // Checked before the next start, which announces buffers of its own and would hide leftovers.
    EXPECT_EQ(sim.openCount("BUFFER"), 0) << "buffers of the refused start are still announced";
    expectOneFrame(card);
    EXPECT_EQ(IQX_Close(card), IQX_OK);
    expectAllClosed();
}

namespace {

/// Runs `work`, and ends the whole program with a failure if it does not return within `limit`: a call that hangs
/// holds what the fixture's teardown needs, so the test could not fail in any other way than by hanging too.
void endsWithin(std::function<void()> work, std::chrono::seconds limit, const char* what)
{
    // Shared with the thread, because the waiting side can return as soon as the result is ready,
    // while set_value is still finishing on the other side. A promise on this stack could be
    // destroyed too early.
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    // Detached, since joining a hung thread would hang here as well; the future of std::async
    // would do the same in its destructor. What `work` refers to stays valid, because this
    // function returns only after the work has ended.
    std::thread([work = std::move(work), ended] {
        work();
        ended->set_value();
    }).detach();
    if (done.wait_for(limit) == std::future_status::ready)
        return;
    ADD_FAILURE() << what << " hangs";
    std::fprintf(stderr, "%s hangs: the program ends here\n", what);
    // _Exit runs no destructors and need not flush open streams, so the failure recorded above is
    // written out by hand first.
    std::fflush(stdout);
    std::_Exit(1);
}

} // namespace

// Takes the card away while its stream runs, then stops and closes it. Return codes are not looked
// at: the requirement is that each of the three steps ends within its ten seconds.
TEST_F(CoaXPressTest, ACardPulledOutDuringAGrabLetsTheGrabStopAndTheCardClose)
{
    discoverBoth();
    const IQX_HANDLE card = openHandle(cards[0]->getKey());
    ASSERT_EQ(IQX_StartGrabbing(card), IQX_OK);
    IQX_Frame frame = {};
    ASSERT_EQ(IQX_GetFrame(card, &frame, 2000), IQX_OK);
    EXPECT_EQ(IQX_ReleaseFrame(card, &frame), IQX_OK);
    // The SDK's acquisition runs on: every buffer is filled and waits for the library.
    struct PlugBack {
        // Puts the card back when the test body is left, also after an early return, so that later
        // tests find the standard layout. It is created before the card is pulled out and acts
        // after the close.
        const SimCoaXPress& sim;
        ~PlugBack() { sim.plugIn(); }
    } plugBack{sim};
    endsWithin([&] { sim.pullOut(); }, std::chrono::seconds(10), "the pull-out");
    endsWithin([&] { IQX_StopGrabbing(card); }, std::chrono::seconds(10), "the stop");
    endsWithin([&] { IQX_Close(card); }, std::chrono::seconds(10), "the close");
}

namespace {

/// Runs the checks in a new process, which has not yet loaded any SDK library: the library loads one once in each.
template <class Checks>
void inAProcessOfItsOwn(Checks checks)
{
    // Failed expectations in the child process do not reach the parent's results, so they are
    // turned into exit code 1, which the parent rejects. The child leaves through _Exit and skips
    // the fixture's teardown; its messages are flushed beforehand.
    EXPECT_EXIT(
        {
            checks();
            std::fflush(stdout);
            std::_Exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// The library looks in a folder that does not exist, while the controls still come from the
// default file, as the fixture cannot be built without them.
class CoaXPressWithoutLibrary : public CoaXPressTest {
protected:
    CoaXPressWithoutLibrary() : CoaXPressTest("sim/no-such-folder") {}
};

// Folder and controls name the same place, so that the open counts are those of the very file that
// the library tries to load.
class CoaXPressLackingAFunction : public CoaXPressTest {
protected:
    CoaXPressLackingAFunction() : CoaXPressTest("sim/cxp-broken", "sim/cxp-broken/libDEZEDAZAdo.so") {}
};

// The simulator in this folder has a different file name, and the controls have to be taken from
// that file to see the library's calls.
class CoaXPressWithoutExtensions : public CoaXPressTest {
protected:
    CoaXPressWithoutExtensions() : CoaXPressTest("sim/cxp-plain", "sim/cxp-plain/libVIZevivaduROZ.so") {}
};

} // namespace

// Both searches succeed with an empty list: discover throws if the search itself reports failure.
// The reason is found in the log alone.
TEST_F(CoaXPressWithoutLibrary, ListsNothingAndSaysSo)
{
    inAProcessOfItsOwn([&] {
        EXPECT_TRUE(discover(CSystem::typeCXPCaptureCard).empty());
        EXPECT_TRUE(discover(CSystem::typeCXPCamera).empty());
        const std::string log = readFile("state/qxsdk/qxsdk.log");
        EXPECT_THAT(log, HasSubstr("sim/no-such-folder/libDEZEDAZAdo.so) failed."));
        EXPECT_THAT(log, HasSubstr("Loaded current directory CXP library failed."));
    });
}

TEST_F(CoaXPressLackingAFunction, RefusesTheLibraryAndNamesWhatIsMissing)
{
    inAProcessOfItsOwn([&] {
        EXPECT_TRUE(discover(CSystem::typeCXPCaptureCard).empty());
        EXPECT_THAT(readFile("state/qxsdk/qxsdk.log"), HasSubstr("doesn't export the EventKill function"));
        // The library is turned down before anything is opened in it, so no transport layer may be
        // left open.
        EXPECT_EQ(sim.openCount("TL"), 0);
    });
}

// Listing works without the extension functions, so both ports are found. Opening a port needs
// them and must fail with the function's name in the log, leaving no handle open.
TEST_F(CoaXPressWithoutExtensions, ListsTheCardButFailsCleanlyWhereAnExtensionIsNeeded)
{
    inAProcessOfItsOwn([&] {
        const CSystem::CameraList found = discover(CSystem::typeCXPCaptureCard);
        ASSERT_EQ(found.size(), 2U);
        IQX_HANDLE card = nullptr;
        ASSERT_EQ(IQX_CreateHandle(&card, IQX_BY_CAMERA_KEY, found[0]->getKey()), IQX_OK);
        handles.push_back(card);
        EXPECT_NE(IQX_Open(card), IQX_OK);
        EXPECT_THAT(readFile("state/qxsdk/qxsdk.log"), HasSubstr("doesn't export the qw_sim_register_handle function"));
        expectAllClosed();
    });
}
