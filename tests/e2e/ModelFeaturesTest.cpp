/*
 * Checks the feature nodes and the controls that hand them out against a simulated camera, often
 * from both ends: a value goes in through a node and is then looked up in the camera's registers
 * or in its log of writes. Each test connects a camera first, through the fixture or by hand. A
 * failed call is judged by the false it returns, by the last error it leaves, and by output
 * variables that must keep what they held.
 */
#include "e2e/ModelFixture.h"

#include <gmock/gmock.h>

#include <functional>

using namespace Korva;
using namespace Korva::GenICam;
using Infra::CString;
using testing::ElementsAre;

using ModelFeatures = ModelFixture;

TEST_F(ModelFeatures, ControlsGiveNodesThatReachTheCamerasRegisters)
{
    const Sim::Camera& simulated = connect();
    const auto format = system.createImageFormatControl(camera);
    const auto acquisition = system.createAcquisitionControl(camera);

    CIntNode width = format->width();
    int64_t value = 0, minimum = 0, maximum = 0, increment = 0;
    ASSERT_TRUE(width.setValue(64) && width.getValue(value) && width.getMinVal(minimum) && width.getMaxVal(maximum) &&
                width.getIncrement(increment));
    // The width starts at 8 and goes in steps of 4, up to what the sensor's register says: 64 is 8
    // + 14 * 4.
    EXPECT_THAT((std::vector{value, minimum, maximum, increment}),
                ElementsAre(64, 8, simulated.peek(Sim::Reg::SensorWidth), 4));
    // 66 is within the limits but off the step, as 66 - 8 = 58 is no multiple of 4. The log of
    // writes below holds 64 alone, so the refusal comes before the register is touched.
    EXPECT_FALSE(width.setValue(66));
    EXPECT_THAT(simulated.writesTo(Sim::Reg::Width), ElementsAre(64));

    CDoubleNode exposure = acquisition->exposureTime();
    double time = 0, shortest = 0, longest = 0;
    ASSERT_TRUE(exposure.setValue(1234.5) && exposure.getValue(time) && exposure.getMinVal(shortest) &&
                exposure.getMaxVal(longest));
    EXPECT_THAT((std::vector{time, shortest, longest}), ElementsAre(1234.5, 10, 1e7));

    // Starts as true, so the false checked below can only come from the camera.
    bool enabled = true;
    EXPECT_TRUE(acquisition->acquisitionFrameRateEnable().setValue(false));
    EXPECT_TRUE(acquisition->acquisitionFrameRateEnable().getValue(enabled) && !enabled);
    EXPECT_TRUE(system.createAnalogControl(camera)->blackLevel().setValue(3));
    EXPECT_EQ(simulated.peek(Sim::Reg::BlackLevel), 3u);
    EXPECT_TRUE(system.createDigitalIOControl(camera)->lineSelector().setValueBySymbol("Line2"));
    // The register holds the entry's number, not the one in its name: Line2 is 1 here.
    EXPECT_EQ(simulated.peek(Sim::Reg::LineSelector), 1u);

    // An ID that looks like an IP address must still be found as an ID.
    EXPECT_TRUE(system.createDeviceControl(camera)->deviceUserID().setValue("1.2.3.4"));
    EXPECT_EQ(system.getCameraPtrByDeviceUserID("1.2.3.4"), camera);
}

TEST_F(ModelFeatures, AnEnumerationKnowsOnlyItsAvailableEntries)
{
    // Set up by hand because the register has to hold the unavailable entry before the camera is
    // connected.
    Sim::Camera& simulated = rig.addCamera();
    simulated.poke(Sim::Reg::TriggerSource, 3); // Line3, which is not available
    camera = discover()[0];
    ASSERT_TRUE(camera->connect());

    CEnumNode source(camera, "TriggerSource");
    // Text that the failed read must leave alone: the register's 3 has an entry, but one that is
    // not available, so no symbol is given.
    CString symbol = "stale";
    EXPECT_FALSE(source.getValueSymbol(symbol));
    EXPECT_EQ(symbol.str(), "stale");

    const auto symbols = source.getEnumSymbolList();
    // Line3 is missing from the list for the same reason.
    EXPECT_EQ(std::vector(symbols.begin(), symbols.end()), (std::vector<CString>{"Software", "Line1", "Line2"}));
    uint64_t value = 0;
    EXPECT_TRUE(source.getValueBySymbol("Line2", value) && source.setValue(value) && source.getValueSymbol(symbol));
    EXPECT_EQ(symbol.str(), "Line2");
    EXPECT_TRUE(source.getSymbolByValue(1, symbol) && symbol == "Line1");
}

