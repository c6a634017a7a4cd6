#include "transport/usb3/StreamPacket.h"
#include "transport/usb3/UsbDescriptors.h"

#include "foundation/utils/ByteWriter.h"

#include <gtest/gtest.h>

using namespace Korva;
using namespace Korva::KRGenTL;

namespace {

std::vector<uint8_t> leader(uint32_t magic, uint16_t payloadType, size_t cut = 0)
{
    auto bytes = ByteWriter()
                     .le32(magic)
                     .le16(0)
                     .le16(52)
                     .le64(77)
                     .le16(0)
                     .le16(payloadType)
                     .le64(123456)
                     .le32(0x01080001)
                     .le32(640)
                     .le32(480)
                     .le32(0)
                     .le32(0)
                     .le16(2)
                     .le16(0)
                     .take();
    bytes.resize(bytes.size() - cut);
    return bytes;
}

std::vector<uint8_t> configuration(std::vector<std::vector<uint8_t>> descriptors)
{
    ByteWriter all;
    for (const auto& descriptor : descriptors)
        all.bytes(descriptor);
    return all.take();
}

const std::vector<uint8_t> configHeader{9, 2, 0, 0, 3, 1, 0, 0x80, 112};
const std::vector<uint8_t> deviceInfo{20, 0x24, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0x0C};

} // namespace

TEST(U3vLeader, MagicAndLengthAreChecked)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool valid;
    };
    const Case cases[] = {
        {"image", leader(U3vStream::LeaderMagic, 1), true},
        {"trailer's magic", leader(U3vStream::TrailerMagic, 1), false},
        {"cut image", leader(U3vStream::LeaderMagic, 1, 10), false},
        {"chunk only, short", leader(U3vStream::LeaderMagic, 4, 24), true},
        {"nothing", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U3vStream::parseLeader(c.bytes).has_value(), c.valid) << c.name;
    const auto image = U3vStream::parseLeader(leader(U3vStream::LeaderMagic, 0x4001));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->blockId, 77u);
    EXPECT_EQ(image->width, 640u);
    EXPECT_EQ(image->paddingX, 2);

    const auto trailer = ByteWriter().le32(U3vStream::TrailerMagic).le32(0).le64(77).le16(0).le16(0).le64(1000).take();
    EXPECT_EQ(U3vStream::parseTrailer(trailer)->validPayloadSize, 1000u);
    EXPECT_EQ(U3vStream::parseTrailer(trailer)->height, 0u) << "no room for a height";
    // A height counts only where the trailer's own size takes it in.
    for (const auto& [size, height] : {std::pair<uint16_t, uint32_t>{32, 480}, {36, 480}, {28, 0}}) {
        const std::vector<uint8_t> withHeight = ByteWriter()
                                                    .le32(U3vStream::TrailerMagic)
                                                    .le16(0)
                                                    .le16(size)
                                                    .le64(77)
                                                    .le16(0)
                                                    .le16(0)
                                                    .le64(1000)
                                                    .le32(480)
                                                    .take();
        EXPECT_EQ(U3vStream::parseTrailer(withHeight)->height, height) << size;
    }
    EXPECT_FALSE(U3vStream::parseTrailer(Bytes(trailer).first(20)));
    EXPECT_FALSE(U3vStream::parseTrailer(leader(U3vStream::LeaderMagic, 1)));
}

TEST(U3vStreamGeometry, CutsAPayloadIntoAlignedTransfers)
{
    const auto geometry = U3vStream::transferGeometry(10000000, 10);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->transferCount, 2u);
    EXPECT_EQ(geometry->finalTransfer1, 3150848u);
    EXPECT_EQ(geometry->finalTransfer2, 640u);
    EXPECT_EQ(geometry->payloadSize(), 10000000u);
    EXPECT_FALSE(U3vStream::transferGeometry(1000, 32));

    EXPECT_EQ(U3vStream::variableImageSize(0x01080001, 1001, 10, 0, UINT64_MAX), 10040u);
    EXPECT_EQ(U3vStream::variableImageSize(0x01100001, UINT32_MAX, UINT32_MAX, 0, 4096), 4096u)
        << "bounded by the buffer, and no wrap";
}

