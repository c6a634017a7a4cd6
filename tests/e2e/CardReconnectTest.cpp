#include "ReconnectBesidePolls.h"

#include "qxsdk/genicam/GigECamera.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/infra/Error.h"
#include "qxsdk/iqx.h"
#include "qxsdk/iqx_fg.h"
#include "sim/Picture.h"
#include "sim/card/Card.h"
#include "sim/clcard/ClCard.h"
#include "support/DriverModule.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

/// A card disconnected and connected again, under the handles and subscriptions that an application keeps across it:
/// what the disconnect stopped, the connect starts again.
namespace {

using namespace Korva::GenICam;

struct EventCount {
    std::atomic<int> events = 0;

    static void onEvent(const SMsgEventArg&, void* user) { ++static_cast<EventCount*>(user)->events; }
    static void onCardEvent(const IQX_FG_SMsgChannelArg*, void* user) { ++static_cast<EventCount*>(user)->events; }
};

/// Whether the image is the simulated device's frame of that block id.
using IsFrame = std::function<bool(uint64_t blockId, const uint8_t* image, size_t size)>;

/// The first frame of a grab started on the handle, after `trigger` (none: the camera streams by itself), which is
/// the device's frame of its block id.
testing::AssertionResult grabs(void* handle, const char* trigger, const IsFrame& isFrame)
{
    if (const int result = IQX_FG_StartGrabbing(handle); result != IQX_OK)
        return testing::AssertionFailure() << "IQX_FG_StartGrabbing gave " << result;
    if (trigger)
        IQX_FG_ExecuteCommandFeature(handle, trigger);
    IQX_Frame frame{};
    const int fetched = IQX_FG_GetFrame(handle, &frame, 5000);
    const bool whole = fetched == IQX_OK && frame.pData != nullptr && frame.frameInfo.imageSize > 0;
    const bool right = whole && isFrame(frame.frameInfo.blockID, frame.pData, frame.frameInfo.imageSize);
    if (fetched == IQX_OK)
        IQX_FG_ReleaseFrame(handle, &frame);
    IQX_FG_StopGrabbing(handle);
    if (!whole)
        return testing::AssertionFailure() << "IQX_FG_GetFrame gave " << fetched;
    if (!right)
        return testing::AssertionFailure()
               << "the frame of block " << frame.frameInfo.blockID << " is not the device's";
    return testing::AssertionSuccess();
}

/// How the application takes the device away and gives it back through the classes, the frame-grabber handle kept.
struct Round {
    const char* name;
    /// Whether IQX_FG_CloseInterface is tried in between, which the disconnected card refuses.
    bool refusedClose;
};

void PrintTo(const Round& round, std::ostream* out)
{
    *out << round.name;
}

/// The simulated CameraLink card, its first port open through the frame-grabber interface.
class CameraLinkCardAgain : public testing::TestWithParam<Round> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(module.plug("CLCard", path.c_str()), 0);
        IQX_FG_InterfaceList cards{};
        ASSERT_EQ(IQX_FG_EnumInterface(IQX_FG_INTERFACE_CL, &cards), IQX_OK);
        while (index < cards.interfaceNum && std::string_view(cards.interfaceInfoList[index].interfaceKey) != key)
            ++index;
        ASSERT_EQ(IQX_FG_OpenInterfaceEx(IQX_FG_BY_KEY, key, &handle), IQX_OK);
        card = CSystem::getInstance().getCameraPtr(key);
        ASSERT_TRUE(card);
    }

    void TearDown() override
    {
        if (handle) {
            EXPECT_EQ(IQX_FG_CloseInterface(handle), IQX_OK);
        }
        // The connection that the classes made again is theirs, which the handle's close leaves.
        if (card && card->isConnected()) {
            EXPECT_TRUE(card->disConnect());
        }
    }

    bool post() const { return module.postEvent("CLCard", path.c_str(), 0, 0x9001) == 0; }

    /// Disconnects the card through the classes and connects it again, with the round's close tried in between.
    void connectAgain(const std::function<void()>& whileAway = {})
    {
        ASSERT_TRUE(card->disConnect());
        if (whileAway)
            whileAway();
        if (GetParam().refusedClose) {
            ASSERT_EQ(IQX_FG_CloseInterface(handle), IQX_ERR_OBJECT_MISSING);
        }
        ASSERT_TRUE(card->connect());
    }

    /// The card's "TLParamsLocked", or -1 when it cannot be read.
    int64_t locked() const
    {
        int64_t value = -1;
        return IQX_FG_GetIntFeatureValue(handle, "TLParamsLocked", &value) == IQX_OK ? value : -1;
    }

    const SimDriverModule module{SimDriverModule::allFamilies};
    const std::string path = Sim::ClCardConfig().path;
    const char* const key = "QXSDK:CLB0001:Port0";
    uint32_t index = 0; ///< of the card in the listing
    IQX_FG_IF_HANDLE handle = nullptr;
    ICameraPtr card;
};