TEST_F(ModelFeatures, AnAddressIsReadAndWrittenAsDottedText)
{
    const Sim::Camera& simulated = connect();
    CStringNode address = system.createTransportLayerControl(camera)->gevPersistentIPAddress();

    CString text;
    ASSERT_TRUE(address.setValue("192.168.1.100") && address.getValue(text));
    EXPECT_EQ(text.str(), "192.168.1.100");
    // One part over 255, too few parts, letters, nothing at all, a negative part, and 4294967306,
    // which is 2^32 + 10 and would pass for 10 if it were cut to 32 bits.
    for (const char* bad : {"192.168.1.256", "192.168.1", "a.b.c.d", "", "10.-1.0.1", "4294967306.0.0.1"})
        EXPECT_FALSE(address.setValue(bad)) << bad;
    // The first part is the highest byte: 192, 168, 1, 100 are C0, A8, 01, 64. A single write also
    // shows that none of the bad texts reached the camera.
    EXPECT_THAT(simulated.writesTo(Sim::Reg::PersistentAddress), ElementsAre(0xC0A80164));

    // Width is an integer as the address is, but does not read as one.
    EXPECT_FALSE(CStringNode(camera, "Width").getValue(text));
}

TEST_F(ModelFeatures, ANodeWithoutAFeatureFailsQuietlyAndCopiesShareAValidOne)
{
    connect();
    // A node without a camera or a name has an undefined type, while a name that the camera lacks
    // gives an unknown one. The ISP control's hue is of the first kind even with a camera
    // connected.
    const std::pair<CIntNode, EFeatureType> cases[] = {
        {CIntNode(nullptr, "Width"), featureTypeUndefined},
        {CIntNode(camera, nullptr), featureTypeUndefined},
        {CIntNode(camera, "NoSuchFeature"), featureTypeUnknown},
        {system.createISPControl(camera)->hue(), featureTypeUndefined},
    };
    // No call below that fails may change this; it is checked once after all of them.
    int64_t value = -7;
    for (const auto& [node, type] : cases) {
        EXPECT_EQ(node.getType(), type);
        EXPECT_EQ(errorOf([&, &node = node] { EXPECT_FALSE(node.isReadable() || node.getValue(value)); }), 0);
    }
    EXPECT_FALSE(CIntNode(camera, "ExposureTime").getMaxVal(value));
    EXPECT_EQ(value, -7);

    // Begins as the node without a camera, takes over a valid one, and is then assigned to itself,
    // after which it must still reach the camera.
    CIntNode copy = cases[0].first;
    copy = CIntNode(camera, "Height");
    copy = std::as_const(copy);
    EXPECT_TRUE(copy.getValue(value));
    EXPECT_EQ(value, 240);
}

