/*
 * Drives CIntegratedCamera against simulated cameras and checks both what its calls return and
 * what reaches the cameras' registers. The fixture supplies the rig, the system and, after open(),
 * the integrated object with the ICamera beside it; the tests of object identity start from
 * discover() and the index instead. peek reads a simulated register and poke changes one without a
 * call to the library, while clearLog empties the list of writes, so it has to stand just before
 * the calls whose writes are counted. errorOf yields the error code of the call inside it, and
 * eventually retries a condition that comes true only after some time. The last test runs the
 * built example as a separate program and judges it by its output and its recorded network
 * traffic.
 */
#include "e2e/IntegratedFixture.h"
#include "qxsdk/genicam/CLInterface.h"
#include "support/CameraProgram.h"
#include "support/Witness.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <filesystem>
#include <latch>
#include <mutex>
#include <thread>

using namespace Korva;
using namespace Korva::GenICam;
using testing::ElementsAre;
using testing::IsEmpty;

using Integrated = IntegratedFixture;

namespace {

// Reads a floating-point register of the simulated camera without going through the library, so a
// setter can be checked apart from its getter.
double peekDouble(const Sim::Camera& camera, uint32_t address)
{
    // The eight bytes are joined in big-endian order into a 64-bit integer, whose bits are then
    // taken as the double. A numeric conversion would give a different value.
    return std::bit_cast<double>(Sim::getBig(camera.peek(address, 8), 0, 8));
}

} // namespace

// The library keeps one current object for a key. getInstance returns it, or makes it when there
// is none, while getInstanceByIndex replaces it.
TEST_F(Integrated, OneKeyGivesOneObjectUntilAnotherIsMadeForIt)
{
    rig.addCamera();
    const ICameraPtr first = discover()[0];
    const auto object = CIntegratedCamera::getInstance(first);
    ASSERT_TRUE(object);
    EXPECT_FALSE(CIntegratedCamera::getInstance(nullptr));

    // Another ICamera of the same key finds the same object, which keeps the camera that it was made with.
    const ICameraPtr second = discover()[0];
    // Without two distinct ICamera objects the next two checks would prove nothing about the key.
    ASSERT_NE(second, first);
    EXPECT_EQ(CIntegratedCamera::getInstance(second), object);
    EXPECT_EQ(object->getCamera(), first);

    // Each call by index makes a new object, which the key gives from then on; the old one goes on working.
    const auto byIndex = CIntegratedCamera::getInstanceByIndex(0);
    const auto again = CIntegratedCamera::getInstanceByIndex(0);
    ASSERT_TRUE(byIndex && again);
    EXPECT_NE(byIndex, object);
    EXPECT_NE(again, byIndex);
    // The camera that `object` was made with now leads to `again`: the latest object made for the
    // key wins, not the one that first held this camera.
    EXPECT_EQ(CIntegratedCamera::getInstance(first), again);
    EXPECT_STREQ(object->getKey(), "QXSDK:SIM0001");
    EXPECT_STREQ(byIndex->getSerialNumber(), "SIM0001");
    // With one camera in the rig 0 is the only valid index, so -1 and 1 lie just outside on either
    // side and give null.
    EXPECT_FALSE(CIntegratedCamera::getInstanceByIndex(-1) || CIntegratedCamera::getInstanceByIndex(1));
}

// A discovery into an IntegratedCameraList replaces the objects that the keys give, where
// getInstance alone would have kept them.
TEST_F(Integrated, AnIntegratedDiscoveryHandsOutNewObjectsAndTheIndexSeesANewCamera)
{
    rig.addCamera();
    const auto before = CIntegratedCamera::getInstance(discover()[0]);

    CSystem::IntegratedCameraList found;
    // The second argument is a bit mask of interface types, so 1 << typeNic asks for network
    // cameras only.
    ASSERT_TRUE(eventually([&] { return system.discovery(found, 1 << CSystem::typeNic) && found.size() == 1; }));
    ASSERT_TRUE(found[0]);
    EXPECT_NE(found[0], before);
    EXPECT_EQ(CIntegratedCamera::getInstance(found[0]->getCamera()), found[0]);
    EXPECT_STREQ(before->getKey(), "QXSDK:SIM0001");
    // Finding nothing is a success with an empty list: the entry left in `found` by the earlier
    // discovery is cleared. The objects of the library are forgotten with it, so the index below
    // starts afresh.
    EXPECT_TRUE(system.discovery(found, 1 << CSystem::typeUsb3) && found.empty());

    rig.addCamera();
    CIntegratedCameraPtr added;
    // No discovery is called here between adding the camera and asking for index 1, so the lookup
    // by index has to find the newcomer itself.
    ASSERT_TRUE(eventually([&] { return (added = CIntegratedCamera::getInstanceByIndex(1)) != nullptr; }));
    EXPECT_STREQ(added->getSerialNumber(), "SIM0002");
    EXPECT_TRUE(added->open() && added->close());
}

