/*
 * Drives the frame grabber's C interface against a simulated CameraLink card and the serial camera
 * behind it. A fixture enumerates both; its tests open the card before the camera, trigger frames
 * by software and compare what arrives with the simulator's pattern. Frames, events and log lines
 * may come from the library's own threads, so the tests wait for them with a deadline and look
 * only at the part of the log they caused where earlier text could mislead. Two tests at the end
 * build their own rig: one makes an allocation fail, the other needs a process that has not
 * enumerated the card.
 */
#include "CameraLinkRig.h"
#include "foundation/memory/AllocationFaults.h"
#include "log/Log.h"
#include "qxsdk/genicam/System.h"
#include "support/LoggedLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

/// The rig with the card and its camera enumerated.
struct Enumerated : testing::Test {
    void SetUp() override
    {
        // The cards come first, because a camera is listed only once its card has been enumerated.
        // The rig's card has four ports, and a camera behind one of them.
        ASSERT_EQ(IQX_FG_EnumInterface(IQX_FG_INTERFACE_CL, &cards), IQX_OK);
        ASSERT_EQ(cards.interfaceNum, 4u);
        ASSERT_EQ(IQX_FG_EnumDevices(IQX_FG_INTERFACE_CL, &cameras), IQX_OK);
        ASSERT_EQ(cameras.deviceNum, 1u);
    }

    /// Opens the card, then the camera behind it.
    void open(bool inStep = false)
    {
        ASSERT_EQ(IQX_FG_OpenInterface(0, &card), IQX_OK);
        const uint32_t index = 0;
        ASSERT_EQ((inStep ? IQX_FG_OpenDeviceEx : IQX_FG_OpenDevice)(IQX_FG_BY_INDEX, &index, &camera), IQX_OK);
    }

    // The camera is closed before its card. A test that closes a handle itself must set it to
    // null, or it would be closed a second time here.
    void TearDown() override
    {
        if (camera) {
            EXPECT_EQ(IQX_FG_CloseDevice(camera), IQX_OK);
        }
        if (card) {
            EXPECT_EQ(IQX_FG_CloseInterface(card), IQX_OK);
        }
    }

    /// A frame that the card makes on a soft trigger, checked byte for byte.
    void expectFrame(const IQX_Frame& frame) const
    {
        const IQX_FrameInfo& info = frame.frameInfo;
        ASSERT_EQ(info.imageWidth, CameraLinkRig::CardWidth);
        ASSERT_EQ(info.imageSize, CameraLinkRig::CardWidth * CameraLinkRig::CardHeight);
        // The pattern depends on the frame's number. Blocks count from 1 and the simulator's
        // frames from 0, so block 1 is compared with pattern 0, over 96 * 10 = 960 bytes.
        for (size_t i = 0; i < info.imageSize; ++i)
            ASSERT_EQ(frame.pData[i], Sim::ClCard::pixel(i, static_cast<uint32_t>(info.blockID - 1))) << "byte " << i;
    }

    // Being a member, the rig outlives TearDown, so the simulated card is still there while the
    // handles are closed.
    CameraLinkRig rig;
    IQX_FG_InterfaceList cards{};
    IQX_FG_DeviceList cameras{};
    IQX_FG_IF_HANDLE card = nullptr;
    IQX_FG_DEV_HANDLE camera = nullptr;
};

