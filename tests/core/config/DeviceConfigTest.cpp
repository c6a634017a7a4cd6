/*
 * Tests saving a camera's settings to an XML file and loading them back, against a simulated
 * camera whose registers can be read and changed directly. A test connects, puts known values into
 * the registers, saves or loads through the camera or through `ConfigWriter` and `ConfigReader`,
 * and then compares registers, logged writes, result codes, file text or the names of features
 * that failed. The tests share one file name, and the log of writes has to be cleared before an
 * action whose writes are counted. Helpers that touch the simulator or the camera need a
 * connection first.
 */
#include "core/CameraFixture.h"
#include "core/camera/CameraImpl.h"
#include "core/config/ConfigReader.h"
#include "core/config/ConfigWriter.h"
#include "core/config/FeatureText.h"
#include "core/config/XmlText.h"
#include "genapi/GenApi.h"
#include "log/Log.h"
#include "support/Environment.h"

#include <sys/resource.h>
#include <tinyxml.h>

#include <bit>
#include <clocale>
#include <csignal>
#include <filesystem>
#include <sstream>

using namespace Korva;
using namespace Korva::GenICam;
namespace Reg = Sim::Reg;
namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;
using Values = std::vector<uint32_t>;

// The path is relative, so tests that run in the same directory overwrite each other's file, and
// one may find what another left.
constexpr char File[] = "camera.xml";

// The least that a load accepts: a model name and a `Property` element. The default model is that
// of the simulated camera, as a file for another model is refused before anything is written.
std::string fileOf(const std::string& properties, const std::string& model = "SimCam")
{
    return "<device><DeviceInfo><DeviceModelName>" + model + "</DeviceModelName></DeviceInfo><Property>" + properties +
           "</Property></device>";
}

/// A feature of that kind in the n-th spare register.
std::string spareNode(const std::string& kind, const std::string& name, int n, const std::string& content = "")
{
    const std::string entries = R"(<EnumEntry Name="Off"><Value>0</Value></EnumEntry>)"
                                R"(<EnumEntry Name="On"><Value>1</Value></EnumEntry>)";
    // The feature and its register are two nodes joined by `pValue`: "Step" gets its value from
    // "StepReg". `n` counts words of four bytes, so 2 means `Spare + 8`, and two features given
    // the same `n` share a register. `NoCache` makes reads go to the device, so a value poked into
    // the simulator is seen at once. `content` ends up inside the feature, not the register.
    return "<" + kind + " Name=\"" + name + "\">" + (kind == "Enumeration" ? entries : "") + "<pValue>" + name +
           "Reg</pValue>" + content + "</" + kind + "><IntReg Name=\"" + name + "Reg\"><Address>" +
           std::to_string(Reg::Spare + 4 * n) +
           "</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>"
           "<Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess></IntReg>";
}

class DeviceConfigTest : public CameraFixture {
protected:
    // The block has 64 bytes, so `n` of `spareNode` may run from 0 to 15.
    void connectWithSpares(Sim::CameraConfig config)
    {
        connect(std::move(config));
        sim().define({.address = Reg::Spare, .size = 64});
    }

    /// Changes the camera behind the library's back.
    void whileClosed(const std::function<void()>& change)
    {
        // A failed ASSERT leaves only this function: the change is then not made, but the calling
        // test goes on. The log is cleared last, so that what the change and the reopening wrote
        // is not counted as the test's own.
        ASSERT_TRUE(camera->disConnect());
        change();
        ASSERT_TRUE(open());
        sim().clearLog();
    }

