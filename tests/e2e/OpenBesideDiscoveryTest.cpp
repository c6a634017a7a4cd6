#include "e2e/CardRigs.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx.h"
#include "qxsdk/iqx_fg.h"
#include "support/DriverModule.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

/// A camera behind a capture card, closed and opened by key again and again while other threads discover what the
/// application has: each open finds the camera, and the card in front of it, that are there all along.
namespace {

using namespace Korva::GenICam;
using namespace Cards;

/// Threads that each run their discovery over and over until they are told to stop.
class Discoveries {
public:
    explicit Discoveries(const std::vector<std::function<void()>>& loops)
    {
        for (const auto& loop : loops) {
            m_threads.emplace_back([this, loop] {
                while (!m_stop)
                    loop();
            });
        }
    }
    ~Discoveries()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    Discoveries(const Discoveries&) = delete;
    Discoveries& operator=(const Discoveries&) = delete;

private:
    std::atomic<bool> m_stop = false;
    std::vector<std::thread> m_threads;
};

enum class Fronts { all, others };

/// Each front end's discovery of the card kind, as other parts of an application run them; with `others`, those of the
/// classes and the main interface only, which leave the frame-grabber interface's tables as they are.
std::vector<std::function<void()>> discoveriesOf(const CardKind& kind, Fronts fronts = Fronts::all)
{
    std::vector<std::function<void()>> loops = {
        [&kind] {
            CSystem::CameraList found;
            CSystem::getInstance().discoveryByAnyInterfaceType(found, kind.classesMask());
        },
        [&kind] {
            IQX_DeviceList devices{};
            IQX_EnumDevices(&devices, kind.iqxBits);
        },
    };
    if (fronts == Fronts::all) {
        loops.emplace_back([&kind] {
            IQX_FG_InterfaceList cards{};
            IQX_FG_DeviceList cameras{};
            IQX_FG_EnumInterface(kind.grabberKind, &cards);
            IQX_FG_EnumDevices(kind.grabberKind, &cameras);
        });
    }
    return loops;
}

class CameraBehindCard : public testing::TestWithParam<CardKind> {
protected:
    void SetUp() override
    {
        list();
        // By its key: no earlier open of a camera behind it has left it connected.
        ASSERT_EQ(IQX_FG_OpenInterfaceEx(IQX_FG_BY_KEY, cardKey.c_str(), &card), IQX_OK);
    }

    /// Lists the card and the camera behind it, which it keeps the keys of.
    void list()
    {
        ASSERT_NO_THROW(rig = GetParam().makeRig());
        IQX_FG_InterfaceList cards{};
        IQX_FG_DeviceList cameras{};
        ASSERT_TRUE(eventually([&] {
            return IQX_FG_EnumInterface(GetParam().grabberKind, &cards) == IQX_OK && cards.interfaceNum > 0 &&
                   IQX_FG_EnumDevices(GetParam().grabberKind, &cameras) == IQX_OK && cameras.deviceNum > 0;
        }));
        cameraKey = cameras.deviceInfoList[0].deviceKey;
        cardKey = cameras.deviceInfoList[0].interfaceInfo.interfaceKey;
    }

    /// The card's index in the list.
    uint32_t indexOf(const IQX_FG_InterfaceList& cards) const
    {
        uint32_t index = 0;
        while (index < cards.interfaceNum && cards.interfaceInfoList[index].interfaceKey != cardKey)
            ++index;
        return index;
    }

    void TearDown() override
    {
        if (camera) {
            EXPECT_EQ(IQX_FG_CloseDevice(camera), IQX_OK);
        }
        if (card) {
            EXPECT_EQ(IQX_FG_CloseInterface(card), IQX_OK);
        }
    }

    /// The classes' discovery of the card and the cameras behind it, as another part of the application runs it.
    void discoverThroughTheClasses() const
    {
        CSystem::CameraList found;
        CSystem::getInstance().discoveryByAnyInterfaceType(found, GetParam().classesMask());
    }