TEST_F(ModelFeatures, EveryNodeClassSetsTheErrorOfItsHeaderForTheWrongTypeOrAccessMode)
{
    connect();
    // The first is the error for a wrong type or access mode, the second the one for what the
    // camera's description refuses, such as a width off its step.
    constexpr int Refused = 0x10000004, GenApiRefused = 8;
    // The rows below share these as outputs. Since each row must fail, they are compared with
    // their starting values once, after the loop.
    int64_t integer = 0;
    double real = 0;
    bool flag = false;
    uint64_t entry = 0;
    CString text = "kept";
    // Integers are read as addresses by CStringNode, so a string node needs another type to be wrong.
    const struct {
        const char* call;
        // Returns what the call returned, so false is the expected failure. For getEnumSymbolList,
        // which returns a list, the row is false when the list is empty.
        std::function<bool()> fails;
        int error;
    } cases[] = {
        {"CIntNode::setValue on a float", [&] { return CIntNode(camera, "ExposureTime").setValue(5); }, Refused},
        {"CIntNode::getValue on a command", [&] { return CIntNode(camera, "TriggerSoftware").getValue(integer); },
         Refused},
        {"CIntNode::getMinVal on a float", [&] { return CIntNode(camera, "ExposureTime").getMinVal(integer); },
         Refused},
        {"CIntNode::getMaxVal on a float", [&] { return CIntNode(camera, "ExposureTime").getMaxVal(integer); },
         Refused},
        {"CIntNode::getIncrement on a float", [&] { return CIntNode(camera, "ExposureTime").getIncrement(integer); },
         Refused},
        {"CIntNode::setValue on a read-only one", [&] { return CIntNode(camera, "SensorWidth").setValue(8); }, Refused},
        {"CIntNode::getValue on one not implemented",
         [&] { return CIntNode(camera, "DeviceFanSpeed").getValue(integer); }, Refused},
        {"CDoubleNode::getValue on an integer", [&] { return CDoubleNode(camera, "Width").getValue(real); }, Refused},
        {"CDoubleNode::setValue on an integer", [&] { return CDoubleNode(camera, "Width").setValue(64); }, Refused},
        {"CDoubleNode::getMinVal on an integer", [&] { return CDoubleNode(camera, "Width").getMinVal(real); }, Refused},
        {"CDoubleNode::getMaxVal on an integer", [&] { return CDoubleNode(camera, "Width").getMaxVal(real); }, Refused},
        {"CDoubleNode::setValue on a read-only one",
         [&] { return CDoubleNode(camera, "DeviceTemperature").setValue(20); }, Refused},
        {"CEnumNode::getValue on an integer", [&] { return CEnumNode(camera, "Width").getValue(entry); }, Refused},
        {"CEnumNode::setValue on an integer", [&] { return CEnumNode(camera, "Width").setValue(0); }, Refused},
        {"CEnumNode::setValueBySymbol on an integer",
         [&] { return CEnumNode(camera, "Width").setValueBySymbol("Off"); }, Refused},
        {"CEnumNode::getValueSymbol on an integer", [&] { return CEnumNode(camera, "Width").getValueSymbol(text); },
         Refused},
        {"CEnumNode::getValueBySymbol on an integer",
         [&] { return CEnumNode(camera, "Width").getValueBySymbol("Off", entry); }, Refused},
        {"CEnumNode::getSymbolByValue on an integer",
         [&] { return CEnumNode(camera, "Width").getSymbolByValue(0, text); }, Refused},
        {"CEnumNode::getEnumSymbolList on an integer",
         [&] { return !CEnumNode(camera, "Width").getEnumSymbolList().empty(); }, Refused},
        {"CBoolNode::getValue on an integer", [&] { return CBoolNode(camera, "Width").getValue(flag); }, Refused},
        {"CBoolNode::setValue on an integer", [&] { return CBoolNode(camera, "Width").setValue(true); }, Refused},
        {"CBoolNode::setValue on a read-only one",
         [&] { return CBoolNode(camera, "AcquisitionStatus").setValue(true); }, Refused},
        {"CCmdNode::execute on an integer", [&] { return CCmdNode(camera, "Width").execute(); }, Refused},
        {"CStringNode::getValue on a float", [&] { return CStringNode(camera, "ExposureTime").getValue(text); },
         Refused},
        {"CStringNode::setValue on a float", [&] { return CStringNode(camera, "ExposureTime").setValue("1"); },
         Refused},
        {"CStringNode::setValue on a read-only one",
         [&] { return CStringNode(camera, "DeviceVendorName").setValue("Other"); }, Refused},
        {"CStringNode::setValue on a read-only address",
         [&] { return CStringNode(camera, "GevCurrentIPAddress").setValue("10.0.0.1"); }, Refused},
        // A command is not asked whether it may be executed: the camera's description refuses it.
        {"CCmdNode::execute on one not available", [&] { return CCmdNode(camera, "UserSetSave").execute(); },
         GenApiRefused},
    };
    for (const auto& each : cases) {
        // An error before it, which the call must not leave standing.
        ASSERT_FALSE(CIntNode(camera, "Width").setValue(257));
        // Makes sure that the earlier error really stands. 257 is off the step, as 257 - 8 = 249
        // is odd.
        ASSERT_EQ(Infra::getLastError(), GenApiRefused);
        EXPECT_FALSE(each.fails()) << each.call;
        EXPECT_EQ(Infra::getLastError(), each.error) << each.call;
        // The code alone cannot tell a new error from the old one in the last row, where both are
        // GenApiRefused; the message can, as the old one names the width and 257.
        EXPECT_THAT(Infra::getErrMsg(Infra::getLastError()), testing::Not(testing::HasSubstr("Width': 257")))
            << each.call;
    }
    EXPECT_EQ(std::tuple(integer, real, flag, entry, text.str()), std::tuple(0, 0.0, false, 0u, "kept"));

    // What no entry has is no error of the feature's; and limits do not ask the access mode.
    CEnumNode source(camera, "TriggerSource");
    // The width's error is set first and must still be there after three failed look-ups: unlike
    // the calls in the table, they neither set an error nor clear one.
    EXPECT_EQ(errorOf([&] {
                  ASSERT_FALSE(CIntNode(camera, "Width").setValue(257));
                  EXPECT_FALSE(source.setValueBySymbol("NoSuch") || source.getValueBySymbol("NoSuch", entry) ||
                               source.getSymbolByValue(99, text));
              }),
              GenApiRefused);
    // The same feature refused getValue in the table, as it is not implemented, yet its minimum
    // can be had.
    EXPECT_TRUE(CIntNode(camera, "DeviceFanSpeed").getMinVal(integer));
}

