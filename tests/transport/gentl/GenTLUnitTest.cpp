/*
 * Checks the pieces of the GenTL transport that work without a stream: parsing description URLs,
 * naming and loading producers, what a frame buffer answers for its payload type, and the helpers
 * for byte order, addresses and time. Most tests build what they need themselves. The proxy is the
 * exception: it is one shared instance, so its test depends on the order of its loads and ends
 * with no producer loaded.
 */
#include "support/Environment.h"
#include "transport/gentl/GenTLFrameBuffer.h"
#include "transport/gentl/GenTLLists.h"
#include "transport/gentl/GenTLProtocolAdapter.h"
#include "transport/gentl/GenTLProxy.h"
#include "transport/gentl/GenTLTools.h"

#include <gtest/gtest.h>

using namespace Korva::KRGenTL;

TEST(DescriptionUrl, ReadsTheLocalFormsAndRefusesTheOthers)
{
    // Address and size are hexadecimal without a prefix: "8000" is read as 0x8000, which is 32768.
    // In rows that are refused, the columns after parsed are not looked at.
    const struct {
        const char* url;
        bool parsed;
        const char* fileName;
        uint64_t address;
        uint32_t size;
        bool zipped;
    } cases[] = {
        {"Local:Camera.zip;8000;1F3C", true, "Camera.zip", 0x8000, 0x1F3C, true},
        {"local:Camera.xml;10000;2001", true, "Camera.xml", 0x10000, 0x2001, false},
        // The zip test is case-sensitive.
        {"LOCAL:Camera.ZIP;8000;1F3C", true, "Camera.ZIP", 0x8000, 0x1F3C, false},
        // Everything up to the first semicolon is the name; what follows the size is ignored.
        {"local:///Camera.xml;1000;2001?SchemaVersion=1.1.0", true, "///Camera.xml", 0x1000, 0x2001, false},
        {"file:///C:/camera.xml", false, "", 0, 0, false},
        {"http://host/camera.xml", false, "", 0, 0, false},
        {"local:Camera.xml;8000", false, "", 0, 0, false},
        {"local:", false, "", 0, 0, false},
        {"loc", false, "", 0, 0, false},
        {"local:Camera.xml;8000;1FFFFFFFF", false, "", 0, 0, false}, // larger than 32 bits
    };
    for (const auto& entry : cases) {
        const auto location = parseDescriptionUrl(entry.url);
        // Has to be an ASSERT: going on after a mismatch would compare a location with the blank
        // columns of a refused row.
        ASSERT_EQ(location.has_value(), entry.parsed) << entry.url;
        if (!location)
            continue;
        EXPECT_EQ(location->fileName, entry.fileName) << entry.url;
        EXPECT_EQ(location->address, entry.address) << entry.url;
        EXPECT_EQ(location->size, entry.size) << entry.url;
        EXPECT_EQ(location->zipped, entry.zipped) << entry.url;
    }
    // A name that would not fit the 576-byte buffer fails without harm.
    EXPECT_FALSE(parseDescriptionUrl("local:" + std::string(600, 'n') + ".xml;0;10"));
}

TEST(ProducerFileName, IsThePartAfterTheLastSlash)
{
    EXPECT_EQ(producerFileName("C:/Drivers/RIZIVerazezuZE.cti"), "RIZIVerazezuZE.cti");
    // Only a forward slash separates, so a path with backslashes comes back whole, folders
    // included. The last check below therefore hands isOwnProducer a full path, not a bare name.
    EXPECT_EQ(producerFileName("C:\\Drivers\\RIZIVerazezuZE.cti"), "C:\\Drivers\\RIZIVerazezuZE.cti");
    EXPECT_EQ(producerFileName("plain.cti"), "plain.cti");
    EXPECT_TRUE(isOwnProducer("ZEDavazaziVAR.cti"));
    EXPECT_FALSE(isOwnProducer("zedavazazivar.cti"));
    EXPECT_FALSE(isOwnProducer(producerFileName("C:\\Drivers\\DIZuzaduroZ3I.cti")));
}

TEST(GenTLProxy, RefusesAnEmptyPathAndAProducerThatLacksAnEntry)
{
    GenTLProxy& proxy = GenTLProxy::getInstance();
    EXPECT_FALSE(proxy.loadGenTL(""));
    EXPECT_FALSE(proxy.isValid());
    // An entry of no producer answers that nothing is there, rather than calling anything.
    EXPECT_EQ(proxy.GCInitLib(), GenTL::GC_ERR_NOT_INITIALIZED);

    EXPECT_FALSE(proxy.loadGenTL(buildPath("sim/SimProducerWithoutEventKill.cti")));
    EXPECT_FALSE(proxy.isValid());
    EXPECT_EQ(proxy.EventKill(nullptr), GenTL::GC_ERR_NOT_INITIALIZED);
    // The process's memory map no longer lists the library, which shows that the refused producer
    // was unloaded and not just left unused.
    EXPECT_EQ(readFile("/proc/self/maps").find("SimProducerWithoutEventKill"), std::string::npos);

    // A refused load does not spoil the proxy: the next good one works on the same instance.
    ASSERT_TRUE(proxy.loadGenTL(buildPath("sim/SimProducer.cti")));
    EXPECT_EQ(proxy.GCInitLib(), GenTL::GC_ERR_SUCCESS);
    EXPECT_EQ(proxy.GCCloseLib(), GenTL::GC_ERR_SUCCESS);
    // A failed load after a good one leaves no producer at all.
    EXPECT_FALSE(proxy.loadGenTL("/nonexistent/producer.cti"));
    EXPECT_FALSE(proxy.isValid());
    EXPECT_EQ(proxy.GCInitLib(), GenTL::GC_ERR_NOT_INITIALIZED);
}

