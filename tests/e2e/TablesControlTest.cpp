/*
 * Checks the control and node tables of a simulated GigE camera, whose getters return node structs
 * by value. The Getters list drives the main test: it tells which slot to call, which node type
 * comes back and which feature it stands for, and description() turns the same list into a camera
 * description with a separate register address for each feature. A write through a getter's node
 * can therefore be traced to its feature by the address in the camera's log. The remaining tests
 * cover null tables and bodies, lifetimes, rediscovery, user sets, text buffers and factories on
 * several threads.
 */
#include "e2e/TablesFixture.h"

#include <gmock/gmock.h>

#include <map>
#include <set>
#include <thread>
#include <vector>

using testing::HasSubstr;

namespace {

// The kind selects the XML written by description() as well as the node type and test value used
// by expectReaches(), so a new kind needs a case in both switches.
enum class Kind { Int, Double, Bool, Enum, Cmd, String };

/// A getter of a control table, by its slot number.
struct Getter {
    // Has to equal a name passed to make() in makeControls(), because the table is looked up by
    // this text and an unknown one throws.
    const char* control;
    // Position of the function pointer in the table. The call is made through a cast, so the
    // compiler can't notice a wrong slot or a kind that doesn't fit it.
    size_t slot;
    Kind kind;
    // Must be unique in the list, since it becomes a node name in the description and, with "Reg"
    // added, usually the name of its register too.
    const char* feature;
};

// A row's index also fixes its register address. Rows may be moved freely, because description()
// and the test both derive the address from the index. The kind follows the node type, not the
// sound of the name: GainRaw is a Double and SharpnessEnabled an Enum.
const Getter Getters[] = {
    {"Acquisition", 3, Kind::Int, "AcquisitionFrameCount"},
    {"Acquisition", 4, Kind::Double, "AcquisitionFrameRate"},
    {"Acquisition", 5, Kind::Bool, "AcquisitionFrameRateEnable"},
    {"Acquisition", 6, Kind::Enum, "AcquisitionMode"},
    {"Acquisition", 7, Kind::Enum, "ExposureAuto"},
    {"Acquisition", 8, Kind::Enum, "ExposureMode"},
    {"Acquisition", 9, Kind::Double, "ExposureTime"},
    {"Acquisition", 10, Kind::Enum, "TriggerActivation"},
    {"Acquisition", 11, Kind::Double, "TriggerDelay"},
    {"Acquisition", 12, Kind::Enum, "TriggerMode"},
    {"Acquisition", 13, Kind::Enum, "TriggerSelector"},
    {"Acquisition", 14, Kind::Enum, "TriggerSource"},
    {"Acquisition", 15, Kind::Cmd, "TriggerSoftware"},
    {"Analog", 3, Kind::Enum, "BlackLevelSelector"},
    {"Analog", 4, Kind::Enum, "BlackLevelAuto"},
    {"Analog", 5, Kind::Int, "BlackLevel"},
    {"Analog", 6, Kind::Enum, "GainAuto"},
    {"Analog", 7, Kind::Double, "GainRaw"},
    {"Analog", 8, Kind::Double, "Gamma"},
    {"Analog", 9, Kind::Enum, "BalanceRatioSelector"},
    {"Analog", 10, Kind::Enum, "BalanceWhiteAuto"},
    {"Analog", 11, Kind::Double, "BalanceRatio"},
    {"DigitalIO", 3, Kind::Enum, "LineSelector"},
    {"DigitalIO", 4, Kind::Double, "LineDebouncerTimeAbs"},
    {"DigitalIO", 5, Kind::Enum, "UserOutputSelector"},
    {"DigitalIO", 6, Kind::Bool, "UserOutputValue"},
    {"ImageFormat", 3, Kind::Int, "Height"},
    {"ImageFormat", 4, Kind::Int, "Width"},
    {"ImageFormat", 5, Kind::Int, "OffsetX"},
    {"ImageFormat", 6, Kind::Int, "OffsetY"},
    {"ImageFormat", 7, Kind::Enum, "PixelFormat"},
    {"ImageFormat", 8, Kind::Bool, "ReverseX"},
    {"ImageFormat", 9, Kind::Bool, "ReverseY"},
    {"ISP", 3, Kind::Int, "Brightness"},
    {"ISP", 4, Kind::Int, "Sharpness"},
    {"ISP", 5, Kind::Bool, "SharpnessAuto"},
    {"ISP", 6, Kind::Enum, "SharpnessEnabled"},
    {"ISP", 7, Kind::Int, "Contrast"},
    {"ISP", 8, Kind::Int, "Hue"},
    {"ISP", 9, Kind::Int, "Saturation"},
    {"Device", 3, Kind::String, "DeviceUserID"},
    {"TransportLayer", 3, Kind::Int, "GevSCPD"},
};

constexpr uint32_t FirstAddress = 0x60000000;

// Steps of 16 bytes keep the registers apart, as the longest one, the string, is 16 bytes long.
// Index 3 gives 0x60000030 and index 10 gives 0x600000A0.
uint32_t addressOf(size_t index)
{
    return FirstAddress + 0x10 * static_cast<uint32_t>(index);
}

// Builds the register that a feature refers to in its pValue, under the feature's name plus "Reg".
// The address is written in decimal, so 0x60000000 appears as 1610612736. NoCache matters here:
// values are not kept on the host, so each access goes to the camera.
std::string reg(const std::string& name, uint32_t address, int length, const std::string& kind = "IntReg")
{
    return "<" + kind + " Name=\"" + name + "Reg\"><Address>" + std::to_string(address) + "</Address><Length>" +
           std::to_string(length) +
           "</Length><AccessMode>RW</AccessMode><pPort>Device</pPort><Cachable>NoCache</Cachable>" +
           (kind == "StringReg" ? "" : "<Endianess>BigEndian</Endianess>") + "</" + kind + ">";
}

/// A description with every feature of the getters, each on registers of its own.
std::string description()
{
    // `features` collects the references for the Root category and `nodes` the definitions they
    // point to. The two are joined after the loop, since the category must be closed before the
    // nodes begin.
    std::string features, nodes;
    for (size_t i = 0; i < std::size(Getters); ++i) {
        const std::string name = Getters[i].feature;
        const std::string value = "<pValue>" + name + "Reg</pValue>";
        features += "<pFeature>" + name + "</pFeature>";
        switch (Getters[i].kind) {
        // The limits have to admit the 7 that expectReaches() writes, and those of the Float below
        // its 7.5, or setValue would be refused.
        case Kind::Int:
            nodes += "<Integer Name=\"" + name + "\">" + value + "<Min>0</Min><Max>100000</Max></Integer>" +
                     reg(name, addressOf(i), 4);
            break;
        // A length of 8 makes the FloatReg a double-precision value.
        case Kind::Double:
            nodes += "<Float Name=\"" + name + "\">" + value + "<Min>0</Min><Max>100000</Max></Float>" +
                     reg(name, addressOf(i), 8, "FloatReg");
            break;
        case Kind::Bool:
            nodes += "<Boolean Name=\"" + name + "\">" + value + "</Boolean>" + reg(name, addressOf(i), 4);
            break;
        // The entry "On" is needed because expectReaches() sets the enumeration by that symbol.
        case Kind::Enum:
            nodes += "<Enumeration Name=\"" + name + "\"><EnumEntry Name=\"Off\"><Value>0</Value></EnumEntry>" +
                     "<EnumEntry Name=\"On\"><Value>1</Value></EnumEntry>" + value + "</Enumeration>" +
                     reg(name, addressOf(i), 4);
            break;
        case Kind::Cmd:
            nodes += "<Command Name=\"" + name + "\">" + value + "<CommandValue>1</CommandValue></Command>" +
                     reg(name, addressOf(i), 4);
            break;
        // A StringReg is both feature and register, so the address stands in the feature's own
        // node and neither `value` nor reg() is used.
        case Kind::String:
            nodes += "<StringReg Name=\"" + name + "\"><Address>" + std::to_string(addressOf(i)) +
                     "</Address><Length>16</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>"
                     "<Cachable>NoCache</Cachable></StringReg>";
            break;
        }
    }
    // The Port node at the end has to be called Device, as the pPort of every register above names
    // it.
    return R"(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="ControlCam" VendorName="QXSDK" StandardNameSpace="GEV" SchemaMajorVersion="1"
  SchemaMinorVersion="1" SchemaSubMinorVersion="0" MajorVersion="1" MinorVersion="0" SubMinorVersion="0"
  ProductGuid="5c1d0a52-7b3e-4c61-9a0f-3e8d41b7c203" VersionGuid="a94e6f10-2d57-48bb-8c33-70f5d9e14603"
  xmlns="http://www.genicam.org/GenApi/Version_1_1">
<Category Name="Root" NameSpace="Standard">)" +
           features + "</Category>" + nodes + R"(<Port Name="Device" NameSpace="Standard"/></RegisterDescription>)";
}

