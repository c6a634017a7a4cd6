#include "e2e/ConnectionFronts.h"
#include "e2e/IqxFixture.h"
#include "e2e/ReturnIntoAnotherOpen.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx_fg.h"
#include "support/StreamPath.h"

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

class IqxRecovery : public IqxTest {
protected:
    IqxRecovery() { open({.heartbeatTimeout = 1000}); }
    ~IqxRecovery() override { IQX_DestroyHandle(handle); }

    bool isBusy()
    {
        IQX_Frame frame;
        const int result = IQX_GetFrame(handle, &frame, 0);
        if (result == IQX_OK)
            IQX_ReleaseFrame(handle, &frame);
        return result == IQX_ERR_RECONNECT_ACTIVE;
    }

    bool becomesBusy()
    {
        return eventually([&] { return isBusy(); });
    }

    /// Waits until control of the camera has been taken since its log was cleared, and the handle is free.
    bool recovers()
    {
        const auto retaken = [&] {
            return std::ranges::count(camera().writesTo(Sim::Reg::Privilege), Sim::Bit::ControlAccess) > 0;
        };
        return camera().waitUntil(retaken) && eventually([&] { return IQX_IsOpen(handle); });
    }

    void restartCamera()
    {
        camera().clearLog();
        camera().restart();
    }

    /// The camera restarts and answers, but refuses to be controlled: the handle tries again and again.
    void startEndlessReconnection()
    {
        camera().setCommandScript([this](const Sim::Command& command) {
            const bool asksControl = command.code == Sim::Code::WriteRegister &&
                                     command.address() == Sim::Reg::Privilege && Sim::get32(command.payload, 4) != 0;
            refusals += asksControl;
            return Sim::Reply{.status = asksControl ? Sim::Status::AccessDenied : Sim::Status::Success};
        });
        restartCamera();
        ASSERT_TRUE(eventually([&] { return refusals > 0; }));
    }

    /// The application takes the connection events, so that the handle keeps its lost connection until it closes.
    bool losesItsConnectionAndSeesTheCameraBack()
    {
        static std::atomic<unsigned> returns = 0;
        returns = 0;
        const IQX_ConnectCallBack onConnection = [](const IQX_SConnectArg* arg, void*) {
            returns += arg->event != IQX_EVENT_OFFLINE;
        };
        if (IQX_SubscribeConnectArg(handle, onConnection, nullptr) != IQX_OK)
            return false;
        restartCamera();
        return eventually([&] { return returns == 1; });
    }

    /// The camera comes back, refuses the handle's first reconnection, and the classes connect it before the handle
    /// tries again.
    Korva::GenICam::ICameraPtr connectByTheClassesDuringTheReconnection()
    {
        camera().setCommandScript([this](const Sim::Command& command) {
            const bool asksControl = command.code == Sim::Code::WriteRegister &&
                                     command.address() == Sim::Reg::Privilege && Sim::get32(command.payload, 4) != 0;
            // The handle waits 500 ms before its next try.
            const bool refused = asksControl && refusals == 0;
            refusals += refused;
            return Sim::Reply{.status = refused ? Sim::Status::AccessDenied : Sim::Status::Success};
        });
        restartCamera();
        if (!eventually([&] { return refusals > 0; }))
            return nullptr;
        const Korva::GenICam::ICameraPtr other = Korva::GenICam::CSystem::getInstance().getCameraPtr(Key);
        return other && other->connect() ? other : nullptr;
    }

    static bool grabsThrough(const Korva::GenICam::ICameraPtr& camera)
    {
        using namespace Korva::GenICam;
        const IStreamSourcePtr stream = CSystem::getInstance().createStreamSource(camera);
        if (!stream || !stream->startGrabbing())
            return false;
        CFrame frame;
        const bool came = stream->getFrame(frame, GenerousMs);
        stream->stopGrabbing();
        return came;
    }

    static constexpr char Key[] = "QXSDK:SIM0001";
    FrameCounter counter;
    std::atomic<unsigned> refusals = 0;
};

struct Outage {
    const char* name;
    void (*set)(Sim::Rig& rig, bool working);
};