TEST_F(Enumerated, ListsTheCardAndTheCameraThatSitsBehindIt)
{
    const IQX_FG_InterfaceInfo& port = cards.interfaceInfoList[0];
    EXPECT_EQ(port.interfaceType, uint32_t{IQX_FG_INTERFACE_CL});
    EXPECT_STREQ(port.serialNumber, "CLB0042");
    EXPECT_EQ(port.portNumber, 0u);
    EXPECT_EQ(cards.interfaceInfoList[4].interfaceType, IQX_FG_INTERFACE_UNDEFINED) << "an empty slot";

    const IQX_FG_DeviceInfo& device = cameras.deviceInfoList[0];
    EXPECT_EQ(device.deviceType, uint32_t{IQX_FG_DEVICE_CL});
    EXPECT_STREQ(device.serialNumber, "CAM0042");
    // Finding the text at position 0 means that the key begins with it; the rest of the key is
    // left open.
    EXPECT_EQ(std::string(device.deviceKey).rfind("CaptureCard_", 0), 0u) << device.deviceKey;
    EXPECT_STREQ(device.interfaceInfo.interfaceKey, port.interfaceKey);

    IQX_FG_InterfaceList list{};
    EXPECT_EQ(IQX_FG_EnumInterface(IQX_FG_INTERFACE_NONE, &list), IQX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(IQX_FG_EnumInterface(0xFFFFFFFF, &list), IQX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(IQX_FG_EnumInterface(IQX_FG_INTERFACE_CL, nullptr), IQX_ERR_PARAM);
}

TEST_F(Enumerated, ACameraOpensOnlyAfterItsCardAndStreamsThroughIt)
{
    const uint32_t index = 0;
    // The refused open still writes a handle, which the next checks use and the later open
    // replaces.
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_INDEX, &index, &camera), IQX_ERR_NOT_OPEN);
    EXPECT_FALSE(IQX_FG_IsDeviceOpen(camera)) << "the handle stays, unconnected";
    EXPECT_EQ(IQX_FG_SubscribeConnectArg(
                  camera, [](const IQX_SConnectArg*, void*) {}, nullptr),
              IQX_ERR_PARAM)
        << "nothing to subscribe to before the camera is open";
    open();
    EXPECT_EQ(IQX_FG_OpenInterfaceEx(IQX_FG_BY_INDEX, &index, &card), IQX_ERR_ALREADY_CONNECTED);
    EXPECT_TRUE(IQX_FG_IsOpenInterface(card));
    EXPECT_TRUE(IQX_FG_IsDeviceOpen(camera));
    // The kind of handle counts: an open camera's handle is not that of an open card.
    EXPECT_FALSE(IQX_FG_IsOpenInterface(camera));

    // The card's handle and its camera's reach the same stream.
    ASSERT_EQ(IQX_FG_StartGrabbing(camera), IQX_OK);
    EXPECT_TRUE(IQX_FG_IsGrabbing(card));
    EXPECT_EQ(IQX_FG_StartGrabbing(card), IQX_ERR_GRABBING);

    // The stream started with 4 buffers: the card fills no more while the application holds them.
    std::vector<IQX_Frame> held(5);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(IQX_FG_ExecuteCommandFeature(card, "TriggerSoftware"), IQX_OK);
    for (int i = 0; i < 4; ++i) {
        // Even frames are fetched through the camera's handle and odd ones through the card's, and
        // they must come in one unbroken sequence from the shared stream.
        ASSERT_EQ(IQX_FG_GetFrame(i % 2 ? card : camera, &held[i], 5000), IQX_OK) << i;
        expectFrame(held[i]);
    }
    // The fifth trigger was accepted as a command but found no free buffer, so the wait runs out
    // after 300 ms.
    EXPECT_EQ(IQX_FG_GetFrame(camera, &held[4], 300), IQX_ERR_NO_FRAME);

    IQX_Frame clone{};
    // The clone has to own its bytes: it is compared again after the frame it was made from has
    // been released, and is then released on its own.
    ASSERT_EQ(IQX_FG_CloneFrame(camera, &held[0], &clone), IQX_OK);
    // Frames 0 and 2 came through the camera's handle and go back through the card's, so either
    // handle can release what the other fetched.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(IQX_FG_ReleaseFrame(card, &held[i]), IQX_OK);
    EXPECT_EQ(IQX_FG_ReleaseFrame(card, &held[0]), IQX_ERR_FRAME_HANDLE) << "released already";
    expectFrame(clone);
    EXPECT_EQ(IQX_FG_ReleaseFrame(camera, &clone), IQX_OK);

    IQX_StreamStatisticsInfo statistics{};
    ASSERT_EQ(IQX_FG_GetStatisticsInfo(camera, &statistics), IQX_OK);
    EXPECT_EQ(statistics.cameraType, 2u);
    EXPECT_EQ(IQX_FG_ResetStatisticsInfo(card), IQX_OK);
    EXPECT_EQ(IQX_FG_StopGrabbing(camera), IQX_OK);
    EXPECT_FALSE(IQX_FG_IsGrabbing(card));
    // Clearing restarts a running grab, so after the stop there is nothing for it to act on.
    EXPECT_EQ(IQX_FG_ClearFrameBuffer(card), IQX_ERR_NOT_GRABBING);
}