TEST_P(CameraLinkCardAgain, DeliversItsEventsToTheKeptAndNewSubscriptionsAndGrabsThroughTheKeptHandle)
{
    EventCount keptHandle, keptClasses, newProcedure;
    ASSERT_EQ(IQX_FG_SubscribeMsgChannelArg(handle, &EventCount::onCardEvent, &keptHandle), IQX_OK);
    const IEventSubscribePtr kept = CSystem::getInstance().createEventSubscribe(card);
    ASSERT_TRUE(kept->subscribeMsgEventEx(&EventCount::onEvent, &keptClasses));
    ASSERT_TRUE(post());
    ASSERT_TRUE(eventually([&] { return keptHandle.events > 0 && keptClasses.events > 0; }));
    ASSERT_EQ(IQX_FG_StartGrabbing(handle), IQX_OK);

    ASSERT_TRUE(card->disConnect());
    EXPECT_FALSE(IQX_FG_IsGrabbing(handle)) << "the disconnect ended the grab";
    if (GetParam().refusedClose) {
        ASSERT_EQ(IQX_FG_CloseInterface(handle), IQX_ERR_OBJECT_MISSING);
    }
    ASSERT_TRUE(card->connect());

    // Nothing is subscribed anew: what was subscribed before the disconnect is served again.
    keptHandle.events = keptClasses.events = 0;
    ASSERT_TRUE(post());
    EXPECT_TRUE(eventually([&] { return keptHandle.events > 0 && keptClasses.events > 0; }))
        << "the kept handle's procedure " << keptHandle.events << ", the kept subscription " << keptClasses.events;

    // The handle's link stands, so a procedure set on it now subscribes nothing at the device either.
    ASSERT_EQ(IQX_FG_SubscribeMsgChannelArg(handle, &EventCount::onCardEvent, &newProcedure), IQX_OK);
    ASSERT_TRUE(post());
    EXPECT_TRUE(eventually([&] { return newProcedure.events > 0; }));
    EXPECT_TRUE(grabs(handle, "TriggerSoftware", [](uint64_t blockId, const uint8_t* image, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            if (image[i] != Sim::ClCard::pixel(i, static_cast<uint32_t>(blockId - 1)))
                return false;
        }
        return true;
    }));

    EXPECT_TRUE(kept->unsubscribeMsgEventEx(&EventCount::onEvent, &keptClasses));
}

// A grab that the disconnect ended leaves the card as a stop would, once the card is there again to be told.
TEST_P(CameraLinkCardAgain, IsUnlockedOnceConnectedAgainAfterTheDisconnectEndedItsGrab)
{
    ASSERT_EQ(IQX_FG_StartGrabbing(handle), IQX_OK);
    ASSERT_EQ(locked(), 1);
    ASSERT_NO_FATAL_FAILURE(connectAgain());
    EXPECT_EQ(IQX_FG_SetBufferCount(handle, 6), IQX_OK) << "no grab runs";
    EXPECT_FALSE(IQX_FG_IsGrabbing(handle));
    EXPECT_EQ(locked(), 0);
}

// The close leaves the card to the classes, whose connection it is now; the card opened again by its place is theirs.
TEST_P(CameraLinkCardAgain, IsUnlockedByTheCloseAfterTheDisconnectEndedItsGrab)
{
    ASSERT_EQ(IQX_FG_StartGrabbing(handle), IQX_OK);
    ASSERT_NO_FATAL_FAILURE(connectAgain());
    ASSERT_EQ(IQX_FG_CloseInterface(std::exchange(handle, nullptr)), IQX_OK);
    EXPECT_TRUE(card->isConnected()) << "the close has closed the classes' card";
    ASSERT_EQ(IQX_FG_OpenInterface(index, &handle), IQX_OK);
    EXPECT_EQ(locked(), 0);
}

// A source of the classes takes a buffer count once the card is back, which ends the grab as a stop would.
TEST_P(CameraLinkCardAgain, TakesABufferCountThroughTheClassesAfterTheDisconnectEndedItsGrab)
{
    const IStreamSourcePtr source = CSystem::getInstance().createStreamSource(card);
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->startGrabbing());
    ASSERT_NO_FATAL_FAILURE(connectAgain([&] { EXPECT_FALSE(source->isGrabbing()); }));
    EXPECT_TRUE(source->setBufferCount(6));
    EXPECT_EQ(locked(), 0);
}

// The grab that another source has started on the card since is not stopped by the end of the one that was closed.
TEST_P(CameraLinkCardAgain, KeepsTheNewGrabLockedWhenTheClosedOneIsNoticed)
{
    const IStreamSourcePtr source = CSystem::getInstance().createStreamSource(card);
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->startGrabbing());
    ASSERT_NO_FATAL_FAILURE(connectAgain());
    ASSERT_EQ(IQX_FG_StartGrabbing(handle), IQX_OK);
    EXPECT_FALSE(source->isGrabbing());
    EXPECT_EQ(locked(), 1);
    EXPECT_TRUE(IQX_FG_IsGrabbing(handle));
    EXPECT_EQ(IQX_FG_StopGrabbing(handle), IQX_OK);
    EXPECT_EQ(locked(), 0);
}

TEST_P(CameraLinkCardAgain, LeavesNoLockAndRefusesNoStartWhileAnotherThreadPollsAcrossItsReconnects)
{
    reconnectBesidePolls(card, handle, handle, 20);
}

INSTANTIATE_TEST_SUITE_P(, CameraLinkCardAgain,
                         testing::Values(Round{"ThroughTheClasses", false}, Round{"AfterARefusedClose", true}),
                         [](const testing::TestParamInfo<Round>& round) { return round.param.name; });

