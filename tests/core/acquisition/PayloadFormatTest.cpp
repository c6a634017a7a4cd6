/*
 * Checks how image size, payload size and extra chunk bytes are worked out for each camera
 * technology, and when compression is granted. Small helpers build XML fragments that describe a
 * camera; the fixture connects to a camera with that description, and getPayloadFormat() reads it
 * through a stub stream. The stub records what it is told, so both the returned format and the
 * settings passed to the stream can be compared.
 */
#include "core/acquisition/PayloadFormat.h"

#include "DescribedCamera.h"
#include "core/CameraFixture.h"
#include "support/Environment.h"
#include "support/StreamPath.h"

namespace {

using namespace Korva;
using namespace Korva::GenICam;

class SizedStream : public KRGenTL::ITLStream, public KRGenTL::IPayloadSizeSource {
public:
    // Does nothing, because the tests keep the stream on the stack. It has to be declared before
    // the wrapper that points to it, so that it is destroyed after it.
    void destroy() override {}
    Infra::CVersion getVersion() override { return {"Sized", 0, 0, 1, "", __DATE__}; }
    // An odd size that none of the descriptions yields, so it shows up only where the stream
    // itself was asked.
    uint64_t getPayLoadSize() override { return 4711; }
    bool setExtraSize(uint32_t bytes) override { return extraSize = bytes, true; }
    bool setVariableLen(bool on) override { return variableLength = on, true; }