// Written by the thread that delivers the frames and read by the test's, hence the atomics.
struct Delivered {
    std::atomic<int> frames = 0;
    std::atomic<bool> exact = true;
};

void countFrame(IQX_Frame* frame, void* user)
{
    auto& delivered = *static_cast<Delivered*>(user);
    for (size_t i = 0; i < frame->frameInfo.imageSize; ++i) {
        if (frame->pData[i] != Sim::ClCard::pixel(i, static_cast<uint32_t>(frame->frameInfo.blockID - 1)))
            delivered.exact = false;
    }
    // Counted last, so that a test which sees the count rise also sees the verdict on that frame.
    ++delivered.frames;
}

// With tracing on, the thread names no processor as it enters the procedure, and says once that it idles.
TEST_F(Enumerated, TheCardsThreadHandsEachFrameToTheProcedure)
{
    const auto logText = [] { return readFile(std::string(std::getenv("XDG_STATE_HOME")) + "/qxsdk/qxsdk.log"); };
    open();
    ASSERT_EQ(IQX_FG_ModifyLogLevel(DUzEre::priorityTrace), IQX_OK);
    // Earlier tests may have left text in the same log, so the searches below start from this
    // length.
    const size_t before = logText().size();
    Delivered delivered;
    // The procedure keeps a pointer to a local variable, so it has to be detached before the test
    // returns.
    ASSERT_EQ(IQX_FG_AttachGrabbing(camera, countFrame, &delivered), IQX_OK);
    ASSERT_EQ(IQX_FG_StartGrabbing(card), IQX_OK);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(IQX_FG_ExecuteCommandFeature(card, "TriggerSoftware"), IQX_OK);
        // Waiting for each frame before the next trigger keeps at most one on its way, so the six
        // triggers cannot run out of buffers.
        ASSERT_TRUE(eventually([&] { return delivered.frames > i; })) << i;
    }
    EXPECT_TRUE(delivered.exact);
    EXPECT_EQ(IQX_FG_AttachGrabbing(card, nullptr, nullptr), IQX_OK);
    const std::string idle = "] isRegister = 0, proc = (nil), SerialNumber=[";
    // The card's thread writes this line in its own time after the procedure is gone, so the log
    // is read again until it appears.
    EXPECT_TRUE(eventually([&] { return logText().find(idle, before) != std::string::npos; }));
    EXPECT_EQ(IQX_FG_StopGrabbing(card), IQX_OK);
    // The level is set without a handle, so it is not bound to this camera; it is put back so that
    // later tests do not trace as well.
    IQX_FG_ModifyLogLevel(DUzEre::priorityInfo);

    const std::string log = logText().substr(before);
    const size_t enter = log.find("] Enter : Caller Frame Callback, SerialNumber=[");
    ASSERT_NE(enter, std::string::npos);
    // The text found begins with a bracket of its own at `enter`. Starting two characters later
    // skips it, so the next closing bracket is the one after the serial number.
    const size_t serialEnds = log.find(']', enter + 2);
    ASSERT_NE(serialEnds, std::string::npos);
    EXPECT_EQ(log.substr(serialEnds, 2), "]\n") << "no processor number after the serial number";
}