template <class Node>
using GetterOf = Node (*)(void*);

class TablesControls : public TablesTest {
protected:
    // Makes the seven tables from one info struct and keeps each pointer twice: typed, for
    // release, and as void* under its control name, for the calls by slot.
    void makeControls()
    {
        GENICAM_ControlInfo info = {camera};
        const auto make = [&](const char* name, auto factory, auto*& table) {
            // A failed assertion leaves just this lambda, so the other factories still run. The
            // table is then absent from `controls`, and looking it up throws.
            ASSERT_EQ(factory(&info, &table), 0) << name;
            controls[name] = table;
        };
        make("Acquisition", &GENICAM_createAcquisitionControl, acquisition);
        make("Analog", &GENICAM_createAnalogControl, analog);
        make("DigitalIO", &GENICAM_createDigitalIOControl, digitalIO);
        make("ImageFormat", &GENICAM_createImageFormatControl, imageFormat);
        make("ISP", &GENICAM_createISPControl, isp);
        make("Device", &GENICAM_createDeviceControl, device);
        make("TransportLayer", &GENICAM_createTransportLayerControl, transportLayer);
    }

    /// Through the getter's node: whether it is valid, and takes a value that reaches the camera.
    template <class Node, class Write>
    void expectReaches(const Getter& getter, Write write)
    {
        void* control = controls.at(getter.control);
        // The slot is called with the table itself as argument, as a C caller would do, and the
        // node comes back by value.
        Node node = slot<GetterOf<Node>>(control, getter.slot)(control);
        // Has to be fatal: a getter that fails returns a struct of zeros, so the calls below would
        // go through null function pointers.
        ASSERT_NE(node.priv, nullptr);
        EXPECT_EQ(node.isValid(&node), 0);
        EXPECT_EQ(write(node), 0);
        // The caller owns the node that a getter returned and releases it, apart from the control.
        EXPECT_EQ(node.release(&node), 0);
    }

