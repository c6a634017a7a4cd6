#include "e2e/ModelFixture.h"

#include <gmock/gmock.h>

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
    EXPECT_THAT((std::vector{value, minimum, maximum, increment}),
                ElementsAre(64, 8, simulated.peek(Sim::Reg::SensorWidth), 4));
    EXPECT_FALSE(width.setValue(66));
    EXPECT_THAT(simulated.writesTo(Sim::Reg::Width), ElementsAre(64));

    CDoubleNode exposure = acquisition->exposureTime();
    double time = 0, shortest = 0, longest = 0;
    ASSERT_TRUE(exposure.setValue(1234.5) && exposure.getValue(time) && exposure.getMinVal(shortest) &&
                exposure.getMaxVal(longest));
    EXPECT_THAT((std::vector{time, shortest, longest}), ElementsAre(1234.5, 10, 1e7));

    bool enabled = true;
    EXPECT_TRUE(acquisition->acquisitionFrameRateEnable().setValue(false));
    EXPECT_TRUE(acquisition->acquisitionFrameRateEnable().getValue(enabled) && !enabled);
    EXPECT_TRUE(system.createAnalogControl(camera)->blackLevel().setValue(3));
    EXPECT_EQ(simulated.peek(Sim::Reg::BlackLevel), 3u);
    EXPECT_TRUE(system.createDigitalIOControl(camera)->lineSelector().setValueBySymbol("Line2"));
    EXPECT_EQ(simulated.peek(Sim::Reg::LineSelector), 1u);

    EXPECT_TRUE(system.createDeviceControl(camera)->deviceUserID().setValue("1.2.3.4"));
    EXPECT_EQ(system.getCameraPtrByDeviceUserID("1.2.3.4"), camera);
}

TEST_F(ModelFeatures, AnEnumerationKnowsOnlyItsAvailableEntries)
{
    Sim::Camera& simulated = rig.addCamera();
    simulated.poke(Sim::Reg::TriggerSource, 3); // Line3, which is not available
    camera = discover()[0];
    ASSERT_TRUE(camera->connect());

    CEnumNode source(camera, "TriggerSource");
    CString symbol = "stale";
    EXPECT_FALSE(source.getValueSymbol(symbol));
    EXPECT_EQ(symbol.str(), "stale");

    const auto symbols = source.getEnumSymbolList();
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
    for (const char* bad : {"192.168.1.256", "192.168.1", "a.b.c.d", "", "10.-1.0.1", "4294967306.0.0.1"})
        EXPECT_FALSE(address.setValue(bad)) << bad;
    EXPECT_THAT(simulated.writesTo(Sim::Reg::PersistentAddress), ElementsAre(0xC0A80164));

    EXPECT_FALSE(CStringNode(camera, "Width").getValue(text));
}

TEST_F(ModelFeatures, ANodeWithoutAFeatureFailsQuietlyAndCopiesShareAValidOne)
{
    connect();
    const std::pair<CIntNode, EFeatureType> cases[] = {
        {CIntNode(nullptr, "Width"), featureTypeUndefined},
        {CIntNode(camera, nullptr), featureTypeUndefined},
        {CIntNode(camera, "NoSuchFeature"), featureTypeUnknown},
        {system.createISPControl(camera)->hue(), featureTypeUndefined},
    };
    int64_t value = -7;
    for (const auto& [node, type] : cases) {
        EXPECT_EQ(node.getType(), type);
        EXPECT_EQ(errorOf([&, &node = node] { EXPECT_FALSE(node.isReadable() || node.getValue(value)); }), 0);
    }
    EXPECT_FALSE(CIntNode(camera, "ExposureTime").getMaxVal(value));
    EXPECT_EQ(value, -7);

    CIntNode copy = cases[0].first;
    copy = CIntNode(camera, "Height");
    copy = std::as_const(copy);
    EXPECT_TRUE(copy.getValue(value));
    EXPECT_EQ(value, 240);
}

TEST_F(ModelFeatures, AControlDoesNotKeepItsCameraObject)
{
    connect();
    const auto acquisition = system.createAcquisitionControl(camera);
    const auto analog = system.createAnalogControl(camera);
    const auto userSets = system.createUserSetControl(camera);
    const CDoubleNode exposure = acquisition->exposureTime();
    camera = discover()[0];

    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(acquisition->exposureTime().isValid()); }), CameraNotFound);
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(analog->blackLevel().isValid()); }), 0);
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(userSets->restoreDefault()); }), CameraNotFound);
    EXPECT_TRUE(exposure.isReadable());
}

TEST_F(ModelFeatures, UserSetsAreSavedLoadedAndMadeTheOneAtPowerUp)
{
    Sim::Camera& simulated = connect();
    const auto userSets = system.createUserSetControl(camera);
    CIntNode width(camera, "Width");
    const auto state = [&] {
        int64_t value = 0;
        width.getValue(value);
        return std::vector<int64_t>{value, userSets->getCurrentUserSet(), simulated.peek(Sim::Reg::UserSetDefault)};
    };

    EXPECT_TRUE(userSets->isAvailable());
    ASSERT_TRUE(width.setValue(64) && userSets->saveUserSet(IUserSetControl::configSetUserSet2) && width.setValue(32));
    EXPECT_THAT(state(), ElementsAre(32, 2, 0));
    EXPECT_TRUE(userSets->setCurrentUserSet(IUserSetControl::configSetUserSet2));
    EXPECT_THAT(state(), ElementsAre(64, 2, 2));
    EXPECT_TRUE(userSets->restoreDefault());
    EXPECT_THAT(state(), ElementsAre(320, 0, 0));

    simulated.clearLog();
    for (const int set : {-1, 3, 7}) {
        EXPECT_FALSE(userSets->setCurrentUserSet(static_cast<IUserSetControl::EConfigSet>(set)));
        EXPECT_FALSE(userSets->saveUserSet(static_cast<IUserSetControl::EConfigSet>(set)));
    }
    EXPECT_TRUE(simulated.writes().empty());
}

TEST_F(ModelFeatures, ACameraWithoutUserSetsSaysSo)
{
    connect({.description = Sim::minimalDescription()});
    const auto userSets = system.createUserSetControl(camera);
    EXPECT_FALSE(userSets->isAvailable() || userSets->restoreDefault());
    EXPECT_EQ(userSets->getCurrentUserSet(), IUserSetControl::configSetInvalid);
}