    uint32_t extraSize = 0;
    bool variableLength = false;
};

std::string image(int64_t width, int64_t height, uint32_t pixelFormat, int64_t payloadSize)
{
    return integerNode("Width", width) + integerNode("Height", height) +
           enumNode("PixelFormat", {"Any"}, pixelFormat, pixelFormat) + integerNode("PayloadSize", payloadSize);
}

std::string scaledTo(int64_t width, int64_t height)
{
    return enumNode("PixelScalingEnable", {"Off", "On"}, 1) + integerNode("PixelScalingWidth", width) +
           integerNode("PixelScalingHeight", height);
}

/// All chunks but the first are enabled.
std::string chunks(const std::vector<std::string>& symbols)
{
    // The formula S > 0 makes ChunkEnable depend on the selector, so a reader has to step through
    // the selector to see which chunks are on. In {"Width", "Timestamp", "ExposureTime"}, the last
    // two count.
    return "<Boolean Name=\"ChunkModeActive\"><pValue>One</pValue></Boolean>" + integerNode("One", 1) +
           enumNode("ChunkSelector", symbols, 0) +
           "<Boolean Name=\"ChunkEnable\"><pValue>Enabled</pValue></Boolean><IntSwissKnife Name=\"Enabled\">"
           "<pVariable Name=\"S\">ChunkSelector</pVariable><Formula>S &gt; 0</Formula></IntSwissKnife>";
}

struct Case {
    const char* name;
    CameraTypes::ECameraType type;
    std::string nodes;
    uint32_t width, payloadSize, extraSize = 0;
    bool variableLength = false;
};

std::vector<Case> cases()
{
    using enum CameraTypes::ECameraType;
    // 640 x 480 is 307,200 bytes; the payload of 307,300 leaves 100 over, which the scaled USB
    // case finds again as extra bytes.
    const std::string vga = image(640, 480, Sim::Pixel::Mono8, 307'300);
    // The sequence width of 8 is a decoy: the expected width is that of the sensor.
    const auto sequenceOf = [](int64_t sensorWidth) {
        return enumNode("SequenceMode", {"Off", "On"}, 1) + integerNode("SequenceWidth", 8) +
               integerNode("SensorWidth", sensorWidth);
    };
    // "Above4GiB" expects 0, where cutting to 32 bits would give 4,096. "CameraLinkCard" ignores
    // the stated size of 1 and reckons 1024 x 1024 x 2. In "UsbUnknownChunk", one enabled chunk of
    // unknown size voids the whole sum. "UsbSequence" pads each row of 1001 bytes to 1004, so 10
    // rows and 20 chunk bytes make 10,060.
    return {
        {"NoWidth", typeGige, image(0, 480, Sim::Pixel::Mono8, 1000), 0, 0},
        {"Above4GiB", typeGige, image(640, 480, Sim::Pixel::Mono8, 0x1'0000'1000), 640, 0},
        {"Scaled", typeGige, vga + scaledTo(320, 240), 320, 307'300},
        {"CameraLinkCard", typeCLCaptureCard, image(1024, 1024, Sim::Pixel::Mono16, 1), 1024, 2'097'152},
        {"CoaXPressCard", typeCXPCaptureCard, "", 0, 4711},
        {"GigECard", typeGigECaptureCard, vga, 640, 0},
        {"UsbChunks", typeU3v, vga + chunks({"Width", "Timestamp", "ExposureTime"}), 640, 307'300, 40},
        {"UsbNoChunkEnabled", typeU3v, vga + chunks({"Timestamp"}), 640, 307'300, 0},
        {"UsbUnknownChunk", typeU3v, vga + chunks({"Gain", "Timestamp", "Width"}), 640, 307'300, 0},
        {"UsbScaledChunks", typeU3v, vga + chunks({"Gain"}) + scaledTo(639, 480), 640, 307'300, 100},
        {"UsbSequence", typeU3v, image(64, 10, Sim::Pixel::Mono8, 1) + sequenceOf(1001) + chunks({"Width", "GainAll"}),
         1001, 10'010 + 3 * 10 + 20, 20, true},
        // 2^34 bytes a row for 2^30 rows: 2^64 bytes, which must not wrap into a size that fits.
        {"UsbSequenceBeyond64Bits", typeU3v,
         image(64, 1 << 30, 0x02400000, 1) + sequenceOf(int64_t{1} << 31) + chunks({"Width", "GainAll"}), 1u << 31, 0,
         20, true},
    };
}

// Serves the table and the single tests alike; GetParam() may be called only in the former, as a
// TEST_F has no parameter.
class PayloadFormatTest : public CameraFixture, public testing::WithParamInterface<Case> {};

TEST_P(PayloadFormatTest, FollowsTheTechnology)
{
    const Case& test = GetParam();
    connect(describedBy(test.nodes));
    SizedStream stream;
    CTLStreamWrap wrap{KRGenTL::TLStreamPtr(&stream)};

    const PayloadFormat format = getPayloadFormat(camera, technology(test.type), &wrap);
    EXPECT_EQ(format.width, test.width);
    EXPECT_EQ(format.payloadSize, test.payloadSize);
    EXPECT_EQ(stream.extraSize, test.extraSize);
    EXPECT_EQ(stream.variableLength, test.variableLength);
}

// The case names become test names, so they have to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(, PayloadFormatTest, testing::ValuesIn(cases()),
                         [](const auto& each) { return each.param.name; });

// Each side of 0 that pixel scaling gives is told on its own line, and no chunk bytes are reckoned from it.
TEST_F(PayloadFormatTest, AScaledSideOfZeroLeavesNoChunkBytes)
{
    const std::string vga = image(640, 480, Sim::Pixel::Mono8, 307'300);
    connect(describedBy(vga + chunks({"Gain"}) + scaledTo(0, 0)));
    SizedStream stream;
    CTLStreamWrap wrap{KRGenTL::TLStreamPtr(&stream)};
    // The log is shared with earlier tests, so only what is written after this point is searched.
    const size_t before = readFile("state/qxsdk/qxsdk.log").size();

    EXPECT_EQ(getPayloadFormat(camera, technology(CameraTypes::typeU3v), &wrap).payloadSize, 307'300u);
    EXPECT_EQ(stream.extraSize, 0u);
    const std::string log = readFile("state/qxsdk/qxsdk.log").substr(before);
    const size_t width = log.find("] pixelScaling invalid arguement,imageWidth=0\n");
    ASSERT_NE(width, std::string::npos) << log;
    // The search begins at the width's message, so the height's has to follow it.
    EXPECT_NE(log.find("] pixelScaling invalid arguement,imageHight=0\n", width), std::string::npos) << log;
}

TEST_F(PayloadFormatTest, CompressionNeedsTheDriver)
{
    connect(describedBy(enumNode("Compress", {"Off", "On"}, 1)));
    EXPECT_EQ(getCompression(camera, technology(CameraTypes::typeGige), {}).value().enabled, 1u);

    // From here to the end of the test there is no driver. An enabled compression then gives no
    // result for GigE, which differs from a result that says 0, as USB gives here and GigE does
    // once the feature is off.
    const OnStreamPath withoutDriver(StreamPath::socket);
    EXPECT_FALSE(getCompression(camera, technology(CameraTypes::typeGige), {}));
    EXPECT_EQ(getCompression(camera, technology(CameraTypes::typeU3v), {}).value().enabled, 0u);
    ASSERT_TRUE(feature("Compress").setEnumValue(0));
    EXPECT_EQ(getCompression(camera, technology(CameraTypes::typeGige), {}).value().enabled, 0u);
}

} // namespace
