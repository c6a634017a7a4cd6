#include "transport/common/ConnectedPorts.h"

#include <gtest/gtest.h>

namespace Korva::KRGenTL {
namespace {

TEST(ConnectedPorts, AWholeListingMarksLostThePortsOfTheCardsThatItLacksAndNoOthers)
{
    CConnectedPorts ports;
    const LostMark first = makeLostMark();
    const LostMark second = makeLostMark();
    const LostMark longer = makeLostMark();
    ports.insert("card0", {}, first);
    ports.insert("card1", {}, second);
    // A card whose path begins with the other's.
    ports.insert("cardB2", {}, longer);
    ports.noteListed({"card", "cardB"});
    EXPECT_FALSE(*first || *second || *longer);

    ports.noteListed({"cardB"});
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
    EXPECT_FALSE(*longer);
    EXPECT_TRUE(ports.holdsPortOf("card")) << "a lost port is held until its device lets go of it";

    // Connected anew, the port takes the mark of its new connection.
    const LostMark again = makeLostMark();
    ports.insert("card0", {}, again);
    ports.noteListed({"card", "cardB"});
    EXPECT_FALSE(*again);
    ports.erase("card0");
    ports.erase("card1");
    EXPECT_FALSE(ports.holdsPortOf("card"));
    EXPECT_TRUE(ports.holdsPortOf("cardB"));
}

} // namespace
} // namespace Korva::KRGenTL
