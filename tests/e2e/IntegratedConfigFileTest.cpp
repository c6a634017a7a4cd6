/*
 * Saves the ten common features of a camera to an XML file through its integrated camera and loads
 * them back, checking the exact text, the registers written and the error codes. A typical test
 * opens a camera, sets known values, saves, then changes the values or the file, loads and
 * compares. The tests share one file name in the working directory, so the fixture deletes that
 * file before each of them. Where writes are counted after a save or an earlier load, the
 * simulated camera's log is cleared first, so that only the load in question shows in it.
 */
#include "e2e/IntegratedFixture.h"
#include "support/Environment.h"

#include <gmock/gmock.h>

#include <clocale>
#include <filesystem>

using namespace Korva;
using namespace Korva::GenICam;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

constexpr char File[] = "camera.xml";

// Codes that a failed load leaves, from the more specific to the general. The first is for an
// element or text that is not one of the ten features, the second for a missing file, the third
// for content that is not a whole document with the right root, and the last for a value that the
// camera does not take.
constexpr int NotCommonAttribute = 0x1000000F;
constexpr int NoConfigFile = 0x10000010;
constexpr int ConfigFormat = 0x10000011;
constexpr int LoadAttribute = 0x10000012;

// The elements go in unescaped, so a test can pass broken markup or loose text. Another root gives
// a well-formed file that the load must still refuse.
std::string fileOf(const std::string& elements, const std::string& root = "common_attribute")
{
    return "<?xml version=\"1.0\"?>\n<" + root + ">" + elements + "</" + root + ">\n";
}

class IntegratedConfigFile : public IntegratedFixture {
protected:
    /// Without the file that an earlier test saved.
    void SetUp() override
    {
        IntegratedFixture::SetUp();
        // Removing a missing file is no error, it only returns false. The test of a refused save
        // needs the clean start, since it expects that no file exists afterwards.
        std::filesystem::remove(File);
    }

    /// The values of the ten features, as the file spells them.
    struct Values {
        // The members stand in the order of the file's elements, and the brace lists of `saved`
        // and `scrambled` depend on that order. The gain is the one that the file calls GainRaw.
        std::string userId;
        int64_t width, height, brightness, contrast;
        double gain, exposureTime, gamma;
        bool reverseX, reverseY;
    };

    void set(const Values& values)
    {
        // The first setter that is refused stops the chain, so the features after it keep their
        // values. The assertion then leaves this helper only, and the calling test goes on.
        ASSERT_TRUE(integrated->setDeviceUserID(values.userId.c_str()) && integrated->setWidth(values.width) &&
                    integrated->setHeight(values.height) && integrated->setBrightness(values.brightness) &&
                    integrated->setContrast(values.contrast) && integrated->setGain(values.gain) &&
                    integrated->setExposureTime(values.exposureTime) && integrated->setGamma(values.gamma) &&
                    integrated->setReverseX(values.reverseX) && integrated->setReverseY(values.reverseY));
    }

    Values current()
    {
        // Starting from zeros matters for the chain of floating-point getters: after a failed one
        // the rest are not called, and their members stay 0.
        Values values{};
        Infra::CString userId;
        CStringNode(camera, "DeviceUserID").getValue(userId);
        values.userId = userId.c_str();
        values.width = integrated->getWidth();
        values.height = integrated->getHeight();
        values.brightness = integrated->getBrightness();
        values.contrast = integrated->getContrast();
        EXPECT_TRUE(integrated->getGain(values.gain) && integrated->getExposureTime(values.exposureTime) &&
                    integrated->getGamma(values.gamma));
        values.reverseX = integrated->getReverseX();
        values.reverseY = integrated->getReverseY();
        return values;
    }