// Looking up a key and making its object must be one step to other threads; otherwise two of them
// could both find none and make one each.
TEST_F(Integrated, ThreadsThatAskForOneKeyAtOnceGetOneObject)
{
    rig.addCamera();
    const ICameraPtr found = discover()[0];
    // A race may go unseen in a single round, so the contest is repeated.
    for (int round = 0; round < 20; ++round) {
        CSystem::IntegratedCameraList emptied;
        system.discovery(emptied, 1 << CSystem::typeUsb3); // forgets every integrated camera
        CIntegratedCameraPtr got[4];
        // The latch counts as many arrivals as there are threads, and holds them until the last
        // has come, so that the calls start close together. A larger count would leave them
        // waiting for good.
        std::latch start(std::size(got));
        std::vector<std::jthread> threads;
        for (auto& result : got) {
            // The capture refers to the element of `got`, not to the loop variable, so it stays
            // valid after the iteration ends and no two threads write the same element.
            threads.emplace_back([&] {
                start.arrive_and_wait();
                result = CIntegratedCamera::getInstance(found);
            });
        }
        // Destroying the jthreads joins them. Only after that may `got` be read, as the threads
        // write to it without a lock.
        threads.clear();
        // Four null pointers would also be equal to each other, so the first is checked before the
        // comparison.
        ASSERT_TRUE(got[0]);
        EXPECT_THAT(got, testing::Each(got[0]));
    }
}

// Takes one object through a whole session: a region is set, a frame is fetched by call, another
// arrives by callback on the same running stream, and the camera is released.
TEST_F(Integrated, OpensGrabsByCallAndByCallbackAndCloses)
{
    // A triggered camera sends a frame on a software trigger, which lets the test decide when
    // frames come.
    const Sim::Camera& simulated = open({.triggered = true});
    EXPECT_TRUE(integrated->isOpen());
    ASSERT_TRUE(integrated->setROI(8, 4, 64, 32));
    EXPECT_EQ(integrated->getWidth(), 64);
    EXPECT_EQ(integrated->getHeight(), 32);
    int64_t offset = 0;
    EXPECT_TRUE(integrated->getOffsetY(offset) && offset == 4);

    ASSERT_TRUE(integrated->setBufferCount(4) && integrated->startGrabbing() && integrated->isGrabbing());
    CFrame frame;
    ASSERT_TRUE(integrated->executeSoftTriggerCmd() && integrated->getFrame(frame, 20000));
    EXPECT_EQ(frame.getImageWidth(), 64u);
    EXPECT_EQ(frame.getImageHeight(), 32u);

    // The count is atomic because the callback may run on a thread other than the one that polls
    // it.
    std::atomic<int> called = 0;
    const CIntegratedCamera::FrameProc onFrame = [&](const CFrame& each) {
        // At one byte a pixel the region of 64 x 32 makes 2048 bytes; a frame of another size is
        // not counted.
        if (each.getImageSize() == 64 * 32)
            ++called;
    };
    ASSERT_TRUE(integrated->attachGrabbing(onFrame));
    ASSERT_TRUE(integrated->executeSoftTriggerCmd());
    EXPECT_TRUE(eventually([&] { return called > 0; }));
    EXPECT_TRUE(integrated->detachGrabbing(onFrame) && integrated->stopGrabbing() && !integrated->isGrabbing());

    EXPECT_TRUE(integrated->close());
    EXPECT_FALSE(simulated.isControlled() || integrated->isOpen());
    // Grabbing on a closed camera gives InvalidParameter, whereas the feature shortcuts give
    // NotOpened, as the test of closed cameras shows. A caller cannot look for one code alone.
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(integrated->startGrabbing()); }), InvalidParameter);
}

// Two objects for one camera share its open state but not its stream: grabbing is left to the
// object that opened the camera.
TEST_F(Integrated, ACameraOpenedElsewhereIsOpenButCannotGrabHere)
{
    open();
    const auto other = CIntegratedCamera::getInstanceByIndex(0);
    ASSERT_TRUE(other && other != integrated);
    // open() succeeds although this object did not make the connection, so its result does not
    // tell a caller that grabbing will work.
    EXPECT_TRUE(other->open());
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(other->startGrabbing()); }), InvalidParameter);
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(other->subscribeStreamArg(CIntegratedCamera::StreamProc())); }),
              InvalidParameter);
    // The refused calls on the other object must not have disturbed the stream of the one that
    // opened the camera.
    EXPECT_TRUE(integrated->startGrabbing() && integrated->stopGrabbing());
}