    /// Gives every setting, selector and set a value that depends on `n`, from 0 to 2.
    void configure(uint32_t n, uint32_t sequencerMode, uint32_t configurationMode = 0)
    {
        whileClosed([&] {
            Sim::Camera& device = sim();
            device.poke(Reg::SequencerConfigurationMode, 1);
            // Runs one round more than there are sets. The last round is not stored, so the live
            // registers end up different from the set that was stored just before.
            for (uint32_t set = 0; set <= Reg::SequencerSetCount; ++set) {
                // Sizes and offsets that do not fit those of another set.
                const uint32_t i = n * 4 + set;
                // An even `i` gives a narrow image at a large offset, an odd one a wide image at a
                // small offset: 4 gives width 116 at 2008, 5 gives width 2020 at 10. Mixing the
                // two, width 2020 at 2008, would reach to 4028, so going from set to set tests the
                // order in which size and offset are written.
                device.poke(Reg::Width, i % 2 ? 2000 + 4 * i : 100 + 4 * i);
                device.poke(Reg::OffsetX, i % 2 ? 2 * i : 2000 + 2 * i);
                device.poke(Reg::Height, 1000 - 50 * i);
                device.poke(Reg::OffsetY, 1000 + 50 * i);
                // Halves and quarters are exact in binary and short in decimal, so the way through
                // text can bring back the very same bits.
                device.poke(Reg::ExposureTime, Sim::Writer().u64(std::bit_cast<uint64_t>(100.5 + i)).take());
                // `i` is unsigned and wraps: 4 becomes 0xFFFFFFFC, which is -4 as a signed number.
                device.poke(Reg::BlackLevel, -i);
                for (uint32_t colour = 0; colour < 3; ++colour)
                    device.poke(Reg::BalanceRatio + 4 * colour, std::bit_cast<uint32_t>(i + colour / 4.0f));
                if (set < Reg::SequencerSetCount) {
                    device.poke(Reg::SequencerSetSelector, set);
                    device.write(Reg::SequencerSetSave, 1);
                }
            }
            for (uint32_t i = 0; i < 4; ++i)
                device.poke(Reg::GainRaw + 4 * i, 10 * n + i);
            // These take only 0 or 1 here. Configurations 1 and 2 therefore differ in them, while
            // 0 and 2 do not.
            for (const uint32_t address : {Reg::TriggerMode, Reg::LineInverter + 4, Reg::ChunkEnable + 8,
                                           Reg::TriggerSelector, Reg::LineSelector, Reg::TestPattern})
                device.poke(address, n % 2);
            for (const uint32_t address : {Reg::GainSelector, Reg::ChunkSelector, Reg::SequencerSetSelector,
                                           Reg::BalanceRatioSelector, Reg::TriggerSource + 4, Reg::AcquisitionMode})
                device.poke(address, n);
            // Needs more than 32 bits and a sign: for `n` = 1 it is 0xFFFFFFFE00000000, whose
            // lower half is 0, so a value cut to 32 bits would be noticed.
            device.poke(Reg::TimerDurationRaw, Sim::Writer().u64(-0x100000000ll * (n + 1)).take());
            // Angle brackets have to be escaped in XML, and the leading and the double space are
            // lost if white space is trimmed or collapsed on the way.
            device.pokeText(Reg::UserName, " <line>  " + std::to_string(n));
            // Both modes get their final values last, because the sets above are stored with the
            // configuration mode on.
            device.poke(Reg::SequencerMode, sequencerMode);
            device.poke(Reg::SequencerConfigurationMode, configurationMode);
        });
    }

    /// By address, so that a difference can be read.
    std::map<uint32_t, uint32_t> registers()
    {
        constexpr uint32_t SetsEnd = Reg::SequencerSets + Reg::SequencerSetCount * Reg::SequencerSetSize;
        std::map<uint32_t, uint32_t> values;
        // The ranges exclude their end. The first element has to spell out `std::pair`, as the
        // type of the list is deduced from it and the plain braces are converted to it.
        for (const auto& [first, end] : {std::pair(Reg::UserName, Reg::UserName + 16),
                                         {Reg::Settings, Reg::SensorWidth},
                                         {Reg::SequencerMode, SetsEnd}}) {
            for (uint32_t address = first; address < end; address += 4)
                values[address] = sim().peek(address);
        }
        return values;
    }

    // `expected` has to come from `registers()`, since `at` throws for an address that is not in
    // it.
    void expectRegisters(const std::map<uint32_t, uint32_t>& expected)
    {
        for (const auto& [address, value] : registers())
            EXPECT_EQ(value, expected.at(address)) << std::hex << address;
    }

    // Loads the file as it is on disk and replaces `failed` with the names reported this time. It
    // does not clear the log, so earlier writes still count.
    int load()
    {
        Infra::TVector<Infra::CString> names;
        const int result = camera->loadDeviceCfg(File, names);
        failed.clear();
        for (const Infra::CString& name : names)
            failed.push_back(name.str());
        return result;
    }

