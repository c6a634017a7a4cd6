/*
 * Drives the features of a simulated GigE camera through the SDK's parameter nodes and compares
 * what a caller gets with what the simulator holds. SetUp connects the camera, with a few nodes
 * added to its description, before each test, and feature() then gives the node to call. The
 * simulator is the second way in: poke() changes a register without the SDK knowing, while peek()
 * and writes() show what has arrived. Refusals are read from the last error and its message, which
 * outlive the call that set them, so a test that must tell a new failure from an old one resets
 * the code first.
 */
#include "core/CameraFixture.h"
#include "core/camera/CameraImpl.h"
#include "core/parameters/ParameterManager.h"
#include "core/parameters/ParameterNodeImpl.h"
#include "qxsdk/infra/Error.h"
#include "support/Witness.h"

using namespace Korva;
using namespace Korva::GenICam;
using Infra::CString;
using Infra::getLastError;
using Names = std::vector<std::string>;

namespace {

// The integer No is the constant 0 that pIsAvailable and pIsImplemented point to, which is how an
// entry or a whole node is switched off here. The fourth entry's name is 70 characters long,
// joined in from outside the raw string, which is more than a listed symbol can hold.
const std::string ExtraNodes = R"(
    <Enumeration Name="Entry">
      <EnumEntry Name="Plain"><Description>The usual.</Description><Value>1</Value></EnumEntry>
      <EnumEntry Name="Hidden"><Visibility>Invisible</Visibility><Value>2</Value></EnumEntry>
      <EnumEntry Name="Absent"><pIsAvailable>No</pIsAvailable><Value>3</Value></EnumEntry>
      <EnumEntry Name=")" + std::string(70, 'L') +
                               R"("><Value>4</Value></EnumEntry>
      <Value>1</Value>
    </Enumeration>
    <Integer Name="No"><Value>0</Value></Integer>
    <Integer Name="Unavailable"><pIsAvailable>No</pIsAvailable><Value>5</Value></Integer>
    <Integer Name="Unimplemented"><pIsImplemented>No</pIsImplemented><Value>5</Value></Integer>
    <Integer Name="GevSCDA"><Value>0</Value><Representation>HexNumber</Representation></Integer>
    <Integer Name="GevSCPHostPort"><Value>0</Value><Representation>HexNumber</Representation></Integer>
    <Integer Name="PeerMAC"><Value>0</Value><Representation>HexNumber</Representation></Integer>
    <Integer Name="PeerIPCount"><Value>0</Value><Representation>Linear</Representation></Integer>)";

// Keeps the order of the nodes, so a comparison with the result checks the order as well as the
// names.
Names namesOf(const CInternalParameterNode::NodeList& nodes)
{
    Names names;
    for (const auto& node : nodes)
        names.push_back(node->getName().str());
    return names;
}

class ParameterNodeTest : public CameraFixture {
protected:
    void SetUp() override
    {
        // Unimplemented is offered here like the other two, yet LeadsToRelatedFeatures expects it
        // to be absent from the children of Extras.
        connect({.extraNodes = ExtraNodes, .extraFeatures = {"Entry", "Unimplemented", "Unavailable"}});
    }

    // The result of the read is not checked. If the call leaves the text alone, "unread" comes
    // back, which none of the expected values equals.
    std::string textOf(const char* name)
    {
        CString text = "unread";
        feature(name).getValueAsString(text);
        return text.str();
    }
};