const Outage Outages[] = {
    {"Cable", [](Sim::Rig& rig, bool working) { rig.link().setCable(working); }},
    {"Adapter", [](Sim::Rig& rig, bool working) { rig.link().setAdapterUp(working); }},
    {"Power",
     [](Sim::Rig& rig, bool working) {
         rig.camera().restart();
         rig.camera().setSilent(!working);
     }},
};

/// The path comes first: it must be set before the camera is opened.
class IqxOutage : public testing::WithParamInterface<std::tuple<Outage, StreamPath>>, OnStreamPath, public IqxRecovery {
protected:
    IqxOutage() : OnStreamPath(std::get<StreamPath>(GetParam())) {}

    const Outage outage = std::get<Outage>(GetParam());
};

INSTANTIATE_TEST_SUITE_P(Iqx, IqxOutage, testing::Combine(testing::ValuesIn(Outages), bothStreamPaths()),
                         [](const auto& test) {
                             return std::get<Outage>(test.param).name +
                                    ("_" + testing::PrintToString(std::get<StreamPath>(test.param)));
                         });

TEST_P(IqxOutage, GrabbingResumesUnaided)
{
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    IQX_Frame held;
    ASSERT_EQ(IQX_GetFrame(handle, &held, GenerousMs), IQX_OK);

    outage.set(rig, false);
    ASSERT_TRUE(becomesBusy());
    EXPECT_FALSE(IQX_IsOpen(handle));
    EXPECT_FALSE(IQX_IsGrabbing(handle));
    EXPECT_EQ(IQX_Open(handle), IQX_ERR_GENERAL);
    EXPECT_EQ(IQX_StartGrabbing(handle), IQX_ERR_GENERAL);
    // An application that looks for its camera meanwhile must not spoil the recovery.
    IQX_DeviceList list;
    EXPECT_EQ(IQX_EnumDevices(&list, IQX_INTERFACE_GIGE), IQX_OK);

    camera().clearLog();
    outage.set(rig, true);
    ASSERT_TRUE(recovers());
    EXPECT_TRUE(IQX_IsGrabbing(handle));
    EXPECT_TRUE(grabsExactFrames());
    EXPECT_TRUE(isExact(held));
    EXPECT_EQ(IQX_ReleaseFrame(handle, &held), IQX_OK);
}

