/*
 * Checks the helpers that the serial camera stack shares: stored settings read as text, the map of
 * connected cameras, the packet checksum, and the request ids and baud rates kept by the proxy.
 * The tools and the proxy are singletons, so state set by one test is still there for the next.
 */
#include "transport/clcard/camera/CardCamTools.h"
#include "transport/common/ClserProxy.h"

#include "support/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace Korva::KRGenTL;

TEST(CardCamTools, StoredValuesComeAsTextsAndNeverLonger)
{
    const std::string path = std::filesystem::absolute("tools.conf");
    // The section is written with backslashes and looked up with slashes: both name the same key.
    // The spaces around the equals sign are not part of the value.
    writeFile(path, "[Software\\BQX\\CameraLink\\CLPortConfig\\Machine Vision#COM3]\nPortEnable = 16\n"
                    "[Software/BQX/Long]\nText = " +
                        std::string(300, 'a') + "\n");
    ::setenv("QXSDK_SETTINGS", path.c_str(), 1);
    const CCLCardCamTools& tools = CCLCardCamTools::getInstance();
    const auto root = CCLCardCamTools::RootKey::localMachine;
    EXPECT_EQ(tools.GetRegValue(root, "Software/BQX/CameraLink/CLPortConfig/Machine Vision#COM3", "PortEnable"), "16");
    EXPECT_EQ(tools.GetRegValue(root, "Software/BQX/Missing", "PortEnable"), "");
    // A text of 300 characters is cut to 127, without an error.
    EXPECT_EQ(tools.GetRegValue(root, "Software/BQX/Long", "Text"), std::string(127, 'a'));
}

TEST(CardCamTools, TheCameraMapKeepsTheFirstRecordOfAPort)
{
    CCLCardCamTools& tools = CCLCardCamTools::getInstance();
    tools.cameraMapInsert("0", {{"Serial Number", "first"}});
    // The second insert is ignored; a record has to be removed before another can take its place.
    tools.cameraMapInsert("0", {{"Serial Number", "second"}});
    CTLInfo found;
    ASSERT_TRUE(tools.cameraMapFind("0", found));
    EXPECT_EQ(found.value("Serial Number"), "first");
    tools.cameraMapRemove("0");
    EXPECT_FALSE(tools.cameraMapFind("0", found));
}

TEST(CardCamTools, TheChecksumInHostOrderAndTheSharedRequestIds)
{
    // Three data bytes: a SCD checksum over an odd count, the last byte a word of its own.
    const uint8_t bytes[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7, 0x12};
    const uint16_t host = CCLCardCamTools::genCPChecksum(bytes, sizeof bytes);
    uint32_t sum = 0;
    // Words are built low byte first: 0x0100, 0x03f2, 0xf5f4, 0xf7f6 and the lone 0x0012 add up to
    // 0x1f2ee.
    for (size_t i = 0; i < sizeof bytes; i += 2)
        sum += bytes[i] | (i + 1 < sizeof bytes ? bytes[i + 1] << 8 : 0);
    // Folding the carry gives 0xf2ef, whose complement is 0x0d10. The second fold catches a carry
    // that the first one may produce.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    EXPECT_EQ(host, static_cast<uint16_t>(~sum));

    ClserProxy& proxy = ClserProxy::getInstance();
    uint16_t id = proxy.nextRequestId();
    // The counter is shared, so its start is unknown here; it is run up to 0xFFFF, after which it
    // goes on at 0x1001 and not at 0.
    while (id != 0xFFFF)
        id = proxy.nextRequestId();
    EXPECT_EQ(proxy.nextRequestId(), 0x1001);

    // A rate under an empty port name is not kept: reading it gives 0, as for an unknown rate.
    proxy.setPortBaudRate("", 0x10);
    EXPECT_EQ(proxy.getPortBaudRate(""), 0u);
    proxy.setPortBaudRate("COM3", 0x08);
    EXPECT_EQ(proxy.getPortBaudRate("COM3"), 0x08u);
    EXPECT_EQ(CCLCardCamTools::elapsedMicroseconds(nullptr, nullptr) < 1'000'000, true);
}