    // Picks the node type and a value for the kind. Bool is given 2, so the table has to accept a
    // number other than 0 and 1, and "seven" fits the 16 bytes of the string register.
    void expectReaches(const Getter& getter)
    {
        switch (getter.kind) {
        case Kind::Int:
            return expectReaches<GENICAM_IntNode>(getter, [](auto& node) { return node.setValue(&node, 7); });
        case Kind::Double:
            return expectReaches<GENICAM_DoubleNode>(getter, [](auto& node) { return node.setValue(&node, 7.5); });
        case Kind::Bool:
            return expectReaches<GENICAM_BoolNode>(getter, [](auto& node) { return node.setValue(&node, 2); });
        case Kind::Enum:
            return expectReaches<GENICAM_EnumNode>(getter,
                                                   [](auto& node) { return node.setValueBySymbol(&node, "On"); });
        case Kind::Cmd: return expectReaches<GENICAM_CmdNode>(getter, [](auto& node) { return node.execute(&node); });
        case Kind::String:
            return expectReaches<GENICAM_StringNode>(getter, [](auto& node) { return node.setValue(&node, "seven"); });
        }
    }

    // Goes through the typed members, because each table type has its own release signature. The
    // pointers are not cleared, neither here nor in `controls`, so no table may be used
    // afterwards.
    void releaseControls()
    {
        EXPECT_EQ(acquisition->release(acquisition), 0);
        EXPECT_EQ(analog->release(analog), 0);
        EXPECT_EQ(digitalIO->release(digitalIO), 0);
        EXPECT_EQ(imageFormat->release(imageFormat), 0);
        EXPECT_EQ(isp->release(isp), 0);
        EXPECT_EQ(device->release(device), 0);
        EXPECT_EQ(transportLayer->release(transportLayer), 0);
    }