    // Turns the values into strings, which can be compared and printed by the test library as they
    // are. Doubles keep six decimals, so 0.45 becomes "0.450000", and true becomes "1". Both sides
    // of a comparison go through here under the same locale, so a decimal comma does not upset it.
    static std::vector<std::string> tuple(const Values& v)
    {
        return {v.userId,
                std::to_string(v.width),
                std::to_string(v.height),
                std::to_string(v.brightness),
                std::to_string(v.contrast),
                std::to_string(v.gain),
                std::to_string(v.exposureTime),
                std::to_string(v.gamma),
                std::to_string(v.reverseX),
                std::to_string(v.reverseY)};
    }

    // The two sets differ in every member, so a feature that the load passed over would show. The
    // ID holds characters that XML must escape, and the brightness is negative.
    const Values saved{"a<b&c", 256, 200, -20, 300, 12.5, 10000, 0.45, true, false};
    const Values scrambled{"other", 128, 96, 50, 7, 3, 20, 2.2, false, true};
};

} // namespace

TEST_F(IntegratedConfigFile, ASavedFileHasTheTenElementsInOrderAndRestoresAScrambledCamera)
{
    open();
    set(saved);
    ASSERT_TRUE(integrated->saveConfigFile(File));
    // The whole text is compared, which fixes the order, the tabs, the escapes and the six
    // decimals: 12.5 is written as 12.500000.
    EXPECT_EQ(readFile(File), "<?xml version=\"1.0\"?>\n"
                              "<common_attribute>\n"
                              "\t<DeviceUserID>a&lt;b&amp;c</DeviceUserID>\n"
                              "\t<Width>256</Width>\n"
                              "\t<Height>200</Height>\n"
                              "\t<Brightness>-20</Brightness>\n"
                              "\t<Contrast>300</Contrast>\n"
                              "\t<GainRaw>12.500000</GainRaw>\n"
                              "\t<ExposureTime>10000.000000</ExposureTime>\n"
                              "\t<Gamma>0.450000</Gamma>\n"
                              "\t<ReverseX>true</ReverseX>\n"
                              "\t<ReverseY>false</ReverseY>\n"
                              "</common_attribute>\n");
    // The schema check is a second opinion on the format. Error output is joined to the normal
    // output, so that a failure prints the complaint.
    const CommandResult valid =
        runCommand("xmllint --noout --schema " + sourcePath("docs/integrated-camera.xsd") + " " + File + " 2>&1");
    EXPECT_EQ(valid.status, 0) << valid.output;

    set(scrambled);
    ASSERT_TRUE(integrated->loadConfigFile(File));
    EXPECT_EQ(tuple(current()), tuple(saved));
}

TEST_F(IntegratedConfigFile, NumbersAreSpelledWithAPointUnderADecimalComma)
{
    if (runCommand("localedef -i de_DE -f ISO-8859-1 ./comma").status != 0)
        GTEST_SKIP() << "the sources of the locales are not installed";
    // The locale was built in the working directory, and this variable makes the C library look
    // for it there by the name "comma".
    setenv("LOCPATH", std::filesystem::current_path().c_str(), 1);
    ASSERT_TRUE(std::setlocale(LC_ALL, "comma"));
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 0.5);
    ASSERT_STREQ(printed, "0,5"); // the locale is in force

    open();
    set(saved);
    ASSERT_TRUE(integrated->saveConfigFile(File));
    EXPECT_THAT(readFile(File), testing::HasSubstr("<Gamma>0.450000</Gamma>"));
    set(scrambled);
    // Under this locale the C library's own number parsing would stop at the point and read
    // 0.450000 as 0, so a match shows that the load does not depend on it.
    ASSERT_TRUE(integrated->loadConfigFile(File));
    EXPECT_EQ(tuple(current()), tuple(saved));
    // The locale belongs to the whole process, so the tests that follow would inherit it.
    std::setlocale(LC_ALL, "C");
}