// Checks that shortcuts on a closed camera fail with a distinct code and touch neither the camera
// nor the disk.
TEST_F(Integrated, ACallOnAClosedCameraSaysSo)
{
    Sim::Camera& simulated = open();
    ASSERT_TRUE(integrated->close());
    // Opening and closing may write registers of their own; clearing the log here leaves only the
    // writes of the cases below.
    simulated.clearLog();
    double value = 0;
    // Pairs a call with the error it must leave. The last row differs: a null user ID gives
    // InvalidParameter even on a closed camera, so the argument is judged before the connection.
    const std::pair<std::function<bool()>, int> cases[] = {
        {[&] { return integrated->getExposureTime(value); }, NotOpened},
        {[&] { return integrated->setTriggerDelay(5); }, NotOpened},
        {[&] { return integrated->executeSoftTriggerCmd(); }, NotOpened},
        {[&] { return integrated->setContinuousModeOn(); }, NotOpened},
        {[&] { return integrated->setROI(0, 0, 64, 64); }, NotOpened},
        {[&] { return integrated->saveConfigFile("closed.xml"); }, NotOpened},
        {[&] { return integrated->loadConfigFile("closed.xml"); }, NotOpened},
        {[&] { return integrated->getAcquisitionLineRate(value); }, NotOpened},
        {[&] { return integrated->setAcquisitionFrameRate(10); }, NotOpened},
        {[&] { return integrated->setDeviceUserID(nullptr); }, InvalidParameter},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(errorOf([&] { EXPECT_FALSE(cases[i].first()) << i; }), cases[i].second) << i;
    EXPECT_STREQ(Infra::getErrMsg(NotOpened), "the camera has not been opened");
    EXPECT_THAT(simulated.writes(), IsEmpty());
    // saveConfigFile has to fail before it creates its file; an empty one left behind could pass
    // for a saved configuration.
    EXPECT_FALSE(std::filesystem::exists("closed.xml"));
}

// Setting a rate first switches the rate control on, so a rate that the camera refuses has to be
// followed by putting the switch back.
TEST_F(Integrated, ARefusedFrameRateLeavesTheEnableAsItWas)
{
    Sim::Camera& simulated = open();
    // The enable starts at false so that a missing restoration would show: if it were already
    // true, the register would read 1 either way.
    ASSERT_TRUE(integrated->setAcquisitionFrameRateEnable(false));
    simulated.clearLog();

    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(integrated->setAcquisitionFrameRate(1e9)); }), Unknown);
    // The 1 is the switch-on before the rate is tried, and the 0 is the restoration after 1e9 was
    // refused. A setter that tried the rate first would leave a different list.
    EXPECT_THAT(simulated.writesTo(Sim::Reg::AcquisitionFrameRateEnable), ElementsAre(1, 0));
    EXPECT_EQ(simulated.peek(Sim::Reg::AcquisitionFrameRateEnable), 0u);

    ASSERT_TRUE(integrated->setAcquisitionFrameRate(20));
    double rate = 0;
    EXPECT_TRUE(integrated->getAcquisitionFrameRate(rate) && rate == 20);
    // After an accepted rate the enable stays on, though the test itself never asked for it.
    EXPECT_EQ(simulated.peek(Sim::Reg::AcquisitionFrameRateEnable), 1u);
}