    // Holds the same pointers as the typed members below and owns nothing.
    std::map<std::string, void*> controls;
    GENICAM_AcquisitionControl* acquisition = nullptr;
    GENICAM_AnalogControl* analog = nullptr;
    GENICAM_DigitalIOControl* digitalIO = nullptr;
    GENICAM_ImageFormatControl* imageFormat = nullptr;
    GENICAM_ISPControl* isp = nullptr;
    GENICAM_DeviceControl* device = nullptr;
    GENICAM_TransportLayerControl* transportLayer = nullptr;
};

} // namespace

TEST_F(TablesControls, EachGetterBySlotReachesItsOwnFeature)
{
    Sim::Camera& simulated = open({.description = description()});
    makeControls();
    for (size_t i = 0; i < std::size(Getters); ++i) {
        SCOPED_TRACE(Getters[i].feature);
        // Drops the writes made while opening the camera and by earlier rows, so that the log
        // holds this getter's writes alone.
        simulated.clearLog();
        expectReaches(Getters[i]);
        // A set ignores repeats: what counts is where the writes went, not how many there were.
        std::set<uint32_t> written;
        for (const Sim::Write& write : simulated.writes())
            written.insert(write.address);
        // Fails when nothing was written as well as when another register was touched. For
        // AcquisitionMode, row 3, the set must be just 0x60000030.
        EXPECT_EQ(written, std::set<uint32_t>{addressOf(i)});
    }
    releaseControls();
}

TEST_F(TablesControls, GettersOfAMissingTableOrBodyGiveZerosAndNodesOutliveTheirControl)
{
    open();
    makeControls();
    // A copy of the table keeps the function pointers while its body is set to null. The original
    // stays intact, so releaseControls() can still release it.
    GENICAM_AcquisitionControl noBody = *acquisition;
    noBody.priv = nullptr;
    const GENICAM_CmdNode none = noBody.triggerSoftware(&noBody);
    const GENICAM_CmdNode zeros = {};
    // Compares the whole struct, so every function pointer in the returned node has to be null,
    // not just priv.
    EXPECT_EQ(std::memcmp(&none, &zeros, sizeof none), 0);
    EXPECT_THAT(libraryLog(), HasSubstr(" triggerSoftware] pAcquisitionCtrlBody is null."));
    const GENICAM_IntNode fromNull = acquisition->acquisitionFrameCount(nullptr);
    EXPECT_EQ(fromNull.release, nullptr);

    GENICAM_ISPControl ispWithoutBody = *isp;
    ispWithoutBody.priv = nullptr;
    ispWithoutBody.hue(&ispWithoutBody);
    EXPECT_THAT(libraryLog(), HasSubstr("pISPControlBody is null."));

    // A feature that the camera lacks still gives a node, which says so; a node outlives its control.
    GENICAM_IntNode hue = isp->hue(isp);
    EXPECT_EQ(hue.isValid(&hue), -1);
    int64_t value = 0;
    EXPECT_EQ(hue.getValue(&hue, &value), -1);
    EXPECT_THAT(libraryLog(), HasSubstr("isValid fail."));
    GENICAM_IntNode width = imageFormat->width(imageFormat);
    GENICAM_IntNode second = imageFormat->width(imageFormat);
    // Two calls of one getter give two bodies, so each node needs a release of its own.
    EXPECT_NE(width.priv, second.priv);
    releaseControls();
    // The controls are already released here, and the node still reads the camera's width.
    EXPECT_EQ(width.getValue(&width, &value), 0);
    EXPECT_EQ(value, 320);
    for (GENICAM_IntNode* node : {&hue, &width, &second})
        EXPECT_EQ(node->release(node), 0);
}