TEST_F(IqxRecovery, CallbacksAndMulticastOutlastEachRestartWhileAnotherThreadCalls)
{
    static std::atomic<unsigned> messages = 0;
    const IQX_TransmissionType multicast = {IQX_TRANSMISSION_MULTICAST, 0xEF010203, 5004};
    ASSERT_EQ(IQX_GIGE_SetTransmissionType(handle, multicast), IQX_OK);
    ASSERT_EQ(IQX_AttachGrabbing(handle, FrameCounter::onFrame, &counter), IQX_OK);
    ASSERT_EQ(IQX_SubscribeMsgChannelArg(
                  handle, [](const IQX_SMsgChannelArg*, void*) { ++messages; }, nullptr),
              IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    EXPECT_EQ(IQX_GIGE_SetTransmissionType(handle, multicast), IQX_ERR_GENERAL);
    const std::jthread onlooker([&](const std::stop_token& stop) {
        IQX_StreamStatisticsInfo statistics;
        IQX_DeviceInfo info;
        while (!stop.stop_requested()) {
            IQX_GetStatisticsInfo(handle, &statistics);
            IQX_GetDeviceInfo(handle, &info);
            std::this_thread::sleep_for(100us);
        }
    });

    for (unsigned round = 1; round <= 2; ++round) {
        restartCamera();
        ASSERT_TRUE(recovers());
        EXPECT_TRUE(counter.getsMore());
        EXPECT_EQ(camera().peek(Sim::Reg::StreamAddress), multicast.ipAddress);
        EXPECT_TRUE(camera().sendEvent({}));
        EXPECT_TRUE(eventually([&] { return messages >= round; }));
    }
}

TEST_F(IqxTest, ThreadsThatSwitchTheTransmissionTypeAtOnceLeaveAWorkingStream)
{
    open();
    const auto switchBackAndForth = [this](uint16_t port) {
        for (unsigned i = 0; i < 10; ++i) {
            const uint32_t type = i % 2 == 0 ? IQX_TRANSMISSION_UNICAST : IQX_TRANSMISSION_MULTICAST;
            EXPECT_EQ(IQX_GIGE_SetTransmissionType(handle, {type, 0xEF010203, port, {}}), IQX_OK);
        }
    };
    std::jthread other(switchBackAndForth, uint16_t{5004});
    switchBackAndForth(5005);
    other.join();
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    EXPECT_TRUE(grabsExactFrames());
}

TEST_F(IqxRecovery, AGrabThatWasStoppedDuringTheOutageStaysStopped)
{
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    camera().setSilent(true);
    ASSERT_TRUE(becomesBusy());
    ASSERT_TRUE(eventually([&] { return IQX_StopGrabbing(handle) == IQX_OK; }));
    restartCamera();
    camera().setSilent(false);
    ASSERT_TRUE(recovers());
    EXPECT_FALSE(IQX_IsGrabbing(handle));
}

TEST_F(IqxRecovery, AHandleThatWaitsForItsCameraCanBeClosedAndOpenedAgain)
{
    camera().setSilent(true);
    ASSERT_TRUE(becomesBusy());
    ASSERT_TRUE(eventually([&] { return IQX_Close(handle) == IQX_OK; }));
    camera().restart();
    camera().setSilent(false);
    ASSERT_EQ(IQX_Open(handle), IQX_OK);

    restartCamera();
    EXPECT_TRUE(recovers());
}

TEST_F(IqxRecovery, ClosingDuringAReconnectionEndsItAndSucceedsNextTime)
{
    startEndlessReconnection();
    EXPECT_EQ(IQX_StopGrabbing(handle), IQX_ERR_GENERAL);
    EXPECT_EQ(IQX_Close(handle), IQX_ERR_GENERAL);
    EXPECT_TRUE(eventually([&] { return IQX_Close(handle) == IQX_OK; }));
    camera().setCommandScript({});
    EXPECT_EQ(IQX_Open(handle), IQX_OK);
}

TEST_F(IqxRecovery, DestroyingDuringAReconnectionEndsIt)
{
    ASSERT_EQ(IQX_AttachGrabbing(handle, FrameCounter::onFrame, &counter), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    startEndlessReconnection();
    EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);

    camera().setCommandScript({});
    ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, "QXSDK:SIM0001"), IQX_OK);
    EXPECT_EQ(IQX_Open(handle), IQX_OK);
}

TEST_F(IqxRecovery, AReconnectionTakesUpTheCameraThatAnEnumerationHasReplaced)
{
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    startEndlessReconnection();
    IQX_DeviceList list;
    camera().setSilent(true);
    ASSERT_TRUE(eventually([&] { return IQX_EnumDevices(&list, IQX_INTERFACE_GIGE) == IQX_OK && list.count == 0; }));
    camera().setCommandScript({});
    camera().setSilent(false);
    enumerate(1);
    ASSERT_TRUE(recovers());

    restartCamera();
    ASSERT_TRUE(recovers());
    EXPECT_TRUE(grabsExactFrames());
}

TEST_F(IqxRecovery, AnEnumerationThatMissesTheCameraWhileItIsBeingConnectedDoesNotDropIt)
{
    static std::atomic<bool> loading = false;
    static std::atomic<bool> enumerated = false;
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    camera().setCommandScript([](const Sim::Command& command) -> Sim::Reply {
        if (command.code == Sim::Code::Discovery)
            return {.ignore = true};
        if (enumerated || command.code != Sim::Code::ReadMemory || command.address() < Sim::Reg::Description)
            return {};
        loading = true;
        return {.delay = 100ms};
    });
    restartCamera();
    ASSERT_TRUE(eventually([] { return loading.load(); }));
    IQX_DeviceList list;
    EXPECT_EQ(IQX_EnumDevices(&list, IQX_INTERFACE_GIGE), IQX_OK);
    enumerated = true;
    ASSERT_TRUE(recovers());
    EXPECT_TRUE(grabsExactFrames());
}