    /// The card is pulled out while the classes discover, and plugged in again.
    void pullOutAndPlugInAgain() const
    {
        ASSERT_NO_THROW(rig->pullOut());
        discoverThroughTheClasses();
        ASSERT_NO_THROW(rig->plugIn());
    }

    /// The card, open, is pulled out while the classes discover and plugged in again; with `beside`, other threads
    /// discover from then on. The camera behind it is then listed behind it three times, and opened by key.
    void afterTheCardIsPluggedInAgain(bool beside);

    std::shared_ptr<CardRig> rig;
    std::string cardKey;
    std::string cameraKey;
    IQX_FG_IF_HANDLE card = nullptr;
    IQX_FG_DEV_HANDLE camera = nullptr;
};

TEST_P(CameraBehindCard, OpensByKeyAgainAndAgainWhileOtherThreadsDiscover)
{
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_OK);
    const Discoveries discoveries(discoveriesOf(GetParam()));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(IQX_FG_CloseDevice(std::exchange(camera, nullptr)), IQX_OK);
        ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_OK);
        EXPECT_TRUE(IQX_FG_IsDeviceOpen(camera));
    }
}

// A card enumerated again says nothing of the cameras behind it, which stay what the last search of them found.
TEST_P(CameraBehindCard, OpensByKeyAfterItsCardAloneIsEnumeratedAgain)
{
    IQX_FG_InterfaceList cards{};
    ASSERT_EQ(IQX_FG_EnumInterface(GetParam().grabberKind, &cards), IQX_OK);
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_OK);
    EXPECT_TRUE(IQX_FG_IsDeviceOpen(camera));
}

// The handle that an open leaves when it fails holds nothing, and closes.
TEST_P(CameraBehindCard, AFailedOpenLeavesAHandleThatCloses)
{
    ASSERT_EQ(IQX_FG_CloseInterface(std::exchange(card, nullptr)), IQX_OK);
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_ERR_NOT_OPEN);
    ASSERT_NE(camera, nullptr);
    EXPECT_FALSE(IQX_FG_IsDeviceOpen(camera));
    EXPECT_EQ(IQX_FG_CloseDevice(std::exchange(camera, nullptr)), IQX_OK);
}