// The trigger registers are kept per selector, four bytes apart: the entry of selector value 1
// lies at +4 and that of value 0 at +0.
TEST_F(Integrated, TriggerSettersWriteTheSymbolsOfTheirTables)
{
    Sim::Camera& simulated = open();
    EXPECT_TRUE(integrated->setTriggerSelector(CIntegratedCamera::triggerSelectorAcquisitionStart));
    EXPECT_EQ(simulated.peek(Sim::Reg::TriggerSelector), 1u);
    EXPECT_TRUE(integrated->setTriggerMode(CIntegratedCamera::triggerModeOn));
    EXPECT_TRUE(integrated->setTriggerSource(CIntegratedCamera::triggerSourceLine2));
    EXPECT_EQ(simulated.peek(Sim::Reg::TriggerMode + 4), 1u);
    EXPECT_EQ(simulated.peek(Sim::Reg::TriggerSource + 4), 2u);

    simulated.clearLog();
    const auto outside = static_cast<CIntegratedCamera::ETriggerSource>(7);
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(integrated->setTriggerSource(outside)); }), Unknown);
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(integrated->setTriggerSource(CIntegratedCamera::triggerSourceLine3)); }),
              Unknown); // not available on this camera
    // Neither the value without a table row nor the line that the camera lacks may reach the
    // camera, so the source set above still stands.
    EXPECT_THAT(simulated.writes(), IsEmpty());

    // Continuous mode turns every trigger off, and leaves the selector at the last.
    ASSERT_TRUE(integrated->setTriggerSelector(CIntegratedCamera::triggerSelectorFrameStart) &&
                integrated->setTriggerMode(CIntegratedCamera::triggerModeOn));
    // The mode is moved off 0 behind the library, so that the 0 expected below can only come from
    // setContinuousModeOn.
    simulated.poke(Sim::Reg::AcquisitionMode, 1);
    ASSERT_TRUE(integrated->setContinuousModeOn());
    EXPECT_EQ(simulated.peek(Sim::Reg::AcquisitionMode), 0u);
    EXPECT_EQ(simulated.peek(Sim::Reg::TriggerMode), 0u);
    EXPECT_EQ(simulated.peek(Sim::Reg::TriggerMode + 4), 0u);
    EXPECT_EQ(simulated.peek(Sim::Reg::TriggerSelector), 1u);
}

// These shortcuts map between enumeration values and symbol names through tables. What happens
// without a matching row depends on the shortcut: several report success and do nothing, others
// fail.
TEST_F(Integrated, TableShortcutsTranslateKnownSymbolsAndPassOverOthers)
{
    Sim::Camera& simulated = open();
    uint64_t format = 0;
    EXPECT_TRUE(integrated->setPixelFormat(0x01080009) && integrated->getPixelFormat(format));
    EXPECT_EQ(format, 0x01080009u);
    simulated.clearLog();
    // A value without a row is passed over: the call returns true and leaves no error, and only
    // the empty list of writes shows that nothing was set.
    EXPECT_EQ(errorOf([&] { EXPECT_TRUE(integrated->setPixelFormat(0)); }), 0);
    EXPECT_THAT(simulated.writes(), IsEmpty());
    ASSERT_TRUE(CEnumNode(camera, "PixelFormat").setValueBySymbol("RGB8")); // the table has "RGB8Packed"
    // 7 is a marker. The getter returns true for a symbol missing from its table but leaves the
    // argument alone, so callers must give it a known value beforehand.
    format = 7;
    EXPECT_TRUE(integrated->getPixelFormat(format) && format == 7);

    // Line1 is the camera's first line, and the table's second.
    CIntegratedCamera::ELineSelector line{};
    EXPECT_TRUE(integrated->getLineSelector(line) && line == CIntegratedCamera::lineSelectorLine1);
    EXPECT_TRUE(integrated->setLineSelector(CIntegratedCamera::lineSelectorLine2));
    EXPECT_EQ(simulated.peek(Sim::Reg::LineSelector), 1u);

    // Starts at a value other than the one expected, so a getter that left its argument untouched
    // would be caught.
    auto source = CIntegratedCamera::lineSourceLightTrigger;
    EXPECT_TRUE(integrated->setLineSource(CIntegratedCamera::lineSourceUserOutput0));
    EXPECT_EQ(simulated.peek(LineSource), 1u);
    EXPECT_TRUE(integrated->getLineSource(source) && source == CIntegratedCamera::lineSourceUserOutput0);
    simulated.poke(LineSource, 2); // "Off"
    // The table has no row for the camera's current symbol, so `source` still holds the result of
    // the earlier read rather than the present state.
    EXPECT_TRUE(integrated->getLineSource(source) && source == CIntegratedCamera::lineSourceUserOutput0);
    // The two ways of missing differ: a symbol in the table that the camera lacks is tried and
    // fails, while a number without a row is passed over as success.
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(integrated->setLineSource(CIntegratedCamera::lineSourceTimer0Active)); }),
              Unknown);                                                                     // the camera lacks it
    EXPECT_TRUE(integrated->setLineSource(static_cast<CIntegratedCamera::ELineSource>(6))); // the table lacks it
    // Still the 2 poked above: neither of the two setter calls changed the register.
    EXPECT_EQ(simulated.peek(LineSource), 2u);

    auto output = CIntegratedCamera::userOutputSelectorUserOutput0;
    EXPECT_TRUE(integrated->setUserOutputSelector(CIntegratedCamera::userOutputSelectorUserOutput3));
    // Moves the selector from 3 to 4 without the library, so the getter must read the camera and
    // not repeat what was last set.
    simulated.poke(UserOutputSelector, 4);
    EXPECT_TRUE(integrated->getUserOutputSelector(output) &&
                output == CIntegratedCamera::userOutputSelectorUserOutput4);
    bool level = false;
    EXPECT_TRUE(integrated->setUserOutputValue(true) && integrated->getUserOutputValue(level) && level);

    auto mode = CIntegratedCamera::gevGVSPExtendedIDModeOff;
    EXPECT_TRUE(integrated->setGevGVSPExtendedIDMode(CIntegratedCamera::gevGVSPExtendedIDModeOn) &&
                integrated->getGevGVSPExtendedIDMode(mode) && mode == CIntegratedCamera::gevGVSPExtendedIDModeOn);
    const auto noRow = static_cast<CIntegratedCamera::EGevGVSPExtendedIDMode>(2);
    // Unlike setPixelFormat and setLineSource, this setter reports a value without a row as an
    // error.
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(integrated->setGevGVSPExtendedIDMode(noRow)); }), Unknown);
    ASSERT_TRUE(integrated->setGevGVSPExtendedIDMode(CIntegratedCamera::gevGVSPExtendedIDModeOff));
}

