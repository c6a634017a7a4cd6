/*
 * Opens and closes one simulated camera in many orders and checks both ends: what the camera
 * object answers, and what control, registers and command log the simulator is left with. Tests
 * first set the stage through sim(), by poking registers or scripting replies, and then call
 * open() or disConnect(). A failure is judged by the return value together with the last error, so
 * that error is read straight after the call. The harder tests bring a second thread or a second
 * process into the same connection.
 */
#include "core/CameraFixture.h"
#include "core/camera/CameraImpl.h"
#include "core/events/EventFactory.h"
#include "core/events/InternalEventManager.h"
#include "core/registry/CameraDestory.h"
#include "core/registry/InternalSystem.h"
#include "qxsdk/infra/Error.h"
#include "support/Environment.h"

#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

using namespace Korva;
using namespace Korva::GenICam;
using Infra::getLastError;

namespace {

std::string lastErrorText()
{
    return Infra::getErrMsg(getLastError());
}

class ConnectionTest : public CameraFixture {
protected:
    /// Changes the minimal description in place and keeps its size, as a firmware upgrade might.
    bool reconnectWithWidthCalled(const std::string& name)
    {
        // The offsets come from the original text, not from what the device holds now, so a second
        // call finds the same places again even after they were renamed to Broad.
        const std::string description = Sim::minimalDescription();
        // Starting at + 1 steps past the last match, which lets the loop end. The name must have
        // five letters like Width, since a longer one would overwrite the text behind it.
        for (size_t at = 0; (at = description.find("Width", at + 1)) != std::string::npos;)
            sim().poke(Sim::Reg::Description + at, Sim::Bytes(name.begin(), name.end()));
        return camera->disConnect() && open();
    }

    /// Runs `here` while a message-channel subscriber is running. That gives it a head start, and then runs `there`.
    void raceWithSubscriber(const std::function<void()>& here, const std::function<void()>& there)
    {
        // The subscriber holds its own shares of both, so an event that arrives after this
        // function has returned still finds them alive.
        const auto entered = std::make_shared<std::promise<void>>();
        const auto left = std::make_shared<std::atomic<bool>>(false);
        const CInternalEventManager::Proc<SMsgChannelArg> subscriber =
            [=, once = std::make_shared<std::once_flag>()](const SMsgChannelArg&) {
                // A second event must not get in here: a promise that is set twice throws, and the
                // action would run again.
                std::call_once(*once, [&] {
                    entered->set_value();
                    // The pause gives the other thread time to get into its own call while this
                    // subscriber is still running.
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    there();
                    *left = true;
                });
            };
        // These asserts leave the function before the wait below, which would never end without a
        // subscriber or an event.
        ASSERT_TRUE(CInternalEventManager(camera).subscribeMsgChannel(subscriber));
        ASSERT_TRUE(sim().sendEvent({}));
        entered->get_future().wait();
        here();
        // Shows that the call in here() did not return until the subscriber had ended; otherwise
        // the flag could still be false.
        EXPECT_TRUE(*left);
    }
};

TEST_F(ConnectionTest, TakesControlOnceAndGivesItBack)
{
    discover({.model = "Model 7", .zipped = true});
    EXPECT_EQ(camera->getKey(), "QXSDK:SIM0001");
    EXPECT_EQ(camera->getModelName(), "Model 7");
    EXPECT_FALSE(camera->isConnected());
    EXPECT_FALSE(feature("Width").isValid());

    ASSERT_TRUE(open());
    EXPECT_TRUE(camera->isConnected());
    EXPECT_TRUE(sim().isControlled());
    EXPECT_NE(sim().peek(Sim::Reg::StreamPort), 0u);
    EXPECT_TRUE(feature("Width").isValid());

    // The first open filled the log. Cleared here, it shows that a second open succeeds without
    // one register write or memory read.
    sim().clearLog();
    EXPECT_TRUE(open());
    EXPECT_TRUE(sim().writes().empty());
    EXPECT_TRUE(sim().commands(Sim::Code::ReadMemory).empty());

    EXPECT_TRUE(camera->disConnect());
    EXPECT_FALSE(camera->isConnected());
    EXPECT_FALSE(sim().isControlled());
}

TEST_F(ConnectionTest, TellsASecondProcessThatTheCameraIsTaken)
{
    // The second process is this test again, in the same network.
    if (std::getenv("QXSDK_TEST_SECOND_PROCESS")) {
        CInternalSystem::CameraList cameras;
        ASSERT_TRUE(
            eventually([&] { return CInternalSystem::getInstance()->discovery(cameras, 1) && !cameras.empty(); }));
        const bool opened = cameras[0]->connect(CameraTypes::accessPermissionControl);
        // The first process looks for this line word for word, so the format and its expectation
        // have to change together.
        std::printf("opened=%d error=%#x text=%s\n", opened, getLastError(), lastErrorText().c_str());
        // Without the return this process would go on and start another one, and so on.
        return;
    }

    connect();
    // The link /proc/self/exe names the running test program, the filter picks this one test, and
    // the variable, set for that command alone, sends it into the branch above.
    const CommandResult second =
        runCommand("QXSDK_TEST_SECOND_PROCESS=1 '" + std::filesystem::read_symlink("/proc/self/exe").string() +
                   "' --gtest_filter=ConnectionTest.TellsASecondProcessThatTheCameraIsTaken");
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.output.find("opened=0 error=0x10000005 text=the camera has been opened\n"), std::string::npos)
        << second.output;
    EXPECT_TRUE(feature("Width").setIntValue(64));
}