TEST_F(IntegratedConfigFile, AFileThatIsNotWholeSetsNothing)
{
    Sim::Camera& simulated = open();
    set(saved);
    ASSERT_TRUE(integrated->saveConfigFile(File));
    const std::string whole = readFile(File);

    // The first three are beginnings of a good file, and the last has a good Width before its
    // mismatched tag. A load that applied elements while still parsing would write some of them,
    // and the log would show it.
    const std::pair<std::string, int> cases[] = {
        {whole.substr(0, whole.find("</Gamma>")), ConfigFormat},
        {whole.substr(0, whole.size() / 2), ConfigFormat},
        {whole.substr(0, whole.rfind("</common_attribute>")), ConfigFormat},
        {"", ConfigFormat},
        {"Width=64", ConfigFormat},
        {fileOf("<Width>64</Width>", "device"), ConfigFormat},
        {fileOf("<Width>64</Width><Height>32</Width>"), ConfigFormat},
    };
    for (const auto& [content, code] : cases) {
        writeFile(File, content);
        simulated.clearLog();
        EXPECT_EQ(errorOf([&] { EXPECT_FALSE(integrated->loadConfigFile(File)) << content; }), code) << content;
        EXPECT_THAT(simulated.writes(), IsEmpty()) << content;
    }
    std::filesystem::remove(File);
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(integrated->loadConfigFile(File)); }), NoConfigFile);
    EXPECT_STREQ(Infra::getErrMsg(ConfigFormat), "the config file format is error");
}

TEST_F(IntegratedConfigFile, AFileIsAppliedInItsOwnOrderUpToItsFirstFailure)
{
    Sim::Camera& simulated = open();
    // Height comes before Width here, the reverse of a saved file, and Width comes twice. Both
    // widths are written in turn, so 128 is the one that stays.
    writeFile(File, fileOf("<Height>64</Height><Width>96</Width><Width>128</Width>"));
    ASSERT_TRUE(integrated->loadConfigFile(File));
    EXPECT_THAT(simulated.writesTo(Sim::Reg::Width), ElementsAre(96, 128));
    EXPECT_EQ(integrated->getHeight(), 64);

    // Each case puts a width of 80 before the doubtful part and a height of 48 after it, so the
    // two registers tell how far the load went. A brightness of -1000 is below the minimum of -100
    // and stops it. The word "twelve" does not: the load succeeds and goes on to the height.
    const std::pair<std::string, int> cases[] = {
        {"<Width>80</Width><OffsetX>8</OffsetX><Height>48</Height>", NotCommonAttribute},
        {"<Width>80</Width>loose text<Height>48</Height>", NotCommonAttribute},
        {"<Width>80</Width><Brightness>-1000</Brightness><Height>48</Height>", LoadAttribute},
        {"<Width>80</Width><GainRaw>twelve</GainRaw><Height>48</Height>", 0},
    };
    for (const auto& [elements, code] : cases) {
        writeFile(File, fileOf(elements));
        simulated.clearLog();
        EXPECT_EQ(errorOf([&] { EXPECT_EQ(integrated->loadConfigFile(File), code == 0) << elements; }), code)
            << elements;
        EXPECT_THAT(simulated.writesTo(Sim::Reg::Width), ElementsAre(80)) << elements;
        EXPECT_EQ(simulated.writesTo(Sim::Reg::Height), code == 0 ? std::vector<uint32_t>{48} : std::vector<uint32_t>{})
            << elements;
    }
}