// One selector register decides which colour's ratio is reached, so the shortcuts must select the
// colour before they read or write the value.
TEST_F(Integrated, ABalanceRatioIsThatOfTheColourAsked)
{
    Sim::Camera& simulated = open();
    ASSERT_TRUE(integrated->setBalanceRatioSelector(CIntegratedCamera::balanceRatioBlue, 1.5) &&
                integrated->setBalanceRatioSelector(CIntegratedCamera::balanceRatioGreen, 0.75));
    // The ratios are doubles, eight bytes apart by selector value: blue is 2, and 2 * 8 = 16.
    EXPECT_EQ(peekDouble(simulated, BalanceRatio + 16), 1.5);
    double ratio = 0;
    // Green was set last, so the selector points elsewhere when blue is asked for. Without
    // selecting again, this would read 0.75.
    EXPECT_TRUE(integrated->getBalanceRatioSelector(CIntegratedCamera::balanceRatioBlue, ratio) && ratio == 1.5);
    EXPECT_EQ(simulated.peek(BalanceSelector), 2u);

    // A colour outside the enumeration is said in the log, whether the camera is open or not.
    simulated.clearLog();
    const auto noColour = static_cast<CIntegratedCamera::EBalanceRatioType>(3);
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(integrated->setBalanceRatioSelector(noColour, 2)); }), Unknown);
    EXPECT_THAT(simulated.writes(), IsEmpty());
    ASSERT_TRUE(integrated->close());
    // The ratio differs from the 2 given while the camera was open, so that the two log entries
    // can be told apart below.
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(integrated->setBalanceRatioSelector(noColour, 4)); }), NotOpened);
    const std::string log = readFile("state/qxsdk/qxsdk.log");
    for (const char* given : {"2.000000", "4.000000"})
        EXPECT_THAT(log, testing::HasSubstr(std::string("balanceRatioType:3, balanceRatioValue:") + given)) << given;
}

TEST_F(Integrated, IdentityAndNetworkComeFromTheCamera)
{
    open();
    EXPECT_EQ(integrated->getType(), CIntegratedCamera::typeGige);
    EXPECT_EQ(integrated->getInterfaceType(), CIntegratedCamera::interfaceTypeGige);
    EXPECT_STREQ(integrated->getVendorName(), "QXSDK");
    EXPECT_STREQ(integrated->getModelName(), "SimCam");
    EXPECT_STREQ(integrated->getDeviceVersion(), "1.0.0");
    EXPECT_STREQ(integrated->getInterfaceName(), camera->getInterfaceName());
    EXPECT_EQ(integrated->getAccessPermission(), CIntegratedCamera::accessPermissionControl);

    const char* address = integrated->getIpAddress();
    EXPECT_STREQ(address, "192.168.10.2");
    EXPECT_STREQ(integrated->getMacAddress(), "02:51:58:00:00:01");
    EXPECT_STREQ(integrated->getSubnetMask(), "255.255.255.0");
    // The first pointer is compared again after two other getters have run: they must not
    // overwrite the text it points to.
    EXPECT_STREQ(address, "192.168.10.2");

    ASSERT_TRUE(integrated->setDeviceUserID("line 4"));
    EXPECT_TRUE(eventually([&] { return std::string(integrated->getName()) == "line 4"; }));
    const char* name = integrated->getName();
    const char* userId = integrated->getDeviceUserID();
    // The two getters must hand out separate storage. If they shared a buffer, the comparison of
    // the texts below would pass whatever they returned.
    EXPECT_NE(name, userId);
    EXPECT_STREQ(name, userId);

    char written[] = "private", read[8] = {};
    // sizeof counts the terminating zero, so 7 letters make 8 bytes. This is what lets the bytes
    // read back be compared as a string.
    EXPECT_EQ(integrated->writeUserPrivateData(written, sizeof written), sizeof written);
    EXPECT_EQ(integrated->readUserPrivateData(read, sizeof read), sizeof read);
    EXPECT_STREQ(read, written);
}