TEST_F(ConnectionTest, KeepsTheDevicesOwnErrorAfterThreeFailures)
{
    discover();
    sim().setCommandScript([](const Sim::Command& command) {
        const bool write = command.code == Sim::Code::WriteRegister;
        return Sim::Reply{.status = write ? Sim::Status::AccessDenied : Sim::Status::Success};
    });

    // Three failures in a row report 0x10000005, and the fourth leaves 0x20000015. The disconnect
    // after the loop starts the count anew, so the next failure is 0x10000005 again.
    for (const int expected : {0x10000005, 0x10000005, 0x10000005, 0x20000015}) {
        EXPECT_FALSE(open());
        EXPECT_EQ(getLastError(), expected);
    }
    camera->disConnect();
    EXPECT_FALSE(open());
    EXPECT_EQ(getLastError(), 0x10000005);
}

TEST_F(ConnectionTest, GivesControlBackWhenTheDescriptionIsBroken)
{
    // The text breaks off inside a tag, so the open fails while loading it and has to undo the
    // steps before, or the camera would stay controlled.
    discover({.description = "<RegisterDescription><Integer"});
    EXPECT_FALSE(open());
    EXPECT_EQ(getLastError(), 0x10000004);
    EXPECT_EQ(lastErrorText(), "load xml fail");
    EXPECT_FALSE(camera->isConnected());
    EXPECT_FALSE(sim().isControlled());
}

TEST_F(ConnectionTest, AnEventSubscriberMayCloseAndOpenWhileAnotherThreadCloses)
{
    connect();
    // While the first disconnect waits for the subscriber, the subscriber closes and opens again
    // from its own thread. The waiting disconnect then has the last word, so both ends are closed
    // afterwards.
    raceWithSubscriber([&] { EXPECT_TRUE(camera->disConnect()); },
                       [&] { EXPECT_TRUE(camera->disConnect() && open()); });
    EXPECT_FALSE(camera->isConnected(false));
    EXPECT_FALSE(sim().isControlled());
}

