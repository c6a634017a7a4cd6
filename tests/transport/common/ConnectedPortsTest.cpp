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
    ports.noteListed({"card", "cardB"}, ports.connections());
    EXPECT_FALSE(*first || *second || *longer);

    ports.noteListed({"cardB"}, ports.connections());
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
    EXPECT_FALSE(*longer);
    EXPECT_TRUE(ports.holdsPortOf("card")) << "a lost port is held until its device lets go of it";

    // Connected anew, the port takes the mark of its new connection.
    const LostMark again = makeLostMark();
    ports.insert("card0", {}, again);
    ports.noteListed({"card", "cardB"}, ports.connections());
    EXPECT_FALSE(*again);
    ports.erase("card0");
    ports.erase("card1");
    EXPECT_FALSE(ports.holdsPortOf("card"));
    EXPECT_TRUE(ports.holdsPortOf("cardB"));

    // Port 0 of the card "card12" is no port of the card "card1".
    const LostMark twelfth = makeLostMark();
    ports.insert("card120", {}, twelfth);
    ports.noteListed({"card1", "cardB"}, ports.connections());
    EXPECT_TRUE(*twelfth);
    EXPECT_FALSE(*longer);

    // A port connected while a listing reads the driver may be on a card plugged in meanwhile: that listing leaves it.
    const uint64_t listingBegins = ports.connections();
    const LostMark meanwhile = makeLostMark();
    ports.insert("card0", {}, meanwhile);
    ports.noteListed({"cardB"}, listingBegins);
    EXPECT_FALSE(*meanwhile);
}

} // namespace
} // namespace Korva::KRGenTL