// A failed open leaves the camera closed, also the one that connects before it pairs the camera with its card: the
// camera opens through the handle that the failures left once its card is open.
TEST_P(CameraBehindCard, AFailedOpenLeavesTheCameraClosed)
{
    ASSERT_EQ(IQX_FG_CloseInterface(std::exchange(card, nullptr)), IQX_OK);
    for (const auto open : {&IQX_FG_OpenDevice, &IQX_FG_OpenDeviceEx}) {
        SCOPED_TRACE(open == &IQX_FG_OpenDevice ? "IQX_FG_OpenDevice" : "IQX_FG_OpenDeviceEx");
        ASSERT_EQ(open(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_ERR_NOT_OPEN);
        EXPECT_FALSE(IQX_FG_IsDeviceOpen(camera));
    }
    ASSERT_EQ(IQX_FG_OpenInterfaceEx(IQX_FG_BY_KEY, cardKey.c_str(), &card), IQX_OK);
    ASSERT_EQ(IQX_FG_OpenDeviceEx(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_OK);
    EXPECT_TRUE(IQX_FG_IsDeviceOpen(camera));
}

/// Whether the frame-grabber interface lists the camera behind its card, three times over.
testing::AssertionResult listsBehindItsCard(uint32_t grabberKind, const std::string& cameraKey,
                                            const std::string& cardKey)
{
    for (int round = 0; round < 3; ++round) {
        IQX_FG_DeviceList cameras{};
        if (const int result = IQX_FG_EnumDevices(grabberKind, &cameras); result != IQX_OK)
            return testing::AssertionFailure() << "round " << round << ": IQX_FG_EnumDevices gave " << result;
        IQX_FG_DeviceInfo* const end = cameras.deviceInfoList + cameras.deviceNum;
        const auto* found = std::find_if(cameras.deviceInfoList, end, [&](const IQX_FG_DeviceInfo& camera) {
            return camera.deviceKey == cameraKey;
        });
        if (found == end)
            return testing::AssertionFailure() << "round " << round << ": " << cameraKey << " is not listed";
        if (found->interfaceInfo.interfaceKey != cardKey)
            return testing::AssertionFailure()
                   << "round " << round << ": listed behind \"" << found->interfaceInfo.interfaceKey << "\"";
    }
    return testing::AssertionSuccess();
}

void CameraBehindCard::afterTheCardIsPluggedInAgain(bool beside)
{
    const CardKind& kind = GetParam();
    ASSERT_NO_THROW(rig->pullOut());
    discoverThroughTheClasses();
    ASSERT_NO_THROW(rig->plugIn());
    std::optional<Discoveries> discoveries;
    if (beside)
        discoveries.emplace(discoveriesOf(kind, Fronts::others));
    EXPECT_TRUE(listsBehindItsCard(kind.grabberKind, cameraKey, cardKey));
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_OK);
    EXPECT_TRUE(IQX_FG_IsDeviceOpen(camera));
}

// The other ports of a card, and a card that was closed, are new objects after a discovery that did not find them.
TEST_P(CameraBehindCard, IsListedAndOpensByKeyAfterItsCardIsPluggedInAgain)
{
    afterTheCardIsPluggedInAgain(false);
}

TEST_P(CameraBehindCard, IsListedAndOpensByKeyAfterItsCardIsPluggedInAgainWhileOtherThreadsDiscover)
{
    afterTheCardIsPluggedInAgain(true);
}

// A card that was pulled out has lost its connection for good, and its handle says so from the discovery that missed
// it on, also once the card is back and the cameras behind it are listed again.
TEST_P(CameraBehindCard, ItsCardsHandleAnswersNotOpenOnceItsCardWasPulledOut)
{
    ASSERT_NO_THROW(rig->pullOut());
    discoverThroughTheClasses();
    EXPECT_FALSE(IQX_FG_IsOpenInterface(card)) << "while the card is out";
    ASSERT_NO_THROW(rig->plugIn());
    EXPECT_TRUE(listsBehindItsCard(GetParam().grabberKind, cameraKey, cardKey));
    EXPECT_FALSE(IQX_FG_IsOpenInterface(card)) << "once the card is back";
}

// Opened again by its index, the card that was plugged in again is connected anew under the handle that it had.
TEST_P(CameraBehindCard, ItsCardOpensByIndexAgainAfterItIsPluggedInAgain)
{
    ASSERT_NO_THROW(rig->pullOut());
    discoverThroughTheClasses();
    ASSERT_NO_THROW(rig->plugIn());
    IQX_FG_InterfaceList cards{};
    ASSERT_EQ(IQX_FG_EnumInterface(GetParam().grabberKind, &cards), IQX_OK);
    IQX_FG_IF_HANDLE again = nullptr;
    ASSERT_EQ(IQX_FG_OpenInterface(indexOf(cards), &again), IQX_OK);
    EXPECT_EQ(again, card);
    if (again != card) {
        EXPECT_EQ(IQX_FG_CloseInterface(again), IQX_OK);
    }
    EXPECT_TRUE(IQX_FG_IsOpenInterface(card));
    EXPECT_TRUE(listsBehindItsCard(GetParam().grabberKind, cameraKey, cardKey));
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_OK);
    EXPECT_TRUE(IQX_FG_IsDeviceOpen(camera));
    // A frame of the camera arrives, through the card's stream where the card carries it.
    ASSERT_EQ(IQX_FG_StartGrabbing(camera), IQX_OK);
    if (GetParam().trigger) {
        EXPECT_EQ(IQX_FG_ExecuteCommandFeature(card, GetParam().trigger), IQX_OK);
    }
    IQX_Frame frame{};
    EXPECT_EQ(IQX_FG_GetFrame(camera, &frame, 5000), IQX_OK);
    EXPECT_GT(frame.frameInfo.imageSize, 0U);
    if (frame.pData) {
        EXPECT_EQ(IQX_FG_ReleaseFrame(camera, &frame), IQX_OK);
    }
    EXPECT_EQ(IQX_FG_StopGrabbing(camera), IQX_OK);
}