TEST_F(Enumerated, ClearingTheBuffersRestartsTheGrabAndDropsTheFramesThatWait)
{
    open();
    ASSERT_EQ(IQX_FG_StartGrabbingEx(camera, 0, IQX_GRAB_UNDEFINED), IQX_OK) << "taken as sequential";
    ASSERT_EQ(IQX_FG_ExecuteCommandFeature(card, "TriggerSoftware"), IQX_OK);
    // The card fills a buffer on the trigger's request itself, so the frame waits before the clear.
    ASSERT_EQ(IQX_FG_ClearFrameBuffer(camera), IQX_OK);
    EXPECT_TRUE(IQX_FG_IsGrabbing(camera));
    IQX_Frame frame{};
    EXPECT_EQ(IQX_FG_GetFrame(card, &frame, 300), IQX_ERR_NO_FRAME) << "the waiting frame went with the restart";
    ASSERT_EQ(IQX_FG_ExecuteCommandFeature(card, "TriggerSoftware"), IQX_OK);
    // A new trigger after the clear shows that the grab really runs again. The check takes the
    // pattern's number from the frame itself, so it holds whatever number the restart gives.
    ASSERT_EQ(IQX_FG_GetFrame(card, &frame, 5000), IQX_OK);
    expectFrame(frame);
    EXPECT_EQ(IQX_FG_ReleaseFrame(card, &frame), IQX_OK);
    // The number of buffers cannot change under a running stream, not even after a clear.
    EXPECT_EQ(IQX_FG_SetBufferCount(card, 6), IQX_ERR_GRABBING);
    EXPECT_EQ(IQX_FG_StopGrabbing(card), IQX_OK);
}

// The two vectors grow together under the mutex, so the same index in both belongs to one event.
struct Messages {
    std::mutex mutex;
    std::vector<IQX_FG_SMsgChannelArg> events;
    std::vector<std::vector<uint8_t>> data;

    static void onEvent(const IQX_FG_SMsgChannelArg* event, void* user)
    {
        auto& self = *static_cast<Messages*>(user);
        const std::lock_guard lock(self.mutex);
        self.events.push_back(*event);
        // The copied event still holds only a pointer to its bytes. Copying them here means the
        // test does not depend on how long that memory lasts.
        self.data.emplace_back(event->eventData, event->eventData + event->eventDataLen);
    }

    // Takes the mutex itself, so it must not be called by a thread that already holds it; the
    // test's own lock therefore sits in an inner scope.
    size_t count()
    {
        const std::lock_guard lock(mutex);
        return events.size();
    }
};

TEST_F(Enumerated, TheCardsEventsReachTheMessageProcedureUntilItIsRemoved)
{
    open();
    Messages messages;
    ASSERT_EQ(IQX_FG_SubscribeMsgChannelArg(card, Messages::onEvent, &messages), IQX_OK);
    rig.card->postEvent(0, 7, 4242, std::vector<uint8_t>{1, 2, 3});
    ASSERT_TRUE(eventually([&] { return messages.count() == 1; }));
    {
        const std::lock_guard lock(messages.mutex);
        EXPECT_EQ(messages.events[0].eventID, 7);
        EXPECT_EQ(messages.events[0].timestamp, 4242u);
        // The card's event record is of a fixed size, which the event's bytes begin.
        ASSERT_GE(messages.data[0].size(), 3u);
        EXPECT_EQ(std::vector<uint8_t>(messages.data[0].begin(), messages.data[0].begin() + 3),
                  (std::vector<uint8_t>{1, 2, 3}));
    }
    ASSERT_EQ(IQX_FG_SubscribeMsgChannelArg(card, nullptr, nullptr), IQX_OK);
    rig.card->postEvent(0, 8, 4343, std::vector<uint8_t>{4});
    // That nothing arrives can only be seen by waiting: an event delivered despite the removal has
    // 200 ms to show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(messages.count(), 1u);
}