TEST_F(ConnectionTest, AnEventSubscriberMayCloseWhileAReconnectFails)
{
    connect({.heartbeatTimeout = 600'000});
    // The subscriber takes a memory read as the sign that the reconnect has begun, so the reads of
    // the first connect must leave the log.
    sim().clearLog();
    const auto loseAndFailToReopen = [&] {
        sim().poke(Sim::Reg::Description, Sim::Bytes(64, '<'));
        const uint32_t noPrivilege = 0;
        // Written below the camera object, which therefore still believes in its connection until
        // the shortened heartbeat finds the privilege gone.
        camera->impl().getTransportLayer()->WriteRegister(&noPrivilege, Sim::Reg::Privilege, sizeof noPrivilege);
        camera->setHeartbeatIntervel(10);
        EXPECT_TRUE(eventually([&] { return !camera->isConnected(true); }));
        EXPECT_FALSE(open());
        EXPECT_EQ(getLastError(), 0x10000004);
    };
    raceWithSubscriber(loseAndFailToReopen, [&] {
        EXPECT_TRUE(eventually([&] { return !sim().commands(Sim::Code::ReadMemory).empty(); }));
        camera->disConnect();
    });
    EXPECT_FALSE(camera->isConnected(false));
}

// Those who wait for the camera are told of each close of a connection that stood, also a lost one, and of the end of
// another's connect that fails halfway, and of nothing else: not of the close of a closed camera, nor of the end of
// each of a waiter's own tries, which it makes on the thread where it is told.
TEST_F(ConnectionTest, TellsThoseWhoWaitOfEachEndOfAConnectionButNotOfTheirOwnTries)
{
    connect({.heartbeatTimeout = 600'000});
    const CInternalEventManager::Proc<SConnectArg> listener = [](const SConnectArg&) {};
    ASSERT_TRUE(CInternalEventManager(camera).subscribeConnectArgs(listener));
    const auto told = std::make_shared<std::atomic<int>>(0);
    const std::shared_ptr<void> watching = camera->watchClosings([told] { ++*told; });
    // All that was told before is, once the thread of the connection events comes to this.
    const auto toldSoFar = [&] {
        const auto seen = std::make_shared<std::promise<int>>();
        EXPECT_TRUE(CEventFactory::getInstance()->runOnConnectionThread(camera->impl().getTLDevice(),
                                                                        [told, seen] { seen->set_value(*told); }));
        std::future<int> answer = seen->get_future();
        // A timeout gives -1, which matches no expected count, so a thread that never answers
        // fails the test instead of hanging it.
        return answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready ? answer.get() : -1;
    };

    EXPECT_TRUE(camera->disConnect());
    EXPECT_EQ(toldSoFar(), 1);
    camera->disConnect();
    camera->disConnect();
    EXPECT_EQ(toldSoFar(), 1) << "a closed camera";

    ASSERT_TRUE(open());
    const uint32_t noPrivilege = 0;
    camera->impl().getTransportLayer()->WriteRegister(&noPrivilege, Sim::Reg::Privilege, sizeof noPrivilege);
    camera->setHeartbeatIntervel(10);
    ASSERT_TRUE(eventually([&] { return !camera->isConnected(true); }));
    camera->disConnect();
    // The loss and the disconnect after it are told as one close: 1 before, 2 now.
    EXPECT_EQ(toldSoFar(), 2) << "a lost connection";

    sim().poke(Sim::Reg::Description, Sim::Bytes(64, '<'));
    const auto triesAsAWaiter = [&] {
        const auto failed = std::make_shared<std::promise<bool>>();
        EXPECT_TRUE(CEventFactory::getInstance()->runOnConnectionThread(
            camera->impl().getTLDevice(), [&, failed] { failed->set_value(!open() && getLastError() == 0x10000004); }));
        std::future<bool> answer = failed->get_future();
        return answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready && answer.get();
    };
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_TRUE(triesAsAWaiter());
    EXPECT_EQ(toldSoFar(), 2) << "a waiter's own connects that failed halfway";

    // The same failure on the test's own thread is told each time, so the count goes from 2 to 4.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(open());
        EXPECT_EQ(getLastError(), 0x10000004);
    }
    EXPECT_EQ(toldSoFar(), 4) << "another's connects that failed halfway";
}

TEST_F(ConnectionTest, SavesTheDescriptionEvenAfterADisconnect)
{
    discover();
    Infra::CString name;
    EXPECT_FALSE(camera->getDefXMLFilename(name));
    EXPECT_FALSE(camera->downLoadGenICamXML("saved.xml"));
    EXPECT_EQ(getLastError(), 0x10000004);

    ASSERT_TRUE(open());
    ASSERT_TRUE(camera->disConnect());
    EXPECT_TRUE(camera->getDefXMLFilename(name));
    EXPECT_TRUE(name.view().ends_with(".xml"));
    EXPECT_TRUE(camera->downLoadGenICamXML("saved.xml"));
    EXPECT_EQ(readFile("saved.xml"), Sim::ownDescription());

    // The missing folder fails when the file is opened, while /dev/full opens and fails when it is
    // written.
    for (const char* path : {"no/such/folder.xml", "/dev/full"}) {
        Infra::setLastError(0);
        EXPECT_FALSE(camera->downLoadGenICamXML(path)) << path;
        EXPECT_EQ(getLastError(), 0x10000003) << path;
    }
}

TEST_F(ConnectionTest, ReconnectKeepsAnUnchangedNodeMapButNotItsValues)
{
    connect();
    const NodeMapPtr first = camera->impl().getNodeMap();
    const CInternalParameterNode width = feature("Width");
    int64_t value = 0;
    // This read can fill the cache, so the 100 after the reconnect shows that the old value was
    // dropped.
    ASSERT_TRUE(width.getIntValue(value));

    ASSERT_TRUE(camera->disConnect());
    sim().poke(Sim::Reg::Width, 100);
    ASSERT_TRUE(open());
    EXPECT_EQ(camera->impl().getNodeMap(), first);
    EXPECT_TRUE(width.getIntValue(value));
    EXPECT_EQ(value, 100);
}

TEST_F(ConnectionTest, ReconnectLoadsAChangedDescriptionWhileOtherThreadsUseTheOld)
{
    connect({.description = Sim::minimalDescription()});
    const CInternalParameterNode oldWidth = feature("Width");
    camera->setPollingTimeUpdateParamSwitch(true);

    const auto useFeatures = [&](const std::stop_token& stop) {
        for (int64_t value = 0; !stop.stop_requested(); std::this_thread::sleep_for(std::chrono::microseconds(200))) {
            feature("Width").isReadable();
            feature("Height").getIntValue(value);
            camera->impl().pollParameters(500);
        }
    };
    // Stopped and joined by their destructors, also when an assert below leaves the test early.
    const std::jthread first(useFeatures);
    const std::jthread second(useFeatures);

    // Each name differs from the one before, and the device starts with Width, so every reconnect
    // meets a changed text.
    for (const std::string name : {"Broad", "Width", "Broad", "Width", "Broad"}) {
        ASSERT_TRUE(reconnectWithWidthCalled(name));
        EXPECT_EQ(feature("Width").isValid(), name == "Width");
        EXPECT_EQ(feature("Broad").isValid(), name == "Broad");
    }

    int64_t value = 0;
    // The node belongs to the first description and still answers, though the last one has no
    // feature Width.
    EXPECT_TRUE(oldWidth.getIntValue(value));
    EXPECT_EQ(value, 320);
}

TEST_F(ConnectionTest, ConnectsWithEachRealDescriptionAndReadsItsValues)
{
    const auto folder = cameraXmlFolder();
    if (!folder)
        GTEST_SKIP() << WithoutCameraXml;

    // Gives each address a repeatable byte, the top one of a 32-bit product that wraps: 0 gives
    // 0x00, 1 gives 0x9E, 2 gives 0x3C. The .values files hold what the features read from this
    // memory, so the formula cannot change without them.
    const auto memory = [](uint32_t address) { return static_cast<uint8_t>(address * 2654435761u >> 24); };
    int cameras = 0;
    for (std::filesystem::path path : std::filesystem::directory_iterator(*folder)) {
        const std::string description = readFile(path);
        if (path.extension() != ".xml" || description.find("\"InterfacePort\"") != std::string::npos)
            continue;

        SCOPED_TRACE(path);
        connect({.description = description, .blankMemory = memory, .zipped = ++cameras % 2 == 0});

        std::istringstream listed(readFile(path.replace_extension(".values")));
        for (std::string name, expected; listed >> name >> expected;) {
            const CInternalParameterNode node = feature(name.c_str());
            int64_t integer = 0;
            double number = 0;
            // Stays empty if the node has another type or cannot be read, which then fails the
            // comparison.
            char text[32] = "";
            if (node.getType() == featureTypeInt && node.getIntValue(integer))
                std::snprintf(text, sizeof text, "%" PRId64, integer);
            else if (node.getType() == featureTypeFloat && node.getFloatValue(number))
                std::snprintf(text, sizeof text, "%.9g", number);
            EXPECT_EQ(text, expected) << name << ": " << lastErrorText();
        }
        EXPECT_TRUE(camera->disConnect());
    }
    // A folder without a usable description would otherwise pass with nothing tested.
    EXPECT_GT(cameras, 0);
}

TEST(CameraWithoutDevice, IsOffline)
{
    const auto camera = CameraDestory::make<CInternalCamera>(new CInternalCamera::Impl(0, {}, {}));
    CameraTypes::ECameraAccessPermission permission = CameraTypes::accessPermissionMonitor;
    uint8_t buffer[4];

    // Each entry is turned into a bool that is false on failure, also where the call itself
    // returns a key or -1.
    const std::function<bool()> operations[] = {
        [&] { return camera->connect(permission); },
        [&] { return camera->disConnect(); },
        [&] { return !camera->getKey().empty(); },
        [&] { return camera->getInternalAccessPermission(permission); },
        [&] { return camera->setTransmissionType({}) != -1; },
    };
    for (const auto& operation : operations) {
        Infra::setLastError(0);
        EXPECT_FALSE(operation());
        EXPECT_EQ(getLastError(), 0x10000002);
    }
    EXPECT_EQ(permission, CameraTypes::accessPermissionMonitor);
    EXPECT_EQ(camera->readUserPrivateData(buffer, sizeof buffer), 0u);
    EXPECT_EQ(getLastError(), 0x1000000B);
    EXPECT_EQ(camera->readUARTData(buffer, sizeof buffer), 0u);
}

TEST(DescriptionFile, IsZippedByItsLastExtension)
{
    // The part after the last dot decides, or the whole name if it has no dot, and case matters:
    // zip counts, gzip and camera.ZIP do not.
    for (const char* name : {"camera.zip", "a.xml.zip", "zip"})
        EXPECT_TRUE(DescriptionFile{name}.isZipped()) << name;
    for (const char* name : {"camera.ZIP", "camera.zip.xml", "gzip", ""})
        EXPECT_FALSE(DescriptionFile{name}.isZipped()) << name;
}

} // namespace