// The stream that the card's handle kept from before the card was pulled out went with the card's connection: a start
// through the card's handle or the camera's either delivers a frame or is refused, and then nothing grabs.
TEST_P(CameraBehindCard, AGrabOnTheStreamKeptFromBeforeItsCardWasPluggedInAgainIsRefusedOrDelivers)
{
    ASSERT_NO_FATAL_FAILURE(pullOutAndPlugInAgain());
    ASSERT_TRUE(listsBehindItsCard(GetParam().grabberKind, cameraKey, cardKey));
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_OK);
    for (void* handle : {static_cast<void*>(card), static_cast<void*>(camera)}) {
        SCOPED_TRACE(handle == card ? "through the card's handle" : "through the camera's handle");
        const int started = IQX_FG_StartGrabbing(handle);
        if (started != IQX_OK) {
            EXPECT_EQ(started, IQX_ERR_NO_MEMORY) << "the answer of a start that the stream refuses";
            EXPECT_FALSE(IQX_FG_IsGrabbing(card));
            EXPECT_FALSE(IQX_FG_IsGrabbing(camera));
            IQX_Frame frame{};
            EXPECT_EQ(IQX_FG_GetFrame(handle, &frame, 0), IQX_ERR_NO_FRAME);
            continue;
        }
        if (GetParam().trigger) {
            EXPECT_EQ(IQX_FG_ExecuteCommandFeature(card, GetParam().trigger), IQX_OK);
        }
        IQX_Frame frame{};
        EXPECT_EQ(IQX_FG_GetFrame(handle, &frame, 5000), IQX_OK) << "started, and then no frame";
        if (frame.pData) {
            EXPECT_EQ(IQX_FG_ReleaseFrame(handle, &frame), IQX_OK);
        }
        EXPECT_EQ(IQX_FG_StopGrabbing(handle), IQX_OK);
    }
}

/// Whether every camera that the listing counts is described with its card.
testing::AssertionResult describesEachWithItsCard(const IQX_FG_DeviceList& cameras)
{
    for (uint32_t i = 0; i < cameras.deviceNum; ++i) {
        const IQX_FG_DeviceInfo& camera = cameras.deviceInfoList[i];
        if (camera.deviceKey[0] == '\0' || camera.serialNumber[0] == '\0' ||
            camera.interfaceInfo.interfaceKey[0] == '\0')
            return testing::AssertionFailure()
                   << "record " << i << " of " << cameras.deviceNum << " is \"" << camera.deviceKey << "\" behind \""
                   << camera.interfaceInfo.interfaceKey << "\"";
    }
    return testing::AssertionSuccess();
}

INSTANTIATE_TEST_SUITE_P(, CameraBehindCard, testing::ValuesIn(Kinds),
                         [](const testing::TestParamInfo<CardKind>& kind) { return std::string(kind.param.name); });

/// The card and the camera behind it, listed; the card is not opened.
class CameraBehindListedCard : public CameraBehindCard {
protected:
    void SetUp() override { list(); }
};