    // Clears the log just before loading, so that it afterwards holds the writes of this load
    // alone.
    int load(const std::string& content)
    {
        writeFile(File, content);
        sim().clearLog();
        return load();
    }

    /// The saved file, without its indentation.
    std::string save()
    {
        // A failed save is reported but does not stop the test, so the text returned may then be
        // that of an earlier save.
        EXPECT_EQ(camera->saveDeviceCfg(File), 0);
        return condensed(readFile(File));
    }

    /// Gives the features below the category other values, as far as the description allows, but not those of the link.
    void scramble(size_t n, const char* category = "Root")
    {
        CInternalParameterNode::NodeList members;
        feature(category).getChildren(members);
        for (const auto& node : members) {
            const std::string name = node->getName().str();
            // Whether a feature can be written is asked when its turn comes, so a value set
            // earlier in the same round may have locked or unlocked it.
            if (node->getType() == featureTypeCategory)
                scramble(n, name.c_str());
            else if (isWriteable(*node) && node->getVisibility() <= FeatureTypes::visibilityGuru &&
                     !name.starts_with("Gev"))
                scramble(n, *node);
        }
    }

    // Picks the value by `n`: of two entries, 2 gives the first again; an integer from 0 to 6 in
    // steps of 4 gets 4 for 1, and 6 for 2 because 8 is cut to the maximum. Results of the setters
    // are ignored, as a camera may refuse a value. Floats, strings and commands are left alone.
    static void scramble(size_t n, CInternalParameterNode& node)
    {
        Infra::TVector<FeatureTypes::SEnumEntry> entries;
        int64_t maximum = 0, minimum = 0, step = 0;
        if (node.getType() == featureTypeBool)
            node.setBoolValue(n % 2);
        else if (node.getType() == featureTypeEnum && node.getEnumEntry(entries) && entries.size() > 0)
            node.setEnumValue(entries[n % entries.size()].value);
        else if (node.getType() == featureTypeInt && node.getIntMaxMin(maximum, minimum) && node.getIntIncrement(step))
            node.setIntValue(std::min<int64_t>(minimum + n * step, maximum));
    }

    Names failed;
};

// Returns the whole text with the failure, as a plain true or false would not show what was saved
// instead.
testing::AssertionResult has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos ? testing::AssertionSuccess()
                                                : testing::AssertionFailure() << part << " is not in " << text;
}

TEST_F(DeviceConfigTest, RestoresEveryRegisterSelectorAndSequencerSet)
{
    connect({.sequencer = true});
    configure(1, 1);
    const auto saved = registers();
    save();
    // The sequencer was running when the file was saved, and its mode is among the registers
    // compared, so the save must also have set it running again.
    expectRegisters(saved);

    // The load starts from an idle, a running and a configuring sequencer. Each must end in the
    // saved state, which differs from configuration 2 in the sets as well as in the live settings.
    for (const auto& [running, configuring] : {std::pair(0, 0), {1, 0}, {0, 1}}) {
        configure(2, running, configuring);
        EXPECT_EQ(load(), 0);
        EXPECT_EQ(failed, Names());
        expectRegisters(saved);
    }
}

TEST_F(DeviceConfigTest, SavingChangesNothingWhileTheSequencerIsOff)
{
    connect({.sequencer = true});
    for (const uint32_t configuring : {0, 1}) {
        configure(1, 0, configuring);
        const auto before = registers();
        // The group holds the selector and nothing else: with the sequencer off, the contents of
        // the sets are not saved. The selector is 1 because `configure` was given 1.
        EXPECT_TRUE(has(save(), "<selectingname> <SequencerFPGASetSelector>1</SequencerFPGASetSelector> </sel"));
        expectRegisters(before);
        EXPECT_EQ(sim().writesTo(Reg::SequencerConfigurationMode), Values());
    }
}