TEST(GenTLFrameBuffer, AnswersByPayloadType)
{
    CGenTLFrameBuffer fresh(nullptr);
    uint32_t value = 7;
    EXPECT_FALSE(fresh.getImageWidth(value));
    EXPECT_FALSE(fresh.getImageHeight(value));
    EXPECT_FALSE(fresh.getChunkCount(value));

    uint8_t pixels[16] = {};
    CGenTLFrameBuffer chunked(nullptr);
    chunked.setDataPtr(pixels);
    // The type is translated on the way out: 0x4001 is set, and 4 is read back below.
    chunked.setFrameInfo({.payloadType = 0x4001, .imageSize = 16, .width = 4, .height = 4});
    EXPECT_TRUE(chunked.getPayLoadType(value));
    EXPECT_EQ(value, 4U);
    // A count of 0 with success differs from the fresh buffer above, which has no frame info and
    // fails the call.
    EXPECT_TRUE(chunked.getChunkCount(value));
    EXPECT_EQ(value, 0U);
    // The image in front of the chunks is delivered.
    uint8_t* data = nullptr;
    EXPECT_TRUE(chunked.getImageBuffer(data));
    EXPECT_EQ(data, pixels);

    CGenTLFrameBuffer raw(nullptr);
    raw.setDataPtr(pixels);
    // The data pointer is set here as well, so it is the payload type alone that withholds the
    // image. Changing the type to 1 further down delivers the same pointer.
    raw.setFrameInfo({.payloadType = 2});
    EXPECT_FALSE(raw.getImageBuffer(data));
    EXPECT_FALSE(raw.getImageSize(value));

    EXPECT_TRUE(raw.allocDataMem(100));
    EXPECT_TRUE(raw.freeDataMem());
    raw.setFrameInfo({.payloadType = 1});
    EXPECT_TRUE(raw.getImageBuffer(data));
    EXPECT_EQ(data, pixels) << "the memory calls leave the data pointer alone";
}

TEST(GenTLTools, TellsAValidSubnetMaskInTheBytesOrder)
{
    const ByteOrder& order = ByteOrder::instance();
    // The expected values below hold for mode 0 only, so another mode ends the test here.
    ASSERT_EQ(order.mode(), 0U);
    // As seen after the byte reversal of mode 0.
    const struct {
        uint32_t mask;
        bool valid;
    } cases[] = {
        {0xFFFFFF00, true},  {0xFFFFFFFF, true},  {0xFF000000, true},  {0xFF00FF00, false},
        {0x7FFFFF00, false}, {0xFE000000, false}, {0x00000000, false},
    };
    // The mask is reversed before the call: 0xFFFFFF00 goes in as 0x00FFFFFF. Unbroken leading
    // ones are not enough in themselves, since 0xFE000000 with seven is refused while 0xFF000000
    // with eight passes.
    for (const auto& entry : cases)
        EXPECT_EQ(isValidSubnetMask(order, order.toBigEndian32(entry.mask)), entry.valid) << std::hex << entry.mask;
    EXPECT_EQ(order.toBigEndian16(0x1234), 0x3412);
    EXPECT_EQ(order.toBigEndian64(0x0102030405060708), 0x0807060504030201U);
    // In this mode the little-endian conversion leaves the value as it is, while the big-endian
    // ones reverse its bytes.
    EXPECT_EQ(order.toLittleEndian32(0x01020304), 0x01020304U);
}

TEST(GenTLTools, WritesADottedAddressIntoABufferOfSixteenBytesOrMore)
{
    char buffer[16] = {};
    // The highest byte comes first: C0, A8, 01, 0A give 192, 168, 1, 10.
    EXPECT_STREQ(ipToString(0xC0A8010A, buffer, sizeof buffer), "192.168.1.10");
    // The longest address has 15 characters and needs a sixteenth byte for the terminator, so 15
    // bytes are one too few.
    EXPECT_EQ(ipToString(0xFFFFFFFF, buffer, 15), nullptr);
    EXPECT_EQ(ipToString(0xFFFFFFFF, nullptr, 16), nullptr);
    EXPECT_STREQ(ipToString(0xFFFFFFFF, buffer, sizeof buffer), "255.255.255.255");
}

TEST(GenTLTools, MeasuresFromAndToTheTimesGivenOrNow)
{
    EXPECT_EQ(getElapsedMicroseconds(100, 350), 250U);
    // Measured from 0 to now, the result is the clock's present reading, which serves as a time
    // stamp below.
    const uint64_t now = getElapsedMicroseconds(0);
    // The bound of a minute leaves room for a slow machine.
    EXPECT_LT(getElapsedMicroseconds(now), 60'000'000U) << "the end is now";
    // The end lies 60,000,000 microseconds after the earlier reading. The start is taken later
    // than that reading, so the time that passed in between can only shorten the result.
    EXPECT_LE(getElapsedMicroseconds({}, now + 60'000'000), 60'000'000U) << "the start is now";
}