// A card that was listed and never opened is pulled out while the classes discover, and plugged in again: each camera
// that the listing counts is described with its card, and the camera answers that its card is not open, by its key
// and by its place in the list, until the card is listed and opened again.
TEST_P(CameraBehindListedCard, IsDescribedWithItsCardOrNotCountedAndAnswersThatItsCardIsNotOpen)
{
    ASSERT_NO_FATAL_FAILURE(pullOutAndPlugInAgain());
    IQX_FG_DeviceList cameras{};
    ASSERT_EQ(IQX_FG_EnumDevices(GetParam().grabberKind, &cameras), IQX_OK);
    EXPECT_TRUE(describesEachWithItsCard(cameras));
    EXPECT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_ERR_NOT_OPEN);
    EXPECT_FALSE(IQX_FG_IsDeviceOpen(camera));
    for (uint32_t index = 0; index < cameras.deviceNum; ++index) {
        IQX_FG_DEV_HANDLE byIndex = nullptr;
        EXPECT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_INDEX, &index, &byIndex), IQX_ERR_NOT_OPEN) << index;
        if (byIndex && byIndex != camera) {
            EXPECT_EQ(IQX_FG_CloseDevice(byIndex), IQX_OK);
        }
    }
    if (camera) {
        EXPECT_EQ(IQX_FG_CloseDevice(std::exchange(camera, nullptr)), IQX_OK);
    }

    IQX_FG_InterfaceList cards{};
    ASSERT_EQ(IQX_FG_EnumInterface(GetParam().grabberKind, &cards), IQX_OK);
    EXPECT_TRUE(listsBehindItsCard(GetParam().grabberKind, cameraKey, cardKey));
    ASSERT_EQ(IQX_FG_OpenInterfaceEx(IQX_FG_BY_KEY, cardKey.c_str(), &card), IQX_OK);
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_OK);
    EXPECT_TRUE(IQX_FG_IsDeviceOpen(camera));
}

// A card that the application opened through the classes alone has no handle of the frame-grabber interface that
// the camera could be paired with: the camera answers that its card is not open.
TEST_P(CameraBehindListedCard, AnswersThatItsCardIsNotOpenWhileOnlyTheClassesOpenedIt)
{
    const ICameraPtr model = CSystem::getInstance().getCameraPtr(cardKey.c_str());
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->connect());
    EXPECT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, cameraKey.c_str(), &camera), IQX_ERR_NOT_OPEN);
    EXPECT_FALSE(IQX_FG_IsDeviceOpen(camera));
    EXPECT_TRUE(model->disConnect());
}

INSTANTIATE_TEST_SUITE_P(, CameraBehindListedCard, testing::ValuesIn(Kinds),
                         [](const testing::TestParamInfo<CardKind>& kind) { return std::string(kind.param.name); });

/// The simulated CoaXPress card and the cameras behind it, listed; a second card with its camera is plugged in after.
class SecondCoaXPressCard : public testing::Test {
protected:
    void SetUp() override
    {
        IQX_FG_InterfaceList cards{};
        IQX_FG_DeviceList cameras{};
        ASSERT_TRUE(eventually([&] {
            return IQX_FG_EnumInterface(IQX_FG_INTERFACE_CXP, &cards) == IQX_OK && cards.interfaceNum > 0 &&
                   IQX_FG_EnumDevices(IQX_FG_INTERFACE_CXP, &cameras) == IQX_OK && cameras.deviceNum > 0;
        }));
        first = cameras.deviceNum;
        rig.plugInSecond();
    }

    void TearDown() override
    {
        if (camera) {
            EXPECT_EQ(IQX_FG_CloseDevice(camera), IQX_OK);
        }
        if (card) {
            EXPECT_EQ(IQX_FG_CloseInterface(card), IQX_OK);
        }
        // The first card alone again, for the tests that follow.
        rig.pullOut();
        rig.plugIn();
        CSystem::CameraList found;
        CSystem::getInstance().discoveryByAnyInterfaceType(found, Kinds[2].classesMask());
    }

    /// The listed camera of the second card, or null.
    static const IQX_FG_DeviceInfo* secondCamera(const IQX_FG_DeviceList& cameras)
    {
        for (uint32_t i = 0; i < cameras.deviceNum; ++i) {
            if (std::string_view(cameras.deviceInfoList[i].serialNumber) == "SN-CXP-C")
                return &cameras.deviceInfoList[i];
        }
        return nullptr;
    }