TEST_F(IqxRecovery, GrabbingResumesThoughTheFirstStartFails)
{
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    camera().setCommandScript([this](const Sim::Command& command) {
        const bool starts = command.code == Sim::Code::WriteRegister && command.address() == Sim::Reg::AcquisitionStart;
        return Sim::Reply{.status = starts && ++refusals == 1 ? Sim::Status::AccessDenied : Sim::Status::Success};
    });
    restartCamera();
    ASSERT_TRUE(recovers());
    EXPECT_TRUE(grabsExactFrames());
    EXPECT_EQ(refusals, 2u);
}

TEST_F(IqxRecovery, AFrameCallbackMayDestroyTheHandleWhoseReconnectionWaitsForIt)
{
    static std::promise<int> destroyed;
    static std::atomic<bool> entered = false;
    const IQX_FrameCallBack destroy = [](IQX_Frame* frame, void* own) {
        entered = true;
        eventually([] { return libraryLog().find("ReConnect begin") != std::string::npos; });
        destroyed.set_value(IQX_DestroyHandle(own));
        EXPECT_TRUE(isExact(*frame));
    };
    ASSERT_EQ(IQX_AttachGrabbing(handle, destroy, handle), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    ASSERT_TRUE(eventually([] { return entered.load(); }));
    restartCamera();
    EXPECT_EQ(destroyed.get_future().get(), IQX_OK);
    EXPECT_TRUE(eventually([] { return libraryLog().find("Exit try connect device!") != std::string::npos; }));
    EXPECT_FALSE(camera().isControlled());
}

TEST_F(IqxRecovery, AnApplicationThatTakesTheConnectionEventsReconnectsByItself)
{
    static std::atomic<unsigned> losses = 0;
    static const IQX_ConnectCallBack onConnection = [](const IQX_SConnectArg* arg, void* own) {
        if (arg->event == IQX_EVENT_OFFLINE) {
            ++losses;
            EXPECT_EQ(IQX_StopGrabbing(own), IQX_OK);
        } else if (!IQX_IsOpen(own)) {
            EXPECT_EQ(IQX_Close(own), IQX_OK);
            EXPECT_EQ(IQX_Open(own), IQX_OK);
            EXPECT_EQ(IQX_SubscribeConnectArg(own, onConnection, own), IQX_OK);
            EXPECT_EQ(IQX_StartGrabbing(own), IQX_OK);
        }
    };
    losses = 0;
    ASSERT_EQ(IQX_SubscribeConnectArg(handle, onConnection, handle), IQX_OK);
    for (unsigned round = 1; round <= 2; ++round) {
        restartCamera();
        ASSERT_TRUE(eventually([&] { return losses == round && IQX_IsOpen(handle) && IQX_IsGrabbing(handle); }));
        EXPECT_TRUE(grabsExactFrames());
    }
    EXPECT_EQ(libraryLog().find("ReConnect begin"), std::string::npos);
}

// An open forgets the application's connection procedure, an open without a close as every other, so that the handle
// reconnects by itself from then on; the procedure never stands beside the handle's own reconnection.
TEST_F(IqxRecovery, AnOpenWithoutACloseOpensALostCameraAndReconnectsByItselfFromThen)
{
    static std::atomic<unsigned> losses = 0;
    static std::atomic<unsigned> returns = 0;
    static const IQX_ConnectCallBack onConnection = [](const IQX_SConnectArg* arg, void*) {
        ++(arg->event == IQX_EVENT_OFFLINE ? losses : returns);
    };
    losses = returns = 0;
    ASSERT_EQ(IQX_SubscribeConnectArg(handle, onConnection, nullptr), IQX_OK);
    restartCamera();
    ASSERT_TRUE(eventually([&] { return losses == 1 && returns == 1; }));
    EXPECT_EQ(libraryLog().find("ReConnect begin"), std::string::npos);
    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    EXPECT_TRUE(grabsExactFrames());

    restartCamera();
    ASSERT_TRUE(recovers());
    EXPECT_NE(libraryLog().find("ReConnect begin"), std::string::npos);
    EXPECT_TRUE(IQX_IsGrabbing(handle));
    EXPECT_TRUE(grabsExactFrames());
    EXPECT_EQ(losses, 1u) << "the procedure was forgotten at the open";
}

// The open forgets the connection and stream procedures only: the parameter and message procedures that the
// application subscribed before the camera was lost go on with the new connection.
TEST_F(IqxRecovery, AnOpenWithoutACloseKeepsTheParameterAndMessageProcedures)
{
    static std::atomic<unsigned> losses = 0;
    static std::atomic<unsigned> returns = 0;
    static std::atomic<unsigned> events[3] = {};
    losses = returns = 0;
    for (auto& count : events)
        count = 0;
    const IQX_ConnectCallBack onConnection = [](const IQX_SConnectArg* arg, void*) {
        ++(arg->event == IQX_EVENT_OFFLINE ? losses : returns);
    };
    const IQX_MsgChannelCallBack onMessage = [](const IQX_SMsgChannelArg*, void*) { ++events[0]; };
    const IQX_MsgChannelCallBackEx onData = [](const IQX_SMsgChannelArgEx*, void*) { ++events[1]; };
    const IQX_ParamUpdateCallBack onUpdate = [](const IQX_SParamUpdateArg*, void*) { ++events[2]; };
    ASSERT_EQ(IQX_SubscribeConnectArg(handle, onConnection, nullptr), IQX_OK);
    ASSERT_EQ(IQX_SubscribeMsgChannelArg(handle, onMessage, nullptr), IQX_OK);
    ASSERT_EQ(IQX_SubscribeMsgChannelArgEx(handle, onData, nullptr), IQX_OK);
    ASSERT_EQ(IQX_SubscribeParamUpdateArg(handle, onUpdate, nullptr), IQX_OK);
    restartCamera();
    ASSERT_TRUE(eventually([&] { return losses == 1 && returns == 1; }));
    ASSERT_EQ(IQX_Open(handle), IQX_OK);

    ASSERT_TRUE(camera().sendEvent({.blockId = 7, .data = {1, 2}}));
    EXPECT_TRUE(eventually([] { return events[0] > 0 && events[1] > 0 && events[2] > 0; }))
        << events[0] << " " << events[1] << " " << events[2];
}

// A camera that another front end connects while the handle reconnects is that front end's: the handle waits, and
// takes the camera back once the other has closed it.
TEST_F(IqxRecovery, AReconnectionWaitsForTheCameraThatAnotherFrontEndConnectedMeanwhile)
{
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    const Korva::GenICam::ICameraPtr other = connectByTheClassesDuringTheReconnection();
    ASSERT_TRUE(other);
    ASSERT_TRUE(eventually([] { return libraryLog().find("connected by another") != std::string::npos; }));
    EXPECT_FALSE(IQX_IsOpen(handle));
    EXPECT_TRUE(grabsThrough(other));

    camera().clearLog();
    ASSERT_TRUE(other->disConnect());
    ASSERT_TRUE(recovers());
    EXPECT_TRUE(IQX_IsGrabbing(handle));
    EXPECT_TRUE(grabsExactFrames());
}

TEST_F(IqxRecovery, ClosingAHandleWhoseCameraAnotherFrontEndConnectedDuringTheReconnectionLeavesItOpen)
{
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    const Korva::GenICam::ICameraPtr other = connectByTheClassesDuringTheReconnection();
    ASSERT_TRUE(other);
    EXPECT_TRUE(eventually([&] { return IQX_Close(handle) == IQX_OK; }));
    EXPECT_TRUE(other->isConnected());
    EXPECT_TRUE(camera().isControlled());
    EXPECT_TRUE(grabsThrough(other));
    EXPECT_TRUE(other->disConnect());
}

// A handle whose application takes the connection events keeps its lost connection until it closes. A front end that
// opens the camera meanwhile makes a new connection, which the handle's open and close leave alone.
TEST_F(IqxRecovery, TheCloseOfALostConnectionLeavesTheOneThatAnotherFrontEndMadeSince)
{
    ASSERT_TRUE(losesItsConnectionAndSeesTheCameraBack());
    IQX_FG_DEV_HANDLE grabber = nullptr;
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, Key, &grabber), IQX_OK);

    EXPECT_EQ(IQX_Open(handle), IQX_ERR_ALREADY_CONNECTED);
    EXPECT_EQ(IQX_Close(handle), IQX_OK);
    EXPECT_TRUE(IQX_FG_IsDeviceOpen(grabber));
    EXPECT_TRUE(camera().isControlled());
    EXPECT_EQ(IQX_FG_CloseDevice(grabber), IQX_OK);
    EXPECT_FALSE(camera().isControlled());
}