/// The GigE card with its camera, both open through the frame-grabber interface; the camera streams by itself.
class GigECardCameraAgain : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(module.plug("GigECard", Sim::CardConfig().path.c_str()), 0);
        IQX_FG_InterfaceList cards{};
        IQX_FG_DeviceList cameras{};
        ASSERT_TRUE(eventually([&] {
            return IQX_FG_EnumInterface(IQX_FG_INTERFACE_GIGE, &cards) == IQX_OK && cards.interfaceNum > 0 &&
                   IQX_FG_EnumDevices(IQX_FG_INTERFACE_GIGE, &cameras) == IQX_OK && cameras.deviceNum > 0;
        }));
        cameraKey = cameras.deviceInfoList[0].deviceKey;
        ASSERT_EQ(IQX_FG_OpenInterface(0, &card), IQX_OK);
        ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_OK);
        model = CSystem::getInstance().getCameraPtr(cameraKey.c_str());
        ASSERT_TRUE(model);
    }

    void TearDown() override
    {
        if (camera) {
            EXPECT_EQ(IQX_FG_CloseDevice(camera), IQX_OK);
        }
        // The connection that the classes made again is theirs, which the handle's close leaves.
        if (model && model->isConnected()) {
            EXPECT_TRUE(model->disConnect());
        }
        if (card) {
            EXPECT_EQ(IQX_FG_CloseInterface(card), IQX_OK);
        }
    }

    const SimDriverModule module{SimDriverModule::allFamilies};
    std::string cameraKey;
    IQX_FG_IF_HANDLE card = nullptr;
    IQX_FG_DEV_HANDLE camera = nullptr;
    ICameraPtr model;
};

/// A grab of the camera through the classes, whose frames are taken one by one.
class ClassesGrab {
public:
    explicit ClassesGrab(const ICameraPtr& camera) : m_source(CSystem::getInstance().createStreamSource(camera)) {}
    ~ClassesGrab()
    {
        if (m_source)
            m_source->stopGrabbing();
    }
    ClassesGrab(const ClassesGrab&) = delete;
    ClassesGrab& operator=(const ClassesGrab&) = delete;

    bool start() { return m_source && m_source->startGrabbing(); }
    /// The next frame's block id, or 0 when none came whole.
    uint64_t next()
    {
        CFrame frame;
        const bool whole = m_source->getFrame(frame, 5000) &&
                           Sim::matchesPattern(frame.getBlockId(), frame.getImage(), frame.getImageSize());
        return whole ? frame.getBlockId() : 0;
    }

private:
    const IStreamSourcePtr m_source;
};

/// Whether the next `count` frames come whole, each after the one before.
testing::AssertionResult takesWholeFramesInTurn(ClassesGrab& grab, int count, uint64_t& last)
{
    for (int i = 0; i < count; ++i) {
        const uint64_t blockId = grab.next();
        if (blockId == 0)
            return testing::AssertionFailure() << "frame " << i << " did not come whole";
        if (blockId <= last)
            return testing::AssertionFailure() << "block " << blockId << " came after block " << last;
        last = blockId;
    }
    return testing::AssertionSuccess();
}

TEST_F(GigECardCameraAgain, GrabsThroughTheKeptHandleAfterItsDisconnectThroughTheClasses)
{
    ASSERT_EQ(IQX_FG_StartGrabbing(camera), IQX_OK);

    ASSERT_TRUE(model->disConnect());
    EXPECT_FALSE(IQX_FG_IsGrabbing(camera)) << "the disconnect ended the grab";
    ASSERT_TRUE(model->connect());
    EXPECT_TRUE(grabs(camera, nullptr, [](uint64_t blockId, const uint8_t* image, size_t size) {
        return Sim::matchesPattern(blockId, image, size);
    }));
}

TEST_F(GigECardCameraAgain, LeavesNoLockAndRefusesNoStartWhileAnotherThreadPollsAcrossItsReconnects)
{
    reconnectBesidePolls(model, camera, camera, 10);
}