    CoaXPressRig rig;
    uint32_t first = 0;
    IQX_FG_IF_HANDLE card = nullptr;
    IQX_FG_DEV_HANDLE camera = nullptr;
};

// Without a new card listing, a camera whose card no discovery has found is not counted, nor opened by a place past
// the list's end, and answers by its key that its card is not open.
TEST_F(SecondCoaXPressCard, ItsCameraIsNotCountedWhileNoDiscoveryKnowsTheCard)
{
    IQX_FG_DeviceList cameras{};
    ASSERT_EQ(IQX_FG_EnumDevices(IQX_FG_INTERFACE_CXP, &cameras), IQX_OK);
    EXPECT_EQ(cameras.deviceNum, first);
    EXPECT_TRUE(describesEachWithItsCard(cameras));
    EXPECT_EQ(secondCamera(cameras), nullptr);
    IQX_FG_DEV_HANDLE pastTheEnd = nullptr;
    EXPECT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_INDEX, &first, &pastTheEnd), IQX_ERR_PARAM);
    EXPECT_EQ(pastTheEnd, nullptr);

    // The discovery found the camera, which the classes list.
    CSystem::CameraList known;
    CSystem::getInstance().getCameraPtrAll(known);
    // A camera of an earlier rig that is known no more answers no serial number.
    const auto found = std::ranges::find_if(known, [](const ICameraPtr& device) {
        const char* serialNumber = device->getSerialNumber();
        return serialNumber != nullptr && std::string_view(serialNumber) == "SN-CXP-C";
    });
    ASSERT_NE(found, known.end());
    EXPECT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, (*found)->getKey(), &camera), IQX_ERR_NOT_OPEN);
    EXPECT_FALSE(IQX_FG_IsDeviceOpen(camera));
}

// Found by another part of the application, the card describes its camera, which answers that the card is not open
// until it is opened by its key.
TEST_F(SecondCoaXPressCard, ItsCameraIsListedWithTheCardThatAnotherDiscoveryFoundAndOpensOnceTheCardIs)
{
    CSystem::CameraList found;
    ASSERT_TRUE(CSystem::getInstance().discoveryByAnyInterfaceType(found, 1 << CSystem::typeCXPCaptureCard));
    IQX_FG_DeviceList cameras{};
    ASSERT_EQ(IQX_FG_EnumDevices(IQX_FG_INTERFACE_CXP, &cameras), IQX_OK);
    EXPECT_EQ(cameras.deviceNum, first + 1);
    EXPECT_TRUE(describesEachWithItsCard(cameras));
    const IQX_FG_DeviceInfo* listed = secondCamera(cameras);
    ASSERT_NE(listed, nullptr);
    const uint32_t index = static_cast<uint32_t>(listed - cameras.deviceInfoList);
    const std::string cardKey = listed->interfaceInfo.interfaceKey;
    EXPECT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_INDEX, &index, &camera), IQX_ERR_NOT_OPEN);
    ASSERT_EQ(IQX_FG_OpenInterfaceEx(IQX_FG_BY_KEY, cardKey.c_str(), &card), IQX_OK);
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_INDEX, &index, &camera), IQX_OK);
    ASSERT_EQ(IQX_FG_StartGrabbing(camera), IQX_OK);
    IQX_Frame frame{};
    EXPECT_EQ(IQX_FG_GetFrame(card, &frame, 5000), IQX_OK);
    if (frame.pData) {
        EXPECT_EQ(IQX_FG_ReleaseFrame(card, &frame), IQX_OK);
    }
    EXPECT_EQ(IQX_FG_StopGrabbing(camera), IQX_OK);
}