// The same when the classes connect the camera anew: a connection that replaced a lost one is no longer its holder's.
TEST_F(IqxRecovery, TheCloseOfALostConnectionLeavesTheOneThatTheClassesMadeSince)
{
    ASSERT_TRUE(losesItsConnectionAndSeesTheCameraBack());
    const Korva::GenICam::ICameraPtr other = Korva::GenICam::CSystem::getInstance().getCameraPtr(Key);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->connect());

    EXPECT_EQ(IQX_Open(handle), IQX_ERR_ALREADY_CONNECTED);
    EXPECT_EQ(IQX_Close(handle), IQX_OK);
    EXPECT_TRUE(other->isConnected());
    EXPECT_TRUE(camera().isControlled());
    EXPECT_TRUE(other->disConnect());
}

// A slow subscriber of the classes holds the connection events up, so that the camera's return is told only once
// another front end has opened it: the online event finds the camera connected, and the handle waits on.
TEST_F(IqxRecovery, AReturnThatIsToldWhileAnotherFrontEndHasTheCameraLeavesTheHandleWaitingForIt)
{
    using namespace Korva::GenICam;
    static std::atomic<bool> othersOpen = false;
    othersOpen = false;
    const IEventSubscribe::Proc<SConnectArg> holdUp = [](const SConnectArg& arg) {
        if (arg.event == SConnectArg::offLine)
            eventually([] { return othersOpen.load(); });
    };
    const IEventSubscribePtr events =
        CSystem::getInstance().createEventSubscribe(CSystem::getInstance().getCameraPtr(Key));
    ASSERT_TRUE(events && events->subscribeConnectArgs(holdUp));
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    rig.link().setCable(false);
    ASSERT_TRUE(becomesBusy());
    rig.link().setCable(true);
    ASSERT_TRUE(eventually([] { return libraryLog().find("notify device online info") != std::string::npos; }));
    IQX_FG_DEV_HANDLE grabber = nullptr;
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, Key, &grabber), IQX_OK);
    othersOpen = true;
    ASSERT_TRUE(eventually([] { return libraryLog().find("recv online event, but camera") != std::string::npos; }));
    EXPECT_FALSE(IQX_IsOpen(handle));

    EXPECT_EQ(IQX_FG_CloseDevice(grabber), IQX_OK);
    IQX_Frame frame;
    ASSERT_TRUE(eventually([&] { return IQX_GetFrame(handle, &frame, 100) == IQX_OK; }, 10s));
    EXPECT_TRUE(isExact(frame));
    EXPECT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    EXPECT_TRUE(events->unsubscribeConnectArgs(holdUp));
}

