#include "core/registry/CardKeyMap.h"

#include "support/Environment.h"

#include <gmock/gmock.h>

namespace {

using namespace Korva::GenICam;

// Entering a camera first takes it off every list, unless its key is a card's own: then that card's entry goes.
TEST(CardKeyMap, ACameraThatACardListsAlreadyIsNotListedTwice)
{
    CCardKeyMap& map = CCardKeyMap::getInstance();
    map.addIfAndDevKeyMap("KeyMapA", "KeyMapB", "port A");
    map.addIfAndDevKeyMap("KeyMapB", "KeyMapC", "port B");
    map.addIfAndDevKeyMap("KeyMapA", "KeyMapB", "port A again");

    const CCardKeyMap::Cards cards = map.getIfAndDevKeyMap();
    EXPECT_EQ(cards.count("KeyMapB"), 0u);
    EXPECT_THAT(cards.at("KeyMapA").cameraKeys, testing::ElementsAre("KeyMapB"));
    EXPECT_EQ(cards.at("KeyMapA").text, "port A");
    EXPECT_THAT(readFile("state/qxsdk/qxsdk.log"), testing::HasSubstr("] camkey:KeyMapB is exist.\n"));
}

} // namespace