// A card that another part of the application found and opened, and the card listing has not, is not open to the
// frame-grabber interface: its camera, listed with it, answers so.
TEST_F(SecondCoaXPressCard, ItsCameraAnswersThatTheCardIsNotOpenWhileOnlyTheClassesOpenedIt)
{
    CSystem::CameraList found;
    ASSERT_TRUE(CSystem::getInstance().discoveryByAnyInterfaceType(found, 1 << CSystem::typeCXPCaptureCard));
    IQX_FG_DeviceList cameras{};
    ASSERT_EQ(IQX_FG_EnumDevices(IQX_FG_INTERFACE_CXP, &cameras), IQX_OK);
    const IQX_FG_DeviceInfo* listed = secondCamera(cameras);
    ASSERT_NE(listed, nullptr);
    const ICameraPtr model = CSystem::getInstance().getCameraPtr(listed->interfaceInfo.interfaceKey);
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->connect());
    const uint32_t index = static_cast<uint32_t>(listed - cameras.deviceInfoList);
    EXPECT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_INDEX, &index, &camera), IQX_ERR_NOT_OPEN);
    EXPECT_FALSE(IQX_FG_IsDeviceOpen(camera));
    EXPECT_TRUE(model->disConnect());
}

/// A GigE card's camera by its serial number, and the card's key.
struct CameraOfCard {
    const char* camera;
    const char* card;
};

/// Those of the GigE cards plugged in first and second since the drivers' module was reset, in that order.
constexpr CameraOfCard GigECards[] = {{"SIM0001", "QXSDK:CARD0001:Port0"}, {"SIM0002", "QXSDK:CARD0002:Port0"}};

/// The GigE card with its camera, which stay, and a second GigE card with its own camera, which a thread plugs in and
/// pulls out every 150 ms while the classes and the main interface discover.
class SecondGigECardPluggedInAndOut : public testing::Test {
protected:
    static inline const std::string SecondPath =
        R"(\\?\pci#ven_10ee&dev_5085&subsys_00011d0f#4&1a2b3c4d&0&0010#{d1c92580-3bc6-435e-b932-608063b9282a})";

    void SetUp() override
    {
        ASSERT_EQ(module.plug("GigECard", Sim::CardConfig().path.c_str()), 0);
        ASSERT_EQ(module.plug("GigECard", SecondPath.c_str()), 0);
        IQX_FG_InterfaceList cards{};
        IQX_FG_DeviceList cameras{};
        ASSERT_TRUE(eventually([&] {
            return IQX_FG_EnumInterface(IQX_FG_INTERFACE_GIGE, &cards) == IQX_OK && cards.interfaceNum == 2 &&
                   IQX_FG_EnumDevices(IQX_FG_INTERFACE_GIGE, &cameras) == IQX_OK && cameras.deviceNum == 2;
        }));
    }

    /// Pulls the second card out and plugs it in again, each 150 ms after the last, until it is stopped; the card is
    /// out at the end.
    void cycle(const std::stop_token& stop)
    {
        std::mutex mutex;
        std::condition_variable_any woken;
        for (bool in = true; !stop.stop_requested(); in = !in) {
            std::unique_lock lock(mutex);
            woken.wait_for(lock, stop, std::chrono::milliseconds(150), [] { return false; });
            if (in)
                EXPECT_EQ(module.unplug("GigECard", SecondPath.c_str()), 0);
            else if (!stop.stop_requested())
                EXPECT_EQ(module.plug("GigECard", SecondPath.c_str()), 0);
            else
                break;
        }
    }

    const SimDriverModule module{SimDriverModule::allFamilies};
};

/// Whether each card that the listing counts is one that was plugged in, described by its key and serial number.
testing::AssertionResult describesRealCards(const IQX_FG_InterfaceList& cards)
{
    for (uint32_t i = 0; i < cards.interfaceNum; ++i) {
        const IQX_FG_InterfaceInfo& card = cards.interfaceInfoList[i];
        const std::string_view key = card.interfaceKey;
        const bool known = std::ranges::any_of(GigECards, [&](const auto& pair) {
            return key == pair.card && key.find(card.serialNumber) != std::string_view::npos;
        });
        if (!known || card.serialNumber[0] == '\0' || card.interfaceType != IQX_FG_INTERFACE_GIGE)
            return testing::AssertionFailure() << "card record " << i << " of " << cards.interfaceNum << " is \"" << key
                                               << "\", serial number \"" << card.serialNumber << "\"";
    }
    return testing::AssertionSuccess();
}