// The other front end connects with an access of its own: the handle takes the camera back with the one that it had,
// here one that leaves control to another host.
TEST_F(IqxRecovery, TheHandleTakesTheCameraBackWithItsOwnAccess)
{
    ASSERT_EQ(IQX_Close(handle), IQX_OK);
    ASSERT_EQ(IQX_OpenEx(handle, IQX_ACCESS_MONITOR), IQX_OK);
    camera().clearLog();
    takesTheCameraBackFromTheOther(
        handle, Key, OtherFrontEnds[0],
        [&] {
            rig.link().setCable(false);
            ASSERT_TRUE(becomesBusy());
        },
        [&] { rig.link().setCable(true); }, [](IQX_HANDLE own) { return IQX_IsOpen(own) != 0; });
    // The other's first try may start while the cable is out: a write whose answer was lost is sent again.
    std::vector<uint32_t> privileges = camera().writesTo(Sim::Reg::Privilege);
    privileges.erase(std::ranges::unique(privileges).begin(), privileges.end());
    EXPECT_EQ(privileges, (std::vector<uint32_t>{Sim::Bit::ControlAccess, 0})) << "the other's control, and its end";
    EXPECT_FALSE(camera().isControlled());
}

/// A third front end that connects the camera as another closes it, and whose connect fails once the description has
/// loaded: the camera refuses its stream channel.
struct FailingConnect {
    const char* name;
    std::unique_ptr<Connection::Front> (*make)(const std::string& key);
};