TEST_F(IntegratedConfigFile, TheSimulatedCameraSavesItsOwnFeaturesAndLoadsThemBack)
{
    // Connecting without the fixture's `open` keeps the simulated camera's own description, and
    // leaves the camera connected, so the integrated camera counts as open at once.
    Sim::Camera& simulated = connect();
    integrated = CIntegratedCamera::getInstance(camera);
    ASSERT_TRUE(integrated->isOpen());
    ASSERT_TRUE(integrated->saveConfigFile(File)) << Infra::getErrMsg(Infra::getLastError());
    EXPECT_EQ(readFile(File), "<?xml version=\"1.0\"?>\n"
                              "<common_attribute>\n"
                              "\t<DeviceUserID />\n"
                              "\t<Width>320</Width>\n"
                              "\t<Height>240</Height>\n"
                              "\t<Brightness>50</Brightness>\n"
                              "\t<Contrast>50</Contrast>\n"
                              "\t<GainRaw>0.000000</GainRaw>\n"
                              "\t<ExposureTime>10000.000000</ExposureTime>\n"
                              "\t<Gamma>1.000000</Gamma>\n"
                              "\t<ReverseX>false</ReverseX>\n"
                              "\t<ReverseY>false</ReverseY>\n"
                              "</common_attribute>\n");

    writeFile(File, fileOf("<Brightness>70</Brightness><Contrast>30</Contrast><GainRaw>60</GainRaw>"
                           "<Gamma>0.5</Gamma><ReverseX>true</ReverseX><ReverseY>true</ReverseY>"));
    ASSERT_TRUE(integrated->loadConfigFile(File)) << Infra::getErrMsg(Infra::getLastError());
    EXPECT_EQ(simulated.peek(Sim::Reg::Brightness), 70u);
    EXPECT_EQ(simulated.peek(Sim::Reg::Contrast), 30u);
    EXPECT_EQ(simulated.peek(Sim::Reg::GainRaw), 60u);
    // The 60 from the file reaches the GainRaw register unchanged, while the Gain feature gives it
    // as 6.0.
    double gain = 0;
    EXPECT_TRUE(CDoubleNode(camera, "Gain").getValue(gain));
    EXPECT_EQ(gain, 6.0);
    double gamma = 0;
    EXPECT_TRUE(integrated->getGamma(gamma));
    EXPECT_EQ(gamma, 0.5);
    EXPECT_EQ(simulated.peek(Sim::Reg::ReverseX), 1u);
    EXPECT_EQ(simulated.peek(Sim::Reg::ReverseY), 1u);
}

// Only the tags of the node change, so the feature exists but cannot be read as a double. The
// pattern `[\s\S]` also matches line ends, which a dot would not, and the lazy repeat stops at the
// first closing tag.
TEST_F(IntegratedConfigFile, AFloatingPointValueThatCannotBeReadStopsTheSave)
{
    // A camera whose GainRaw is an integer.
    connect({.description =
                 std::regex_replace(Sim::ownDescription(), std::regex("<Float (Name=\"GainRaw\">[\\s\\S]*?)</Float>"),
                                    "<Integer $1</Integer>")});
    integrated = CIntegratedCamera::getInstance(camera);
    ASSERT_TRUE(integrated->isOpen());
    EXPECT_FALSE(integrated->saveConfigFile(File));
    EXPECT_FALSE(std::filesystem::exists(File));
}

TEST_F(IntegratedConfigFile, AnIntegerThatCannotBeReadIsSavedAsMinusOne)
{
    Sim::Camera& simulated =
        open({}, std::regex_replace(description(), std::regex("<Integer Name='Brightness'>.*?</Integer>"), ""));
    EXPECT_FALSE(integrated->saveConfigFile("no/such/folder/camera.xml"));
    ASSERT_TRUE(integrated->saveConfigFile(File));
    EXPECT_THAT(readFile(File), testing::HasSubstr("\t<Brightness>-1</Brightness>\n"));

    simulated.clearLog();
    // The saved -1 cannot be loaded, because the camera has no Brightness. Width and Height stand
    // before it in the file and are written; Contrast comes after it and is not.
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(integrated->loadConfigFile(File)); }), LoadAttribute);
    EXPECT_THAT(simulated.writesTo(Sim::Reg::Width), ElementsAre(320));
    EXPECT_THAT(simulated.writesTo(Sim::Reg::Height), ElementsAre(240));
    EXPECT_EQ(simulated.peek(Contrast), 0u);
    EXPECT_THAT(simulated.writesTo(Contrast), IsEmpty());
}