// A force takes the camera through a close and an open, which no start meets halfway: each round a grab starts on
// one thread as a force begins on another. A start that comes second waits for the open and grabs on the new address;
// one that comes first has the force refused as one during a grab. Its frames come whole either way.
TEST_F(GigECardCameraAgain, GrabsWholeFramesBesideAThreadThatForcesItsAddress)
{
    const IGigECameraPtr view = IGigECamera::getInstance(model);
    ASSERT_TRUE(view);
    // The card takes hosts 1 to 253 of the camera's network, and never the address that the camera leaves.
    constexpr const char* Addresses[] = {"10.201.0.254", "10.200.0.254", "10.201.0.254"};
    constexpr int Rounds = static_cast<int>(std::size(Addresses));
    std::atomic<int> begun = 0;
    std::atomic<int> grabbed = 0;
    std::thread grabber([&] {
        for (int round = 1; round <= Rounds; ++round) {
            begun.wait(round - 1);
            EXPECT_EQ(IQX_FG_StartGrabbing(camera), IQX_OK) << "round " << round;
            IQX_Frame frame{};
            const int fetched = IQX_FG_GetFrame(camera, &frame, 5000);
            EXPECT_EQ(fetched, IQX_OK) << "round " << round;
            if (fetched == IQX_OK) {
                EXPECT_TRUE(Sim::matchesPattern(frame.frameInfo.blockID, frame.pData, frame.frameInfo.imageSize));
                IQX_FG_ReleaseFrame(camera, &frame);
            }
            EXPECT_EQ(IQX_FG_StopGrabbing(camera), IQX_OK);
            ++grabbed;
            grabbed.notify_all();
        }
    });
    int taken = 0;
    for (int round = 1; round <= Rounds; ++round) {
        begun = round;
        begun.notify_all();
        if (view->forceIpAddress(Addresses[round - 1], "255.255.255.0", "0.0.0.0"))
            ++taken;
        else
            EXPECT_EQ(Korva::Infra::getLastError(), 0x10000009) << "round " << round << ": refused, not for the grab";
        for (int done = grabbed; done < round; done = grabbed)
            grabbed.wait(done);
    }
    grabber.join();
    std::cout << taken << " of " << Rounds << " forces came before the grab beside them.\n";
    EXPECT_TRUE(grabs(camera, nullptr, [](uint64_t blockId, const uint8_t* image, size_t size) {
        return Sim::matchesPattern(blockId, image, size);
    })) << "after the forces";
}

// The camera refuses a force while another front end grabs it, and the frame-grabber interface says so with the code
// of a camera that grabs. The grab goes on: no restart, no frame lost or broken.
TEST_F(GigECardCameraAgain, RefusesAForceWhileTheClassesGrabAndTheGrabGoesOn)
{
    {
        ClassesGrab grab(model);
        ASSERT_TRUE(grab.start());
        uint64_t last = 0;
        EXPECT_TRUE(takesWholeFramesInTurn(grab, 2, last));
        EXPECT_EQ(IQX_FG_GIGE_ForceIpAddress(camera, "10.200.0.254", "255.255.255.0", "0.0.0.0"), IQX_ERR_GRABBING);
        EXPECT_TRUE(takesWholeFramesInTurn(grab, 5, last)) << "after the refused force";
    }
    EXPECT_TRUE(grabs(camera, nullptr, [](uint64_t blockId, const uint8_t* image, size_t size) {
        return Sim::matchesPattern(blockId, image, size);
    })) << "through the frame-grabber handle after the grab of the classes";
}

/// How the camera behind the GigE card, opened through the main interface, leaves.
enum class Leaving {
    closed,
    pulledOut,  ///< the card is pulled out while the camera is open, and plugged in again after the camera's close
    openFailed, ///< the camera does not answer the open, which has connected the card
};

const char* nameOf(Leaving leaving)
{
    switch (leaving) {
    case Leaving::closed: return "Closed";
    case Leaving::pulledOut: return "PulledOutWhileOpen";
    case Leaving::openFailed: return "OpenFailed";
    }
    return "";
}

void PrintTo(Leaving leaving, std::ostream* out)
{
    *out << nameOf(leaving);
}

/// The camera behind the GigE card, listed by the main interface, and nothing open.
class GigECardBehindItsCamera : public testing::Test {
protected:
    static constexpr char CameraKey[] = "CaptureCard_QXSDK:SIM0001";
    static constexpr char CardKey[] = "QXSDK:CARD0001:Port0";

    void SetUp() override
    {
        ASSERT_EQ(module.plug("GigECard", path.c_str()), 0);
        ASSERT_TRUE(listsCardAndCamera());
        ASSERT_EQ(IQX_CreateHandle(&camera, IQX_BY_CAMERA_KEY, CameraKey), IQX_OK);
    }

    void TearDown() override
    {
        if (camera) {
            IQX_DestroyHandle(camera);
        }
        if (card) {
            EXPECT_EQ(IQX_FG_CloseInterface(card), IQX_OK);
        }
    }

    /// Whether the main interface lists the card and the camera behind it, within a while.
    static bool listsCardAndCamera()
    {
        IQX_DeviceList devices{};
        return eventually([&] {
            return IQX_EnumDevices(&devices, IQX_INTERFACE_GIGE_CARD | IQX_INTERFACE_BEHIND_GIGE_CARD) == IQX_OK &&
                   devices.count > 1;
        });
    }

    /// The card's slot in a new listing of the frame-grabber interface.
    static std::optional<uint32_t> cardIndex()
    {
        IQX_FG_InterfaceList cards{};
        if (IQX_FG_EnumInterface(IQX_FG_INTERFACE_GIGE, &cards) != IQX_OK)
            return std::nullopt;
        for (uint32_t index = 0; index < cards.interfaceNum; ++index) {
            if (std::string_view(cards.interfaceInfoList[index].interfaceKey) == CardKey)
                return index;
        }
        return std::nullopt;
    }

    const SimDriverModule module{SimDriverModule::allFamilies};
    const std::string path = Sim::CardConfig().path;
    IQX_HANDLE camera = nullptr;
    IQX_FG_IF_HANDLE card = nullptr;
};

class GigECardAfterItsCamera : public GigECardBehindItsCamera, public testing::WithParamInterface<Leaving> {};