const FailingConnect FailingConnects[] = {
    {"Classes",
     [](const std::string& key) -> std::unique_ptr<Connection::Front> {
         return std::make_unique<Connection::ClassesFront>(key);
     }},
    {"Tables",
     [](const std::string& key) -> std::unique_ptr<Connection::Front> {
         return std::make_unique<Connection::TablesFront>(key);
     }},
    {"FrameGrabber",
     [](const std::string& key) -> std::unique_ptr<Connection::Front> {
         return std::make_unique<Connection::GrabberFront>(key, true);
     }},
};

/// The handle has lost its camera, and a slow subscriber of the classes holds the connection events up from the loss
/// on. The third front end's connect lets them go as it asks for the stream channel, and the camera answers it only
/// after a while, with a refusal: all that was held up is told while that connect is half made.
class IqxRecoveryBesideAFailingConnect : public testing::WithParamInterface<FailingConnect>, public IqxRecovery {
protected:
    IqxRecoveryBesideAFailingConnect() : third(GetParam().make(Key)) {}

    void SetUp() override
    {
        using namespace Korva::GenICam;
        held = true;
        events = CSystem::getInstance().createEventSubscribe(CSystem::getInstance().getCameraPtr(Key));
        ASSERT_TRUE(events && events->subscribeConnectArgs(holdUp));
        camera().setCommandScript([this](const Sim::Command& command) {
            const bool streamChannel = command.code == Sim::Code::WriteRegister &&
                                       command.address() >= Sim::Reg::StreamPort &&
                                       command.address() <= Sim::Reg::StreamSourcePort;
            if (!streamChannel || !refusing)
                return Sim::Reply{};
            held = false;
            return Sim::Reply{.status = Sim::Status::AccessDenied,
                              .pending = std::chrono::milliseconds(3000),
                              .delay = std::chrono::milliseconds(500)};
        });
        ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
        rig.link().setCable(false);
        ASSERT_TRUE(becomesBusy());
        rig.link().setCable(true);
        ASSERT_TRUE(eventually([] { return libraryLog().find("notify device online info") != std::string::npos; }));
    }

    void TearDown() override
    {
        held = false;
        if (events) {
            EXPECT_TRUE(events->unsubscribeConnectArgs(holdUp));
        }
    }

    /// The third front end's connect, which fails.
    void failsToConnect()
    {
        refusing = true;
        EXPECT_NE(third->open(), IQX_OK);
        refusing = false;
        EXPECT_FALSE(held) << "the connect never asked for the stream channel";
    }

    void streamsAgain()
    {
        IQX_Frame frame;
        ASSERT_TRUE(eventually([&] { return IQX_GetFrame(handle, &frame, 100) == IQX_OK; }, 10s))
            << "IQX_IsOpen answers " << IQX_IsOpen(handle) << " 10 s after the failed connect";
        EXPECT_TRUE(isExact(frame));
        EXPECT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    }

    static inline std::atomic<bool> held = false;
    static inline const Korva::GenICam::IEventSubscribe::Proc<Korva::GenICam::SConnectArg> holdUp =
        [](const Korva::GenICam::SConnectArg& arg) {
            if (arg.event == Korva::GenICam::SConnectArg::offLine)
                eventually([] { return !held.load(); });
        };
    Korva::GenICam::IEventSubscribePtr events;
    std::atomic<bool> refusing = false;
    const std::unique_ptr<Connection::Front> third;
};

INSTANTIATE_TEST_SUITE_P(Iqx, IqxRecoveryBesideAFailingConnect, testing::ValuesIn(FailingConnects),
                         [](const testing::TestParamInfo<FailingConnect>& row) { return row.param.name; });