TEST_F(ModelFeatures, AControlDoesNotKeepItsCameraObject)
{
    connect();
    const auto acquisition = system.createAcquisitionControl(camera);
    const auto analog = system.createAnalogControl(camera);
    const auto userSets = system.createUserSetControl(camera);
    // Taken while the controls still find their camera, to compare a node with a control once the
    // object is replaced.
    const CDoubleNode exposure = acquisition->exposureTime();
    // Drops the fixture's hold on the first camera object. The controls made from it do not keep
    // it, so they have nothing left to work on.
    camera = discover()[0];

    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(acquisition->exposureTime().isValid()); }), CameraNotFound);
    // The analog control gives an invalid node as well, but sets no error, unlike the other two.
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(analog->blackLevel().isValid()); }), 0);
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(userSets->restoreDefault()); }), CameraNotFound);
    // The node does keep its camera object, so it goes on working where its control no longer
    // does.
    EXPECT_TRUE(exposure.isReadable());
}

TEST_F(ModelFeatures, UserSetsAreSavedLoadedAndMadeTheOneAtPowerUp)
{
    Sim::Camera& simulated = connect();
    const auto userSets = system.createUserSetControl(camera);
    CIntNode width(camera, "Width");
    // The live width, the current set, and the register of the set loaded at power-up, in that
    // order.
    const auto state = [&] {
        int64_t value = 0;
        width.getValue(value);
        return std::vector<int64_t>{value, userSets->getCurrentUserSet(), simulated.peek(Sim::Reg::UserSetDefault)};
    };

    EXPECT_TRUE(userSets->isAvailable());
    ASSERT_TRUE(width.setValue(64) && userSets->saveUserSet(IUserSetControl::configSetUserSet2) && width.setValue(32));
    // Saving makes set 2 the current one but leaves the power-up register at 0, and the width of
    // 32 written afterwards stays live.
    EXPECT_THAT(state(), ElementsAre(32, 2, 0));
    EXPECT_TRUE(userSets->setCurrentUserSet(IUserSetControl::configSetUserSet2));
    // Choosing the set brings back its saved 64 over the 32, and makes it the one for power-up
    // too.
    EXPECT_THAT(state(), ElementsAre(64, 2, 2));
    EXPECT_TRUE(userSets->restoreDefault());
    // The default set is 0: the width returns to 320, and both the current set and the power-up
    // register to 0.
    EXPECT_THAT(state(), ElementsAre(320, 0, 0));

    // Forgets the writes made so far, so that the empty log at the end speaks for the loop alone:
    // a number that is no set is refused before anything is sent.
    simulated.clearLog();
    for (const int set : {-1, 3, 7}) {
        EXPECT_FALSE(userSets->setCurrentUserSet(static_cast<IUserSetControl::EConfigSet>(set)));
        EXPECT_FALSE(userSets->saveUserSet(static_cast<IUserSetControl::EConfigSet>(set)));
    }
    EXPECT_TRUE(simulated.writes().empty());
}

TEST_F(ModelFeatures, ACameraWithoutUserSetsSaysSo)
{
    // Connected like the others, but with a description that has no user sets, so the control
    // itself exists and must answer for their absence.
    connect({.description = Sim::minimalDescription()});
    const auto userSets = system.createUserSetControl(camera);
    EXPECT_FALSE(userSets->isAvailable() || userSets->restoreDefault());
    EXPECT_EQ(userSets->getCurrentUserSet(), IUserSetControl::configSetInvalid);
}