/// Whether each camera that the listing counts is one that was plugged in, described with its own card, and the
/// camera of the first card is among them.
testing::AssertionResult describesRealCamerasWithTheFirst(const IQX_FG_DeviceList& cameras)
{
    bool first = false;
    for (uint32_t i = 0; i < cameras.deviceNum; ++i) {
        const IQX_FG_DeviceInfo& camera = cameras.deviceInfoList[i];
        const std::string serialNumber = camera.serialNumber;
        const auto* pair =
            std::ranges::find_if(GigECards, [&](const auto& each) { return serialNumber == each.camera; });
        if (pair == std::end(GigECards) || camera.deviceKey != "CaptureCard_QXSDK:" + serialNumber ||
            std::string_view(camera.interfaceInfo.interfaceKey) != pair->card)
            return testing::AssertionFailure() << "camera record " << i << " of " << cameras.deviceNum << " is \""
                                               << camera.deviceKey << "\", serial number \"" << serialNumber
                                               << "\", behind \"" << camera.interfaceInfo.interfaceKey << "\"";
        first = first || pair == std::begin(GigECards);
    }
    if (!first)
        return testing::AssertionFailure()
               << "the camera of the card that stays is not among the " << cameras.deviceNum;
    return testing::AssertionSuccess();
}

// A camera or card that drops while a listing describes it is left out of the listing, which answers and describes
// the rest: the card that stays, and the camera behind it, are listed each time.
TEST_F(SecondGigECardPluggedInAndOut, EachListingAnswersAndDescribesTheRest)
{
    const CardKind& kind = Kinds[0];
    const Discoveries discoveries(discoveriesOf(kind, Fronts::others));
    const std::jthread cycling([this](const std::stop_token& stop) { cycle(stop); });
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        IQX_FG_InterfaceList cards{};
        EXPECT_EQ(IQX_FG_EnumInterface(kind.grabberKind, &cards), IQX_OK);
        EXPECT_TRUE(describesRealCards(cards));
        IQX_FG_DeviceList cameras{};
        EXPECT_EQ(IQX_FG_EnumDevices(kind.grabberKind, &cameras), IQX_OK);
        EXPECT_TRUE(describesRealCamerasWithTheFirst(cameras));
    }
}

// The main interface's handle of the camera behind the GigE card keeps its camera across closes, and opens it as often
// while other threads discover.
TEST(CameraBehindGigECard, OpensThroughTheMainInterfaceWhileOtherThreadsDiscover)
{
    const CardKind& kind = Kinds[0];
    const std::shared_ptr<CardRig> rig = kind.makeRig();
    IQX_DeviceList devices{};
    ASSERT_TRUE(eventually([&] { return IQX_EnumDevices(&devices, kind.iqxBits) == IQX_OK && devices.count > 1; }));
    const std::string key = "CaptureCard_QXSDK:SIM0001";
    IQX_HANDLE handle = nullptr;
    ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, key.c_str()), IQX_OK);
    {
        const Discoveries discoveries(discoveriesOf(kind));
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(IQX_Open(handle), IQX_OK);
            EXPECT_TRUE(IQX_IsOpen(handle));
            ASSERT_EQ(IQX_Close(handle), IQX_OK);
        }
    }
    EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);
    // The card that the camera's opens connected is closed with the camera, each time.
    const ICameraPtr card = CSystem::getInstance().getCameraPtr("QXSDK:CARD0001:Port0");
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->isConnected());
    if (card->isConnected())
        card->disConnect();
}

} // namespace