TEST_F(TablesControls, AControlWorksOnAfterTwoRediscoveries)
{
    Sim::Camera& simulated = open();
    GENICAM_ImageFormatControlInfo info = {camera};
    GENICAM_ImageFormatControl* control = nullptr;
    ASSERT_EQ(GENICAM_createImageFormatControl(&info, &control), 0);
    // The control was made from the camera as it was before these two discoveries and must still
    // reach the device after them.
    discover();
    discover();
    simulated.clearLog();
    GENICAM_IntNode width = control->width(control);
    EXPECT_EQ(width.setValue(&width, 160), 0);
    // The log was cleared after the discoveries, and the vector has to match in full: exactly one
    // write of 160 to the Width register.
    EXPECT_EQ(simulated.writesTo(0x51000000), std::vector<uint32_t>{160});
    EXPECT_EQ(width.release(&width), 0);
    EXPECT_EQ(control->release(control), 0);
}

TEST_F(TablesControls, TheUserSetControlLoadsAndSavesSets)
{
    open();
    GENICAM_UserSetControlInfo info = {camera};
    GENICAM_UserSetControl* sets = nullptr;
    ASSERT_EQ(GENICAM_createUserSetControl(&info, &sets), 0);
    EXPECT_EQ(sets->isAvailable(sets), 0);
    EXPECT_EQ(sets->saveUserSet(sets, GENICAM_CONFIG_SET_USER_SET1), 0);
    EXPECT_EQ(sets->setCurrentUserSet(sets, GENICAM_CONFIG_SET_USER_SET1), 0);
    // This call returns the set itself and not a status, so a null table can't be reported as -1;
    // it answers 3 instead, as checked below.
    EXPECT_EQ(sets->getCurrentUserSet(sets), static_cast<uint32_t>(GENICAM_CONFIG_SET_USER_SET1));
    // A refused set number is followed by restoreDefault, which has to leave the default set as
    // the current one.
    EXPECT_EQ(sets->setCurrentUserSet(sets, 7), -1);
    EXPECT_EQ(sets->restoreDefault(sets), 0);
    EXPECT_EQ(sets->getCurrentUserSet(sets), static_cast<uint32_t>(GENICAM_CONFIG_SET_DEFAULT));
    EXPECT_EQ(sets->getCurrentUserSet(nullptr), 3u);
    EXPECT_EQ(sets->isAvailable(nullptr), -1);
    // The table now has two references, so both releases below are needed and both succeed.
    EXPECT_EQ(sets->addRef(sets), 0);
    EXPECT_EQ(sets->release(sets), 0);
    EXPECT_EQ(sets->release(sets), 0);
}

