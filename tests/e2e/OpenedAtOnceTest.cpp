#include "e2e/ConnectionFronts.h"
#include "e2e/ConnectionPlaces.h"

#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

/// One camera or card opened through two front ends at the same moment: at most one of them makes the connection, the
/// other answers as its open of a connected device does, and the close of the one that found it open leaves it open
/// for the one that made it, until that one closes it.
namespace {

using namespace Connection;

/// The open of a camera behind a GigE card takes one and a half seconds, which makes its window wide.
int roundsOf(Place place)
{
    return place == Place::behindGigECard ? 5 : 50;
}

using Row = std::tuple<Place, Kind, Kind>;

class OpenedAtOnce : public testing::TestWithParam<Row> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(device.setUp(std::get<Place>(GetParam()))); }
    void TearDown() override { device.tearDown(); }

    DevicePlace device;
};

/// What went against the rule in the rounds of a row.
struct Faults {
    int bothWon = 0; ///< both opens made a connection, by their answers or by what their closes did
    int cut = 0;     ///< the close of the one that found the device open closed it under the other
};

/// The open of each front end in a thread of its own, both released at once by a barrier.
std::array<int, 2> openAtOnce(Front& first, Front& second)
{
    std::barrier start(2);
    int secondAnswer = 0;
    std::thread beside([&] {
        start.arrive_and_wait();
        secondAnswer = second.open();
    });
    start.arrive_and_wait();
    const int firstAnswer = first.open();
    beside.join();
    return {firstAnswer, secondAnswer};
}

// A C open that makes the connection answers 0 and the other C open its answer for a connected device (-120; 0 for a
// card's open by its place, whose handle then holds nothing); the classes and the tables answer success either way.
// The close of the one that found the device open, where it gives up only its own, leaves the other's connection; the
// close of the one that made it closes the device.
TEST_P(OpenedAtOnce, AtMostOneMakesTheConnectionAndTheOthersCloseLeavesIt)
{
    const auto [place, firstKind, secondKind] = GetParam();
    const int rounds = roundsOf(place);
    Faults faults;
    int foundOpen = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::array<std::unique_ptr<Front>, 2> fronts;
        ASSERT_NO_THROW(fronts[0] = device.make(firstKind));
        ASSERT_NO_THROW(fronts[1] = device.make(secondKind));
        const std::array<int, 2> answers = openAtOnce(*fronts[0], *fronts[1]);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_TRUE(answers[i] == IQX_OK || answers[i] == fronts[i]->openOfAConnectedCamera())
                << nameOf(i == 0 ? firstKind : secondKind) << " answered " << answers[i];
        }

        // The one that answers that it found the device open; the other made the connection.
        std::optional<size_t> finder;
        for (size_t i = 0; i < 2; ++i) {
            if (fronts[i]->tellsWhoConnected() && answers[i] != IQX_OK)
                finder = i;
        }
        bool ownerKnown = finder.has_value();
        const bool bothTell = fronts[0]->tellsWhoConnected() && fronts[1]->tellsWhoConnected();
        const bool bothAnsweredMade = !finder && bothTell;
        if (bothAnsweredMade) {
            ++faults.bothWon;
            ADD_FAILURE() << "both opens answered 0";
            finder = 1;
        }
        // Without an answer to tell, a C open that answered 0 made the connection, and a card's open by its place,
        // which cannot tell, found it open: its close must leave the connection.
        for (size_t i = 0; i < 2 && !finder; ++i) {
            if (!fronts[i]->tellsWhoConnected() && fronts[i]->closesOnlyItsOwn()) {
                finder = i;
                ownerKnown = fronts[1 - i]->tellsWhoConnected();
            }
        }
        if (finder) {
            ++foundOpen;
            Front& found = *fronts[*finder];
            const int closed = found.close();
            if (!bothAnsweredMade) {
                EXPECT_EQ(closed, found.closeOfACameraFoundOpen());
            }
            if (ownerKnown && !device.isConnected()) {
                ++faults.cut;
                ADD_FAILURE() << "the close of the " << nameOf(*finder == 0 ? firstKind : secondKind)
                              << ", which found the device open, closed it";
            }
        }
        // The one that made the connection, and still has it, streams from it and closes it. Beside the classes or
        // the tables, a C open that answered 0 made it, and its close closes the device.
        for (size_t i = 0; i < 2; ++i) {
            if (finder == i || !fronts[i]->closesOnlyItsOwn())
                continue;
            if (device.isConnected() && device.isCamera()) {
                if (const std::optional<bool> grabbed = fronts[i]->grabs()) {
                    EXPECT_TRUE(*grabbed) << "no frame came within " << FrameWaitMs << " ms";
                }
            }
            const int closed = fronts[i]->close();
            if (!device.isConnected()) {
                EXPECT_EQ(closed, IQX_OK);
            } else if (!ownerKnown && !bothAnsweredMade) {
                ++faults.bothWon;
                ADD_FAILURE() << "the " << nameOf(i == 0 ? firstKind : secondKind) << " answered 0 beside the "
                              << nameOf(i == 0 ? secondKind : firstKind) << ", which made the connection: its close ("
                              << closed << ") left it";
            } else if (!bothAnsweredMade) {
                ADD_FAILURE() << "the close of the " << nameOf(i == 0 ? firstKind : secondKind)
                              << ", which made the connection, answered " << closed << " and left it";
            }
        }
        // The classes and the tables close whoever connected; the device they found open has been closed already.
        for (auto& front : fronts) {
            if (!front->closesOnlyItsOwn() && device.isConnected()) {
                EXPECT_EQ(front->close(), IQX_OK);
            }
        }
        EXPECT_FALSE(device.isConnected()) << "the device stays connected after both closes";
        device.closeWhatIsLeft();
    }
    std::cout << "Of " << rounds << " rounds, " << foundOpen << " had one open find the device open, " << faults.bothWon
              << " had both opens make the connection, and in " << faults.cut
              << " the close of the one that found it open closed the other's device.\n";
    EXPECT_EQ(faults.bothWon, 0);
    EXPECT_EQ(faults.cut, 0);
}

/// Every pair of front ends that reach the device, each once. The tables' discovery reaches GigE Vision cameras only;
/// the main interface refuses the GigE card, whose address it takes for one of another subnet; and the frame-grabber
/// interface has one handle of a card, whichever way it was opened.
std::vector<Row> rows()
{
    std::vector<Row> rows;
    const auto add = [&rows](Place place, std::initializer_list<std::pair<Kind, Kind>> pairs) {
        for (auto [first, second] : pairs)
            rows.emplace_back(place, first, second);
    };
    using enum Kind;
    add(Place::gigeVision, {{main, grabber}, {main, classes}, {grabber, classes}, {tables, main}, {tables, grabber}});
    for (Place camera : {Place::behindGigECard, Place::usb3Vision})
        add(camera, {{main, grabber}, {main, classes}, {grabber, classes}});
    add(Place::gigeCard, {{cardByIndex, classes}, {cardByKey, classes}});
    for (Place card : {Place::cameraLinkCard, Place::coaXPressCard})
        add(card,
            {{main, cardByIndex}, {main, cardByKey}, {main, classes}, {cardByIndex, classes}, {cardByKey, classes}});
    return rows;
}

std::string rowName(const testing::TestParamInfo<Row>& row)
{
    const auto& [place, first, second] = row.param;
    return std::string(nameOf(place)) + "_" + nameOf(first) + "And" + nameOf(second);
}

INSTANTIATE_TEST_SUITE_P(, OpenedAtOnce, testing::ValuesIn(rows()), rowName);

} // namespace