// Sets values through the shortcuts and looks for them in the raw registers, then checks how far a
// partly refused region gets.
TEST_F(Integrated, ImageAndAnalogShortcutsReachTheirRegisters)
{
    Sim::Camera& simulated = open();
    EXPECT_TRUE(integrated->setGain(12.5) && integrated->setGamma(0.45) && integrated->setBrightness(-20) &&
                integrated->setContrast(300) && integrated->setReverseX(true) && integrated->setExposureTime(1500) &&
                integrated->setLineDebouncerTimeAbs(2.5));
    EXPECT_EQ(peekDouble(simulated, GainRaw), 12.5);
    EXPECT_EQ(peekDouble(simulated, Gamma), 0.45);
    EXPECT_EQ(peekDouble(simulated, Debouncer), 2.5);
    // A negative integer is stored in two's complement: -20 appears in the unsigned register as
    // 4294967276.
    EXPECT_EQ(simulated.peek(Brightness), static_cast<uint32_t>(-20));
    EXPECT_EQ(integrated->getBrightness(), -20);
    EXPECT_EQ(integrated->getContrast(), 300);
    EXPECT_TRUE(integrated->getReverseX());
    EXPECT_FALSE(integrated->getReverseY());
    EXPECT_EQ(simulated.peek(ReverseX), 1u);

    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(integrated->setBrightness(101)); }), Unknown);

    // A region whose width is refused still gets its other three.
    simulated.clearLog();
    // The call returns false although three of its values are written, so a false from setROI does
    // not mean that the region is unchanged.
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(integrated->setROI(16, 8, 66, 40)); }), Unknown);
    EXPECT_THAT(simulated.writesTo(Sim::Reg::OffsetX), ElementsAre(16));
    EXPECT_THAT(simulated.writesTo(Sim::Reg::Height), ElementsAre(40));
    EXPECT_THAT(simulated.writesTo(Sim::Reg::Width), IsEmpty());
}

TEST_F(Integrated, ShortcutsOfTriggerLineRateAndPixelSizeReachTheirFeatures)
{
    Sim::Camera& simulated = open();
    Infra::CString size;
    double rate = 0;
    // `took` is evaluated after `call` and looks for its effect. The rows run in order and build
    // on each other: the line rate read back is the 3000 set one row earlier, and the falling edge
    // comes first so that the 0 of the rising edge is a real change.
    const struct {
        const char* name;
        std::function<bool()> call;
        std::function<bool()> took;
    } cases[] = {
        {"setTriggerActivation",
         [&] { return integrated->setTriggerActivation(CIntegratedCamera::triggerActivationFallingEdge); },
         [&] { return simulated.peek(TriggerActivation) == 1; }},
        {"setTriggerActivation",
         [&] { return integrated->setTriggerActivation(CIntegratedCamera::triggerActivationRisingEdge); },
         [&] { return simulated.peek(TriggerActivation) == 0; }},
        {"setTriggerDelay", [&] { return integrated->setTriggerDelay(12.5); },
         [&] { return peekDouble(simulated, TriggerDelay) == 12.5; }},
        {"setAcquisitionLineRate", [&] { return integrated->setAcquisitionLineRate(3000); },
         [&] { return peekDouble(simulated, LineRate) == 3000 && simulated.peek(LineRateEnable) == 1; }},
        {"getAcquisitionLineRate", [&] { return integrated->getAcquisitionLineRate(rate); },
         [&] { return rate == 3000; }},
        {"getPixelSize", [&] { return simulated.poke(PixelSize, 2), integrated->getPixelSize(size); },
         [&] { return std::string(size.c_str()) == "Bpp16"; }},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(errorOf([&] { EXPECT_TRUE(row.call()) << row.name; }), 0) << row.name;
        EXPECT_TRUE(row.took()) << row.name;
    }
}