// The card that the camera's open connected is closed with the camera, or with an open that fails: the application
// then opens it by its key, also after the card was pulled out under the camera and plugged in again.
TEST_P(GigECardAfterItsCamera, OpensByKeyOnceTheCameraIsClosed)
{
    switch (GetParam()) {
    case Leaving::closed:
        ASSERT_EQ(IQX_Open(camera), IQX_OK);
        EXPECT_EQ(IQX_Close(camera), IQX_OK);
        break;
    case Leaving::pulledOut:
        ASSERT_EQ(IQX_Open(camera), IQX_OK);
        ASSERT_EQ(module.unplug("GigECard", path.c_str()), 0);
        IQX_Close(camera);
        break;
    case Leaving::openFailed:
        ASSERT_EQ(module.setLink("GigECard", path.c_str(), false), 0);
        ASSERT_NE(IQX_Open(camera), IQX_OK);
        ASSERT_EQ(module.setLink("GigECard", path.c_str(), true), 0);
        break;
    }
    EXPECT_EQ(IQX_DestroyHandle(std::exchange(camera, nullptr)), IQX_OK);
    EXPECT_EQ(module.openDevices("GigECard"), 0) << "nothing of the card is open";
    if (GetParam() == Leaving::pulledOut) {
        ASSERT_EQ(module.plug("GigECard", path.c_str()), 0);
    }

    ASSERT_TRUE(eventually([] { return cardIndex().has_value(); }));
    ASSERT_EQ(IQX_FG_OpenInterfaceEx(IQX_FG_BY_KEY, CardKey, &card), IQX_OK);
    EXPECT_TRUE(IQX_FG_IsOpenInterface(card));
}

INSTANTIATE_TEST_SUITE_P(, GigECardAfterItsCamera,
                         testing::Values(Leaving::closed, Leaving::pulledOut, Leaving::openFailed),
                         [](const testing::TestParamInfo<Leaving>& leaving) { return nameOf(leaving.param); });

// A card that the application opens itself stays open whatever its camera does, though the camera's open connected it
// first; the application's close of the card closes it.
TEST_F(GigECardBehindItsCamera, StaysOpenAfterItsCameraClosesWhenTheApplicationOpenedIt)
{
    ASSERT_EQ(IQX_Open(camera), IQX_OK);
    const std::optional<uint32_t> index = cardIndex();
    ASSERT_TRUE(index);
    ASSERT_EQ(IQX_FG_OpenInterface(*index, &card), IQX_OK);
    ASSERT_EQ(IQX_Close(camera), IQX_OK);
    EXPECT_TRUE(IQX_FG_IsOpenInterface(card));

    ASSERT_EQ(IQX_FG_CloseInterface(std::exchange(card, nullptr)), IQX_OK);
    EXPECT_EQ(IQX_FG_OpenInterfaceEx(IQX_FG_BY_KEY, CardKey, &card), IQX_OK) << "the close has closed the card";
}

// So too through the classes.
TEST_F(GigECardBehindItsCamera, StaysOpenAfterItsCameraClosesWhenTheClassesConnectedIt)
{
    ASSERT_EQ(IQX_Open(camera), IQX_OK);
    const ICameraPtr model = CSystem::getInstance().getCameraPtr(CardKey);
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->connect());
    EXPECT_EQ(IQX_Close(camera), IQX_OK);
    EXPECT_TRUE(model->isConnected());
    EXPECT_TRUE(model->disConnect());
}

// The record of a card that was closed with its camera, whose open connected it, still holds what the connection wrote
// into it, which a discovery does not find; the card is the same all the same, and the object that the application
// holds connects.
TEST_F(GigECardBehindItsCamera, IsTheSameCardToADiscoveryAfterItsCameraClosed)
{
    const ICameraPtr model = CSystem::getInstance().getCameraPtr(CardKey);
    ASSERT_TRUE(model);
    ASSERT_EQ(IQX_Open(camera), IQX_OK);
    ASSERT_EQ(IQX_Close(camera), IQX_OK);
    ASSERT_FALSE(model->isConnected());
    const int cardAndCamera = 1 << CSystem::typeGigECaptureCard | 1 << CSystem::typeGigECardCamera;
    CSystem::CameraList found;
    ASSERT_TRUE(CSystem::getInstance().discoveryByAnyInterfaceType(found, cardAndCamera));
    EXPECT_TRUE(model->connect());
    EXPECT_TRUE(model->disConnect());
}

/// How the application takes the card that its camera's open has connected.
enum class Taking { interfaceByIndex, interfaceExByKey, interfaceExByIndex };

void PrintTo(Taking taking, std::ostream* out)
{
    *out << (taking == Taking::interfaceByIndex   ? "OpenInterface"
             : taking == Taking::interfaceExByKey ? "ExByKey"
                                                  : "ExByIndex");
}

class GigECardTakenFromItsCamera : public GigECardBehindItsCamera, public testing::WithParamInterface<Taking> {
protected:
    int take(uint32_t index)
    {
        switch (GetParam()) {
        case Taking::interfaceByIndex: return IQX_FG_OpenInterface(index, &card);
        case Taking::interfaceExByKey: return IQX_FG_OpenInterfaceEx(IQX_FG_BY_KEY, CardKey, &card);
        case Taking::interfaceExByIndex: return IQX_FG_OpenInterfaceEx(IQX_FG_BY_INDEX, &index, &card);
        }
        return IQX_ERR_PARAM;
    }
};