TEST_F(DeviceConfigTest, WritesTheFormatThatOtherReadersExpect)
{
    // "Hidden" shares its register with "Step" but is invisible, "Width" is listed a second time,
    // and "Extras" has no node here. The end of the file checked below shows that none of them
    // adds an element there.
    connectWithSpares({
        .extraNodes = spareNode("Integer", "GevSCDA", 0) + spareNode("Integer", "Step", 1) +
                      spareNode("Integer", "Hidden", 1, "<Visibility>Invisible</Visibility>") +
                      spareNode("Integer", "SequencerSetSelector", 2,
                                "<Min>0</Min><Max>4</Max><Inc>2</Inc><pSelected>Step</pSelected>"),
        .extraFeatures = {"GevSCDA", "Hidden", "SequencerSetSelector", "Step", "Width", "Extras"},
    });
    sim().poke(Reg::Spare + 8, 2);
    const std::string text = save();

    // Compares the raw file, because `save` returns text without the indentation that is checked
    // here.
    EXPECT_TRUE(readFile(File).starts_with(R"(<?xml version="1.0" encoding="UTF-8" ?>
<device>
    <DeviceInfo>
        <DeviceKey>QXSDK:SIM0001</DeviceKey>
        <DeviceModelName>SimCam</DeviceModelName>
        <DeviceVersion>1.0.0</DeviceVersion>
        <ip>192.168.10.2</ip>
        <mac>02:51:58:00:00:01</mac>
        <subnet_mask>255.255.255.0</subnet_mask>
        <default_gateway>0.0.0.0</default_gateway>
    </DeviceInfo>
    <Property>
        <DeviceLinkThroughputLimit>)"))
        << text;
    EXPECT_TRUE(has(text, "<PixelFormat>17301505</PixelFormat>"));
    EXPECT_TRUE(has(text, "<AcquisitionFrameRateEnable>1</AcquisitionFrameRateEnable>"));
    EXPECT_TRUE(has(text, "<selectingname> <TriggerSelector>0</TriggerSelector> <TriggerMode>0</TriggerMode> "
                          "<TriggerSource>0</TriggerSource> </selectingname> <ExposureTime>10000.00000</"));
    EXPECT_TRUE(has(text, "<LUTIndex>0</LUTIndex> <LUTValue>0</LUTValue> <sel"));

    // The selector allows 0, 2 and 4 and stands at 2. The other values are visited first and the
    // current one last, so the selector ends where it began without a further write. "Step"
    // appears only inside the groups.
    std::string end = "</GevSCPD> ";
    for (const std::string set : {"0", "4", "2"})
        end +=
            "<selectingname> <SequencerSetSelector>" + set + "</SequencerSetSelector> <Step>0</Step> </selectingname> ";
    EXPECT_TRUE(has(text, end + "</Property>"));
    EXPECT_EQ(sim().writesTo(Reg::Spare + 8), (Values{0, 4, 2}));
}

TEST_F(DeviceConfigTest, SurvivesSelectorsThatSelectEachOther)
{
    connectWithSpares({.extraNodes = spareNode("Enumeration", "A", 0, "<pSelected>B</pSelected>") +
                                     spareNode("Enumeration", "B", 1, "<pSelected>A</pSelected>"),
                       .extraFeatures = {"A", "B"}});
    // Following the selection from A to B and back would never end. The group of B has to close
    // without A in it.
    EXPECT_TRUE(has(save(), "<A>1</A> <selectingname> <B>1</B> </selectingname>"));
}

TEST_F(DeviceConfigTest, SpellsNumbersTheSameUnderADecimalComma)
{
    if (runCommand("localedef -i de_DE -f ISO-8859-1 ./comma").status != 0)
        GTEST_SKIP() << "the sources of the locales are not installed";
    // `setlocale` looks for the locale that was just built in the current directory only because
    // of this variable.
    setenv("LOCPATH", fs::current_path().c_str(), 1);
    ASSERT_TRUE(std::setlocale(LC_ALL, "comma"));

    connect();
    EXPECT_EQ(load(fileOf("<ExposureTime>12.5</ExposureTime>")), 0);
    EXPECT_TRUE(has(save(), "<ExposureTime>12.50000</ExposureTime>"));
    // The locale belongs to the whole process, so later tests would otherwise run with the decimal
    // comma.
    std::setlocale(LC_ALL, "C");
}

TEST_F(DeviceConfigTest, ARefusedFileWritesNothing)
{
    connect({.sequencer = true});
    configure(1, 1);
    save();
    const std::string own = readFile(File);
    std::string otherModel = own;
    // The first match is the model name, as the key before it is in capitals. Only the case
    // changes, and that is enough for a refusal.
    otherModel.replace(own.find("SimCam"), 6, "simcam");

    // A model that differs or is empty gives 257. XML that is well formed but lacks the
    // properties, or the model name in its place, gives 256. Text that is cut off or empty gives
    // 0x10000007.
    const std::pair<std::string, int> cases[] = {
        {otherModel, 257},
        {fileOf("<Width>64</Width>", "Other"), 257},
        {fileOf("<Width>64</Width>", ""), 257},
        {"<device><Property/></device>", 256},
        {"<DeviceInfo><DeviceModelName>SimCam</DeviceModelName></DeviceInfo>", 256},
        {"<d><DeviceInfo><x><DeviceModelName>SimCam</DeviceModelName></x></DeviceInfo><Property/></d>", 256},
        {own.substr(0, own.size() / 2), 0x10000007},
        {own.substr(0, own.find("</Property>")), 0x10000007},
        {"", 0x10000007},
    };
    for (const auto& [content, result] : cases) {
        EXPECT_EQ(load(content), result) << content.substr(0, 200);
        EXPECT_TRUE(sim().writes().empty());
    }

    Infra::TVector<Infra::CString> names;
    // The directory can be opened but not read as a file, and the device never ends, so reading
    // until the end would not return. The cast gives the list its element type.
    for (const char* path : {static_cast<const char*>(nullptr), "missing.xml", ".", "/dev/zero"})
        EXPECT_EQ(camera->loadDeviceCfg(path, names), 0x10000007);
}

TEST_F(DeviceConfigTest, WritesOnlyWhatDiffersAndNamesWhatFails)
{
    connect();
    // Enclosing elements do not matter. The exposure time is 0.0005 away from the current 10000
    // and is not written, whereas 50.002 is. " 1 " causes no write in spite of its spaces, and the
    // command is not executed.
    EXPECT_EQ(load("<a><b>" +
                   fileOf("<!-- note -->stray<Width/><NoSuch>1</NoSuch><BlackLevel>99999999999999999999</BlackLevel>"
                          "<SensorWidth>1</SensorWidth><GevSCPHostPort>1</GevSCPHostPort><NoSuch>2</NoSuch>"
                          "<ExposureTime>10000.0005</ExposureTime><AcquisitionFrameRate>50.002</AcquisitionFrameRate>"
                          "<AcquisitionFrameCount> 1 </AcquisitionFrameCount><AcquisitionStart>1</AcquisitionStart>"
                          "<AcquisitionFrameRateEnable>true</AcquisitionFrameRateEnable>") +
                   "</b></a>"),
              0);
    // "NoSuch" occurs twice in the file but is named once. The link's port is neither written nor
    // named. The load still returns 0, so a caller learns of these failures only from the names.
    EXPECT_EQ(failed, (Names{"NoSuch", "BlackLevel", "SensorWidth"}));
    EXPECT_EQ(sim().writes().size(), 2u);
    EXPECT_EQ(sim().writesTo(Reg::AcquisitionFrameRate), Values{std::bit_cast<uint32_t>(50.002f)});
    // "true" is not a number and is taken as 0.
    EXPECT_EQ(sim().writesTo(Reg::AcquisitionFrameRateEnable), Values{0});
}

TEST_F(DeviceConfigTest, AFloatThatWasSavedAtItsLimitIsRestored)
{
    connect({.extraNodes = R"(<Float Name="Rate"><Value>1</Value><Min>0.123454</Min><Max>30.123456</Max></Float>)"});
    // Five decimals round the maximum 30.123456 up to 30.12346 and the minimum 0.123454 down to
    // 0.12345, both just outside the range. Such a value has to be accepted as the limit itself.
    for (const std::string text : {"30.12346", "0.12345"}) {
        EXPECT_EQ(load(fileOf("<Rate>" + text + "</Rate>")), 0);
        EXPECT_EQ(failed, Names());
        EXPECT_EQ(valueToText(feature("Rate")), text);
    }
    // This is 0.000044 above the maximum, more than rounding to five decimals can explain, so it
    // is refused.
    EXPECT_EQ(load(fileOf("<Rate>30.1235</Rate>")), 0);
    EXPECT_EQ(failed, Names{"Rate"});
}

TEST_F(DeviceConfigTest, ThePersistentAddressCanBeLeftAloneInsideAGroupToo)
{
    connect();
    writeFile(File, fileOf("<selectingname><GainSelector>1</GainSelector>"
                           "<GevPersistentIPAddress>7</GevPersistentIPAddress></selectingname>"));
    Infra::TVector<Infra::CString> names;
    // `false` has to come first: the log is not cleared in between, and stays empty for this
    // register only until the address is applied. Leaving the address out does not count as a
    // failure.
    for (const bool apply : {false, true}) {
        EXPECT_EQ(camera->loadDeviceCfgEx(File, names, apply), 0);
        EXPECT_EQ(names.size(), 0u);
        EXPECT_EQ(sim().writesTo(Reg::PersistentAddress), apply ? Values{7} : Values());
    }
}

TEST_F(DeviceConfigTest, TheGroupOfARefusedSelectorValueDoesNotLandInAnother)
{
    connectWithSpares({.extraNodes = spareNode("Integer", "Fixed", 0, "<ImposedAccessMode>RO</ImposedAccessMode>")});
    const auto group = [](const std::string& selector, const std::string& value, const std::string& content) {
        return "<selectingname><" + selector + ">" + value + "</" + selector + ">" + content + "</selectingname>";
    };
    // The selector refuses 99 and stays at 1, so writing 22 would overwrite the 11 just stored
    // there. The whole group is skipped, nested groups included, and its features are named as
    // failed.
    EXPECT_EQ(load(fileOf(group("GainSelector", "1", "<GainRaw>11</GainRaw>") +
                          group("GainSelector", "99", group("LineSelector", "1", "<GainRaw>22</GainRaw>")) +
                          group("Fixed", "0", "<Width>64</Width>"))),
              0);
    EXPECT_EQ(sim().writesTo(Reg::GainRaw + 4), Values{11});
    EXPECT_EQ(sim().peek(Reg::Width), 64u) << "a selector that cannot be written may have the value already";
    EXPECT_EQ(failed, (Names{"GainSelector", "LineSelector", "GainRaw", "Fixed"}));
}

TEST_F(DeviceConfigTest, TheSecondPassWritesWhatTheFirstUnlocked)
{
    connect({.sequencer = true});
    configure(0, 1);
    EXPECT_EQ(load(fileOf("<SequencerFPGAConfigurationMode>1</SequencerFPGAConfigurationMode>"
                          "<SequencerFPGAMode>0</SequencerFPGAMode>")),
              0);
    EXPECT_EQ(sim().peek(Reg::SequencerConfigurationMode), 1u);
    // The configuration mode has arrived and is named all the same. A name in `failed` therefore
    // does not prove that the camera kept its old value.
    EXPECT_EQ(failed, (Names{"SequencerFPGAConfigurationMode", "SequencerFPGAMode"}));

    configure(0, 1);
    EXPECT_EQ(load(fileOf("")), 0);
    EXPECT_EQ(sim().peek(Reg::SequencerMode), 0u) << "a file that does not mention the sequencer stops it";
}

TEST_F(DeviceConfigTest, WritesTheScaledSizeAfterTheSize)
{
    connectWithSpares({.extraNodes = spareNode("Integer", "PixelScalingWidth", 0, "<Min>8</Min><pMax>Width</pMax>"),
                       .sequencer = true});
    const std::string running = "<SequencerFPGAMode>1</SequencerFPGAMode>";

    // The scaled width comes before the width that limits it, so the order in the file cannot be
    // the order of writing.
    EXPECT_EQ(load(fileOf(running + "<PixelScalingWidth>500</PixelScalingWidth><Width>640</Width>")), 0);
    EXPECT_EQ(failed, Names());
    EXPECT_EQ(sim().peek(Reg::Spare), 500u);

    // 700 is above the width of 640 left by the first load and becomes legal only once the width
    // is 800. The single write shows that it was not tried too early.
    EXPECT_EQ(load(fileOf(running + "<Width>800</Width><PixelScalingWidth>700</PixelScalingWidth>")), 0);
    EXPECT_EQ(failed, Names());
    EXPECT_EQ(sim().writesTo(Reg::Spare), Values{700});
}

TEST_F(DeviceConfigTest, GivesUpOnASetThatIsNeverLoadedOrStored)
{
    connect({.sequencer = true});
    configure(1, 1);
    const std::string before = save();
    // Defined anew with just an address, the command registers accept a write, but no set is
    // loaded or stored.
    for (const uint32_t command : {Reg::SequencerSetLoad, Reg::SequencerSetSave})
        sim().define({.address = command});

    // The failed save leaves the earlier file as it was and the sequencer running again.
    EXPECT_EQ(camera->saveDeviceCfg(File), 256);
    EXPECT_EQ(condensed(readFile(File)), before);
    EXPECT_EQ(sim().peek(Reg::SequencerMode), 1u);

    EXPECT_EQ(load(), 0);
    EXPECT_EQ(failed, Names{"SequencerFPGASetSelector"});
    // One write means that the load gave up at the first set instead of waiting for each of them.
    EXPECT_EQ(sim().writesTo(Reg::SequencerSetSave).size(), 1u);
}

TEST_F(DeviceConfigTest, StopsTheSequencersOfOtherTechnologiesMeanwhile)
{
    // Both modes use the first spare register, so one check serves both families. "Guarded" is
    // locked as long as that register is not 0.
    connectWithSpares({.extraNodes = spareNode("Enumeration", "SequenceMode", 0) +
                                     spareNode("Enumeration", "SequencerMode", 0) +
                                     spareNode("Integer", "Guarded", 1, "<pIsLocked>SequenceModeReg</pIsLocked>"),
                       .extraFeatures = {"SequenceMode", "SequencerMode", "Guarded"}});
    const CameraFeatures features(camera);

    for (const auto& [family, mode] : {std::pair(SequencerFamily::FpgaOrSequenceMode, "SequenceMode"),
                                       {SequencerFamily::SequencerMode, "SequencerMode"}}) {
        sim().poke(Reg::Spare, Sim::Writer().u32(1).u32(7).take());
        sim().clearLog();
        TiXmlElement property("Property");
        EXPECT_EQ(ConfigWriter(features, family).save(property), 0);
        // Stopped once and started again once, while the file gets the 1 from before the stop.
        EXPECT_EQ(sim().writesTo(Reg::Spare), (Values{0, 1}));
        EXPECT_STREQ(property.FirstChildElement(mode)->GetText(), "1");

        for (const uint32_t running : {0, 1}) {
            // "Guarded" starts at 0 and can become 7 only while the mode is 0. So a running
            // sequencer has to be stopped first, and the mode written after the guarded feature.
            sim().poke(Reg::Spare, Sim::Writer().u32(running).u32(0).take());
            ConfigReader reader(features, family);
            EXPECT_TRUE(reader.load(property, true));
            EXPECT_EQ(reader.failedParams(), Names());
            EXPECT_EQ(sim().peek(Reg::Spare, 8), Sim::Writer().u32(1).u32(7).take()) << mode;
        }
    }
}

TEST_F(DeviceConfigTest, ACameraLostAtTheLastFeatureFailsTheSaveAndTheLoad)
{
    connect({.extraNodes = spareNode("Integer", "Last", 0), .extraFeatures = {"Last"}});
    sim().define({.address = Reg::Spare});
    const std::string before = save();

    // Closes the device when the feature is read.
    struct LosingPort : GenApi::IPort {
        void Read(void* buffer, int64_t address, int64_t length) override
        {
            // Closes the device before the read is passed on, so that this very read is the first
            // to fail.
            if (address == Reg::Spare)
                camera->impl().getTLDevice().lock()->disConnect();
            camera->impl().getTransportLayer()->Read(buffer, address, length);
        }
        void Write(const void* buffer, int64_t address, int64_t length) override
        {
            camera->impl().getTransportLayer()->Write(buffer, address, length);
        }
        GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }

        CameraPtr camera;
    } port;
    port.camera = camera;

    camera->impl().getNodeMap()->_Connect(&port, "Device");
    // Losing the camera on the way gives 2, whereas the next save finds it closed from the start
    // and gives another code. Neither touches the file.
    EXPECT_EQ(camera->saveDeviceCfg(File), 2);
    EXPECT_EQ(camera->saveDeviceCfg(File), 0x10000006);
    EXPECT_EQ(condensed(readFile(File)), before);
    EXPECT_EQ(load(), 2);

    ASSERT_TRUE(open());
    camera->impl().getNodeMap()->_Connect(&port, "Device");
    EXPECT_EQ(load(), 2);
    // `port` is a local variable, so the node map must let go of it before the test returns.
    camera->impl().getNodeMap()->_Connect(nullptr, "Device");
}