TEST_F(Enumerated, TheOpenStateQuestionsAndTheCardsCloseWriteTheirOwnLines)
{
    open();
    ASSERT_EQ(IQX_FG_ModifyLogLevel(DUzEre::priorityTrace), IQX_OK);
    EXPECT_TRUE(IQX_FG_IsOpenInterface(card));
    EXPECT_TRUE(IQX_FG_IsDeviceOpen(camera));
    EXPECT_FALSE(IQX_FG_IsGrabbing(card));
    // The card is closed while its camera is still open, and the camera must still close without
    // an error in TearDown.
    ASSERT_EQ(IQX_FG_CloseInterface(card), IQX_OK);
    card = nullptr;
    IQX_FG_ModifyLogLevel(DUzEre::priorityInfo);

    // Each line names the export that wrote it, and comes in this order.
    const std::string log = readFile("state/qxsdk/qxsdk.log");
    size_t at = 0;
    for (const char* line :
         {"IQX_FG_IsOpenInterface] begin. SerialNumber=[CLB0042]\n",
          "IQX_FG_IsOpenInterface] end,SerialNumber=[CLB0042]\n",
          "IQX_FG_IsDeviceOpen] begin, SerialNumber=[CAM0042]\n", "IQX_FG_IsDeviceOpen] end, SerialNumber=[CAM0042]\n",
          "IQX_FG_IsGrabbing] end\n", "IQX_FG_CloseInterface] start.\n", "IQX_FG_CloseInterface] stop thread.\n",
          "IQX_FG_CloseInterface] end.\n", "IQX_FG_CloseInterface] end. SerialNumber=[CLB0042]\n"}) {
        // Each search starts where the previous line was found, which is what checks the order; a
        // line that came too early is not found.
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line;
    }
}

TEST_F(Enumerated, AnAddressThatIsNoHandleIsRefused)
{
    // A readable address that the library never gave out, unlike null, which is tried below as
    // well.
    int notAHandle = 0;
    IQX_Frame frame{};
    EXPECT_EQ(IQX_FG_StartGrabbing(&notAHandle), IQX_ERR_HANDLE);
    EXPECT_EQ(IQX_FG_GetFrame(&notAHandle, &frame, 0), IQX_ERR_HANDLE);
    EXPECT_FALSE(IQX_FG_IsGrabbing(&notAHandle));
    EXPECT_EQ(IQX_FG_CloseDevice(&notAHandle), IQX_ERR_HANDLE);
    EXPECT_EQ(IQX_FG_CloseInterface(&notAHandle), IQX_ERR_HANDLE);
    EXPECT_EQ(IQX_FG_CloseDevice(nullptr), IQX_ERR_HANDLE);
    // The null procedure does not matter here: the handle is what gets refused.
    EXPECT_EQ(IQX_FG_SubscribeConnectArg(&notAHandle, nullptr, nullptr), IQX_ERR_HANDLE);
    const uint32_t index = 31;
    IQX_FG_DEV_HANDLE none = nullptr;
    const std::string logFile = std::string(std::getenv("XDG_STATE_HOME")) + "/qxsdk/qxsdk.log";
    const size_t before = readFile(logFile).size();
    // Index 31 can be asked for, but only one camera is listed, so the slot has nothing to open.
    EXPECT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_INDEX, &index, &none), IQX_ERR_PARAM) << "an empty slot";
    EXPECT_EQ(IQX_FG_OpenDevice(7, &index, &none), IQX_ERR_PARAM);
    EXPECT_EQ(IQX_FG_OpenInterfaceEx(7, &index, &card), IQX_ERR_PARAM);
    EXPECT_EQ(IQX_FG_OpenInterfaceEx(IQX_FG_BY_IP_ADDRESS, "1.2.3.4", &card), IQX_ERR_PARAM);

    // Each open begins with its line; what a mode without a meaning points to is not read.
    char address[32];
    // For an unknown mode the log shows the identifier as an address, so the expected text is
    // built from the same pointer that is passed in.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&index));
    const std::string unknown = std::string("info begin, mode=[7], identifier=[") + address + "]";
    // Four refused opens give four lines in their order. The two in the middle are alike, one from
    // the camera's open and one from the card's, both with mode 7.
    EXPECT_EQ(said(loggedLines(readFile(logFile).substr(before), "begin, mode=")),
              (std::vector<std::string>{"info begin, mode=[0], identifier=[31]", unknown, unknown,
                                        "info begin, mode=[3], identifier=[1.2.3.4]"}));
}