TEST(UsbDescriptors, TheDeviceInfoDescriptorGivesVersionsStringsAndSpeeds)
{
    const auto info = UsbDescriptors::parseDeviceInfo(configuration({configHeader, deviceInfo}));
    EXPECT_TRUE(info.found);
    EXPECT_EQ(info.maxPower, 112);
    EXPECT_EQ(info.genCpVersion, "1.00");
    EXPECT_EQ(info.usb3VisionVersion, "1.00");
    EXPECT_EQ(info.stringIndexes[UsbDescriptors::vendorName], 2);
    EXPECT_EQ(info.speedSupport, 0x0C);
    const uint8_t version[] = {1, 2, 3, 4};
    EXPECT_EQ(UsbDescriptors::versionText(version), "43.21");
}

TEST(UsbDescriptors, HostileConfigurationsEndTheWalkSafely)
{
    auto shortInfo = deviceInfo;
    shortInfo[0] = 18;
    shortInfo.resize(18);
    const std::vector<uint8_t> zeroLength{0, 4, 0};
    const std::vector<uint8_t> beyond{200, 4, 0, 0};
    const std::vector<std::vector<uint8_t>> hostile[] = {
        {configHeader, shortInfo}, {configHeader, zeroLength, deviceInfo}, {configHeader, beyond}, {{9, 2, 0}}, {},
    };
    for (const auto& descriptors : hostile) {
        const auto bytes = configuration(descriptors);
        EXPECT_FALSE(UsbDescriptors::parseDeviceInfo(bytes).found);
        EXPECT_FALSE(UsbDescriptors::findInterface(bytes, UsbDescriptors::Usb3VisionInterface::control));
    }
}

TEST(UsbDescriptors, FindsEachUsb3VisionInterfaceAndItsBulkEndpoints)
{
    const std::vector<uint8_t> control{9, 4, 0, 0, 2, 0xEF, 0x05, 0, 0};
    const std::vector<uint8_t> stream{9, 4, 2, 0, 1, 0xEF, 0x05, 2, 0};
    const std::vector<uint8_t> controlIn{7, 5, 0x81, 2, 0, 4, 0};
    const std::vector<uint8_t> controlOut{7, 5, 0x01, 2, 0, 4, 0};
    const std::vector<uint8_t> streamIn{7, 5, 0x83, 2, 0, 4, 0};
    const std::vector<uint8_t> companion{6, 0x30, 15, 0, 0, 0};
    const auto bytes = configuration({configHeader, control, controlIn, companion, controlOut, stream, streamIn});
    const auto found = UsbDescriptors::findInterface(bytes, UsbDescriptors::Usb3VisionInterface::control);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->in, 0x81);
    EXPECT_EQ(found->out, 0x01);
    const auto streaming = UsbDescriptors::findInterface(bytes, UsbDescriptors::Usb3VisionInterface::stream);
    ASSERT_TRUE(streaming);
    EXPECT_EQ(streaming->interfaceNumber, 2);
    EXPECT_EQ(streaming->in, 0x83);
    EXPECT_FALSE(UsbDescriptors::findInterface(bytes, UsbDescriptors::Usb3VisionInterface::event));
}

TEST(UsbDescriptors, StringsBecomeUtf8)
{
    struct Case {
        std::vector<uint8_t> descriptor;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {{8, 3, 'Q', 0, 'X', 0, 0xB5, 0}, "QX\xC2\xB5"},
        {{6, 3, 0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
        {{4, 3, 0x00, 0xD8}, "\xEF\xBF\xBD"},
        {{7, 3, 'a', 0, 'b', 0, 'c'}, std::nullopt},
        {{40, 3, 'a', 0}, std::nullopt},
        {{4, 2, 'a', 0}, std::nullopt},
        {{2, 3}, ""},
    };
    for (const auto& [descriptor, text] : cases)
        EXPECT_EQ(UsbDescriptors::stringOf(descriptor), text);
}