TEST_F(DeviceConfigTest, AFileIsReplacedWholeOrNotAtAll)
{
    connect();
    fs::create_directory("folder");
    writeFile("folder/real.xml", "old");
    fs::permissions("folder/real.xml", fs::perms::owner_read | fs::perms::owner_write);
    // Creating the link would throw if something of that name existed.
    fs::remove(File); // what an earlier test saved
    fs::create_symlink("folder/real.xml", File);

    // As on a disk that fills up. The limit holds for every file of the process, the log's too: the log writes nothing
    // meanwhile, or it would lose its file, and with it the lines that later tests look for, until it tries again a
    // second later.
    rlimit limit = {};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered. Lowering the hard one could not be undone without
    // privileges.
    const rlimit small = {100, limit.rlim_max};
    // Writing beyond the limit raises this signal, which ends the process by default. When it is
    // ignored, the write fails with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    const int level = DUzEre::Zovaze_zuder.level;
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);
    setrlimit(RLIMIT_FSIZE, &small);
    const int result = camera->saveDeviceCfg(File);
    // Lifted before the log is switched on again and before the checks, which read and write files
    // themselves.
    setrlimit(RLIMIT_FSIZE, &limit);
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, level);
    EXPECT_EQ(result, 0x1000000E);
    EXPECT_EQ(readFile(File), "old");
    // Only the target is left in the folder, so the failed save has not left a temporary file
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator("folder"), {}), 1);

    for (const char* path : {"missing/camera.xml", "folder", ""})
        EXPECT_EQ(camera->saveDeviceCfg(path), 0x1000000E) << path;
    EXPECT_EQ(camera->saveDeviceCfg(nullptr), 0x10000007);

    EXPECT_TRUE(has(save(), "</device>"));
    // The save went through the link: the target has the new contents and its old permissions, and
    // the link has not been replaced by a file.
    EXPECT_TRUE(fs::is_symlink(File));
    EXPECT_EQ(fs::status(File).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// Relies on the saved file having each simple feature on a line of its own. A feature that failed
// to load is left out of both files before they are compared.
std::string linesWithout(const Names& features, const std::string& file)
{
    std::string kept;
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);) {
        if (std::ranges::none_of(features, [&](const std::string& name) { return bool(has(line, "<" + name + ">")); }))
            kept += line + "\n";
    }
    return kept;
}

