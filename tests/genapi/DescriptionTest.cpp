/*
 * Feeds device descriptions to a node map, as plain XML and as a zip archive, and checks what
 * comes out: the nodes found, the fault raised, or the metadata and relations between nodes. The
 * XML is put together by the fixture's string helpers, and zipped() packs it where an archive is
 * needed. Faults are matched by a part of their text, and the log of the fixture's port shows
 * whether a refused access got as far as the device. A map takes one successful load, so a fresh
 * CNodeMapRef has to precede each further one.
 */
#include "Fixture.h"
#include "support/Environment.h"

#include <zip.h>

using namespace GenApi;

namespace {

using Description = NodeMapTest;

// Goes through a file in the working directory, which each call truncates and fills anew, so two
// calls must not run at the same time in one directory.
std::string zipped(const std::vector<std::pair<const char*, std::string>>& files)
{
    zip_t* archive = zip_open("description.zip", ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    for (const auto& [name, content] : files) {
        // The source refers to the bytes of `content` without copying them (the last argument 0
        // also leaves their ownership here). They are read as late as zip_close, so `files` has to
        // outlive that call.
        const auto index =
            zip_file_add(archive, name, zip_source_buffer(archive, content.data(), content.size(), 0), 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
    // The archive is written only here. Reading the file any earlier would not find the entries.
    zip_close(archive);
    return readFile("description.zip");
}

// Keeps the order of the nodes, so comparisons with the result also check the order in which the
// map hands them out.
Log namesOf(const node_vector& nodes)
{
    Log names;
    for (const INode* each : nodes)
        names.push_back(each->GetName());
    return names;
}

TEST_F(Description, IsReadAsDevicesServeIt)
{
    // Gathers what a parser may stumble over: a byte order mark, comments inside values, unknown
    // elements, nested groups, blanks around a name, and a formula split by entities and CDATA. Y
    // is -0x1f = -31, so V < 0 && V > -99 holds and X gives 7. A formula cut short at the CDATA or
    // the comment, or the 0 from the Extension, would not give that.
    const std::string xml = "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><!-- c -->" + description(R"(
        <Extension><Integer Name="Hidden"><Value>1</Value></Integer></Extension>
        <Novelty Name="Future"/>
        <Group Comment="a"><Group Comment="b">
          <IntSwissKnife Name="X">
            <Extension><Formula>0</Formula></Extension><Novelty>?</Novelty>
            <pVariable Name="V">
              Y
            </pVariable>
            <Formula>(V &lt; 0 &amp;&amp; V <![CDATA[>]]> -99) <!-- c --> ? 7 : 8</Formula>
          </IntSwissKnife>
        </Group></Group>
        <Integer Name="Y"><Value><!-- c --> -0x1f </Value></Integer>)");
    // The description is the second entry, so taking the first one blindly would yield "?".
    const std::string archive = zipped({{"readme.txt", "?"}, {"camera.xml", xml}});

    // Bytes after the end of the document or archive have to be ignored: none, three NULs, or
    // 100000 bytes of 0xFF.
    for (const std::string& padding : {std::string(), std::string(3, '\0'), std::string(100000, '\xFF')}) {
        for (const bool zip : {false, true}) {
            const std::string bytes = (zip ? archive : xml) + padding;
            // Without a new map the second round would fail with "Node map already created", as
            // the last check of this test shows.
            map = CNodeMapRef();
            zip ? map._LoadXMLFromZIPData(bytes.data(), bytes.size()) : map._LoadXMLFromString(bytes);
            node_vector nodes;
            map._GetNodes(nodes);
            // "Hidden" and "Future" are absent, since what is inside an Extension or an unknown
            // element makes no node. "Device" comes last because description() appends it.
            EXPECT_EQ(namesOf(nodes), (Log{"X", "Y", "Device"}));
            EXPECT_EQ(integer("X").GetValue(), 7);
        }
    }
    // The map still holds the description of the last round, so even a valid second load is
    // refused.
    EXPECT_FAULT(map._LoadXMLFromString(xml), "Node map already created");
}

TEST_F(Description, AnUnusableFileLoadsNothing)
{
    std::string groups;
    for (int i = 0; i < 100; ++i)
        groups = "<Group>" + groups + "</Group>";
    std::string entries;
    std::string invalidators;
    // If each of the 3000 entries took over the 3000 invalidators of its register, that would be
    // nine million names of 1000 characters from a few megabytes of XML. The load has to stop
    // before that.
    for (int i = 0; i < 3000; ++i) {
        entries += "<StructEntry Name='E'/>";
        invalidators += "<pInvalidator>" + std::string(1000, 'n') + "</pInvalidator>";
    }
    // All the loads below go to the same map. Each reports its own fault and not "Node map already
    // created", so a failed load leaves the map ready for another.
    EXPECT_FAULT(map._LoadXMLFromString(""), "Broken XML");
    EXPECT_FAULT(map._LoadXMLFromString(description("<Integer>")), "Broken XML");
    EXPECT_FAULT(map._LoadXMLFromString("<html/>"), "RegisterDescription");
    EXPECT_FAULT(map._LoadXMLFromString("<RegisterDescription SchemaMajorVersion='2'/>"), "schema version");
    EXPECT_FAULT(map._LoadXMLFromString(description(groups)), "nested too deeply");
    EXPECT_FAULT(map._LoadXMLFromString(description(named("StructReg", "", invalidators + entries))), "too many");

    const auto loadZip = [&](const std::string& bytes) { map._LoadXMLFromZIPData(bytes.data(), bytes.size()); };
    std::string archive = zipped({{"a.xml", description(entries)}});
    // The first cut damages the directory at the end of the archive, the second removes the local
    // header at its start. Both need the intact archive, so they come before the byte in the
    // middle is changed.
    EXPECT_FAULT(loadZip(archive.substr(0, archive.size() - 5)), "Broken zip");
    EXPECT_FAULT(loadZip(archive.substr(40)), "Broken zip");
    archive[archive.size() / 2] ^= 0x55;
    EXPECT_FAULT(loadZip(archive), "Broken zip");
    // 33 << 20 is 33 MiB of blanks, which deflate to a small archive. The limit therefore has to
    // apply to the unpacked size, as the size of the archive gives no hint.
    EXPECT_FAULT(loadZip(zipped({{"bomb.xml", std::string(33 << 20, ' ')}})), "too large");

    // After all those failures the map must still behave as one that was never loaded: no nodes,
    // no port to connect, and no event adapter to be built on it.
    EXPECT_FALSE(map.isLoaded());
    EXPECT_FALSE(map._Connect(&port));
    EXPECT_EQ(map._GetNode("Device"), nullptr);
    EXPECT_THROW(CEventAdapterGEV{map}, GenericException);
}

TEST_F(Description, AFaultyNodeNamesItsFaultAndSparesTheOthers)
{
    // N60 adds N59 to itself, N59 adds N58 to itself, and so on down to N0. Evaluating each
    // variable afresh would take 2^60 reads of N0, although there is no cycle, so a check for
    // cycles alone does not stop it.
    std::string doubling = node("Integer", "X", "pValue=N60") + node("Integer", "N0", "Value=0");
    for (int i = 1; i <= 60; ++i) {
        const std::string below = "N" + std::to_string(i - 1);
        doubling += node("IntSwissKnife", "N" + std::to_string(i), "Formula=A+B",
                         named("pVariable", "A", below) + named("pVariable", "B", below));
    }
    // Each case defines an "X" that cannot give a value, and a part of the fault expected from it.
    // "Root" and "Good" are added by the loop: pValue=Root thus leads to a category, which has no
    // number, and pPort=Good to an integer that is no port. Bit=32 is just past the bits 0 to 31
    // of a 4-byte register.
    const std::pair<std::string, const char*> cases[] = {
        {node("Integer", "X", "pValue=Nowhere"), "'Nowhere': it is referred to, but does not exist"},
        {node("Integer", "X", "Value=1 pIsAvailable=Nowhere"), "Nowhere"},
        {node("Integer", "X", "Value=1x"), "'1x' is no valid Value"},
        {node("Integer", "X", ""), "Value is missing"},
        {node("Integer", "X", "pValue=Root"), "no numeric value"},
        {node("Integer", "X", "pValue=Y") + node("Integer", "Y", "pValue=X"), "cycle"},
        {node("IntSwissKnife", "X", "Formula=A", named("Expression", "A", "A+1")), "cycle"},
        {reg("IntReg", "X", "pAddress=X"), "cycle"},
        {reg("IntReg", "X", "Address=0 pPort=Good"), "port 'Good'"},
        {reg("IntReg", "X", "Address=0 Length=9"), "Length of 9"},
        {reg("MaskedIntReg", "X", "Address=0 Bit=32"), "outside the register"},
        {doubling, "too many steps"},
    };
    for (const auto& each : cases) {
        // The intact nodes also have bad references: Root lists itself and a missing node, and
        // Good has a missing invalidator and selects the faulty X. Loading still has to succeed,
        // and Good has to work.
        load(node("Category", "Root", "pFeature=X pFeature=Nowhere pFeature=Good pFeature=Root") + each.first +
             node("Integer", "Good", "Value=5 pInvalidator=Nowhere pSelected=X"));
        EXPECT_FAULT(integer("X").GetValue(), each.second);
        integer("Good").SetValue(6);
        EXPECT_EQ(integer("Good").GetValue(), 6);
        EXPECT_TRUE(get("Good").IsFeature());
    }

    // One length is far beyond any real register, the other is negative. Entry "Bad" has no Value
    // at all.
    load(reg("StringReg", "S", "Address=0 Length=0x7FFFFFFFFFFF") + reg("Register", "R", "Address=0 Length=-1") +
         node("Enumeration", "E", "Value=1", node("EnumEntry", "Bad", "") + node("EnumEntry", "Good", "Value=2")));
    EXPECT_FAULT(get<IString>("S").GetValue(), "Length");
    EXPECT_FAULT(get<IRegister>("R").GetLength(), "Length");
    get<IEnumeration>("E").SetIntValue(2);
    // Were the missing Value of "Bad" taken as 0, this write would be accepted.
    EXPECT_THROW(get<IEnumeration>("E").SetIntValue(0), OutOfRangeException);
    // The lengths are refused before the port is asked for anything, and E keeps its value in the
    // map itself.
    EXPECT_EQ(port.takeLog(), Log{});
}

TEST_F(Description, GivesMetadataAndRelations)
{
    // The three entries cover the ways to a symbolic name: the plain name "On", the name with the
    // prefix "EnumEntry_Mode_", and Symbolic=Auto, which replaces "Entry3". Gain refers to Reg
    // twice, by pValue and by pMax.
    load(node("Category", "Root", "pFeature=Sub") + node("Category", "Sub", "pFeature=Mode pFeature=Gain") +
         node("Enumeration", "Mode", "Value=1 pSelected=Gain",
              node("EnumEntry", "On", "Value=1") + node("EnumEntry", "EnumEntry_Mode_Off", "Value=0") +
                  node("EnumEntry", "Entry3", "Value=2 Symbolic=Auto")) +
         R"(<Float Name="Gain" NameSpace="Standard"><ToolTip>Tip</ToolTip><Description>A &amp; B</Description>
              <DisplayName>The gain</DisplayName><Visibility>Invisible</Visibility><Streamable>Yes</Streamable>
              <pValue>Reg</pValue><pMax>Reg</pMax></Float>)" +
         reg("FloatReg", "Reg", "Address=0x10 Address=4 Unit=dB Representation=Logarithmic"));

    const INode& gain = get("Gain");
    EXPECT_EQ((Log{gain.GetToolTip(), gain.GetDescription(), gain.GetDisplayName()}),
              (Log{"Tip", "A & B", "The gain"}));
    EXPECT_EQ(std::tuple(gain.GetNameSpace(), gain.GetVisibility(), gain.IsStreamable(), gain.IsFeature()),
              std::tuple(Standard, Invisible, true, true));
    // Gain has neither Unit nor Representation of its own, so both come from Reg, which its pValue
    // names.
    EXPECT_EQ(real("Gain").GetUnit(), "dB");
    EXPECT_EQ(real("Gain").GetRepresentation(), Logarithmic);

    // Reg states none of these properties, so the values below are the defaults, with the name
    // standing in for the display name.
    const INode& plain = get("Reg");
    EXPECT_EQ(plain.GetDisplayName(), "Reg");
    EXPECT_EQ(std::tuple(plain.GetNameSpace(), plain.GetVisibility(), plain.IsStreamable(), plain.IsFeature()),
              std::tuple(Custom, Beginner, false, false));
    std::string value;
    std::string attribute;
    // A property that the node lacks gives false. One that occurs several times gives its values
    // joined by tabs, with numbers in decimal: 0x10 and 4 become "16\t4".
    EXPECT_FALSE(plain.GetProperty("pValue", value, attribute));
    EXPECT_TRUE(plain.GetProperty("Address", value, attribute));
    EXPECT_EQ(value, "16\t4");

    // The vector is reused without being cleared, so each call has to replace what the previous
    // one left in it.
    node_vector nodes;
    plain.GetParents(nodes);
    // One entry in spite of two references.
    EXPECT_EQ(namesOf(nodes), Log{"Gain"});
    gain.GetParents(nodes);
    // Mode selects Gain but is no parent of it. Selection is reported by GetSelectingFeatures
    // alone.
    EXPECT_EQ(namesOf(nodes), Log{"Sub"});
    gain.GetSelectingFeatures(nodes);
    EXPECT_EQ(namesOf(nodes), Log{"Mode"});
    get<ICategory>("Sub").GetFeatures(nodes);
    EXPECT_EQ(namesOf(nodes), (Log{"Mode", "Gain"}));
    get<IEnumeration>("Mode").GetEntries(nodes);
    EXPECT_EQ(namesOf(nodes), (Log{"EnumEntry_Mode_On", "EnumEntry_Mode_Off", "EnumEntry_Mode_Auto"}));
    EXPECT_EQ(get<IEnumEntry>("EnumEntry_Mode_Off").GetSymbolic(), "Off");
}

} // namespace