/// The first frame of a grab through the main interface within 3 s.
testing::AssertionResult iqxGrabs(IQX_HANDLE handle)
{
    if (const int started = IQX_StartGrabbing(handle); started != IQX_OK)
        return testing::AssertionFailure() << "IQX_StartGrabbing gave " << started;
    IQX_Frame frame{};
    const int fetched = IQX_GetFrame(handle, &frame, 3000);
    if (fetched == IQX_OK)
        IQX_ReleaseFrame(handle, &frame);
    IQX_StopGrabbing(handle);
    if (fetched != IQX_OK)
        return testing::AssertionFailure() << "IQX_GetFrame gave " << fetched;
    return testing::AssertionSuccess();
}

// Every way of opening the card gives the application the card that an open camera behind it uses, and makes the card
// the application's: the camera's close leaves it open. The application's close of the card, in turn, leaves it
// connected for the camera, which goes on grabbing until it closes.
TEST_P(GigECardTakenFromItsCamera, ByEveryOpenAndItsCloseLeavesTheCameraGrabbing)
{
    ASSERT_EQ(IQX_Open(camera), IQX_OK);
    const std::optional<uint32_t> index = cardIndex();
    ASSERT_TRUE(index);
    ASSERT_EQ(take(*index), IQX_OK);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(IQX_FG_IsOpenInterface(card));
    IQX_FG_IF_HANDLE again = nullptr;
    EXPECT_EQ(IQX_FG_OpenInterfaceEx(IQX_FG_BY_KEY, CardKey, &again), IQX_ERR_ALREADY_CONNECTED)
        << "the application has it already";
    EXPECT_EQ(again, nullptr);

    ASSERT_EQ(IQX_Close(camera), IQX_OK);
    EXPECT_TRUE(IQX_FG_IsOpenInterface(card)) << "the camera's close has closed the application's card";
    ASSERT_EQ(IQX_Open(camera), IQX_OK);
    ASSERT_EQ(IQX_FG_CloseInterface(std::exchange(card, nullptr)), IQX_OK);
    EXPECT_TRUE(iqxGrabs(camera)) << "after the application closed the card";
    EXPECT_EQ(IQX_Close(camera), IQX_OK);
    EXPECT_EQ(module.openDevices("GigECard"), 0) << "the camera's close leaves nothing of the card open";
}

INSTANTIATE_TEST_SUITE_P(, GigECardTakenFromItsCamera,
                         testing::Values(Taking::interfaceByIndex, Taking::interfaceExByKey,
                                         Taking::interfaceExByIndex),
                         [](const testing::TestParamInfo<Taking>& taking) {
                             std::ostringstream name;
                             PrintTo(taking.param, &name);
                             return name.str();
                         });

// The application's card, pulled out and plugged in again, answers no more on its connection, which the open of a
// camera behind it makes anew for the users that the card had: the card is still the application's, whose close leaves
// it to the camera, and the camera's close then closes it.
TEST_F(GigECardBehindItsCamera, LostUnderTheApplicationIsConnectedAgainByItsCameraForTheApplication)
{
    const std::optional<uint32_t> index = cardIndex();
    ASSERT_TRUE(index);
    ASSERT_EQ(IQX_FG_OpenInterface(*index, &card), IQX_OK);
    ASSERT_EQ(module.unplug("GigECard", path.c_str()), 0);
    ASSERT_EQ(module.plug("GigECard", path.c_str()), 0);
    ASSERT_TRUE(listsCardAndCamera());
    ASSERT_EQ(IQX_Open(camera), IQX_OK);
    EXPECT_TRUE(IQX_FG_IsOpenInterface(card)) << "the camera's open took the application's card";
    ASSERT_EQ(IQX_FG_CloseInterface(std::exchange(card, nullptr)), IQX_OK);
    EXPECT_TRUE(iqxGrabs(camera)) << "after the application closed the card";
    EXPECT_EQ(IQX_Close(camera), IQX_OK);
    EXPECT_EQ(module.openDevices("GigECard"), 0) << "the camera's close leaves nothing of the card open";
}

/// Puts the calling thread on the processor.
void runOn(int processor)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    EXPECT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
}

/// Puts the calling thread on the processor, where it gives way at once to any thread of another policy that becomes
/// ready to run; the threads that it starts run there too, under the policy of those that it did not start.
void yieldOn(int processor)
{
    runOn(processor);
    const sched_param priority{};
    EXPECT_EQ(::sched_setscheduler(0, SCHED_IDLE | SCHED_RESET_ON_FORK, &priority), 0);
}

