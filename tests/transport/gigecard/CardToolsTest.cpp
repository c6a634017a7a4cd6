#include "transport/gigecard/card/CardTools.h"

#include "transport/gev/IpText.h"

#include <gtest/gtest.h>

#include <set>

namespace Korva::KRGenTL {
namespace {

TEST(CardTools, GivesEachCameraItsOwnAddressInItsNetworkAndFailsWhenNoneIsLeft)
{
    GigECaptureCardTools& tools = GigECaptureCardTools::getInstance();
    const uint32_t camera = *parseIp("192.168.5.20");
    std::set<uint32_t> given;
    for (uint32_t host = 1; host <= 252; ++host) {
        const std::string text = "192.168.5." + std::to_string(host);
        const std::optional<uint32_t> address = tools.generateIp(text);
        ASSERT_TRUE(address) << text;
        EXPECT_EQ(*address & 0xFFFFFF00, camera & 0xFFFFFF00);
        EXPECT_GE(*address & 0xFF, 1u);
        EXPECT_LE(*address & 0xFF, 253u);
        EXPECT_NE(*address, *parseIp(text)) << "not the camera's own";
        EXPECT_TRUE(given.insert(*address).second) << "never another camera's";
        EXPECT_EQ(tools.generateIp(text), address) << "the same while it lasts";
    }
    EXPECT_TRUE(tools.generateIp("192.168.5.254")) << "the last address";
    EXPECT_FALSE(tools.generateIp("192.168.5.255")) << "the network is full";
    EXPECT_FALSE(tools.generateIp("no address"));
    tools.releaseIp("192.168.5.1");
    EXPECT_TRUE(tools.generateIp("192.168.5.255"));
}

TEST(CardTools, KnowsWhichCardsHaveAConnectedPort)
{
    GigECaptureCardTools& tools = GigECaptureCardTools::getInstance();
    tools.insert("P4", {});
    EXPECT_FALSE(tools.holdsPortOf("P"));
    tools.insert("P3", {});
    EXPECT_TRUE(tools.holdsPortOf("P"));
    tools.erase("P3");
    EXPECT_FALSE(tools.holdsPortOf("P"));
}

} // namespace
} // namespace Korva::KRGenTL