// Runs the three kinds of subscription through one sequence: subscribe, cause an event, wait until
// it is heard, unsubscribe.
TEST_F(Integrated, EachSubscriptionHearsItsOwnKindOfEvent)
{
    // A short heartbeat timeout keeps the wait for the lost connection short.
    Sim::Camera& simulated = open({.triggered = true, .heartbeatTimeout = 500});
    // Guards `connections`, which the callback extends while the test reads it; the two plain
    // counters are atomic instead.
    std::mutex mutex;
    std::vector<uint32_t> connections;
    std::atomic<int> updates = 0, frames = 0;
    const CIntegratedCamera::ConnectProc onConnect = [&](const SConnectArg& arg) {
        const std::lock_guard lock(mutex);
        connections.push_back(arg.event);
    };
    const CIntegratedCamera::ParamUpdateProc onUpdate = [&](const SParamUpdataArg& arg) {
        if (!arg.paramNamesList.empty())
            ++updates;
    };
    const CIntegratedCamera::StreamProc onStream = [&](const SStreamArg& arg) {
        if (arg.streamEventStatus == SStreamArg::streamEventNormal)
            ++frames;
    };
    // Returns a copy made under the lock, so the caller can examine it while further events
    // arrive.
    const auto connectionsSeen = [&] {
        const std::lock_guard lock(mutex);
        return connections;
    };
    CFrame frame;
    // The connection row has to stay last, because its cause leaves the object with a lost
    // connection that refuses writes, and the other two rows need a working one.
    const struct {
        const char* kind;
        std::function<bool()> subscribe, unsubscribe, cause, heard;
    } cases[] = {
        {"parameter update", [&] { return integrated->subscribeParamUpdate(onUpdate); },
         [&] { return integrated->unsubscribeParamUpdate(onUpdate); }, [&] { return integrated->setWidth(32); },
         [&] { return updates > 0; }},
        {"stream", [&] { return integrated->subscribeStreamArg(onStream); },
         [&] { return integrated->unsubscribeStreamArg(onStream); },
         [&] {
             return integrated->startGrabbing() && integrated->executeSoftTriggerCmd() &&
                    integrated->getFrame(frame, 20000) && integrated->stopGrabbing();
         },
         [&] { return frames > 0; }},
        {"connection", [&] { return integrated->subscribeConnectArgs(onConnect); },
         [&] { return integrated->unsubscribeConnectArgs(onConnect); },
         [&] {
             rig.link().setCable(false);
             // The cable stays out until the loss has been reported. Plugged back at once, the
             // interruption might go unnoticed and no event would come.
             const bool lost = eventually([&] { return !connectionsSeen().empty(); });
             rig.link().setCable(true);
             return lost;
         },
         // A lost camera that answers is told back in each heartbeat until it is opened again.
         [&] {
             const auto seen = connectionsSeen();
             // {offLine, onLine, onLine} passes, while {offLine} alone is not enough yet and is
             // polled again. The number of onLine events is left open because it depends on
             // timing.
             return seen.size() >= 2 && seen[0] == SConnectArg::offLine &&
                    std::all_of(seen.begin() + 1, seen.end(),
                                [](uint32_t event) { return event == SConnectArg::onLine; });
         }},
    };
    for (const auto& row : cases) {
        ASSERT_TRUE(row.subscribe()) << row.kind;
        ASSERT_TRUE(row.cause()) << row.kind;
        EXPECT_TRUE(eventually(row.heard)) << row.kind;
        EXPECT_TRUE(row.unsubscribe()) << row.kind;
    }
    // The integrated camera has no reconnection of its own, and its lost connection takes no writes: told that the
    // camera is back, the application opens it again. The camera may have let go of the lost connection or not,
    // as long as the cable was out.
    EXPECT_FALSE(integrated->setWidth(48));
    ASSERT_TRUE(integrated->close() && integrated->open());
    EXPECT_TRUE(simulated.isControlled());
    EXPECT_TRUE(integrated->setWidth(48));
    // The log has not been cleared since open(), so this covers the whole test: the 48 refused on
    // the lost connection never reached the camera, or it would appear twice.
    EXPECT_THAT(simulated.writesTo(Sim::Reg::Width), ElementsAre(32, 48));
}