/// The application's card, opened, pulled out and plugged in again: it answers no more on its connection, which the
/// next open of the camera behind it makes anew.
class GigECardLostUnderTheApplication : public GigECardBehindItsCamera {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GigECardBehindItsCamera::SetUp());
        const std::optional<uint32_t> index = cardIndex();
        ASSERT_TRUE(index);
        ASSERT_EQ(IQX_FG_OpenInterface(*index, &card), IQX_OK);
        ASSERT_EQ(module.unplug("GigECard", path.c_str()), 0);
        ASSERT_NO_FATAL_FAILURE(plugIn());
    }

    /// Lets the closes go when a test ends, also halfway, before the threads that wait for them are waited for.
    struct ClosesLetGo {
        const SimDriverModule& module;
        ~ClosesLetGo() { module.holdCloses("GigECard", false); }
    };

    void plugIn() const
    {
        ASSERT_EQ(module.plug("GigECard", path.c_str()), 0);
        ASSERT_TRUE(listsCardAndCamera());
    }

    /// Opens the camera on a thread of its own, and waits until the renewal of the card's connection that the open
    /// makes has begun to close the card, which stays held until the closes are let go. With a processor, the thread
    /// runs there, and gives way at once to any other thread of the process there that becomes ready to run.
    std::future<int> openHeldInTheRenewal(std::optional<int> processor = std::nullopt)
    {
        EXPECT_EQ(module.holdCloses("GigECard", true), 0);
        std::future<int> opened = std::async(std::launch::async, [this, processor] {
            if (processor)
                yieldOn(*processor);
            return IQX_Open(camera);
        });
        EXPECT_TRUE(eventually([&] { return module.heldCloses("GigECard") == 1; })) << "the renewal closes the card";
        return opened;
    }
};

// The application closes the card while the open of its camera connects it anew: the renewal is the camera's alone
// from then on, the application's close answers as that of a card that a camera uses, and the camera's close closes
// the card.
TEST_F(GigECardLostUnderTheApplication, ClosedWhileItsCameraConnectsItAnewIsClosedWithTheCamera)
{
    // On one processor, the close that waits for the card runs as soon as the renewal lets go of it, if it does.
    const int processor = ::sched_getcpu();
    std::future<int> opened = openHeldInTheRenewal(processor);
    std::future<int> closed = std::async(std::launch::async, [this, processor] {
        runOn(processor);
        return IQX_FG_CloseInterface(std::exchange(card, nullptr));
    });
    const ClosesLetGo atTheEnd{module};
    // The close waits for the card, which the renewal has; the renewal goes on when the driver has closed the card.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(module.holdCloses("GigECard", false), 0);
    EXPECT_EQ(closed.get(), IQX_OK);
    ASSERT_EQ(opened.get(), IQX_OK);
    EXPECT_TRUE(iqxGrabs(camera)) << "after the application closed the card";

    EXPECT_EQ(IQX_Close(camera), IQX_OK);
    EXPECT_EQ(module.openDevices("GigECard"), 0) << "the camera's close leaves nothing of the card open";
    EXPECT_EQ(IQX_FG_OpenInterfaceEx(IQX_FG_BY_KEY, CardKey, &card), IQX_OK) << "the card is closed";
}

// The renewal for the application fails, as the card is pulled out again while its connection closes: the connection
// that the application held is gone, and the one that the camera's next open makes is the camera's, which its close
// closes whatever the application's close does.
TEST_F(GigECardLostUnderTheApplication, WhoseRenewalFailedIsTheNextConnectingCamerasOwn)
{
    std::future<int> opened = openHeldInTheRenewal();
    const ClosesLetGo atTheEnd{module};
    ASSERT_EQ(module.unplug("GigECard", path.c_str()), 0);
    ASSERT_EQ(module.holdCloses("GigECard", false), 0);
    EXPECT_NE(opened.get(), IQX_OK) << "the card is gone";
    ASSERT_NO_FATAL_FAILURE(plugIn());

    ASSERT_EQ(IQX_Open(camera), IQX_OK);
    EXPECT_EQ(IQX_FG_CloseInterface(std::exchange(card, nullptr)), IQX_OK) << "a close of a card that a camera uses";
    EXPECT_TRUE(iqxGrabs(camera));
    EXPECT_EQ(IQX_Close(camera), IQX_OK);
    EXPECT_EQ(module.openDevices("GigECard"), 0) << "the camera's close leaves nothing of the card open";
    EXPECT_EQ(IQX_FG_OpenInterfaceEx(IQX_FG_BY_KEY, CardKey, &card), IQX_OK) << "the card is closed";
}

/// Which front end the application opens and closes the card through.
enum class CardFront { frameGrabber, classes };

std::string nameOfFront(const testing::TestParamInfo<CardFront>& front)
{
    return front.param == CardFront::classes ? "Classes" : "FrameGrabber";
}

class GigECardOpenedBesideItsCamera : public GigECardBehindItsCamera, public testing::WithParamInterface<CardFront> {};