// A camera whose subscribers cannot be made says so, once, and is listed and opened all the same; it then takes no
// state callback, and nothing ends the process.
TEST(CameraLinkCamera, WithoutMemoryForItsSubscribersIsListedAndOpenedWithoutThem)
{
    using Korva::Memory::FallibleAllocation;
    const std::string logFile = std::string(std::getenv("XDG_STATE_HOME")) + "/qxsdk/qxsdk.log";
    const size_t before = readFile(logFile).size();
    // The new number makes the camera unknown to the library. One known from an earlier test would
    // not make its subscribers again, and the failure would hit nothing.
    const CameraLinkRig rig(false, "0077");
    IQX_FG_InterfaceList cards{};
    ASSERT_EQ(IQX_FG_EnumInterface(IQX_FG_INTERFACE_CL, &cards), IQX_OK);
    // Armed only after the cards are enumerated, so that the one failure falls on the enumeration
    // of the cameras.
    Korva::Memory::failAllocations(FallibleAllocation::deviceSignals, 1);
    IQX_FG_DeviceList cameras{};
    const int listed = IQX_FG_EnumDevices(IQX_FG_INTERFACE_CL, &cameras);
    // Setting the count to 0 disarms the fault and returns what was left of it; 0 means that it
    // was used up. This stands before the other checks, so that none of them can return with the
    // fault still armed.
    ASSERT_EQ(Korva::Memory::failAllocations(FallibleAllocation::deviceSignals, 0), 0u) << "the camera is new";
    ASSERT_EQ(listed, IQX_OK);
    ASSERT_EQ(cameras.deviceNum, 1u);

    IQX_FG_IF_HANDLE card = nullptr;
    IQX_FG_DEV_HANDLE camera = nullptr;
    const uint32_t index = 0;
    ASSERT_EQ(IQX_FG_OpenInterface(0, &card), IQX_OK);
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_INDEX, &index, &camera), IQX_OK);
    int64_t width = 0;
    // Reading a feature shows that the camera is really connected and not merely given a handle.
    EXPECT_EQ(IQX_FG_GetIntFeatureValue(camera, "Width", &width), IQX_OK);
    // The call answers OK although no callback can be attached; the failure shows only in the log
    // lines checked below.
    EXPECT_EQ(IQX_FG_SubscribeConnectArg(
                  camera, [](const IQX_SConnectArg*, void*) {}, nullptr),
              IQX_OK);
    EXPECT_EQ(IQX_FG_CloseDevice(camera), IQX_OK);
    EXPECT_EQ(IQX_FG_CloseInterface(card), IQX_OK);

    const std::string log = readFile(logFile).substr(before);
    EXPECT_EQ(said(loggedLines(log, "m_pStatusSignal")), std::vector<std::string>{"error m_pStatusSignal is NULL!"});
    EXPECT_EQ(said(loggedLines(log, "attachState")), std::vector<std::string>{"error attachState fail, recSlot=-3"});
}

// The parent sees only the child's exit code, so the child turns its failed expectations into 1
// and leaves with 0 otherwise. It flushes the output first, since _Exit does not.
TEST(CameraLinkCamera, WithoutItsCardsEnumerationIsNotCountedAndAnswersThatItsCardIsNotOpen)
{
    // The process keeps what a card enumeration learnt until it ends, so only a new one has never enumerated the card.
    EXPECT_EXIT(
        {
            const CameraLinkRig rig;
            IQX_FG_DeviceList cameras{};
            ASSERT_EQ(IQX_FG_EnumDevices(IQX_FG_INTERFACE_CL, &cameras), IQX_OK);
            EXPECT_EQ(cameras.deviceNum, 0u) << "a camera is listed only with the card that describes it";
            Korva::GenICam::CSystem::CameraList known;
            Korva::GenICam::CSystem::getInstance().getCameraPtrAll(known);
            std::string key;
            for (const Korva::GenICam::ICameraPtr& device : known) {
                // The C interface lists no camera here, so the key has to come from the library's
                // own list of discovered devices.
                if (static_cast<int>(device->getType()) == Korva::GenICam::CSystem::typeCLCardCamera)
                    key = device->getKey();
            }
            ASSERT_FALSE(key.empty()) << "the discovery found the camera";
            IQX_FG_DEV_HANDLE camera = nullptr;
            EXPECT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, key.c_str(), &camera), IQX_ERR_NOT_OPEN);
            EXPECT_FALSE(IQX_FG_IsDeviceOpen(camera));
            EXPECT_EQ(IQX_FG_CloseDevice(camera), IQX_OK);
            std::fflush(stdout);
            std::_Exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