TEST_F(DeviceConfigTest, SavesAndLoadsEachRealDescription)
{
    const auto folder = cameraXmlFolder();
    if (!folder)
        GTEST_SKIP() << WithoutCameraXml;

    int cameras = 0;
    for (const auto& entry : fs::directory_iterator(*folder)) {
        const std::string description = entry.path().extension() == ".xml" ? readFile(entry.path()) : "";
        // Skips files that do not describe a camera with an acquisition command.
        if (description.find("Name=\"AcquisitionStart\"") == std::string::npos)
            continue;
        SCOPED_TRACE(entry.path().filename());
        // With 1 in every register, many features are implemented and have a legal value.
        connect({.description = description, .blankMemory = [](uint32_t at) -> uint8_t { return at % 4 == 3; }});
        scramble(1);
        scramble(1); // for those that the first round has unlocked
        EXPECT_TRUE(has(save(), "</Property>"));
        const std::string saved = readFile(File);
        scramble(2);
        // Shows that the second round really changed something, without which the load below would
        // prove nothing. This save overwrites the file, which is why `saved` was read before.
        EXPECT_NE(save(), condensed(saved));

        // A register may have begun with a value that its description forbids.
        EXPECT_EQ(load(saved), 0);
        EXPECT_LE(failed.size(), 1u);
        save();
        EXPECT_EQ(linesWithout(failed, readFile(File)), linesWithout(failed, saved));
        camera->disConnect();
        ++cameras;
    }
    // Without this, a folder with no usable description would pass without testing anything.
    EXPECT_GT(cameras, 0);
}

} // namespace