TEST_F(TablesControls, NodeTablesByNameCopyTextsOutExactly)
{
    open({.userName = "seven"});
    GENICAM_StringNodeInfo nameInfo = {camera, "DeviceUserID"};
    GENICAM_StringNode* name = nullptr;
    ASSERT_EQ(GENICAM_createStringNode(&nameInfo, &name), 0);
    // The filler shows how much is written: "seven" takes the first five characters, and the two x
    // after it prove that no terminator is added.
    char buffer[8] = "xxxxxxx";
    // Goes in as the room in the buffer and comes out as the length of the text. Five is just
    // enough, as no terminator is counted.
    uint32_t size = 5;
    ASSERT_EQ(name->getValue(name, buffer, &size), 0);
    EXPECT_EQ(std::string(buffer, 7), "sevenxx");
    EXPECT_EQ(size, 5u);
    // One byte too few for "seven": the call fails and leaves the size at 4, so the needed length
    // is not reported through it.
    size = 4;
    EXPECT_EQ(name->getValue(name, buffer, &size), -1);
    EXPECT_EQ(size, 4u);
    EXPECT_THAT(libraryLog(), HasSubstr("lenth is not enough. pMaxCnt = 4."));
    EXPECT_EQ(name->release(name), 0);

    GENICAM_EnumNodeInfo formatInfo = {camera, "PixelFormat"};
    GENICAM_EnumNode* format = nullptr;
    ASSERT_EQ(GENICAM_createEnumNode(&formatInfo, &format), 0);
    GENICAM_TextRow symbols[2];
    // In and out like the size above: room for two rows goes in, the number of symbols comes out.
    uint32_t symbolCount = 2;
    ASSERT_EQ(format->getEnumSymbolList(format, symbols, &symbolCount), 0);
    EXPECT_EQ(symbolCount, 2u);
    EXPECT_STREQ(symbols[0], "Mono8");
    uint64_t mono16 = 0;
    EXPECT_EQ(format->getValueBySymbol(format, "Mono16", &mono16), 0);
    EXPECT_EQ(mono16, 0x01100007u);
    EXPECT_EQ(format->setValue(format, mono16), 0);
    char symbol[16] = {};
    uint32_t symbolSize = sizeof symbol;
    EXPECT_EQ(format->getValueSymbol(format, symbol, &symbolSize), 0);
    // The string is built with the returned size, since the copied text carries no terminator of
    // its own.
    EXPECT_EQ(std::string(symbol, symbolSize), "Mono16");
    EXPECT_EQ(format->getEnumSymbolList(format, symbols, nullptr), -1);
    EXPECT_EQ(format->addRef(format), 0);
    EXPECT_EQ(format->release(format), 0);

    GENICAM_BoolNodeInfo missingInfo = {camera, "NoSuchFeature"};
    GENICAM_BoolNode* missing = nullptr;
    // Making a table for a feature that the camera lacks succeeds; isValid and getValue are what
    // report it.
    ASSERT_EQ(GENICAM_createBoolNode(&missingInfo, &missing), 0);
    EXPECT_EQ(missing->isValid(missing), -1);
    uint32_t on = 0;
    EXPECT_EQ(missing->getValue(missing, &on), -1);
    EXPECT_EQ(missing->getValue(missing, nullptr), -1);
    // The pointer is copied out first, because the table must not be read once it has been
    // released.
    const auto release = missing->release;
    EXPECT_EQ(release(missing), 0);
    EXPECT_EQ(release(nullptr), -1);
    EXPECT_THAT(libraryLog(), HasSubstr("release fail. thiz is null."));
}

TEST_F(TablesControls, FactoriesOnSeveralThreadsMakeTablesOfTheirOwn)
{
    open();
    // One vector for each thread, so the threads share the camera and the factory but no
    // container, and no lock is needed here.
    std::vector<GENICAM_DigitalIOControl*> made[2];
    std::vector<std::thread> threads;
    for (auto& tables : made) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                GENICAM_DigitalIOControlInfo info = {camera};
                GENICAM_DigitalIOControl* table = nullptr;
                // An early return leaves the vector short, which the size check of 20 reports
                // after the join.
                if (GENICAM_createDigitalIOControl(&info, &table) != 0)
                    return;
                tables.push_back(table);
                // Calls a getter and releases its node while the other thread may be doing the
                // same.
                GENICAM_BoolNode value = table->userOutputValue(table);
                value.release(&value);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<void*> bodies;
    for (auto& tables : made) {
        EXPECT_EQ(tables.size(), 20u);
        for (GENICAM_DigitalIOControl* table : tables) {
            // All tables stay alive until both threads have ended, so no address can turn up twice
            // through reuse. Two threads with 20 tables each must give 40 different bodies.
            bodies.insert(table->priv);
            EXPECT_EQ(table->release(table), 0);
        }
    }
    EXPECT_EQ(bodies.size(), 40u);
}