// Follows a camera with an address in another network as it is moved into the network of
// 192.168.10.x.
TEST_F(Integrated, ANetworkShortcutReadsTheGatewayAndForcesAnAddress)
{
    rig.addCamera({.address = "10.9.8.7", .gateway = "10.9.8.254"});
    const auto stray = CIntegratedCamera::getInstance(discover()[0]);
    ASSERT_TRUE(stray);
    const struct {
        const char *address, *mask, *gateway;
        bool forced;
    } cases[] = {
        {nullptr, "255.255.255.0", "0.0.0.0", false},
        {"192.168.10.77", "255.255.255.0", "192.168.10.254", true},
    };
    EXPECT_STREQ(stray->getGateway(), "10.9.8.254");
    // The row with the null address comes first, so its refusal is checked while the camera still
    // has its old address.
    for (const auto& row : cases)
        EXPECT_EQ(stray->forceIpAddress(row.address, row.mask, row.gateway), row.forced) << row.forced;
    // The new address becomes known through a discovery, so one is run before each lookup.
    ASSERT_TRUE(eventually([&] {
        discover();
        return system.getCameraPtrByIP("192.168.10.77") != nullptr;
    }));
    // Makes a new object from the camera as it is now known, instead of asking `stray`, which was
    // made before the move.
    const auto moved = CIntegratedCamera::getInstanceByIndex(0);
    ASSERT_TRUE(moved);
    EXPECT_STREQ(moved->getIpAddress(), "192.168.10.77");
    EXPECT_STREQ(moved->getGateway(), "192.168.10.254");
}

// The classes name their enumerations as their own, and derive from nothing a caller could convert them to.
static_assert(!std::is_base_of_v<CameraTypes, CIntegratedCamera> && !std::is_base_of_v<CameraTypes, ICamera> &&
              !std::is_base_of_v<CLBoardTypes, ICLInterface>);
// The names reached through the classes must equal those of the shared types, though no
// inheritance connects them. Both checks run at compile time.
static_assert(CIntegratedCamera::typeGigECardCamera == ICamera::typeGigECardCamera &&
              ICLInterface::typeNoBoard == CLBoardTypes::typeNoBoard);

// Runs the example in a process of its own, so this test builds its own rig and does without the
// fixture's library objects.
TEST(IntegratedExample, SetsARegionAndATriggerAndGrabsByCallAndByCallback)
{
    Sim::Rig rig;
    Sim::Camera& camera = rig.addCamera();
    // The witness must exist before the program starts, or the first writes would be missing from
    // its record.
    Witness witness(rig.link().name());
    const CommandResult result = runCameraProgram(camera, "timeout 100 " + buildPath("examples/integrated") + " 2>&1");
    EXPECT_EQ(result.status, 0);
    // The expression has to match the whole output, and 2>&1 adds the standard error to it, so an
    // unexpected message makes the test fail too.
    EXPECT_THAT(result.output, testing::MatchesRegex("QXSDK SimCam, serial number SIM0001\n"
                                                     "(Polled frame [0-9]+: 128 x 96\n){5}"
                                                     "(Called back with frame [0-9]+: 128 x 96\n){5}"));
    EXPECT_FALSE(camera.isControlled());

    // Each register that a WRITEREG command set, with its value, in the order of the commands.
    std::vector<std::string> writes;
    for (const std::string& payload : witness.values("gvcp.cmd.command == 0x0082", "udp.payload")) {
        // The payload is hexadecimal text, two digits a byte. The 8-byte command header takes the
        // first 16 digits, and then come pairs of a 4-byte address and a 4-byte value:
        // 5100000800000010 becomes "51000008=00000010". The condition leaves out an incomplete
        // pair at the end.
        for (size_t at = 16; at + 16 <= payload.size(); at += 16)
            writes.push_back(payload.substr(at, 8) + "=" + payload.substr(at + 8, 8));
    }
    // Gives the position of the first such write, or writes.size() when there is none.
    const auto firstOf = [&](const std::string& write) { return std::ranges::find(writes, write) - writes.begin(); };
    // In decimal the values are 16, 8, 128 and 96; the last two are the frame size in the expected
    // output. The offsets are expected before the size.
    const std::vector<std::string> region = {"51000008=00000010", "5100000c=00000008", "51000000=00000080",
                                             "51000004=00000060"};
    const std::vector<std::string> trigger = {"51000104=00000000", "51000040=00000001", "51000048=00000000"};
    std::vector<ptrdiff_t> order;
    for (const auto& write : region)
        order.push_back(firstOf(write));
    for (const auto& write : trigger)
        order.push_back(firstOf(write));
    // A missing write gets the position writes.size(), beyond any real one. It either breaks the
    // order or, when those after it are missing too, ends up last and fails the bound, so a single
    // sorted check covers both presence and order.
    EXPECT_TRUE(std::ranges::is_sorted(order) && order.back() < std::ssize(writes)) << testing::PrintToString(writes);
    // Ten stands for the five polled and five called-back frames in the output; more writes than
    // that are accepted.
    EXPECT_GE(std::ranges::count(writes, "4e05c188=00000001"), 10);
    EXPECT_EQ(witness.malformed(), "");
}