// While one thread opens the camera, grabs a frame and closes it, again and again, another opens and closes the card:
// each open of the camera either fails with a code, or grabs; none opens and then sends nothing.
TEST_P(GigECardOpenedBesideItsCamera, EachOpenOfTheCameraFailsOrGrabs)
{
    constexpr int Rounds = 10;
    const std::optional<uint32_t> index = cardIndex();
    ASSERT_TRUE(index);
    const ICameraPtr model = CSystem::getInstance().getCameraPtr(CardKey);
    ASSERT_TRUE(model);
    std::atomic<bool> done = false;
    std::atomic<int> cardFailures = 0;
    std::thread cardUser([&] {
        while (!done) {
            if (GetParam() == CardFront::classes) {
                cardFailures += !model->connect();
                cardFailures += !model->disConnect();
                continue;
            }
            IQX_FG_IF_HANDLE handle = nullptr;
            if (IQX_FG_OpenInterface(*index, &handle) != IQX_OK)
                ++cardFailures;
            if (handle && IQX_FG_CloseInterface(handle) != IQX_OK)
                ++cardFailures;
        }
    });
    int grabbed = 0;
    int failed = 0;
    int silent = 0;
    for (int round = 0; round < Rounds; ++round) {
        if (IQX_Open(camera) != IQX_OK) {
            ++failed;
            continue;
        }
        const testing::AssertionResult grabs = iqxGrabs(camera);
        ++(grabs ? grabbed : silent);
        EXPECT_TRUE(grabs) << "round " << round;
        IQX_Close(camera);
    }
    done = true;
    cardUser.join();
    std::cout << "Of " << Rounds << " opens, " << grabbed << " grabbed, " << failed << " failed with a code and "
              << silent << " opened and grabbed nothing; " << cardFailures << " calls on the card failed.\n";
    EXPECT_EQ(silent, 0);
    EXPECT_GT(grabbed, 0);
    EXPECT_EQ(cardFailures, 0);
    EXPECT_EQ(module.openDevices("GigECard"), 0) << "nothing of the card is open";
}

INSTANTIATE_TEST_SUITE_P(, GigECardOpenedBesideItsCamera, testing::Values(CardFront::frameGrabber, CardFront::classes),
                         nameOfFront);

class GigECardClosedUnderItsCamera : public GigECardBehindItsCamera, public testing::WithParamInterface<CardFront> {};

// The application's close of the card, through either front end, leaves the card connected for the open camera behind
// it, but not open to the frame-grabber interface: a handle of it that is kept answers as a closed card's, and an open
// of the camera answers that the card is not open, until the application opens the card again.
TEST_P(GigECardClosedUnderItsCamera, IsNotOpenToTheFrameGrabberInterfaceUntilOpenedAgain)
{
    const std::optional<uint32_t> index = cardIndex();
    ASSERT_TRUE(index);
    ASSERT_EQ(IQX_FG_OpenInterface(*index, &card), IQX_OK);
    ASSERT_EQ(IQX_Open(camera), IQX_OK);
    if (GetParam() == CardFront::classes) {
        const ICameraPtr model = CSystem::getInstance().getCameraPtr(CardKey);
        ASSERT_TRUE(model);
        ASSERT_TRUE(model->disConnect());
        EXPECT_FALSE(IQX_FG_IsOpenInterface(card)) << "the handle that the application kept";
    } else {
        ASSERT_EQ(IQX_FG_CloseInterface(std::exchange(card, nullptr)), IQX_OK);
    }
    IQX_FG_DEV_HANDLE behind = nullptr;
    EXPECT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, CameraKey, &behind), IQX_ERR_NOT_OPEN);

    IQX_FG_IF_HANDLE again = nullptr;
    ASSERT_EQ(IQX_FG_OpenInterface(*index, &again), IQX_OK);
    card = again;
    EXPECT_TRUE(IQX_FG_IsOpenInterface(card));
    EXPECT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, CameraKey, &behind), IQX_ERR_ALREADY_CONNECTED)
        << "the card is open, and the camera is the main interface's";
    if (behind) {
        EXPECT_EQ(IQX_FG_CloseDevice(behind), IQX_OK);
    }
    EXPECT_EQ(IQX_Close(camera), IQX_OK);
    EXPECT_TRUE(IQX_FG_IsOpenInterface(card)) << "the card is the application's again";
}

INSTANTIATE_TEST_SUITE_P(, GigECardClosedUnderItsCamera, testing::Values(CardFront::frameGrabber, CardFront::classes),
                         nameOfFront);

TEST(GigECardPluggedInAgain, TakesAForcedAddressThroughTheCameraThatIsFoundBehindIt)
{
    const std::string path = Sim::CardConfig().path;
    // Each round the card comes back after a reset with its camera at the first address: the same keys, new devices.
    // The card takes hosts 1 to 253 of the camera's network at random, and never the address forced here.
    const char* const address = "10.200.0.254";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const SimDriverModule module{SimDriverModule::allFamilies};
        ASSERT_EQ(module.plug("GigECard", path.c_str()), 0);
        IQX_FG_InterfaceList cards{};
        IQX_FG_DeviceList cameras{};
        ASSERT_TRUE(eventually([&] {
            return IQX_FG_EnumInterface(IQX_FG_INTERFACE_GIGE, &cards) == IQX_OK && cards.interfaceNum > 0 &&
                   IQX_FG_EnumDevices(IQX_FG_INTERFACE_GIGE, &cameras) == IQX_OK && cameras.deviceNum > 0;
        }));
        IQX_FG_IF_HANDLE card = nullptr;
        IQX_FG_DEV_HANDLE camera = nullptr;
        ASSERT_EQ(IQX_FG_OpenInterface(0, &card), IQX_OK);
        ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameras.deviceInfoList[0].deviceKey, &camera), IQX_OK);
        EXPECT_EQ(IQX_FG_GIGE_ForceIpAddress(camera, address, "255.255.255.0", "0.0.0.0"), IQX_OK);
        EXPECT_EQ(IQX_FG_CloseDevice(camera), IQX_OK);
        EXPECT_EQ(IQX_FG_CloseInterface(card), IQX_OK);
        ASSERT_EQ(module.unplug("GigECard", path.c_str()), 0);
    }
}

} // namespace