TEST_F(ParameterNodeTest, WritesOfEachTypeHaveTheRightBytesOnTheWire)
{
    const uint8_t table[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Has to exist before the first write, because it is asked afterwards for the commands that
    // passed over the link.
    Witness witness(rig.link().name());

    EXPECT_TRUE(feature("Width").setIntValue(260));
    EXPECT_TRUE(feature("BlackLevel").setIntValue(-2));
    // Eight different bytes, so that a swapped byte or word order would show in the payload.
    EXPECT_TRUE(feature("TimerDurationRaw").setIntValue(0x0102030405060708));
    EXPECT_TRUE(feature("AcquisitionFrameRate").setFloatValue(1.5));
    EXPECT_TRUE(feature("ExposureTime").setFloatValue(1000.1));
    EXPECT_TRUE(feature("LineInverter").setBoolValue(true));
    EXPECT_TRUE(feature("PixelFormat").setEnumValueBySymbol("Mono16"));
    EXPECT_TRUE(feature("DeviceUserID").setStringValue("Line 4"));
    EXPECT_TRUE(feature("LUTValueAll").setRegBuffer(table, sizeof table));
    EXPECT_TRUE(feature("UserSetLoad").execute());

    // The command, then what follows the header: the address and the data.
    Names writes;
    for (const auto& row :
         witness.fields("gvcp.cmd.command in {0x0082, 0x0086}", {"gvcp.cmd.command", "udp.payload"})) {
        // The payload is hexadecimal text with two digits to a byte: the 8 bytes of header take
        // digits 0 to 15, the address digits 16 to 23, and the data starts at digit 24.
        const std::string write = row[0] + " " + row[1].substr(16, 8) + " " + row[1].substr(24);
        if (writes.empty() || writes.back() != write) // a slow answer has the command repeated
            writes.push_back(write);
    }
    EXPECT_EQ(writes, (Names{
                          "0x0082 51000000 00000104",
                          "0x0082 5100006c fffffffe",
                          "0x0086 51000070 0102030405060708",
                          "0x0082 51000020 3fc00000",
                          "0x0086 51000028 408f40cccccccccd",
                          "0x0082 51000078 00000001",
                          "0x0082 51000010 01100007",
                          "0x0086 000000e8 4c696e65203400000000000000000000",
                          "0x0086 51000080 0102030405060708090a0b0c",
                          "0x0082 51000308 00000001",
                      }));
    EXPECT_EQ(witness.malformed(), "");
}

TEST_F(ParameterNodeTest, ReadsEachTypeFromTheCamera)
{
    // The high word is 1 and the low word is 2, so the value is 4294967296 + 2 = 4294967298;
    // swapped words would give 8589934593.
    sim().poke(Sim::Reg::TimerDurationRaw, Sim::Bytes{0, 0, 0, 1, 0, 0, 0, 2});
    sim().poke(Sim::Reg::AcquisitionFrameRate, 0x3FC00000);
    sim().poke(Sim::Reg::LineInverter, 1);
    sim().poke(Sim::Reg::LutValues, 0x01020304);

    EXPECT_EQ(textOf("TimerDurationRaw"), "4294967298");
    EXPECT_EQ(textOf("AcquisitionFrameRate"), "1.50000");
    EXPECT_EQ(textOf("LineInverter"), "True");
    EXPECT_EQ(textOf("PixelFormat"), "Mono8");
    EXPECT_EQ(textOf("DeviceModelName"), "SimCam");
    EXPECT_EQ(textOf("UserSetLoad"), "");
    // The node declares the value 5 but is not available, so the text is "0", neither the declared
    // value nor the untouched "unread".
    EXPECT_EQ(textOf("Unavailable"), "0");

    int64_t length = 0;
    // An assertion rather than an expectation, since the length sizes the buffer that the next
    // read fills.
    ASSERT_TRUE(feature("LUTValueAll").getRegLength(length));
    Sim::Bytes table(length);
    EXPECT_TRUE(feature("LUTValueAll").getRegBuffer(table.data(), length));
    // Vectors of different length are unequal, so this also proves that the reported length is 64.
    EXPECT_EQ(table, sim().peek(Sim::Reg::LutValues, 64));
}

TEST_F(ParameterNodeTest, RefusalsSayWhyAndReachNoCamera)
{
    // None of the refused reads may touch its output; the 42 is checked after the loop.
    int64_t number = 42;
    // Three kinds of refusal are told apart by their codes: a missing node gives 1, a node of the
    // wrong type or access gives 0x10000004, and a value that the node itself rejects, such as a
    // gain of 25 where 24 is the maximum, gives 8 with the text of an exception. The last row is
    // different: an unknown symbol answers false but sets no error, hence code 0 and an empty
    // text, which matches whatever message there is.
    const struct {
        std::function<bool()> operation;
        int code;
        std::string textStart;
    } cases[] = {
        {[&] { return CInternalParameterNode(CameraPtr(), "Width").execute(); }, 1, "m_impl is null"},
        {[&] { return feature("Nonesuch").getIntValue(number); }, 1, "m_pNode("},
        {[&] { return feature("Gain").getIntValue(number); }, 0x10000004,
         "param is not IntNode. paramName:[Gain], paramType:[Float]"},
        {[&] { return feature("Root").execute(); }, 0x10000004,
         "param is not CommandNode. paramName:[Root], paramType:[Group]"},
        {[&] { return feature("Gain").getIntIncrement(number); }, 0x10000004,
         "only FEATURE_INT parameter has increment. paramName:[Gain], paramType:[Float]"},
        {[&] { return feature("Unavailable").getIntValue(number); }, 0x10000004,
         "param is unreadable. paramName:[Unavailable]"},
        {[&] { return feature("PayloadSize").setIntValue(1); }, 0x10000004,
         "param is unwriteable. paramName:[PayloadSize]"},
        {[&] { return feature("Entry").setEnumValueBySymbol("Hidden"); }, 0x10000004,
         "value:[2] is invisibility. paramName:[Entry]"},
        {[&] { return feature("GevSCDA").setIntValue(1); }, 0x1000000A, "paramName:[GevSCDA]. stream channel"},
        {[&] { return feature("GevSCPHostPort").setIntValue(1); }, 0x1000000A, "paramName:[GevSCPHostPort]. stream"},
        {[&] { return feature("Width").setIntValue(9); }, 8, "exception:["},
        {[&] { return feature("Gain").setFloatValue(25); }, 8, "exception:["},
        {[&] { return feature("PixelFormat").setEnumValue(99); }, 8, "exception:["},
        {[&] { return feature("LUTValueAll").setRegBuffer(nullptr, 4); }, 0x10000007, "param is invalid"},
        {[&] { return feature("PixelFormat").setEnumValueBySymbol("Mono"); }, 0, ""},
    };

    // Forgets what connecting may have written, so that the check after the loop sees only the
    // writes of the cases.
    sim().clearLog();
    for (const auto& test : cases) {
        // Without the reset a case could pass on the code that the case before it left, and the
        // last one, which expects 0, would fail.
        Infra::setLastError(0);
        EXPECT_FALSE(test.operation()) << test.textStart;
        EXPECT_EQ(getLastError(), test.code) << test.textStart;
        // Only the start is compared, because some messages go on with details that the table
        // leaves out.
        EXPECT_EQ(std::string(Infra::getErrMsg(test.code)).substr(0, test.textStart.size()), test.textStart);
    }
    EXPECT_EQ(number, 42);
    EXPECT_TRUE(sim().writes().empty());
}

TEST_F(ParameterNodeTest, AWriteThatTheCameraRefusesFails)
{
    // The value 1 lies within the feature's limits of -128 and 127, so it is the camera's refusal
    // that fails the write. The text read afterwards is still "0": the refused value has not
    // stayed behind in the cache.
    sim().define({.address = Sim::Reg::BlackLevel, .writable = false});
    EXPECT_FALSE(feature("BlackLevel").setIntValue(1));
    EXPECT_EQ(getLastError(), 8);
    EXPECT_EQ(textOf("BlackLevel"), "0");
}

TEST_F(ParameterNodeTest, AHeldGeometryRefusesItsFeaturesUntilReleasedOrTheStreamsClose)
{
    // The hold lasts as long as this pointer is kept. The argument says whether it belongs to a
    // grab that outlasts the camera's close: false here, true for the card further down.
    std::shared_ptr<void> hold = camera->impl().holdGeometry(false);
    sim().clearLog();
    for (const char* name : {"Width", "Height", "PixelFormat"})
        EXPECT_FALSE(feature(name).isWriteable()) << name;
    Infra::setLastError(0);
    EXPECT_FALSE(feature("Height").setIntValue(200));
    EXPECT_EQ(getLastError(), 0x10000004);
    // Refused as any feature that cannot be written now is.
    EXPECT_EQ(std::string(Infra::getErrMsg(0x10000004)), "param is unwriteable. paramName:[Height]");
    EXPECT_FALSE(feature("PixelFormat").setEnumValueBySymbol("Mono16"));
    EXPECT_TRUE(sim().writes().empty());
    EXPECT_TRUE(feature("ReverseX").setBoolValue(true)) << "what sets no frame's size stays free";

    hold.reset();
    EXPECT_TRUE(feature("Height").setIntValue(200));

    // A grab that its camera's close ended holds nothing once the camera is open again, even before it is cleared.
    hold = camera->impl().holdGeometry(false);
    // The pointer is still set when the camera is opened again, so it is the close, not a release,
    // that frees the features.
    ASSERT_TRUE(camera->disConnect() && open());
    EXPECT_TRUE(feature("Width").isWriteable());
    EXPECT_TRUE(feature("Width").setIntValue(160));
    // Read from the simulator, which shows that the write went through to the register and not
    // just into the cache.
    EXPECT_EQ(sim().peek(Sim::Reg::Width), 160u);

    // A grab of the card that the camera is behind goes on through the camera's close, and so does its hold.
    hold = camera->impl().holdGeometry(true);
    ASSERT_TRUE(camera->disConnect() && open());
    // The new hold was taken before the assignment let go of the old one, so this also shows that
    // releasing an outdated hold does not lift the one in force.
    EXPECT_FALSE(feature("Width").isWriteable());
    hold.reset();
    EXPECT_TRUE(feature("Width").isWriteable());
}

TEST_F(ParameterNodeTest, ListsOnlyTheEntriesThatCanBeChosen)
{
    CInternalParameterNode node = feature("Entry");
    Infra::TVector<FeatureTypes::SEnumEntry> entries;
    ASSERT_TRUE(node.getEnumEntry(entries));
    // Hidden is left out because it is invisible, Absent because it is not available. The size is
    // asserted because the entries are indexed next.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[0].symbol, "Plain");
    EXPECT_STREQ(entries[0].description, "The usual.");
    // The listed symbol is cut to 63 of its 70 characters.
    EXPECT_EQ(entries[1].symbol, std::string(63, 'L'));

    uint64_t value = 0;
    CString symbol;
    EXPECT_TRUE(node.getEnumValueBySymbol("Plain", value));
    EXPECT_TRUE(node.getEnumSymbolByValue(value, symbol));
    EXPECT_EQ(symbol, "Plain");
    EXPECT_FALSE(node.getEnumValueBySymbol("Absent", value));
    // Value 2 belongs to the invisible entry. The symbol still holds "Plain" from the lookup
    // above, so the return value alone tells the caller that nothing was found.
    EXPECT_FALSE(node.getEnumSymbolByValue(2, symbol)) << "the symbol of the last call is no answer";

    // Setting takes the full name of 70 characters, although the list shows a shorter one.
    EXPECT_TRUE(node.setEnumValueBySymbol(std::string(70, 'L')));
    EXPECT_TRUE(node.getEnumValue(value));
    EXPECT_EQ(value, 4u);
}

TEST_F(ParameterNodeTest, DescribesAFeature)
{
    const CInternalParameterNode table = feature("LUTValueAll");
    EXPECT_EQ(table.getType(), featureTypeRegister);
    EXPECT_EQ(table.getToolTip(), "The whole table.");
    EXPECT_EQ(table.getNameSpace(), FeatureTypes::nameSpaceStandard);
    EXPECT_EQ(table.getVisibility(), FeatureTypes::visibilityGuru);
    EXPECT_EQ(table.getCachingMode(), FeatureTypes::cacheNone);
    EXPECT_EQ(table.getRepresentation(), FeatureTypes::representUndefined);

    // The next three features all declare HexNumber, but GevSCDA is reported as an IP address and
    // PeerMAC as a MAC address, while GevSCPHostPort keeps what it declares. PeerIPCount has "IP"
    // in its name and still stays Linear.
    EXPECT_EQ(feature("GevSCDA").getRepresentation(), FeatureTypes::representIpV4Address);
    EXPECT_EQ(feature("PeerMAC").getRepresentation(), FeatureTypes::representMacAddress);
    EXPECT_EQ(feature("GevSCPHostPort").getRepresentation(), FeatureTypes::representHexNumber);
    EXPECT_EQ(feature("PeerIPCount").getRepresentation(), FeatureTypes::representLinear);

    int64_t maximum = 0;
    int64_t minimum = 0;
    double highest = 0;
    // Starts at -1 because the expected minimum is 0, which an untouched variable must not match.
    double lowest = -1;
    CString unit;
    EXPECT_TRUE(feature("BlackLevel").getIntMaxMin(maximum, minimum));
    // The maximum comes first, in the order of the call's arguments.
    EXPECT_EQ(std::pair(maximum, minimum), (std::pair<int64_t, int64_t>(127, -128)));
    EXPECT_TRUE(feature("Gain").getFloatMaxMin(highest, lowest));
    EXPECT_EQ(std::pair(highest, lowest), std::pair(24.0, 0.0));
    EXPECT_TRUE(feature("Gain").getUnit(unit));
    EXPECT_EQ(unit, "dB");

    uint64_t address = 0;
    EXPECT_TRUE(CParameterManager::getInstance()->getNode(camera, "Width")->getRegAddr(address));
    EXPECT_EQ(address, Sim::Reg::Width);

    // A node for an unknown name can still be asked: it answers with the unknown or undefined
    // values instead of failing.
    CInternalParameterNode missing = feature("Nonesuch");
    EXPECT_FALSE(missing.isValid());
    EXPECT_EQ(missing.getType(), featureTypeUnknown);
    EXPECT_EQ(missing.getVisibility(), FeatureTypes::visibilityUndefined);
    EXPECT_TRUE(missing.isDone()) << "a loop that waits for it must end";
}

TEST_F(ParameterNodeTest, LeadsToRelatedFeatures)
{
    CInternalParameterNode::NodeList nodes;
    EXPECT_TRUE(feature("Extras").getChildren(nodes));
    // A feature that is not available remains a child; one that is not implemented does not.
    EXPECT_EQ(namesOf(nodes), (Names{"Entry", "Unavailable"}));
    EXPECT_TRUE(feature("Entry").getChildren(nodes));
    EXPECT_TRUE(feature("Entry").getParent(nodes));
    // The same list is passed to each call, so finding Extras alone shows that earlier results are
    // replaced, not added to.
    EXPECT_EQ(namesOf(nodes), Names{"Extras"});

    Infra::TVector<CString> selectors;
    EXPECT_TRUE(feature("Gain").getSelectorsName(selectors));
    ASSERT_EQ(selectors.size(), 1u);
    EXPECT_EQ(selectors[0], "GainSelector");
}

TEST_F(ParameterNodeTest, NodesOfAFeatureShareTheirSettingUntilTheNextConnect)
{
    EXPECT_EQ(textOf("Width"), "320");
    sim().poke(Sim::Reg::Width, 100);
    // The register has changed but the cached 320 is still given, as nothing told the SDK of the
    // change.
    EXPECT_EQ(textOf("Width"), "320");
    // Set on one node and seen by the node that the next line asks for, so the setting belongs to
    // the feature and not to the object.
    feature("Width").setIgnoreCacheEnable(true);
    EXPECT_EQ(textOf("Width"), "100");

    ASSERT_TRUE(camera->disConnect() && open());
    // This read also fills the cache of the new connection. The last check depends on it: had the
    // setting survived, the 200 would show.
    EXPECT_EQ(textOf("Width"), "100");
    sim().poke(Sim::Reg::Width, 200);
    EXPECT_EQ(textOf("Width"), "100");
}

TEST_F(ParameterNodeTest, ANewUserNameShowsWithoutADiscovery)
{
    ASSERT_TRUE(feature("DeviceUserID").setStringValue("Left"));
    KRGenTL::CTLInfo info;
    // Asks the transport layer's device directly, with no discovery between the write and this
    // look at its record.
    camera->impl().getTLDevice().lock()->getInformation(info);
    EXPECT_EQ(info.value(KRGenTL::InfoKey::UserDefinedName), "Left");
}

} // namespace