// The camera came back into the frame-grabber interface's open; its close is told while the third front end's connect
// is half made.
TEST_P(IqxRecoveryBesideAFailingConnect, TheHandleTakesTheCameraBackAfterAnotherClosesIt)
{
    IQX_FG_DEV_HANDLE grabber = nullptr;
    ASSERT_EQ(IQX_FG_OpenDevice(IQX_FG_BY_KEY, Key, &grabber), IQX_OK);
    EXPECT_EQ(IQX_FG_CloseDevice(grabber), IQX_OK);
    failsToConnect();
    streamsAgain();
}

// Only the camera's return is told while the third front end's connect is half made.
TEST_P(IqxRecoveryBesideAFailingConnect, TheHandleTakesTheCameraBackThatCameBackIntoIt)
{
    failsToConnect();
    streamsAgain();
}

class IqxReturnIntoAnotherOpen : public testing::WithParamInterface<OtherFrontEnd>, public IqxRecovery {};

INSTANTIATE_TEST_SUITE_P(Iqx, IqxReturnIntoAnotherOpen, testing::ValuesIn(OtherFrontEnds), nameOf);

// The cable is pulled and plugged back while another front end opens the camera: it comes back into that one's open,
// and the handle is told nothing of its return.
TEST_P(IqxReturnIntoAnotherOpen, TheHandleTakesTheCameraBackOnceTheOtherClosesIt)
{
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    takesTheCameraBackFromTheOther(
        handle, Key, GetParam(),
        [&] {
            rig.link().setCable(false);
            ASSERT_TRUE(becomesBusy());
        },
        [&] { rig.link().setCable(true); });
}

// The loss is told only once the other front end has the camera: a slow subscriber of the classes, told before the
// handle, holds it up. The connection that stands is the other's, not the handle's, which waits for it as for a loss
// told in time.
TEST_P(IqxReturnIntoAnotherOpen, ALossThatIsToldOnlyOnceTheOtherHasTheCameraLeavesTheHandleWaitingForIt)
{
    using namespace Korva::GenICam;
    static std::atomic<bool> lossHeld = false;
    static std::atomic<bool> othersOpen = false;
    lossHeld = othersOpen = false;
    const IEventSubscribe::Proc<SConnectArg> holdUp = [](const SConnectArg& arg) {
        if (arg.event == SConnectArg::offLine) {
            lossHeld = true;
            eventually([] { return othersOpen.load(); });
        }
    };
    // Subscribed before the handle's open, so that it is told first.
    ASSERT_EQ(IQX_Close(handle), IQX_OK);
    const IEventSubscribePtr events =
        CSystem::getInstance().createEventSubscribe(CSystem::getInstance().getCameraPtr(Key));
    ASSERT_TRUE(events && events->subscribeConnectArgs(holdUp));
    const struct Unsubscribed {
        const IEventSubscribePtr& events;
        const IEventSubscribe::Proc<SConnectArg>& holdUp;
        ~Unsubscribed()
        {
            othersOpen = true;
            EXPECT_TRUE(events->unsubscribeConnectArgs(holdUp));
        }
    } unsubscribed{events, holdUp};
    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    rig.link().setCable(false);
    ASSERT_TRUE(eventually([] { return lossHeld.load(); }));
    rig.link().setCable(true);
    ASSERT_TRUE(eventually([] { return libraryLog().find("notify device online info") != std::string::npos; }));
    OtherFrontEnd::Held opened;
    const bool made = eventually([&] { return GetParam().open(Key, opened); });
    EXPECT_FALSE(isBusy()) << "the handle heard of its loss before the other's open";
    othersOpen = true;
    ASSERT_TRUE(made);

    EXPECT_TRUE(eventually([] { return libraryLog().find("recv online event, but camera") != std::string::npos; }));
    IQX_Frame frame;
    EXPECT_EQ(IQX_GetFrame(handle, &frame, 0), IQX_ERR_RECONNECT_ACTIVE);
    EXPECT_FALSE(IQX_IsOpen(handle));
    GetParam().close(opened);
    EXPECT_TRUE(eventually([&] { return streams(handle); }, 10s))
        << "IQX_IsOpen answers " << IQX_IsOpen(handle) << " 10 s after the other's close";
    EXPECT_TRUE(grabsExactFrames());
}

} // namespace
